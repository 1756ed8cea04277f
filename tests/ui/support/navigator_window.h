#pragma once

// A window laid out as the application lays out its own: the application
// scope around a navigator, with the error and info notifiers pointing at
// the window's snack bar for as long as it lives. Screen tests give it the
// routes they open.
//
// Declare it after everything its routes and scope use (client, controllers,
// observer): it must close first, so no screen outlives what it reads.

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/snack_bar_host.h"

#include <QSize>

#include <functional>
#include <memory>

class QWidget;

namespace mivor::test {

class NavigatorWindow {
public:
    // Wraps the navigator in what the window lays out; the navigator itself
    // when absent.
    using Wrap = std::function<QWidget*(QWidget* scope, ui::AppNavigator* navigator)>;

    NavigatorWindow(ui::MivorAppScopeData data, ui::AppNavigator::RouteGenerator routes, ui::RouteObserver* observer,
                    QSize size, const Wrap& wrap = {});
    // Closes the window, then takes the notifiers back.
    ~NavigatorWindow();

    NavigatorWindow(const NavigatorWindow&) = delete;
    NavigatorWindow& operator=(const NavigatorWindow&) = delete;

    // Null once closed.
    ui::MivorAppScope* scope() const { return m_scope.get(); }
    ui::AppNavigator* navigator() const { return m_navigator; }
    const std::shared_ptr<ui::SnackBarHostKey>& snackKey() const { return m_snackKey; }

    // Destroys the window and its screens now and runs the deletions they
    // leave for later, so a test can look at what closing did.
    void close();

private:
    std::shared_ptr<ui::SnackBarHostKey> m_snackKey = std::make_shared<ui::SnackBarHostKey>();
    std::unique_ptr<ui::MivorAppScope> m_scope;
    ui::AppNavigator* m_navigator = nullptr;
};

}  // namespace mivor::test
