// Layout cache: the text is laid out once per (text, font, box, options) and
// kept until one of them changes. When eliding, or when the text is longer
// than the shown limit, the shown text is the content cut at `cut` followed
// by one "…"; shown offsets up to the cut equal content offsets, and the
// ellipsis stands for the whole hidden rest.

#include "ui/common/selectable_text.h"

#include "ui/common/selection_area.h"
#include "ui/common/text_measure.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mivor::ui {
namespace {

// The single character appended after a cut. It takes one shown offset, so contentToShown() maps
// every content offset past the cut to cut + 1.
constexpr QChar kEllipsis(0x2026);

// The longest prefix of `line` (not splitting a surrogate pair) that fits in
// `width` with an ellipsis after it.
int fittingPrefixLength(const QString& line, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    // Binary search over prefix lengths. `low` is always a length taken as fitting (0 counts as
    // fitting even when the ellipsis alone is wider), and `high` is the longest length still
    // possible. Rounding `mid` up lets the loop end when low = high - 1. Example: 10 characters,
    // of which 6 fit: mid 5 fits (low 5), 8 does not (high 7), 6 fits (low 6), 7 does not (high
    // 6), result 6. This relies on the advance growing with the length.
    int low = 0;
    int high = static_cast<int>(line.size());
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(line.left(mid) + kEllipsis) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // If the kept prefix ends on the first half of a surrogate pair, that half is dropped too, so
    // the ellipsis never follows half a character.
    if (low > 0 && line.at(low - 1).isHighSurrogate()) {
        --low;
    }
    return low;
}

}  // namespace

// One cached layout. laid() reuses it only while the font and the contents size match. Every other
// input (text, limit, wrap, elide, alignment) goes through relayout(), which drops it.
struct SelectableText::Laid {
    QFont font;
    QSizeF box;
    std::unique_ptr<QTextLayout> layout;
    QString shown;  // the layout's text (line separators for line feeds)
    int cut = -1;   // content length kept before the ellipsis, -1 when whole
    QPointF origin; // where the layout's (0, 0) lies in the widget
    // The union of the lines' text rectangles in widget coordinates, each as tall as its line;
    // selectionBounds() returns it.
    QRectF textRect;
};

// Height-for-width starts on to match the defaults: wrapping on, eliding off.
SelectableText::SelectableText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SelectableText::~SelectableText() = default;

void SelectableText::setText(const QString& text) {
    // An unchanged text returns early, so setting the same text keeps the selection.
    if (text == m_text) {
        return;
    }
    m_text = text;
    // The selection is dropped before the relayout and the hook run, so neither sees offsets into
    // the old text.
    const bool hadSelection = m_selection.has_value();
    m_selection.reset();
    relayout();
    textChangedHook();
    // The area is told only when a selection existed. Otherwise its reported content would still
    // hold the old text's piece.
    if (hadSelection) {
        notifyAreaOfSelectionChange();
    }
}

void SelectableText::setShownLimit(std::optional<int> limit) {
    if (limit != m_shownLimit) {
        m_shownLimit = limit;
        relayout();
    }
}

// The colour affects only painting, so a repaint is enough and the layout is kept.
void SelectableText::setTextColour(std::optional<QColor> colour) {
    m_colour = std::move(colour);
    update();
}

void SelectableText::setAlignment(Qt::Alignment alignment) {
    if (alignment != m_alignment) {
        m_alignment = alignment;
        relayout();
    }
}

void SelectableText::setWordWrap(bool wrap) {
    if (wrap != m_wordWrap) {
        m_wordWrap = wrap;
        QSizePolicy policy = sizePolicy();
        // Height follows width only when wrapping and not eliding. An eliding text is cut to
        // whatever box it is given.
        policy.setHeightForWidth(wrap && !m_elide);
        setSizePolicy(policy);
        relayout();
    }
}

void SelectableText::setElideOverflow(bool elide) {
    if (elide != m_elide) {
        m_elide = elide;
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(m_wordWrap && !elide);
        setSizePolicy(policy);
        relayout();
    }
}

QString SelectableText::shownText() const {
    QString shown = laid().shown;
    // The layout holds line separators where the text has line feeds; they are turned back into
    // line feeds here.
    shown.replace(QChar(QChar::LineSeparator), u'\n');
    return shown;
}

// A cut exists both when the shown limit shortened the text and when elision did.
bool SelectableText::isElided() const { return laid().cut >= 0; }

