/*
 * Fits a text's font size to its widget's box. Every input change (text, size limits, weight,
 * insets, resize, show, font or contents rect) goes through layoutPass. When only the box differs
 * from the cached result, layoutPass defers to the debounce timer; otherwise recalculate runs at
 * once. recalculate bisects sizes with isTooBigForBox over the excerpt that is drawn, records the
 * inputs and result in the cache, turns elision on when even the minimum overflows, and relayouts.
 * Nothing is computed while the widget is hidden.
 */
#include "ui/common/fitted_text.h"

#include "ui/common/text_measure.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace mivor::ui {

int bisectFontSize(int minSize, double maxSize, const std::function<bool(int size)>& tooBig) {
    const int top = static_cast<int>(std::floor(maxSize));
    int low = minSize;
    int high = top;
    // With nothing above the minimum to probe, the minimum is the answer, e.g. min 6 and max 6.9
    // give a top of 6.
    if (high <= low) {
        return minSize;
    }
    // Rounding up keeps every probe above low, so minSize itself is never probed and the range
    // shrinks each round. E.g. 6 to 10 with 8 the largest fit: probe 8 fits and low becomes 8;
    // probe 9 is too big, so high becomes 8, which meets low and returns 8.
    int probe = (low + high + 1) / 2;
    while (true) {
        int candidate = probe;
        if (tooBig(probe)) {
            high = std::clamp(probe - 1, minSize, top);
            candidate = low;
        }
        if (high <= candidate) {
            return candidate;
        }
        low = candidate;
        probe = (candidate + high + 1) / 2;
    }
}

bool isTooBigForBox(const QString& text, const QFont& font, double width, double height,
                    bool singleLine) {
    const QString layoutText = toLayoutText(text);
    qreal wrappedHeight = 0;
    qreal naturalWidth = 0;
    int lines = 0;
    {
        const auto wrapped = layOutText(layoutText, font, width, true, Qt::AlignLeft);
        wrappedHeight = layoutHeight(*wrapped);
        lines = wrapped->lineCount();
        if (lines == 1) {
            naturalWidth = wrapped->lineAt(0).naturalTextWidth();
        }
    }
    // Height is checked first, so a text too tall for the box is rejected whichever line mode is
    // set.
    if (wrappedHeight > height) {
        return true;
    }
    // More than 1.5 line heights means the text wrapped onto several lines, which is allowed
    // unless singleLine, and its height already fits.
    if (wrappedHeight > 1.5 * fontLineHeight(font) && !singleLine) {
        return false;
    }
    if (lines > 1) {
        // Only measured when needed: the widest line with nothing wrapped.
        const auto unwrapped = layOutText(layoutText, font, width, false, Qt::AlignLeft);
        for (int i = 0; i < unwrapped->lineCount(); ++i) {
            naturalWidth = std::max(naturalWidth, unwrapped->lineAt(i).naturalTextWidth());
        }
    }
    // Otherwise the size fits only when the text's widest natural line is no wider than the box.
    return naturalWidth > width;
}

FittedText::FittedText(const QString& text, double maxFontSize, QWidget* parent, UiTimerFactory* timers)
    : SelectableText(text, parent),
      m_maxFontSize(maxFontSize),
      m_fontSize(static_cast<int>(kDefaultMinFontSize)),
      m_timer((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A fitted box shows a phrase or a label: what lies past the limit would
    // only shrink the text to its least size, so it is never laid out.
    setShownLimit(kShownTextLimit);
}

// The timer is a member: destroying the widget cancels a pending recompute.
FittedText::~FittedText() = default;

void FittedText::setMinFontSize(double size) {
    m_minFontSize = size;
    layoutPass();
}

void FittedText::setMaxFontSize(double size) {
    m_maxFontSize = size;
    layoutPass();
}

void FittedText::setFontWeight(QFont::Weight weight) {
    m_weight = weight;
    layoutPass();
}

void FittedText::setSingleLine(bool singleLine) {
    if (singleLine == m_singleLine) {
        return;
    }
    m_singleLine = singleLine;
    setWordWrap(!singleLine);
    // Not part of the cache key: recompute explicitly.
    m_cache.reset();
    layoutPass();
}

void FittedText::setInsets(std::optional<QMargins> insets) {
    setContentsMargins(insets.value_or(QMargins()));
    layoutPass();
}

bool FittedText::isRecomputePending() const { return m_timer->isActive(); }

QSize FittedText::sizeHint() const {
    // One line at the largest size, the natural wish of a fitted text.
    const QFont font = fontAt(static_cast<int>(std::floor(std::max(m_maxFontSize, m_minFontSize))));
    // Laid out unwrapped on a huge width, so each hard line is measured whole; the height is at
    // least one line, even for an empty text.
    const auto layout = layOutText(layoutExcerpt(text(), shownLimit()).layoutText, font, 1e6, false, Qt::AlignLeft);
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        width = std::max(width, layout->lineAt(i).naturalTextWidth());
    }
    const QMargins margins = contentsMargins();
    return {static_cast<int>(std::ceil(width)) + margins.left() + margins.right(),
            static_cast<int>(std::ceil(std::max(layoutHeight(*layout), fontLineHeight(font)))) +
                margins.top() + margins.bottom()};
}

