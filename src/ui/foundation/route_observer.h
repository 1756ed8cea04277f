#pragma once

// Tells screens when routes come and go around their own: a screen subscribes
// for the route it stands in and hears when another route (a page, a dialog
// or a pop-up menu opened through the navigator) is pushed over it or popped
// off it, and when its own route is popped. Reports are made at the moment of
// the pop, before the code that opened the popped route resumes. Interface
// thread only.

#include <cstddef>
#include <map>
#include <vector>

namespace mivor::ui {

class Route;

// What a subscriber hears; every callback is optional.
class RouteAware {
public:
    virtual ~RouteAware() = default;

    // Its route was pushed; called once, when it first subscribes.
    virtual void didPush() {}
    // Its route was popped.
    virtual void didPop() {}
    // Another route was pushed over its route.
    virtual void didPushNext() {}
    // The route over its route was popped, so its route is on top again.
    virtual void didPopNext() {}
};

class RouteObserver {
public:
    // Subscribes `aware` for `route`; a repeated subscription for the same
    // route is ignored. The first calls didPush. Null arguments do nothing.
    void subscribe(RouteAware* aware, Route* route);
    // Removes every subscription of `aware`; it must call this before it is
    // destroyed.
    void unsubscribe(RouteAware* aware);

    // Called by the navigator: `route` was pushed over `previous` (null when
    // it is the first).
    void didPush(Route* route, Route* previous);
    // Called by the navigator: `route` was popped and `previous` is on top.
    void didPop(Route* route, Route* previous);
    // Called by the navigator when a route is gone for good.
    void forget(Route* route);

    std::size_t subscriberCount(Route* route) const;

private:
    template <typename Call>
    void notify(Route* route, Call call);

    // Per route, in subscription order.
    std::map<Route*, std::vector<RouteAware*>> m_subscribers;
};

}  // namespace mivor::ui