void SelectableText::setSelection(int start, int end) {
    const int length = static_cast<int>(m_text.size());
    // Both ends are clamped, then ordered, and an empty range becomes "no selection". Example: (8,
    // 3) on a 5-character text clamps to (5, 3) and swaps to (3, 5). Nothing repaints when the
    // result equals the current selection.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start > end) {
        std::swap(start, end);
    }
    std::optional<std::pair<int, int>> next;
    if (start < end) {
        next = std::make_pair(start, end);
    }
    if (next != m_selection) {
        m_selection = next;
        update();
    }
}

void SelectableText::clearSelection() {
    if (m_selection) {
        m_selection.reset();
        update();
    }
}

std::optional<int> SelectableText::selectionReach() const {
    if (!m_selection) {
        return std::nullopt;
    }
    // The reach is the selection's end offset in the content.
    return m_selection->second;
}

std::optional<QString> SelectableText::selectedContent() const {
    if (!m_selection) {
        return std::nullopt;
    }
    // The piece comes from the full text, not the shown one, so a selection ending at the length
    // includes the hidden rest of a cut text.
    return m_text.mid(m_selection->first, m_selection->second - m_selection->first);
}

std::optional<QRectF> SelectableText::selectionBounds() const {
    const Laid& l = laid();
    if (m_text.isEmpty() || l.layout->lineCount() == 0) {
        return std::nullopt;
    }
    return l.textRect;
}

// Above the first line gives 0, below the last line gives the full length, else the caret position
// between characters on the line at the point's height. A caret on or after the ellipsis maps to
// the full length.
int SelectableText::edgeOffsetAt(QPointF point) const {
    const Laid& l = laid();
    if (l.layout->lineCount() == 0) {
        return 0;
    }
    const QPointF p = point - l.origin;
    const QTextLine first = l.layout->lineAt(0);
    const QTextLine last = l.layout->lineAt(l.layout->lineCount() - 1);
    if (p.y() < first.y()) {
        return 0;
    }
    if (p.y() >= last.y() + last.height()) {
        return static_cast<int>(m_text.size());
    }
    for (int i = 0; i < l.layout->lineCount(); ++i) {
        const QTextLine line = l.layout->lineAt(i);
        if (p.y() < line.y() + line.height()) {
            return shownToContent(line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters));
        }
    }
    return static_cast<int>(m_text.size());
}

int SelectableText::characterOffsetAt(QPointF point) const {
    const Laid& l = laid();
    if (l.layout->lineCount() == 0) {
        return 0;
    }
    const QPointF p = point - l.origin;
    // A point below every line falls to the last line, and one above the first line to the first,
    // since that line is the first whose bottom lies below it.
    int index = l.layout->lineCount() - 1;
    for (int i = 0; i < l.layout->lineCount(); ++i) {
        const QTextLine line = l.layout->lineAt(i);
        if (p.y() < line.y() + line.height()) {
            index = i;
            break;
        }
    }
    const QTextLine line = l.layout->lineAt(index);
    if (p.x() >= line.naturalTextRect().right()) {
        // Past the line's text. A line that wrapped or ended at a line feed
        // has that space or separator last: that character is under the
        // point, not the first one of the next line.
        const int end = line.textStart() + line.textLength();
        // The test needs a line that is not the last (end < size) and is not empty. Example: "ab
        // cd" wrapped as "ab " and "cd": the first line ends at 3, shown[2] is the space, so 2 is
        // returned. On the last line the end is returned, which is the length.
        if (end < l.shown.size() && end > line.textStart() &&
            (l.shown.at(end - 1).isSpace() || l.shown.at(end - 1) == QChar(QChar::LineSeparator))) {
            return shownToContent(end - 1);
        }
        return shownToContent(end);
    }
    return shownToContent(line.xToCursor(p.x(), QTextLine::CursorOnCharacter));
}

std::pair<int, int> SelectableText::wordRangeAt(QPointF point) const {
    const int offset = characterOffsetAt(point);
    if (offset >= m_text.size()) {
        return {offset, offset};
    }
    // The segment between the word boundaries around the character: a word,
    // or the run of spaces or punctuation between two words.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text);
    // Starting just after the character, the previous boundary is the one at or before it;
    // starting on it, the next boundary lies after it. Example: "hi there" at offset 4 gives [3,
    // 8), and at the space (offset 2) gives [2, 3).
    finder.setPosition(offset + 1);
    const int start = static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(offset);
    const int end = static_cast<int>(finder.toNextBoundary());
    // If the finder finds no boundary, the range falls back to the single character.
    if (start < 0 || end < 0 || start >= end) {
        return {offset, offset + 1};
    }
    return {start, end};
}

