/*
 * A top-bar tool button tied to one route. A click runs the replacement tap under callGuarded when
 * one is set, and otherwise the default deferred navigation. While the current route's name equals
 * the button's route, painting draws a theme-dependent circle behind the icon.
 */
#include "ui/navigation/header_nav_button.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/app_globals.h"
#include "ui/navigation/navigation_actions.h"

#include <QPainter>

#include <utility>

namespace mivor::ui {
namespace {

// The highlight of the current screen's button: white at 24 % on the dark
// theme, black at 12 % on the light one.
QColor activeBackground() {
    return appThemeMode().value() == ThemeMode::dark ? QColor(255, 255, 255, 61) : QColor(0, 0, 0, 31);
}

}  // namespace

HeaderNavButton::HeaderNavButton(const QIcon& icon, const QString& label, std::string route, QWidget* parent,
                                 std::function<void()> onTap)
    : QToolButton(parent), m_route(std::move(route)), m_onTap(std::move(onTap)) {
    setIcon(icon);
    setIconSize(QSize(kIconSize, kIconSize));
    setToolTip(label);
    setAccessibleName(label);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(40, 40);
    // With a tap set, the default navigation is skipped entirely, and the tap runs through
    // callGuarded under the HeaderNavButton tag.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_onTap) {
            callGuarded(m_onTap, "HeaderNavButton", "Tap failed");
            return;
        }
        navigateFrom(this, m_route);
    });
}

bool HeaderNavButton::isActive() const {
    // The route is looked up on each paint rather than stored, so the button holds no state that a
    // route change would have to update.
    return currentRouteNameOf(this) == m_route;
}

void HeaderNavButton::navigateFrom(QWidget* origin, const std::string& route) {
    navigateAfterFrameThenWakeUp(origin, route);
}

void HeaderNavButton::paintEvent(QPaintEvent* event) {
    if (isActive()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(activeBackground());
        // The circle's diameter is the shorter side, centred: on the fixed 40 by 40 button, side
        // is 40 and the circle starts at (0, 0).
        const int side = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    }
    // The base painting comes after the circle, so the icon and the hover look lie over the
    // highlight.
    QToolButton::paintEvent(event);
}

}  // namespace mivor::ui
