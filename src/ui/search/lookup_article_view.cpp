// The lookup view and its body renderer. The renderer's text widget never
// scrolls by itself: it is exactly as tall as its lines, the page around it
// scrolls up and down, and the screen's scroll bar moves it sideways. Its
// wrapped lines are all in one document, built once per wrap or change of
// highlights; a line with highlights shows its fragments one after the
// other, so an overlapping fragment shows the overlapped text again.

#include "ui/search/lookup_article_view.h"

#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/selectable_text.h"
#include "ui/foundation/app_theme.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name handed to callGuarded for the scroll and retry callbacks.
constexpr const char* kLookupArticleViewLogger = "mivor_search";
// Vertical space below the query header, and between the failure text and the Retry button.
constexpr int kHeaderGap = 8;
// QPlainTextEdit counts a line as fitting only with one pixel to spare
// below it; without it the text would scroll by a line.
constexpr int kFitSlack = 1;
// Colour of the bold query header.
const QColor kQueryBlue(0x1E, 0x88, 0xE5);

// One wrapped line as shown: its text cut into plain and green spans in the
// order of its fragments.
struct ShownLine {
    QString text;
    std::vector<std::pair<int, int>> green;  // start, length in `text`
};

ShownLine shownLine(const QString& text, const std::vector<LineFragment>* fragments) {
    if (fragments == nullptr) {
        return ShownLine{text, {}};
    }
    ShownLine shown;
    const auto length = static_cast<int>(text.size());
    int position = 0;
    for (const LineFragment& fragment : *fragments) {
        // The gap is added only when the fragment starts ahead of the position and within the
        // text.
        if (position < fragment.start && fragment.start <= length) {
            shown.text += text.mid(position, fragment.start - position);
        }
        // An empty fragment, or one ending past the text, adds nothing, but the position still
        // moves to its end.
        if (fragment.start < fragment.end && fragment.end <= length) {
            shown.green.emplace_back(static_cast<int>(shown.text.size()), fragment.end - fragment.start);
            shown.text += text.mid(fragment.start, fragment.end - fragment.start);
        }
        position = fragment.end;
    }
    if (position < length) {
        shown.text += text.mid(position);
    }
    return shown;
}

}  // namespace

// The inner QPlainTextEdit renders and selects the text. Wrapping is done here by wrapArticleBody,
// so the edit itself never wraps, and fillText fixes its height so it never scrolls vertically.
ArticleBodyRenderer::ArticleBodyRenderer(ArticleBodyValues values, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_text(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("articleBodyRenderer"));
    m_text->setObjectName(QStringLiteral("articleBodyText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A zero margin puts the first line at the edit's top, so a line's top is its index times
    // lineHeight(), as scrollToTarget and captureAnchor compute it.
    m_text->document()->setDocumentMargin(0);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followScrollBar(m_values.horizontalScrollBar);
    if (m_values.anchorController != nullptr) {
        QPointer<ArticleBodyRenderer> self(this);
        // The capture holds a QPointer, so a capture run after this renderer is gone yields no
        // anchor.
        m_values.anchorController->registerCapture(this, [self] {
            return self ? self->captureAnchor() : std::nullopt;
        });
    }
    layoutForWidth(width());
    if (scrollWanted()) {
        scheduleScroll();
    }
}

ArticleBodyRenderer::~ArticleBodyRenderer() {
    if (m_values.anchorController != nullptr) {
        m_values.anchorController->unregisterCapture(this);
    }
}

void ArticleBodyRenderer::setValues(ArticleBodyValues values) {
    // The old values are kept so that each part can be compared and only what changed is acted on.
    ArticleBodyValues old = std::exchange(m_values, std::move(values));
    if (old.anchorController != m_values.anchorController) {
        if (old.anchorController != nullptr) {
            old.anchorController->unregisterCapture(this);
        }
        if (m_values.anchorController != nullptr) {
            QPointer<ArticleBodyRenderer> self(this);
            m_values.anchorController->registerCapture(this, [self] {
                return self ? self->captureAnchor() : std::nullopt;
            });
        }
    }
    if (old.horizontalScrollBar != m_values.horizontalScrollBar) {
        followScrollBar(m_values.horizontalScrollBar);
    }
    if (old.body != m_values.body) {
        // Zeroing the column count makes layoutForWidth wrap the new body instead of returning
        // early on an equal nonzero column count.
        m_maxCols = 0;
        layoutForWidth(width());
    } else {
        // With the same body, only the highlights can change the text, and refilling reuses the
        // current wrap.
        const bool sameHighlights = old.highlightedLines == m_values.highlightedLines;
        if (!sameHighlights) {
            fillText();
        }
        // Nothing that sets the scroll target changed, so the reader's scroll position is left
        // alone.
        if (old.initialTopLineIndex == m_values.initialTopLineIndex &&
            old.initialFractionIntoLine == m_values.initialFractionIntoLine &&
            old.targetLineText == m_values.targetLineText && sameHighlights) {
            return;
        }
    }
    if (scrollWanted()) {
        scheduleScroll();
    }
}

void ArticleBodyRenderer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a change of width rewraps; the height changes that fillText causes through
    // setFixedHeight arrive here too and are ignored.
    if (event->size().width() != event->oldSize().width()) {
        layoutForWidth(event->size().width());
    }
}

void ArticleBodyRenderer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes both the columns that fit and the line height, so the wrap and height are
    // redone even when the column count comes out the same.
    if (event->type() == QEvent::FontChange) {
        m_maxCols = 0;
        layoutForWidth(width());
    } else if (event->type() == QEvent::PaletteChange) {
        // The green is written into the text, so a change of theme, which
        // reaches every widget as a change of palette, does not reach it.
        // The theme mode is already the new one then.
        colourHighlights();
    }
}

