#pragma once

// The small keyboard toggle that shows or hides the typed-answer field of
// the review and practice screens, in greys taken from the palette (text
// over window): active, a strong grey box with the icon in the window
// colour; inactive, a faint grey box with a strong grey icon (in a light
// palette: dark grey box and white icon, light grey box and grey icon). A
// click calls onTap, and so do Space and Return on it as a Tab stop (a
// click leaves the focus where it was); it draws the focus mark.
// Interface thread only.

#include <QAbstractButton>

#include <functional>

namespace mivor::ui {

class InputToggle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 6;
    static constexpr int kIconSize = 14;
    static constexpr int kPadding = 6;

    InputToggle(bool active, std::function<void()> onTap, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active;
    std::function<void()> m_onTap;
};

}  // namespace mivor::ui
