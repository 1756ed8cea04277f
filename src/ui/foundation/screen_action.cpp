#include "ui/foundation/screen_action.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/notifiers.h"

namespace mivor::ui {

ScreenLifetime::ScreenLifetime(const QObject* screen) : m_screen(screen) {}

ScreenLifetime::ScreenLifetime(std::function<bool()> alive) : m_alive(std::move(alive)) {}

bool ScreenLifetime::alive() const noexcept {
    if (!m_alive) {
        return !m_screen.isNull();
    }
    try {
        return m_alive();
    } catch (...) {
        return false;
    }
}

BusyScope::BusyScope(ScreenLifetime lifetime, bool& flag)
    : m_lifetime(std::move(lifetime)), m_flag(&flag) {
    *m_flag = true;
}

BusyScope::~BusyScope() {
    if (m_lifetime.alive()) {
        *m_flag = false;
    }
}

void startScreenAction(QCoro::Task<void> action, std::string what) {
    startGuarded(std::move(action), "main", std::move(what));
}

void showActionError(const std::string& message) noexcept {
    try {
        ErrorNotifier::showError(message);
    } catch (...) {
        // Not installed: the notifier has logged it.
    }
}

void showActionInfo(const std::string& message) noexcept {
    try {
        InfoNotifier::showInfo(message);
    } catch (...) {
    }
}

}  // namespace mivor::ui
