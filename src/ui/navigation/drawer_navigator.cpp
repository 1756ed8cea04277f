/*
 * Replaces the navigator's current route with a newly generated one and records the route left in
 * the history. A pick of the route already shown runs the same-route callback instead, and the
 * on-navigated callback runs after each replacement. The navigator's own debug lines and the
 * history's go to both the logger and the tap.
 */
#include "ui/navigation/drawer_navigator.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_table.h"

#include <utility>

namespace mivor::ui {

DrawerNavigator::DrawerNavigator(core::AppLogger& logger, DebugTap debugTap)
    : m_logger(&logger), m_debugTap(std::move(debugTap)), m_history([this](const std::string& line) { debug(line); }) {}

bool DrawerNavigator::navigateToWith(AppNavigator* navigator, const std::optional<std::string>& fromRoute,
                                     const std::string& toRoute) {
    // An absent fromRoute never equals toRoute, so an unknown current route always leads to a real
    // navigation.
    if (fromRoute == toRoute) {
        const auto found = m_sameRouteCallbacks.find(toRoute);
        // A registered but empty callback counts as none.
        if (found != m_sameRouteCallbacks.end() && found->second) {
            // Copied: the callback may clear or replace its own entry.
            const Callback callback = found->second;
            callback();
            return true;
        }
        debug("DrawerNavigator: navigateTo no-op (already on " + toRoute + ")");
        return false;
    }
    if (navigator == nullptr) {
        return false;
    }
    // The route is generated before the history changes, so a missing route throws with the
    // history untouched.
    std::unique_ptr<Route> route = navigator->generateRoute(RouteSettings{toRoute, NavDirection::forward});
    if (!route) {
        throw core::StateError("No route generated for " + toRoute);
    }
    if (fromRoute) {
        m_history.push(*fromRoute);
    }
    navigator->pushReplacement(std::move(route));
    debug("DrawerNavigator: forward " + fromRoute.value_or("(none)") + " \u2192 " + toRoute +
          " (history depth=" + std::to_string(m_history.depth()) + ")");
    if (m_onNavigated) {
        // Copied for the same reason as the same-route callback: it may replace itself while it
        // runs.
        const Callback onNavigated = m_onNavigated;
        onNavigated();
    }
    return true;
}

void DrawerNavigator::setSameRouteCallback(Callback callback) {
    // Always keyed by the search route's name, so a second call replaces the first callback.
    m_sameRouteCallbacks[routeName(TopRoute::search)] = std::move(callback);
}

void DrawerNavigator::clearSameRouteCallback() {
    m_sameRouteCallbacks.erase(routeName(TopRoute::search));
}

void DrawerNavigator::setNextBackAction(Callback action, std::string route) {
    m_nextBackAction = std::move(action);
    m_nextBackRoute = std::move(route);
}

void DrawerNavigator::setOnNavigated(Callback callback) {
    m_onNavigated = std::move(callback);
}

void DrawerNavigator::clear() {
    m_history.clear();
}

void DrawerNavigator::debug(const std::string& line) const {
    m_logger->debug(line);
    if (m_debugTap) {
        m_debugTap(line);
    }
}

}  // namespace mivor::ui
