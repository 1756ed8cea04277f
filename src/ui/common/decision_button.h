#pragma once

// The large round grading button of the review panels: an 82-px circle with
// a tick or a cross, tinted in its colour, drawn at a scale the panel
// chooses. Without a tap handler it is grey and does nothing, and a press
// made then does nothing either when a handler comes back before its click
// (its release, or a click() or an accessible press that clicks later). It
// stays enabled meanwhile and keeps the keyboard focus; the host disables it
// only when there is nothing to act on. Interface thread.

#include "ui/common/tap_button.h"

#include <QColor>

#include <functional>

namespace mivor::ui {

class DecisionButton : public TapButton {
    Q_OBJECT

public:
    enum class Icon { check, cross };

    static constexpr int kDiameter = 82;
    static constexpr int kIconSize = 42;
    static constexpr int kBorder = 3;

    // onTap may be empty (the disabled look); tooltip may be empty.
    DecisionButton(Icon icon, QColor colour, std::function<void()> onTap, const QString& tooltip,
                   QWidget* parent = nullptr);

    // Every length is multiplied by scale (> 0); the widget's size follows.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // The colour drawn: the given one, or grey without a tap handler.
    QColor effectiveColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Icon m_icon;
    QColor m_colour;
    double m_scale = 1;
};

}  // namespace mivor::ui
