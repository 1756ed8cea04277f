// The navigator keeps its routes in a vector, bottom first. Page routes own a
// child widget each; only the top page is visible except during a slide,
// when the page below shows under the moving one. A route leaving the stack
// is told to the observer and completed at once; its screen is deleted when
// its slide has ended (deleteLater, since the pop may come from a handler
// inside that screen).

#include "ui/foundation/app_navigator.h"

#include "ui/common/local_history.h"
#include "ui/common/popup_placement.h"
#include "ui/foundation/route_observer.h"

#include <QAction>
#include <QDialog>
#include <QEasingCurve>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {

// The running slide's animation and the routes taken off the stack for it; those routes are
// retired only when the slide ends, so their pages can show under the moving one.
struct AppNavigator::Transition {
    QVariantAnimation* animation = nullptr;
    std::vector<std::unique_ptr<Route>> leaving;
};

// The observer is a raw pointer that the destructor still calls, so it must outlive the navigator;
// either the generator or the observer may be empty or null.
AppNavigator::AppNavigator(RouteGenerator generator, RouteObserver* observer, QWidget* parent)
    : QWidget(parent), m_generator(std::move(generator)), m_observer(observer) {
    setObjectName(QStringLiteral("navigator"));
}

AppNavigator::~AppNavigator() {
    // Dialogs and menus that are children of this navigator's screens are
    // deleted after this body; they must not call back into a half-destroyed
    // navigator.
    for (const Overlay& overlay : m_overlays) {
        if (overlay.window) {
            disconnect(overlay.window, nullptr, this, nullptr);
        }
    }
    if (m_transition) {
        delete m_transition->animation;
    }
    // Routes still on the stack are forgotten by the observer so it keeps no pointers to routes
    // destroyed with m_routes.
    if (m_observer != nullptr) {
        for (const auto& route : m_routes) {
            m_observer->forget(route.get());
        }
    }
}

AppNavigator* AppNavigator::of(const QWidget* widget) {
    // The walk starts at the widget itself and returns the nearest navigator, so a screen inside a
    // nested navigator reaches the inner one.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<AppNavigator*>(const_cast<QWidget*>(w))) {
            return navigator;
        }
    }
    return nullptr;
}

std::unique_ptr<Route> AppNavigator::generateRoute(const RouteSettings& settings) const {
    // Null when there is no generator or the generator has no route for the name.
    return m_generator ? m_generator(settings) : nullptr;
}

bool AppNavigator::showInitialRoute(const std::string& name) {
    // The route is made first, so an unknown name leaves the stack untouched and returns false.
    auto route = generateRoute(RouteSettings{name, {}});
    if (!route) {
        return false;
    }
    finishTransition();
    while (!m_routes.empty()) {
        auto old = std::move(m_routes.back());
        m_routes.pop_back();
        // Each old route completes with an empty value and is retired top first; the observer
        // hears no didPop for them, only forget through retire.
        old->m_result.complete(std::any{});
        retire(std::move(old));
    }
    install(*route);
    m_routes.push_back(std::move(route));
    if (m_observer != nullptr) {
        m_observer->didPush(m_routes.back().get(), nullptr);
    }
    // No slide here: the new page is shown at once.
    showOnlyTop();
    emit routesChanged();
    return true;
}

OneShot<std::any> AppNavigator::push(std::unique_ptr<Route> route) {
    if (!route) {
        // A null route gives an already completed result holding an empty value, so a caller
        // awaiting it resumes at once.
        OneShot<std::any> none;
        none.complete(std::any{});
        return none;
    }
    finishTransition();
    Route* previous = currentRoute();
    // The result is taken before the route is moved into the stack, as route is empty after the
    // move.
    OneShot<std::any> result = route->m_result;
    install(*route);
    m_routes.push_back(std::move(route));
    Route* pushed = m_routes.back().get();
    if (m_observer != nullptr) {
        m_observer->didPush(pushed, previous);
    }
    // An overlay route has no page, so it is pushed without a slide and the visible page stays as
    // it was.
    if (pushed->page() != nullptr) {
        startSlide(pushed->page(), pushed->direction(), false, {});
    }
    emit routesChanged();
    return result;
}

std::optional<OneShot<std::any>> AppNavigator::pushNamed(const std::string& name, std::any arguments) {
    auto route = generateRoute(RouteSettings{name, std::move(arguments)});
    if (!route) {
        return std::nullopt;
    }
    return push(std::move(route));
}