QSize SelectableText::sizeHint() const {
    const QFont font = drawFont();
    // The text is laid out unwrapped at a huge width, so the hint is the widest natural line. The
    // height is at least one line, so an empty text still has a line's height. Only the shown
    // limit is applied here; elision is not.
    const auto layout = layOutText(layoutExcerpt(m_text, m_shownLimit).layoutText, font, 1e6, false, Qt::AlignLeft);
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        width = std::max(width, layout->lineAt(i).naturalTextWidth());
    }
    const qreal height = std::max(layoutHeight(*layout), fontLineHeight(font));
    const QMargins margins = contentsMargins();
    return {static_cast<int>(std::ceil(width)) + margins.left() + margins.right(),
            static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom()};
}

QSize SelectableText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int line = static_cast<int>(std::ceil(fontLineHeight(drawFont())));
    // A wrapping or eliding text can shrink to no width and one line. Any other text cannot shrink
    // below its natural size.
    if (m_wordWrap || m_elide) {
        return {margins.left() + margins.right(), line + margins.top() + margins.bottom()};
    }
    return sizeHint();
}

int SelectableText::wrappedHeight(const QString& text, const QFont& font, int width, std::optional<int> limit) {
    // This follows heightForWidth() with wrapping on, left alignment and no margins, so callers
    // can size a text before any widget exists.
    const auto layout = layOutText(layoutExcerpt(text, limit).layoutText, font, width, true, Qt::AlignLeft);
    return static_cast<int>(std::ceil(std::max(layoutHeight(*layout), fontLineHeight(font))));
}

bool SelectableText::hasHeightForWidth() const { return m_wordWrap && !m_elide; }

int SelectableText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const QFont font = drawFont();
    // A long list asks every text again on each layout pass; the answer
    // changes only with the width, the font or what relayout() resets.
    // (QFont::key() formats a string on every call: too slow here.)
    for (const HeightCache& cached : m_heightCache) {
        // The lookup is keyed only on width and font. Alignment, wrap and limit changes go through
        // relayout(), which clears the cache.
        if (cached.width == width && cached.font == font) {
            return cached.height;
        }
    }
    const auto layout = layOutText(layoutExcerpt(m_text, m_shownLimit).layoutText, font,
                                   width - margins.left() - margins.right(), m_wordWrap, m_alignment);
    const qreal height = std::max(layoutHeight(*layout), fontLineHeight(font));
    const int result = static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom();
    // When the cache is full the oldest answer (at the back) is dropped and the new one goes in
    // front, so at most four widths are kept.
    if (m_heightCache.size() == kHeightCacheSize) {
        m_heightCache.pop_back();
    }
    m_heightCache.insert(m_heightCache.begin(), HeightCache{width, font, result});
    return result;
}

QFont SelectableText::drawFont() const { return font(); }

void SelectableText::relayout() {
    // Both caches are dropped. updateGeometry() makes the layouts ask the size hints and
    // heightForWidth again.
    m_laid.reset();
    m_heightCache.clear();
    updateGeometry();
    update();
}

