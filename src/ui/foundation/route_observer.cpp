/*
 * Keeps, per route, its subscribers in subscription order and tells them of the navigator's pushes
 * and pops. subscribe adds a subscriber once and greets it with didPush. didPush and didPop hand a
 * per-subscriber call to notify, which copies the list before calling so that callbacks may
 * unsubscribe. unsubscribe and forget remove entries, and unsubscribe drops lists left empty.
 * Every callback runs through callGuarded on "main", so one failing subscriber does not stop the
 * rest.
 */
#include "ui/foundation/route_observer.h"

#include "ui/common/guarded_start.h"

#include <algorithm>

namespace mivor::ui {

void RouteObserver::subscribe(RouteAware* aware, Route* route) {
    if (aware == nullptr || route == nullptr) {
        return;
    }
    auto& subscribers = m_subscribers[route];
    // A repeat for the same route returns before didPush, so the greeting comes once per route.
    if (std::find(subscribers.begin(), subscribers.end(), aware) != subscribers.end()) {
        return;
    }
    subscribers.push_back(aware);
    callGuarded([aware] { aware->didPush(); }, "main", "Route subscriber failed");
}

void RouteObserver::unsubscribe(RouteAware* aware) {
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        std::erase(it->second, aware);
        // Dropping emptied lists keeps subscriberCount and notify from finding entries with no
        // subscribers.
        it = it->second.empty() ? m_subscribers.erase(it) : std::next(it);
    }
}

template <typename Call>
void RouteObserver::notify(Route* route, Call call) {
    const auto found = m_subscribers.find(route);
    if (found == m_subscribers.end()) {
        return;
    }
    // A subscriber may unsubscribe (itself or others) while being told.
    const std::vector<RouteAware*> snapshot = found->second;
    for (RouteAware* aware : snapshot) {
        // Looked up again each time because a callback may have erased the entry when its last
        // subscriber left, which would leave `found` dangling; a subscriber removed mid-round is
        // skipped.
        const auto current = m_subscribers.find(route);
        if (current == m_subscribers.end() ||
            std::find(current->second.begin(), current->second.end(), aware) == current->second.end()) {
            continue;
        }
        callGuarded([&] { call(aware); }, "main", "Route subscriber failed");
    }
}

void RouteObserver::didPush(Route* route, Route* previous) {
    if (route == nullptr || previous == nullptr) {
        return;
    }
    // Only the covered route hears of the push; with either route null, no one is told.
    notify(previous, [](RouteAware* aware) { aware->didPushNext(); });
}

void RouteObserver::didPop(Route* route, Route* previous) {
    if (route == nullptr || previous == nullptr) {
        return;
    }
    // The uncovered route hears didPopNext before the popped route's subscribers hear didPop.
    notify(previous, [](RouteAware* aware) { aware->didPopNext(); });
    notify(route, [](RouteAware* aware) { aware->didPop(); });
}

void RouteObserver::forget(Route* route) {
    m_subscribers.erase(route);
}

std::size_t RouteObserver::subscriberCount(Route* route) const {
    const auto found = m_subscribers.find(route);
    return found == m_subscribers.end() ? 0 : found->second.size();
}

}  // namespace mivor::ui