bool AppNavigator::pushReplacement(std::unique_ptr<Route> route) {
    if (!route) {
        return false;
    }
    // On an empty stack a replacement is a plain push.
    if (m_routes.empty()) {
        push(std::move(route));
        return true;
    }
    finishTransition();
    auto old = std::move(m_routes.back());
    m_routes.pop_back();
    install(*route);
    m_routes.push_back(std::move(route));
    // The replaced route completes with an empty value and leaves through the slide, lying under
    // the new page until it ends; the observer gets no push or pop call for it.
    old->m_result.complete(std::any{});
    Route* pushed = m_routes.back().get();
    std::vector<std::unique_ptr<Route>> leaving;
    leaving.push_back(std::move(old));
    if (pushed->page() != nullptr) {
        startSlide(pushed->page(), pushed->direction(), false, std::move(leaving));
    } else {
        for (auto& gone : leaving) {
            retire(std::move(gone));
        }
    }
    emit routesChanged();
    return true;
}

bool AppNavigator::pushAndRemoveAll(std::unique_ptr<Route> route) {
    if (!route) {
        return false;
    }
    finishTransition();
    // Open dialogs and menus leave with the pages; their windows close and
    // report nothing more to this navigator.
    for (const Overlay& overlay : m_overlays) {
        if (overlay.window) {
            disconnect(overlay.window, nullptr, this, nullptr);
        }
    }
    const std::vector<Overlay> overlays = std::move(m_overlays);
    // A moved-from vector is valid but unspecified, so it is cleared to be sure it is empty.
    m_overlays.clear();
    std::vector<std::unique_ptr<Route>> leaving;
    while (!m_routes.empty()) {
        auto old = std::move(m_routes.back());
        m_routes.pop_back();
        old->m_result.complete(std::any{});
        leaving.push_back(std::move(old));
    }
    // Bottom first, so the slide moves over the page that was on top.
    std::reverse(leaving.begin(), leaving.end());
    for (const Overlay& overlay : overlays) {
        if (overlay.dismiss) {
            overlay.dismiss();
        }
    }
    install(*route);
    m_routes.push_back(std::move(route));
    Route* pushed = m_routes.back().get();
    if (m_observer != nullptr) {
        m_observer->didPush(pushed, nullptr);
    }
    if (pushed->page() != nullptr) {
        // startSlide takes the last page in leaving as the page under the slide, which after the
        // reverse is the old top page.
        startSlide(pushed->page(), pushed->direction(), false, std::move(leaving));
    } else {
        for (auto& gone : leaving) {
            retire(std::move(gone));
        }
        showOnlyTop();
    }
    emit routesChanged();
    return true;
}

bool AppNavigator::maybePop(std::any result) {
    Route* top = currentRoute();
    if (top == nullptr) {
        return false;
    }
    if (QWidget* page = top->page()) {
        // Only a LocalHistory that is a direct child of the page is asked; when it removes an
        // entry the route stays and back counts as handled.
        auto* history = page->findChild<LocalHistory*>(QString(), Qt::FindDirectChildrenOnly);
        if (history != nullptr && history->popEntry()) {
            return true;
        }
    }
    return pop(std::move(result));
}

bool AppNavigator::pop(std::any result) {
    // The last route is never popped, whatever its kind.
    if (m_routes.size() <= 1) {
        return false;
    }
    Route* top = m_routes.back().get();
    if (top->kind() != RouteKind::page) {
        const auto found = std::find_if(m_overlays.begin(), m_overlays.end(),
                                        [top](const Overlay& overlay) { return overlay.route == top; });
        if (found != m_overlays.end()) {
            // The dialog or menu closes and reports its own result.
            const auto dismiss = found->dismiss;
            dismiss();
            return true;
        }
        // An overlay with no registered window leaves at once with the given result.
        removeOverlay(top, std::move(result));
        return true;
    }
    finishTransition();
    auto leaving = std::move(m_routes.back());
    m_routes.pop_back();
    Route* below = currentRoute();
    if (m_observer != nullptr) {
        // The observer hears the pop before the result completes; the popped page then plays its
        // slide backwards and is retired when the slide ends.
        m_observer->didPop(leaving.get(), below);
    }
    leaving->m_result.complete(std::move(result));
    QWidget* page = leaving->page();
    const NavDirection direction = leaving->direction();
    std::vector<std::unique_ptr<Route>> gone;
    gone.push_back(std::move(leaving));
    if (page != nullptr) {
        startSlide(page, direction, true, std::move(gone));
    } else {
        retire(std::move(gone.front()));
        showOnlyTop();
    }
    emit routesChanged();
    return true;
}