// Returns early when a wrap already exists for this column count, so repeated resizes to the same
// width cost nothing; m_wrapCount counts only wraps actually done.
void ArticleBodyRenderer::layoutForWidth(int width) {
    const int columns = computeMaxCols(m_text->font(), m_values.body, width);
    if (m_wrapped && columns == m_maxCols) {
        return;
    }
    m_maxCols = columns;
    m_wrapped = wrapArticleBody(m_values.body, columns);
    ++m_wrapCount;
    fillText();
}

void ArticleBodyRenderer::fillText() {
    if (!m_wrapped) {
        return;
    }
    // Maps each wrapped line's index to its highlight fragments; with no highlighted lines, an
    // empty list is split.
    const auto fragments = splitHighlightsToFragments(
        *m_wrapped, m_values.highlightedLines ? *m_values.highlightedLines
                                              : std::vector<dict::v1::GrepMatchedLine>{});
    QString all;
    std::vector<std::pair<int, int>> green;
    // Wrapped lines are joined with newlines into one document, one block per line, and each green
    // range is shifted by the length built so far. For lines "ab" and "cd" with green at 0 (length
    // 1) on the second, the text is "ab\ncd" and the range starts at 3.
    for (std::size_t j = 0; j < m_wrapped->lines.size(); ++j) {
        if (j > 0) {
            all += QLatin1Char('\n');
        }
        const auto found = fragments.find(static_cast<int>(j));
        ShownLine shown = shownLine(m_wrapped->lines[j].text, found != fragments.end() ? &found->second : nullptr);
        for (const auto& [start, length] : shown.green) {
            green.emplace_back(static_cast<int>(all.size()) + start, length);
        }
        all += shown.text;
    }
    // setPlainText drops all character formats, so the green is merged in again right after.
    m_text->setPlainText(all);
    m_green = std::move(green);
    colourHighlights();
    // The height is the line count times one line's height, rounded up, plus the slack, plus the
    // edit's own bar when no external bar is followed. For 3 lines of 17.5 px with an external
    // bar: ceil(52.5) + 1 = 54 px.
    const auto lines = static_cast<qreal>(m_wrapped->lines.size());
    const int height = static_cast<int>(std::ceil(lines * lineHeight())) + kFitSlack +
                       (m_values.horizontalScrollBar ? 0 : m_text->horizontalScrollBar()->sizeHint().height());
    m_text->setFixedHeight(height);
    setFixedHeight(height);
}

