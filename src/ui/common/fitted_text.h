#pragma once

// A text that takes the largest whole font size, between a minimum (6 at
// every use) and a maximum, at which it fits its box, and ends with "…" when
// it does not fit even at the minimum. While only the box changes (a window
// being resized) it keeps its size and recomputes once, 150 ms after the
// last change; any other change recomputes at once. It is a SelectableText,
// so it takes part in the selection of an enclosing selection area.
// Interface thread only.

#include "ui/common/selectable_text.h"
#include "ui/common/ui_timer.h"

#include <QFont>
#include <QMargins>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivor::ui {

// The largest whole size from `minSize` to `maxSize` that is not too big, by
// halving: probe the middle (rounded up), keep the lower half when the probe
// is too big, else the upper. `minSize` is the result when the maximum is not
// above it, and also when even `minSize` is too big.
int bisectFontSize(int minSize, double maxSize, const std::function<bool(int size)>& tooBig);

// The fit test of a font for a text in a box of width × height: too big when
// the text wrapped at the width is higher than the box; otherwise it fits
// when it takes more than 1.5 line heights and may wrap (not singleLine);
// otherwise it is too big exactly when it is wider than the box on one line.
bool isTooBigForBox(const QString& text, const QFont& font, double width, double height,
                    bool singleLine);

class FittedText : public SelectableText {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kResizeDebounce{150};
    static constexpr double kDefaultMinFontSize = 6;

    // Sizes are pixel sizes. `timers` (tests) drives the resize debounce;
    // null means real timers.
    FittedText(const QString& text, double maxFontSize, QWidget* parent = nullptr,
               UiTimerFactory* timers = nullptr);
    ~FittedText() override;

    double minFontSize() const { return m_minFontSize; }
    void setMinFontSize(double size);
    double maxFontSize() const { return m_maxFontSize; }
    void setMaxFontSize(double size);
    QFont::Weight fontWeight() const { return m_weight; }
    void setFontWeight(QFont::Weight weight);
    // True: the text must fit on one line and is drawn on one line.
    bool singleLine() const { return m_singleLine; }
    void setSingleLine(bool singleLine);
    // Space around the text inside the box; absent: none.
    void setInsets(std::optional<QMargins> insets);

    // The size drawn: the minimum until the first computation.
    int fontSize() const { return m_fontSize; }
    // The text does not fit even at the minimum size (false at first).
    bool isTooLong() const { return m_tooLong; }
    // A recomputation is waiting for the box to settle.
    bool isRecomputePending() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The box comes from the layout, never from the text: a height that
    // followed the drawn size would keep whatever size came first.
    bool hasHeightForWidth() const override { return false; }

protected:
    QFont drawFont() const override;
    void textChangedHook() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cache {
        QString text;
        double width = 0;
        double height = 0;
        double minSize = 0;
        double maxSize = 0;
        QFont::Weight weight = QFont::Normal;
        QString family;
        int size = 0;
    };

    QFont fontAt(int size) const;
    void layoutPass();
    void recalculate(double width, double height);

    double m_minFontSize = kDefaultMinFontSize;
    double m_maxFontSize;
    QFont::Weight m_weight = QFont::Normal;
    bool m_singleLine = false;
    int m_fontSize;
    bool m_tooLong = false;
    std::optional<Cache> m_cache;
    std::unique_ptr<UiTimer> m_timer;
};

}  // namespace mivor::ui
