#pragma once

// Lets a screen hear the routes that come and go around its own: the screen
// class derives from it (after QWidget) and overrides the RouteAware
// callbacks it needs. The mix-in subscribes the screen for the page route it
// stands in as soon as it stands in one (when it is shown or reparented;
// hosts may also call resubscribeToRoute after their dependencies change),
// and unsubscribes it when it is destroyed. Every route popped off right
// above the screen's route (a page, a dialog such as the help dialog, a
// pop-up menu) reaches didPopNext; didPush comes once, at the first
// subscription. Interface thread only.

#include "ui/foundation/route_observer.h"

#include <memory>

class QObject;
class QWidget;

namespace mivor::ui {

class Route;

class RouteSubscriberMixin : public RouteAware {
public:
    RouteSubscriberMixin(const RouteSubscriberMixin&) = delete;
    RouteSubscriberMixin& operator=(const RouteSubscriberMixin&) = delete;

    // The route it is subscribed for, or null.
    Route* subscribedRoute() const noexcept { return m_route; }
    RouteObserver* routeObserver() const noexcept { return m_observer; }

protected:
    // `host` is the screen deriving from this (its QWidget part is already
    // constructed); `observer` may be null (then nothing is subscribed) and
    // must outlive the host.
    RouteSubscriberMixin(QWidget* host, RouteObserver* observer);
    ~RouteSubscriberMixin() override;

    // Subscribes for the page route the host stands in now; moves the
    // subscription when that route changed; does nothing outside a route.
    void resubscribeToRoute();

private:
    class Watcher;

    QWidget* m_host;
    RouteObserver* m_observer;
    Route* m_route = nullptr;
    std::unique_ptr<Watcher> m_watcher;
};

}  // namespace mivor::ui
