#include "ui/common/tap_button.h"

#include "ui/common/guarded_start.h"

#include <QMouseEvent>

#include <utility>

namespace mivor::ui {

TapButton::TapButton(std::string loggerName, QWidget* parent)
    : QAbstractButton(parent), m_loggerName(std::move(loggerName)) {
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressCounts = static_cast<bool>(m_onTap); });
    connect(this, &QAbstractButton::clicked, this, &TapButton::onClicked);
    setOnTap({});
}

void TapButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// key: a button: Space presses it, and Return by installReturnKeyRule.
void TapButton::mousePressEvent(QMouseEvent* event) {
    // Greyed, it takes the press without going down.
    if (!m_onTap && hitButton(event->position().toPoint())) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TapButton::onClicked() {
    if (!std::exchange(m_pressCounts, false)) {
        return;
    }
    // A copy runs: the host may replace the handler from inside it.
    callGuarded(std::function<void()>(m_onTap), m_loggerName, "onTap failed");
}

}  // namespace mivor::ui
