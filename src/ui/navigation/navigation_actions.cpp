/*
 * Defers each tap's navigation to a later pass of the event loop and then asks the backend client
 * to send a wake-up once idle. The scope and the window's AppNavigator are taken at the tap and
 * held through QPointer, so an object destroyed before the deferred step is seen as null and
 * skipped. Both steps run under callGuarded with the logger "DrawerNavigator", so a throw is
 * logged and the wake-up still follows a failed navigation.
 */
#include "ui/navigation/navigation_actions.h"

#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/route.h"
#include "ui/navigation/drawer_navigator.h"

#include <QPointer>
#include <QTimer>

namespace mivor::ui {
namespace {

constexpr const char* kNavigationActionsLogger = "DrawerNavigator";

void wakeUp(QPointer<MivorAppScope> scope) {
    if (!scope) {
        return;
    }
    // A scope without a client skips the wake-up silently.
    if (BackendClientBase* client = scope->data().client) {
        callGuarded([client] { client->sendWakeUpWhenIdle(); }, kNavigationActionsLogger, "Wake-up failed");
    }
}

void navigate(QPointer<MivorAppScope> scope, QPointer<AppNavigator> navigator,
              const std::optional<std::string>& fromRoute, const std::string& route) {
    if (!scope) {
        return;
    }
    if (DrawerNavigator* drawerNavigator = scope->data().drawerNavigator) {
        // navigator.data() is null when the window's navigator was destroyed after the tap; it is
        // passed on as it is.
        callGuarded([&] { drawerNavigator->navigateToWith(navigator.data(), fromRoute, route); },
                    kNavigationActionsLogger, "Navigation failed");
    }
}

}  // namespace

std::optional<std::string> currentRouteNameOf(const QWidget* origin) {
    const Route* route = Route::of(origin);
    // An empty route name is treated the same as no route at all.
    if (route == nullptr || route->name().empty()) {
        return std::nullopt;
    }
    return route->name();
}

void navigateAfterFrameThenWakeUp(QWidget* origin, const std::string& route) {
    navigateAfterFrameThenWakeUp(origin, currentRouteNameOf(origin), route);
}

void navigateAfterFrameThenWakeUp(QWidget* origin, const std::optional<std::string>& fromRoute,
                                  const std::string& route) {
    const QPointer<MivorAppScope> scope = MivorAppScope::find(origin);
    // Without a scope nothing is scheduled, not even the wake-up.
    if (!scope) {
        return;
    }
    const QPointer<AppNavigator> navigator = AppNavigator::of(origin);
    // The scope outlives the screens, so the deferred step runs even when the
    // tapped screen goes first.
    QTimer::singleShot(0, scope.data(), [scope, navigator, fromRoute, route] {
        navigate(scope, navigator, fromRoute, route);
        wakeUp(scope);
    });
}

}  // namespace mivor::ui