QCoro::Task<int> AppNavigator::showDialog(QDialog* dialog, OutsideClick outside) {
    // The route's address is the key that ties the window's signals to its route; the route itself
    // is owned by m_routes.
    auto route = Route::overlay(RouteKind::dialog, RouteSettings{});
    const Route* key = route.get();
    OneShot<std::any> done = route->m_result;
    QPointer<QDialog> guard(dialog);
    m_overlays.push_back(Overlay{key, dialog, [guard] {
                                     if (guard) {
                                         guard->reject();
                                     }
                                 }});
    // The overlay is registered before the push, so pop can already find its dismiss.
    push(std::move(route));
    // The connections end with the navigator (its destructor cuts them
    // before its children go).
    connect(dialog, &QDialog::finished, this, [this, key](int code) { removeOverlay(key, code); });
    connect(dialog, &QObject::destroyed, this,
            [this, key] { removeOverlay(key, static_cast<int>(QDialog::Rejected)); });
    openDialogWindow(dialog, outside);
    const std::any value = co_await done;
    // A route completed with an empty value, as by pushAndRemoveAll, fails the cast and gives
    // Rejected, as does a dialog destroyed without finishing.
    const int* code = std::any_cast<int>(&value);
    co_return code != nullptr ? *code : static_cast<int>(QDialog::Rejected);
}

QCoro::Task<QAction*> AppNavigator::showMenu(QMenu* menu, QPoint globalPosition) {
    auto route = Route::overlay(RouteKind::popup, RouteSettings{});
    const Route* key = route.get();
    OneShot<std::any> done = route->m_result;
    QPointer<QMenu> guard(menu);
    m_overlays.push_back(Overlay{key, menu, [guard] {
                                     if (guard) {
                                         guard->hide();
                                     }
                                 }});
    push(std::move(route));
    // Shared so both lambdas see the same action; the QPointer turns null if the action is deleted
    // before the route leaves.
    auto chosen = std::make_shared<QPointer<QAction>>();
    connect(menu, &QMenu::triggered, this, [chosen](QAction* action) { *chosen = action; });
    // The menu hides before it reports the triggered action, in the same
    // event; the route leaves one turn later, when both are known.
    connect(menu, &QMenu::aboutToHide, this, [this, key, chosen] {
        QTimer::singleShot(0, this, [this, key, chosen] { removeOverlay(key, chosen->data()); });
    });
    // A second removal for the same key, from this and the deferred timer, finds no route and does
    // nothing.
    connect(menu, &QObject::destroyed, this, [this, key, chosen] { removeOverlay(key, chosen->data()); });
    popupWithinScreen(*menu, globalPosition);
    const std::any value = co_await done;
    QAction* const* action = std::any_cast<QAction*>(&value);
    // Null when the menu closed with no action chosen.
    co_return action != nullptr ? *action : nullptr;
}

Route* AppNavigator::currentRoute() const {
    return m_routes.empty() ? nullptr : m_routes.back().get();
}

std::string AppNavigator::currentRouteName() const {
    const Route* route = currentRoute();
    return route != nullptr ? route->name() : std::string();
}

// Overlay routes have no page, so only page routes can match.
Route* AppNavigator::routeOfPage(const QWidget* page) const {
    if (page == nullptr) {
        return nullptr;
    }
    for (const auto& route : m_routes) {
        if (route->page() == page) {
            return route.get();
        }
    }
    return nullptr;
}

QVariantAnimation* AppNavigator::transition() const {
    // Null while no slide is running.
    return m_transition ? m_transition->animation : nullptr;
}

void AppNavigator::finishTransition() {
    if (!m_transition) {
        return;
    }
    // m_transition is emptied first, so retire and showOnlyTop, and any call they lead to, see no
    // running slide.
    auto transition = std::move(m_transition);
    // Disconnected first so the stopped animation's signals can never re-enter here.
    transition->animation->disconnect(this);
    transition->animation->stop();
    // deleteLater, since this may be running inside the animation's own finished signal.
    transition->animation->deleteLater();
    for (auto& route : transition->leaving) {
        retire(std::move(route));
    }
    showOnlyTop();
}

void AppNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The slide's offset was computed from the old width, so a resize ends it and refits every
    // page to the new size.
    finishTransition();
    for (const auto& route : m_routes) {
        if (QWidget* page = route->page()) {
            page->setGeometry(rect());
        }
    }
}

void AppNavigator::install(Route& route) {
    // Every route learns its navigator; only a page route with a build function gets a page.
    route.m_navigator = this;
    if (route.kind() != RouteKind::page || !route.m_build) {
        return;
    }
    QWidget* page = route.m_build();
    if (page == nullptr) {
        return;
    }
    page->setParent(this);
    page->setGeometry(rect());
    // Hidden until showOnlyTop or startSlide decides it should show.
    page->hide();
    route.m_page = page;
}

