#pragma once

// The round "I forgot" button: an 82-px circle, red with a tap handler and
// grey without, a bold "I" in the middle and the word "forgot" written along
// the lower rim. Drawn at the scale the panel chooses. Interface thread only.

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace mivor::ui {

class IForgotButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kDiameter = 82;
    // The radius of the lettering's arc and the arc's length.
    static constexpr double kArcRadius = 24.7;
    static constexpr double kArcLength = 64.66444878638991;

    explicit IForgotButton(std::function<void()> onTap = {}, QWidget* parent = nullptr);

    // Empty: disabled (grey, taps do nothing).
    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return static_cast<bool>(m_onTap); }
    QColor colour() const;

    void setScale(double scale);
    double scale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    std::function<void()> m_onTap;
    double m_scale = 1;
};

}  // namespace mivor::ui