// Merges the theme's current green into each recorded range, keeping any other format; with no
// ranges, the document is left untouched.
void ArticleBodyRenderer::colourHighlights() {
    if (m_green.empty()) {
        return;
    }
    QTextCharFormat format;
    format.setForeground(appGreen());
    QTextCursor cursor(m_text->document());
    for (const auto& [start, length] : m_green) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

// Takes the first block's laid-out height as every line's height, since all lines share one font
// and none wraps. Before layout, or on an empty document, it falls back to the font's line
// spacing.
qreal ArticleBodyRenderer::lineHeight() const {
    const QTextBlock first = m_text->document()->firstBlock();
    const qreal height = first.isValid() ? m_text->document()->documentLayout()->blockBoundingRect(first).height() : 0;
    return height > 0 ? height : m_text->fontMetrics().lineSpacing();
}

// Old connections are dropped first so that a previously followed bar stops driving this text.
void ArticleBodyRenderer::followScrollBar(QScrollBar* bar) {
    for (const auto& connection : m_barConnections) {
        disconnect(connection);
    }
    m_barConnections.clear();
    QScrollBar* own = m_text->horizontalScrollBar();
    // Without an external bar, the edit shows its own bar when needed, and fillText reserves room
    // for it.
    if (bar == nullptr) {
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // The edit's own bar is hidden, and the external one starts from its present range, steps and
    // value.
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setRange(own->minimum(), own->maximum());
    bar->setPageStep(own->pageStep());
    bar->setSingleStep(own->singleStep());
    bar->setValue(own->value());
    QPointer<QScrollBar> guard(bar);
    // The text view sets its bar's page step (the viewport's width) only
    // after the range: the bar takes it from the viewport first, so that
    // whoever follows the bar's range reads the visible width that goes
    // with it.
    QWidget* viewport = m_text->viewport();
    m_barConnections.push_back(connect(own, &QScrollBar::rangeChanged, bar, [guard, viewport](int min, int max) {
        if (guard) {
            guard->setPageStep(viewport->width());
            guard->setRange(min, max);
        }
    }));
    // Values flow both ways; QScrollBar emits valueChanged only for a new value, so the echo of a
    // change stops after one round.
    m_barConnections.push_back(connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue));
    m_barConnections.push_back(connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue));
}

bool ArticleBodyRenderer::scrollWanted() const {
    return m_values.initialTopLineIndex.has_value() || !m_values.targetLineText.isEmpty() ||
           (m_values.highlightedLines && !m_values.highlightedLines->empty());
}

// Picks the wrapped line to bring to the top, taking the first of these that is set. The initial
// top source line comes first, clamped to the source lines. Next is the first source line equal to
// the target text, then the smallest highlighted line number when it is a valid source index. The
// result is that source line's first wrapped line: with firstLineOfSource {0, 2, 3}, an initial
// top of 5 clamps to 2 and yields 3.
std::optional<int> ArticleBodyRenderer::targetIndex() const {
    if (!m_wrapped || m_wrapped->lines.empty()) {
        return std::nullopt;
    }
    const auto& first = m_wrapped->firstLineOfSource;
    const auto sources = static_cast<std::int64_t>(first.size());
    if (m_values.initialTopLineIndex) {
        const auto source = std::clamp<std::int64_t>(*m_values.initialTopLineIndex, 0, sources - 1);
        return first[static_cast<std::size_t>(source)];
    }
    if (!m_values.targetLineText.isEmpty()) {
        const QStringList lines = m_values.body.split(QLatin1Char('\n'));
        const auto found = std::find(lines.begin(), lines.end(), m_values.targetLineText);
        if (found == lines.end()) {
            return std::nullopt;
        }
        return first[static_cast<std::size_t>(found - lines.begin())];
    }
    if (m_values.highlightedLines && !m_values.highlightedLines->empty()) {
        std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
        for (const auto& line : *m_values.highlightedLines) {
            smallest = std::min<std::int64_t>(smallest, line.line_number());
        }
        if (smallest >= 0 && smallest < sources) {
            return first[static_cast<std::size_t>(smallest)];
        }
    }
    return std::nullopt;
}

