#pragma once

// The stack of routes of the window. Page routes are screens that slide in
// (250 ms, ease-out cubic; from the right for forward, from the left for
// back) over the page below, which stays still, and slide out the same way
// backwards when popped. Dialogs and pop-up menus opened through the
// helpers here are routes too, so the route observer hears of them and a
// screen covered by one is not current.
//
// The stack changes at once; the slide is only what the user sees, and
// finishTransition() jumps to its end. Interface thread only.

#include "ui/common/one_shot.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/route.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QVariantAnimation;

namespace mivor::ui {

class RouteObserver;

// The length of a page transition.
inline constexpr std::chrono::milliseconds kPageTransitionDuration{250};

class AppNavigator : public QWidget {
    Q_OBJECT

public:
    // Makes the route of a name, or null when the name is unknown.
    using RouteGenerator = std::function<std::unique_ptr<Route>(const RouteSettings&)>;

    // `observer` (may be null) must outlive the navigator.
    AppNavigator(RouteGenerator generator, RouteObserver* observer, QWidget* parent = nullptr);
    ~AppNavigator() override;

    // The nearest navigator at or above `widget`, or null.
    static AppNavigator* of(const QWidget* widget);

    // The generator's route for `settings`; null for an unknown name.
    std::unique_ptr<Route> generateRoute(const RouteSettings& settings) const;

    // Places the named route as the only one, without a transition. False
    // (nothing shown) when the name yields no route.
    bool showInitialRoute(const std::string& name);

    // Pushes a route over the current one; the result completes when it is
    // popped. A null route gives an already completed empty result.
    OneShot<std::any> push(std::unique_ptr<Route> route);
    // Pushes the generator's route; absent (nothing pushed) when the name
    // yields none.
    std::optional<OneShot<std::any>> pushNamed(const std::string& name, std::any arguments = {});
    // Replaces the current route with `route` (top-level navigation: nothing
    // remains to go back to). The old route completes empty. False for null.
    bool pushReplacement(std::unique_ptr<Route> route);
    // Removes every route, dialogs and menus included (each completes
    // empty), and pushes `route` as the only one. False (nothing changes)
    // for null.
    bool pushAndRemoveAll(std::unique_ptr<Route> route);

    // The back navigation: the current page's local history (LocalHistory)
    // gives up its newest entry first; otherwise the current route is popped
    // unless it is the only one. True when something was undone or popped.
    bool maybePop(std::any result = {});
    // Pops the current route with `result` (a dialog or menu is closed and
    // completes with its own result). False when only one route is left.
    bool pop(std::any result = {});

    // Opens `dialog` (without a nested event loop, under `outside`'s rule,
    // see openDialogWindow) as a route and completes with its result code
    // when it is finished. The caller keeps ownership of the dialog.
    QCoro::Task<int> showDialog(QDialog* dialog, OutsideClick outside = OutsideClick::ignored);
    // Pops up `menu` at `globalPosition` as a route and completes with the
    // triggered action, or null when it was dismissed.
    QCoro::Task<QAction*> showMenu(QMenu* menu, QPoint globalPosition);

    Route* currentRoute() const;
    // The current route's name; empty when there is none or it is unnamed.
    std::string currentRouteName() const;
    std::size_t depth() const { return m_routes.size(); }
    // The route whose screen is `page`, or null.
    Route* routeOfPage(const QWidget* page) const;

    // The slide in progress, or null.
    QVariantAnimation* transition() const;
    // Ends a running slide at once.
    void finishTransition();

signals:
    // The stack changed.
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Transition;

    void install(Route& route);
    void startSlide(QWidget* moving, NavDirection direction, bool reverse,
                    std::vector<std::unique_ptr<Route>> leaving);
    void showOnlyTop();
    void removeOverlay(const Route* route, std::any result);
    void retire(std::unique_ptr<Route> route);

    RouteGenerator m_generator;
    RouteObserver* m_observer;
    std::vector<std::unique_ptr<Route>> m_routes;
    std::unique_ptr<Transition> m_transition;
    // A dialog or menu route on the stack: the window it stands for and how
    // to close it.
    struct Overlay {
        const Route* route;
        QPointer<QObject> window;
        std::function<void()> dismiss;
    };
    std::vector<Overlay> m_overlays;
};

}  // namespace mivor::ui