void SelectableText::paintEvent(QPaintEvent* /*event*/) {
    const Laid& l = laid();
    QPainter painter(this);
    painter.setFont(l.font);
    painter.setPen(m_colour.value_or(palette().color(foregroundRole())));
    QList<QTextLayout::FormatRange> selections;
    if (m_selection) {
        QTextLayout::FormatRange range;
        // Selection offsets are converted to shown offsets. Example: with the cut at 10, a
        // selection [5, 40) highlights shown [5, 11), which includes the ellipsis.
        range.start = contentToShown(m_selection->first);
        range.length = contentToShown(m_selection->second) - range.start;
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    l.layout->draw(&painter, l.origin, selections);
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    // Only the layout is dropped. Height answers are keyed by width and stay valid, and the size
    // change already comes from the parent's layout.
    m_laid.reset();
    QWidget::resizeEvent(event);
}

void SelectableText::changeEvent(QEvent* event) {
    // A font change or a change of the contents margins alters the measurements. A palette change
    // alters only the colours.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange) {
        relayout();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void SelectableText::showEvent(QShowEvent* event) {
    // The I-beam cursor is set only if an area encloses the widget when it is shown. It is not
    // taken back if the widget later leaves the area.
    if (SelectionArea::enclosing(this) != nullptr) {
        setCursor(Qt::IBeamCursor);
    }
    QWidget::showEvent(event);
}

const SelectableText::Laid& SelectableText::laid() const {
    const QFont font = drawFont();
    const QRectF box = contentsRect();
    if (m_laid && m_laid->font == font && m_laid->box == box.size()) {
        return *m_laid;
    }
    // The text is first laid out from the excerpt under the shown limit. Elision below may replace
    // both the shown text and the layout.
    auto l = std::make_unique<Laid>();
    l->font = font;
    l->box = box.size();
    LayoutExcerpt excerpt = layoutExcerpt(m_text, m_shownLimit);
    l->shown = std::move(excerpt.layoutText);
    l->cut = excerpt.cut;
    l->layout = layOutText(l->shown, font, box.width(), m_wordWrap, m_alignment);

    if (m_elide && l->layout->lineCount() > 0) {
        // The text overflows when its lines are taller than the box or any line is wider than it,
        // as happens to a long line when wrapping is off.
        bool overflows = layoutHeight(*l->layout) > box.height();
        for (int i = 0; i < l->layout->lineCount() && !overflows; ++i) {
            overflows = l->layout->lineAt(i).naturalTextWidth() > box.width();
        }
        if (overflows) {
            // Keep the lines that fit (at least one); the last of them takes
            // as much of the rest of its paragraph as fits before "…".
            int kept = 1;
            qreal height = l->layout->lineAt(0).height();
            while (kept < l->layout->lineCount() &&
                   height + l->layout->lineAt(kept).height() <= box.height()) {
                height += l->layout->lineAt(kept).height();
                ++kept;
            }
            const int start = l->layout->lineAt(kept - 1).textStart();
            // The text of the excerpt only: its "…" is not the text's.
            const int end = l->cut >= 0 ? l->cut : static_cast<int>(l->shown.size());
            // Only the last kept line's paragraph up to the excerpt's end is a candidate; the
            // truncation at the separator keeps the ellipsis on that line.
            QString rest = l->shown.mid(start, std::max(0, end - start));
            const auto separator = rest.indexOf(QChar(QChar::LineSeparator));
            if (separator >= 0) {
                rest.truncate(separator);
            }
            const int prefix = fittingPrefixLength(rest, font, box.width());
            // Example: the last kept line starts at 12 and 9 characters of its paragraph fit with
            // "…", so the cut is 21 and the shown text is the first 21 characters plus the
            // ellipsis.
            l->cut = start + prefix;
            l->shown = l->shown.left(l->cut) + kEllipsis;
            l->layout = layOutText(l->shown, font, box.width(), m_wordWrap, m_alignment);
        }
    }

    const qreal height = layoutHeight(*l->layout);
    // Vertical alignment moves the origin. Example: a box 100 high with text 60 high, centred,
    // gives y = top + 20. Text taller than its box gets a negative offset when centred.
    qreal y = box.top();
    if (m_alignment & Qt::AlignVCenter) {
        y += (box.height() - height) / 2;
    } else if (m_alignment & Qt::AlignBottom) {
        y += box.height() - height;
    }
    l->origin = QPointF(box.left(), y);
    QRectF textRect;
    for (int i = 0; i < l->layout->lineCount(); ++i) {
        const QTextLine line = l->layout->lineAt(i);
        QRectF lineRect = line.naturalTextRect();
        lineRect.setHeight(line.height());
        // The first line's rectangle starts the union, since uniting with a null rectangle is not
        // wanted.
        textRect = textRect.isNull() ? lineRect : textRect.united(lineRect);
    }
    l->textRect = textRect.translated(l->origin);
    m_laid = std::move(l);
    return *m_laid;
}

int SelectableText::shownToContent(int shown) const {
    const Laid& l = laid();
    // Shown offsets up to the cut equal content offsets. Any offset after it lies on the ellipsis
    // and maps to the full length. Example: cut 10, length 50: shown 10 gives 10, shown 11 gives
    // 50.
    if (l.cut < 0 || shown <= l.cut) {
        return std::clamp(shown, 0, static_cast<int>(m_text.size()));
    }
    return static_cast<int>(m_text.size());
}

int SelectableText::contentToShown(int content) const {
    const Laid& l = laid();
    // Content offsets past the cut all land just after the ellipsis. Example: cut 10, content 30
    // gives 11.
    if (l.cut < 0 || content <= l.cut) {
        return content;
    }
    return l.cut + 1;
}

void SelectableText::notifyAreaOfSelectionChange() {
    if (auto* area = SelectionArea::enclosing(this)) {
        area->refreshSelection();
    }
}

}  // namespace mivor::ui
