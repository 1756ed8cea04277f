#pragma once

// One entry of the navigator's stack: a page (a screen widget that slides in
// and out), a dialog or a pop-up menu. Every route completes once, when it is
// popped, with the value it was popped with. Interface thread only.

#include "ui/common/one_shot.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace mivor::ui {

class AppNavigator;

// The direction of a page transition: forward slides the page in from the
// right, back from the left.
enum class NavDirection { forward, back };

// The name a route was asked for (empty for an unnamed route) and its
// arguments.
struct RouteSettings {
    std::string name;
    std::any arguments;
};

enum class RouteKind { page, dialog, popup };

class Route {
public:
    using PageBuilder = std::function<QWidget*()>;

    // A page route; `build` makes its screen when the route is placed on the
    // stack (the navigator becomes the screen's parent).
    static std::unique_ptr<Route> page(RouteSettings settings, NavDirection direction, PageBuilder build);
    // A dialog or pop-up route: it has no page, the window it stands for is
    // shown by the navigator's helpers.
    static std::unique_ptr<Route> overlay(RouteKind kind, RouteSettings settings);

    ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    const RouteSettings& settings() const noexcept { return m_settings; }
    const std::string& name() const noexcept { return m_settings.name; }
    NavDirection direction() const noexcept { return m_direction; }
    RouteKind kind() const noexcept { return m_kind; }

    // The screen of a page route once placed; null before, for overlays and
    // after the screen was deleted.
    QWidget* page() const { return m_page.data(); }
    // The navigator holding it; null before it was placed and after it left.
    AppNavigator* navigator() const;
    // Whether it is the navigator's top route.
    bool isCurrent() const;

    // Completes with the pop's value when the route leaves the stack.
    OneShot<std::any> result() const { return m_result; }

    // The page route that `widget` stands in (its screen or a widget inside
    // it), or null.
    static Route* of(const QWidget* widget);

private:
    friend class AppNavigator;

    Route(RouteKind kind, RouteSettings settings, NavDirection direction, PageBuilder build);

    RouteKind m_kind;
    RouteSettings m_settings;
    NavDirection m_direction;
    PageBuilder m_build;
    QPointer<QWidget> m_page;
    QPointer<AppNavigator> m_navigator;
    OneShot<std::any> m_result;
};

// The direction carried by route arguments: the argument itself when it is a
// NavDirection, otherwise forward.
NavDirection directionFromArguments(const std::any& arguments);

}  // namespace mivor::ui
