/*
 * Builds the test window by pointing both notifiers at the window's snack key, creating the scope
 * and laying the navigator, or whatever `wrap` returns, in it with no margins; the destructor
 * undoes these steps in reverse order.
 */
#include "navigator_window.h"

#include "ui/foundation/notifiers.h"

#include "../common/task_probe.h"

#include <QVBoxLayout>

#include <utility>

namespace mivor::test {

NavigatorWindow::NavigatorWindow(ui::MivorAppScopeData data, ui::AppNavigator::RouteGenerator routes,
                                 ui::RouteObserver* observer, QSize size, const Wrap& wrap) {
    ui::ErrorNotifier::install(m_snackKey);
    ui::InfoNotifier::install(m_snackKey);
    m_scope = std::make_unique<ui::MivorAppScope>(std::move(data));
    auto* layout = new QVBoxLayout(m_scope.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new ui::AppNavigator(std::move(routes), observer, m_scope.get());
    layout->addWidget(wrap ? wrap(m_scope.get(), m_navigator) : m_navigator);
    m_scope->resize(size);
}

NavigatorWindow::~NavigatorWindow() {
    close();
    // The notifiers are taken back only after close(), so screens torn down while closing can
    // still reach the snack bar.
    ui::ErrorNotifier::install(nullptr);
    ui::InfoNotifier::install(nullptr);
}

void NavigatorWindow::close() {
    m_scope.reset();
    m_navigator = nullptr;
    pumpEvents();
}

}  // namespace mivor::test
