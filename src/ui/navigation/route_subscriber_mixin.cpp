// A page's screen is built before the navigator adopts it and its route is
// known only once the navigator has placed it; so the mix-in looks again
// whenever the host is reparented or shown and whenever the stack of the
// navigator above it changes.

#include "ui/navigation/route_subscriber_mixin.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mivor::ui {

class RouteSubscriberMixin::Watcher final : public QObject {
public:
    explicit Watcher(RouteSubscriberMixin& owner) : m_owner(owner) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
            followNavigator();
            m_owner.resubscribeToRoute();
        }
        return false;
    }

    void followNavigator() {
        AppNavigator* navigator = AppNavigator::of(m_owner.m_host);
        if (navigator == m_navigator.data()) {
            return;
        }
        disconnect(m_connection);
        m_navigator = navigator;
        if (navigator != nullptr) {
            m_connection = connect(navigator, &AppNavigator::routesChanged, this,
                                   [this] { m_owner.resubscribeToRoute(); });
        }
    }

private:
    RouteSubscriberMixin& m_owner;
    QPointer<AppNavigator> m_navigator;
    QMetaObject::Connection m_connection;
};

RouteSubscriberMixin::RouteSubscriberMixin(QWidget* host, RouteObserver* observer)
    : m_host(host), m_observer(observer), m_watcher(std::make_unique<Watcher>(*this)) {
    if (m_host != nullptr && m_observer != nullptr) {
        m_host->installEventFilter(m_watcher.get());
        m_watcher->followNavigator();
    }
}

RouteSubscriberMixin::~RouteSubscriberMixin() {
    if (m_observer != nullptr) {
        m_observer->unsubscribe(this);
    }
}

void RouteSubscriberMixin::resubscribeToRoute() {
    if (m_observer == nullptr || m_host == nullptr) {
        return;
    }
    Route* route = Route::of(m_host);
    if (route == nullptr || route == m_route) {
        return;
    }
    if (m_route != nullptr) {
        m_observer->unsubscribe(this);
    }
    m_route = route;
    m_observer->subscribe(this, route);
}

}  // namespace mivor::ui