void ArticleBodyRenderer::scheduleScroll() {
    // After the layouts that follow this change have run: the target's
    // place is known only then.
    QTimer::singleShot(
        0, this, [this] { callGuarded([this] { scrollToTarget(); }, kLookupArticleViewLogger, "Article scroll"); });
}

void ArticleBodyRenderer::scrollToTarget() {
    // Runs pending layout requests now so that the positions mapped below are current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QAbstractScrollArea* area = enclosingScrollArea();
    const std::optional<int> target = targetIndex();
    if (area == nullptr || !target || m_text->height() <= 0) {
        return;
    }
    const qreal height = lineHeight();
    QWidget* top = window();
    // Positions are mapped into window coordinates; the target line's top is the edit viewport's
    // top plus the index times the line height.
    const double lineTop = m_text->viewport()->mapTo(top, QPoint(0, 0)).y() + *target * height;
    const int viewportTop = area->viewport()->mapTo(top, QPoint(0, 0)).y();
    QScrollBar* bar = area->verticalScrollBar();
    // Adding the bar's value turns an on-screen distance into an offset in the scrolled content. A
    // line top at 500, a viewport top at 100 and a bar at 40 give 440; a fraction of 0.5 with 20
    // px lines makes it 450, which is then clamped to the bar's range and rounded.
    double offset = lineTop - viewportTop + bar->value();
    if (m_values.initialTopLineIndex) {
        offset += m_values.initialFractionIntoLine * height;
    }
    bar->setValue(static_cast<int>(std::lround(std::clamp<double>(offset, 0, bar->maximum()))));
}

// Describes the vertical scroll as a source line and a fraction into it, the same pair
// scrollToTarget reads from initialTopLineIndex and initialFractionIntoLine.
std::optional<ArticleAnchor> ArticleBodyRenderer::captureAnchor() const {
    QAbstractScrollArea* area = enclosingScrollArea();
    if (area == nullptr || !m_wrapped || m_wrapped->lines.empty() || m_text->height() <= 0) {
        return std::nullopt;
    }
    const QWidget* top = window();
    // The number of px of the edit above the scroll area's visible top; zero or less means the
    // text's top is visible, which gives the start of the first line.
    const double above = area->viewport()->mapTo(top, QPoint(0, 0)).y() - m_text->mapTo(top, QPoint(0, 0)).y();
    if (above <= 0) {
        return ArticleAnchor{0, 0.0};
    }
    const auto lines = static_cast<double>(m_wrapped->lines.size());
    // The column's height over its lines: each line's own height.
    const double height = lineHeight();
    if (height <= 0) {
        return ArticleAnchor{0, 0.0};
    }
    // Finds the wrapped line at the visible top and how far into it the top lies: with 20 px lines
    // and 50 px above, x is 2.5 and the line is 2.
    const double x = std::clamp(above / height, 0.0, lines - 1);
    const auto wrappedLine = static_cast<int>(std::floor(x));
    const int source = m_wrapped->sourceOfLine[static_cast<std::size_t>(wrappedLine)];
    if (m_wrapped->firstLineOfSource[static_cast<std::size_t>(source)] == wrappedLine) {
        return ArticleAnchor{source, std::clamp(x - wrappedLine, 0.0, 1.0)};
    }
    return ArticleAnchor{source, 0.0};
}

// Returns the nearest ancestor scroll area, the page that scrolls the renderer up and down; none
// when the renderer is not inside one.
QAbstractScrollArea* ArticleBodyRenderer::enclosingScrollArea() const {
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            return area;
        }
    }
    return nullptr;
}

// --- The view ------------------------------------------------------------------

LookupArticleSearchResults::LookupArticleSearchResults(LookupArticleValues values, bool isLoading, QWidget* parent)
    : SearchResults(parent), m_values(std::move(values)) {
    setObjectName(QStringLiteral("lookupArticleSearchResults"));
    m_face = faceOf(m_values);
    setLoading(isLoading);
}

