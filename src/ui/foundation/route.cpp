/*
 * Builds navigator stack entries and finds the route a widget belongs to. AppNavigator is a friend
 * and fills in the page, navigator and result fields itself, so the constructors only store the
 * kind, settings, direction and builder.
 */
#include "ui/foundation/route.h"

#include "ui/foundation/app_navigator.h"

#include <QWidget>

#include <utility>

namespace mivor::ui {

Route::Route(RouteKind kind, RouteSettings settings, NavDirection direction, PageBuilder build)
    : m_kind(kind), m_settings(std::move(settings)), m_direction(direction), m_build(std::move(build)) {}

Route::~Route() = default;

std::unique_ptr<Route> Route::page(RouteSettings settings, NavDirection direction, PageBuilder build) {
    return std::unique_ptr<Route>(new Route(RouteKind::page, std::move(settings), direction, std::move(build)));
}

std::unique_ptr<Route> Route::overlay(RouteKind kind, RouteSettings settings) {
    // An overlay has no builder and always carries the forward direction.
    return std::unique_ptr<Route>(new Route(kind, std::move(settings), NavDirection::forward, {}));
}

AppNavigator* Route::navigator() const {
    return m_navigator.data();
}

bool Route::isCurrent() const {
    // False once the navigator is destroyed, as the QPointer then reads null.
    return m_navigator && m_navigator->currentRoute() == this;
}

// Walks up from the widget until an ancestor's parent is a navigator that knows that ancestor as a
// page. A widget deep inside a page thus finds the page's route, and one inside a nested navigator
// finds the innermost route.
Route* Route::of(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (const auto* navigator = qobject_cast<const AppNavigator*>(w->parentWidget())) {
            if (Route* route = navigator->routeOfPage(w)) {
                return route;
            }
        }
    }
    return nullptr;
}

NavDirection directionFromArguments(const std::any& arguments) {
    // any_cast on a pointer gives null rather than throwing when another type, or nothing, is
    // held.
    if (const auto* direction = std::any_cast<NavDirection>(&arguments)) {
        return *direction;
    }
    return NavDirection::forward;
}

}  // namespace mivor::ui
