#include "ui/foundation/top_page_watch.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"

#include <QObject>

namespace mivor::ui {
namespace {

// The screen's route is the top one; a screen without a route is on top
// only when it never had one.
bool onTop(const QWidget* screen, bool placed) {
    const Route* route = Route::of(screen);
    return route != nullptr ? route->isCurrent() : !placed;
}

}  // namespace

TopPageWatch::TopPageWatch(const QWidget* screen)
    : m_screen(screen), m_placed(Route::of(screen) != nullptr), m_covered(std::make_shared<bool>(false)) {
    if (!onTop(screen, m_placed)) {
        *m_covered = true;
        return;
    }
    AppNavigator* navigator = AppNavigator::of(screen);
    if (navigator == nullptr) {
        return;
    }
    // The stack changes at once (a slide is only what the user sees), so
    // every page, dialog or menu over the screen is seen here.
    m_connection = QObject::connect(navigator, &AppNavigator::routesChanged, navigator,
                                    [screen = m_screen, placed = m_placed, covered = m_covered] {
                                        if (screen == nullptr || !onTop(screen, placed)) {
                                            *covered = true;
                                        }
                                    });
}

TopPageWatch::~TopPageWatch() {
    QObject::disconnect(m_connection);
}

bool TopPageWatch::held() const {
    return m_screen != nullptr && !*m_covered && onTop(m_screen, m_placed);
}

}  // namespace mivor::ui
