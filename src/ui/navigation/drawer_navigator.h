#pragma once

// The one way between the top-level screens: the top menu and the drawer ask
// it to replace the shown screen with another, so there is never a stack of
// top-level screens. It remembers the screens left (DrawerHistory), runs the
// search screen's callback when "Search" is picked while the search screen
// is shown, and tells the application after each completed navigation (the
// input history syncs the current deck then). One per application, created
// at start-up and reached through MivorAppScope::drawerNavigatorOf.
// Interface thread only.

#include "ui/navigation/drawer_history.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace mivor::core {
class AppLogger;
}

namespace mivor::ui {

class AppNavigator;

class DrawerNavigator {
public:
    using Callback = std::function<void()>;
    // Receives each debug line as written (the application's logger keeps
    // nothing below information level, so tests listen here).
    using DebugTap = std::function<void(const std::string&)>;

    // Debug lines go to `logger` (which must outlive the navigator) and to
    // `debugTap` when given.
    explicit DrawerNavigator(core::AppLogger& logger, DebugTap debugTap = {});

    DrawerNavigator(const DrawerNavigator&) = delete;
    DrawerNavigator& operator=(const DrawerNavigator&) = delete;

    // Shows `toRoute` in place of the current screen of `navigator`.
    // `fromRoute` is the name of the route shown now (absent when unknown).
    // Same route: runs the same-route callback registered for it and returns
    // true, or returns false (logged) when there is none. A null navigator
    // (gone before a deferred navigation ran) returns false. Otherwise the
    // left route joins the history, the screen is replaced, the on-navigated
    // callback runs and the result is true. Throws core::StateError naming
    // the route when the navigator's route table has no such route.
    bool navigateToWith(AppNavigator* navigator, const std::optional<std::string>& fromRoute,
                        const std::string& toRoute);

    // Registers `callback` as the same-route callback of the search route,
    // the only route that may have one (the search screen does, while it
    // exists).
    void setSameRouteCallback(Callback callback);
    // Removes the search route's callback.
    void clearSameRouteCallback();

    // Stores a one-shot back action and the route it belongs to. Nothing
    // reads them yet (no control navigates back).
    void setNextBackAction(Callback action, std::string route);

    // Run after each completed navigation; empty: none.
    void setOnNavigated(Callback callback);

    // Empties the history (logout).
    void clear();

    const DrawerHistory& history() const noexcept { return m_history; }
    const std::optional<std::string>& nextBackRoute() const noexcept { return m_nextBackRoute; }
    bool hasNextBackAction() const noexcept { return static_cast<bool>(m_nextBackAction); }

private:
    void debug(const std::string& line) const;

    core::AppLogger* m_logger;
    DebugTap m_debugTap;
    DrawerHistory m_history;
    Callback m_onNavigated;
    std::map<std::string, Callback> m_sameRouteCallbacks;
    std::optional<std::string> m_nextBackRoute;
    Callback m_nextBackAction;
};

}  // namespace mivor::ui