// No width beyond the margins, so the layout may shrink the box freely; the height is one line at
// the minimum size.
QSize FittedText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            static_cast<int>(std::ceil(fontLineHeight(fontAt(static_cast<int>(m_minFontSize))))) +
                margins.top() + margins.bottom()};
}

QFont FittedText::drawFont() const { return fontAt(m_fontSize); }

void FittedText::textChangedHook() { layoutPass(); }

void FittedText::resizeEvent(QResizeEvent* event) {
    SelectableText::resizeEvent(event);
    layoutPass();
}

void FittedText::showEvent(QShowEvent* event) {
    SelectableText::showEvent(event);
    layoutPass();
}

void FittedText::changeEvent(QEvent* event) {
    SelectableText::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange) {
        layoutPass();
    }
}

QFont FittedText::fontAt(int size) const {
    QFont font = this->font();
    // Keeps the pixel size positive, e.g. a size of 0 becomes 1.
    font.setPixelSize(std::max(size, 1));
    font.setWeight(m_weight);
    return font;
}

void FittedText::layoutPass() {
    // Sizes are decided from the box the widget has when shown: before that,
    // layouts are still moving it.
    if (!isVisible()) {
        return;
    }
    const QRect box = contentsRect();
    const double width = box.width();
    const double height = box.height();
    // Same text, limits, weight and family as the last computation.
    if (m_cache && m_cache->text == text() && m_cache->minSize == m_minFontSize &&
        m_cache->maxSize == m_maxFontSize && m_cache->weight == m_weight &&
        m_cache->family == font().family()) {
        // Nothing changed at all, so a pending debounce is dropped.
        if (m_cache->width == width && m_cache->height == height) {
            m_timer->stop();
            return;
        }
        // Only the box changed: keep drawing the old size until it settles.
        m_timer->start(kResizeDebounce, [this, width, height] {
            if (isVisible()) {
                recalculate(width, height);
            }
        });
        return;
    }
    // Any other change drops a pending debounce, so a stale box is not recomputed later.
    m_timer->stop();
    recalculate(width, height);
}

void FittedText::recalculate(double width, double height) {
    // Rounded up so a fractional minimum never yields a smaller size, e.g. 6.5 becomes 7.
    const int minSize = static_cast<int>(std::ceil(m_minFontSize));
    // Sizes are fitted to what is drawn: the text, or its excerpt.
    const QString shown = layoutExcerpt(text(), shownLimit()).layoutText;
    const auto tooBig = [this, &shown, width, height](int size) {
        return isTooBigForBox(shown, fontAt(size), width, height, m_singleLine);
    };
    const int size = bisectFontSize(minSize, m_maxFontSize, tooBig);
    // Tested on its own because the bisection returns minSize both when it fits and when it does
    // not; this tells the two apart.
    const bool tooLong = tooBig(minSize);
    m_cache = Cache{text(), width, height, m_minFontSize, m_maxFontSize, m_weight, font().family(), size};
    m_fontSize = size;
    m_tooLong = tooLong;
    setElideOverflow(tooLong);
    relayout();
}

}  // namespace mivor::ui
