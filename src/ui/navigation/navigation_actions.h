#pragma once

// What the top bar's buttons and the drawer's tiles do when tapped: a
// navigation through the application's DrawerNavigator to a top-level route
// and a wake-up of the worker, in the order each control needs. Both look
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

// The header buttons' order: after the current frame, navigate to `route`,
// then always wake the worker up (also when the navigation did nothing).
void navigateAfterFrameThenWakeUp(QWidget* origin, const std::string& route);

// The drawer tiles' order: wake the worker up now, then navigate to `route`
// after the next frame. `fromRoute` is read by the caller before it closes
// anything.
void wakeUpThenNavigateAfterFrame(QWidget* origin, const std::optional<std::string>& fromRoute,
                                  const std::string& route);

}  // namespace mivor::ui
