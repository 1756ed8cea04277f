#pragma once

// A small round button floating over a scrolling list that takes the list
// back to its top. The host places it and sets its opacity from the scroll
// offset. Interface thread.

#include <QAbstractButton>

#include <functional>

namespace mivor::ui {

class GoUpButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kDiameter = 40;

    // onPressed runs on every click (a throwing action is logged on "main").
    explicit GoUpButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    // 0 hides the button (it takes no room and no input); anything else
    // shows it drawn at that opacity, clamped to 1.
    void setOpacity(double opacity);
    double opacity() const noexcept { return m_opacity; }

    // The opacity for a list scrolled `offsetPx` from its top: 0 below 100 px,
    // 0.85 from 120 px, linear between.
    static double opacityForOffset(double offsetPx) noexcept;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onPressed;
    double m_opacity = 0.0;
};

}  // namespace mivor::ui