void AppNavigator::startSlide(QWidget* moving, NavDirection direction, bool reverse,
                              std::vector<std::unique_ptr<Route>> leaving) {
    // Forward pages enter from the right, backward ones from the left; with a 400 px width the
    // offset is +400 or -400.
    const int offset = direction == NavDirection::forward ? width() : -width();
    // A hidden or zero-width navigator skips the animation: leaving routes are retired and the top
    // page shown at once.
    if (!isVisible() || width() <= 0) {
        for (auto& route : leaving) {
            retire(std::move(route));
        }
        showOnlyTop();
        return;
    }
    // One page lies still under the moving one: for a pop the page
    // uncovered, for a push the page covered, for a replacement the page
    // replaced.
    QWidget* under = nullptr;
    // The last page in leaving other than the moving one wins; for a pop, leaving holds only the
    // moving page, so the search falls to the stack.
    for (const auto& route : leaving) {
        if (route->page() != nullptr && route->page() != moving) {
            under = route->page();
        }
    }
    for (auto it = m_routes.rbegin(); under == nullptr && it != m_routes.rend(); ++it) {
        if ((*it)->page() != nullptr && (*it)->page() != moving) {
            under = (*it)->page();
        }
    }
    // Every other page is hidden, so at most two pages show during the slide.
    for (const auto& route : m_routes) {
        if (QWidget* page = route->page(); page != nullptr && page != moving) {
            page->setVisible(page == under);
        }
    }
    if (under != nullptr) {
        under->setGeometry(rect());
        under->show();
    }
    moving->setGeometry(rect());
    moving->show();
    moving->raise();

    auto* animation = new QVariantAnimation(this);
    animation->setObjectName(QStringLiteral("pageTransition"));
    animation->setDuration(static_cast<int>(kPageTransitionDuration.count()));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // A pop plays the entering slide backwards, curve included.
    animation->setDirection(reverse ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    QPointer<QWidget> target(moving);
    const auto place = [target, offset](double progress) {
        if (target) {
            // x = (1 - progress) × offset: with offset 400, progress 0 puts the page at 400, 0.5
            // at 200 and 1 at 0; the easing acts on progress over time.
            target->move(static_cast<int>(std::lround((1.0 - progress) * offset)), 0);
        }
    };
    // A pop starts at progress 1 (x 0) and runs back to 0, so the page slides out the way it came
    // in.
    place(reverse ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [place](const QVariant& value) { place(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    m_transition = std::make_unique<Transition>();
    m_transition->animation = animation;
    m_transition->leaving = std::move(leaving);
    animation->start();
}

void AppNavigator::showOnlyTop() {
    const Route* topPage = nullptr;
    // The topmost route with a page, even with overlay routes above it.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if ((*it)->page() != nullptr) {
            topPage = it->get();
            break;
        }
    }
    for (const auto& route : m_routes) {
        if (QWidget* page = route->page()) {
            page->setGeometry(rect());
            page->setVisible(route.get() == topPage);
        }
    }
}

void AppNavigator::removeOverlay(const Route* route, std::any result) {
    const auto found =
        std::find_if(m_routes.begin(), m_routes.end(), [route](const auto& entry) { return entry.get() == route; });
    // A route already gone is ignored, which makes the repeated calls from finished, destroyed and
    // timers harmless.
    if (found == m_routes.end()) {
        return;
    }
    const auto overlay = std::find_if(m_overlays.begin(), m_overlays.end(),
                                      [route](const Overlay& entry) { return entry.route == route; });
    if (overlay != m_overlays.end()) {
        if (overlay->window) {
            // Disconnected so the window reports nothing more about a route that has left.
            disconnect(overlay->window, nullptr, this, nullptr);
        }
        m_overlays.erase(overlay);
    }
    const bool wasTop = std::next(found) == m_routes.end();
    auto leaving = std::move(*found);
    m_routes.erase(found);
    // The observer hears of the removal only when the overlay was on top; one removed from below
    // the top is erased silently.
    if (wasTop && m_observer != nullptr) {
        m_observer->didPop(leaving.get(), currentRoute());
    }
    leaving->m_result.complete(std::move(result));
    retire(std::move(leaving));
    emit routesChanged();
}

void AppNavigator::retire(std::unique_ptr<Route> route) {
    if (!route) {
        return;
    }
    if (m_observer != nullptr) {
        m_observer->forget(route.get());
    }
    route->m_navigator = nullptr;
    if (QWidget* page = route->page()) {
        // Hidden now so it vanishes at once, though deletion waits for the event loop.
        page->hide();
        page->deleteLater();
    }
}

}  // namespace mivor::ui