// A failed lookup wins over any article; an article with a blank body counts as not found, as does
// no article at all.
LookupArticleSearchResults::Face LookupArticleSearchResults::faceOf(const LookupArticleValues& values) const {
    if (values.lookupFailed) {
        return Face::failed;
    }
    if (values.article && !isArticleBlank(QString::fromStdString(values.article->body()))) {
        return Face::article;
    }
    return Face::notFound;
}

ArticleBodyValues LookupArticleSearchResults::bodyValues() const {
    ArticleBodyValues body;
    body.body = m_values.article ? QString::fromStdString(m_values.article->body()) : QString();
    body.highlightedLines = m_values.highlightedLines;
    body.targetLineText = m_values.targetLineText;
    body.horizontalScrollBar = m_values.horizontalScrollBar;
    body.initialTopLineIndex = m_values.initialTopLineIndex;
    body.initialFractionIntoLine = m_values.initialFractionIntoLine;
    body.anchorController = m_values.anchorController;
    return body;
}

void LookupArticleSearchResults::setValues(LookupArticleValues values, bool isLoading) {
    const Face face = faceOf(values);
    // The built content is updated in place only when it exists, its face is unchanged and neither
    // the old nor the new state is loading. Otherwise the loading state is set and, unless
    // loading, the content is rebuilt.
    const bool sameShape = face == m_face && !isLoading && !this->isLoading() && content() != nullptr;
    m_values = std::move(values);
    m_face = face;
    if (!sameShape) {
        setLoading(isLoading);
        if (!isLoading) {
            rebuildContent();
        }
        return;
    }
    if (m_header) {
        m_header->setText(m_values.query);
    }
    // An article keeps its renderer, so the wrap and scroll logic see only what changed. The
    // not-found row is rebuilt to show the new query. The failed face needs only the header, since
    // Retry reads m_values when clicked.
    if (m_face == Face::article && m_renderer) {
        m_renderer->setValues(bodyValues());
    } else if (m_face == Face::notFound) {
        rebuildContent();
    }
}

void LookupArticleSearchResults::buildContent(QWidget* host) {
    // Built without a parent and handed to a PrimaryClipboardSelectionArea, which is added to
    // `host` at the end.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* header = new SelectableText(m_values.query);
    header->setObjectName(QStringLiteral("lookupQuery"));
    QFont headerFont = header->font();
    headerFont.setBold(true);
    header->setFont(headerFont);
    header->setTextColour(kQueryBlue);
    m_header = header;
    layout->addWidget(header);
    layout->addSpacing(kHeaderGap);

    // Cleared so that only the article face leaves a renderer for setValues to update.
    m_renderer = nullptr;
    switch (m_face) {
        case Face::failed: {
            auto* failure = new SelectableText(QStringLiteral("Lookup failed. Please try again."));
            failure->setObjectName(QStringLiteral("lookupFailedText"));
            layout->addWidget(failure);
            layout->addSpacing(kHeaderGap);
            auto* retry = new QPushButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("lookupRetryButton"));
            retry->setFlat(true);
            // The handler reads m_values.onRetry when clicked, so values later set in place are
            // used.
            connect(retry, &QPushButton::clicked, this, [this] {
                if (m_values.onRetry) {
                    callGuarded(m_values.onRetry, kLookupArticleViewLogger, "Retry failed");
                }
            });
            layout->addWidget(retry, 0, Qt::AlignLeft);
            break;
        }
        case Face::article: {
            m_renderer = new ArticleBodyRenderer(bodyValues());
            layout->addWidget(m_renderer);
            break;
        }
        case Face::notFound: {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("lookupNotFound"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            auto* lead = new SelectableText(QStringLiteral("No article found for "));
            // The lead stays on one line, while the query, with stretch 1, takes the remaining
            // width.
            lead->setWordWrap(false);
            auto* query = new SelectableText(m_values.query);
            query->setObjectName(QStringLiteral("lookupNotFoundQuery"));
            QFont italic = query->font();
            italic.setItalic(true);
            query->setFont(italic);
            rowLayout->addWidget(lead);
            rowLayout->addWidget(query, 1);
            layout->addWidget(row);
            break;
        }
    }

    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(new PrimaryClipboardSelectionArea(column));
}

}  // namespace mivor::ui
