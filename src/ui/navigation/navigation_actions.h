#pragma once

// What the top bar's buttons and the drawer's tiles do when tapped: a
// navigation through the application's DrawerNavigator to a top-level route,
// then a wake-up of the worker. Both look
// the navigator, the client and the window's navigator up from `origin`
// through MivorAppScope at the tap; a missing one is skipped. A failing
// navigation is logged, never thrown. Interface thread only.

#include <optional>
#include <string>

class QWidget;

namespace mivor::ui {

// The name of the page route `origin` stands in; absent outside a route or
// for an unnamed one.
std::optional<std::string> currentRouteNameOf(const QWidget* origin);

// After the current frame, navigate to `route`, then wake the worker up
// (also when the navigation did nothing) once the requests in flight, the
// opened screen's loads among them, are answered: a synchronisation started
// at the tap would otherwise run its work between those loads.
void navigateAfterFrameThenWakeUp(QWidget* origin, const std::string& route);

// The same with `fromRoute` as the route navigated from, for the drawer's
// tiles, which read it before they close anything.
void navigateAfterFrameThenWakeUp(QWidget* origin, const std::optional<std::string>& fromRoute,
                                  const std::string& route);

}  // namespace mivor::ui
