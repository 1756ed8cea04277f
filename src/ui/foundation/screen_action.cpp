/*
 * Implements the lifetime checks, run tickets, busy flag and guarded helpers that screen actions
 * use. A ScreenLifetime answers from its callable when one was given, else from a QPointer to the
 * screen. A Newest shares one counter with its tickets through a weak pointer. A BusyScope raises
 * a flag on construction and lowers it on destruction only while its lifetime still reports the
 * owner alive.
 */
#include "ui/foundation/screen_action.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/notifiers.h"

namespace mivor::ui {

ScreenLifetime::ScreenLifetime(const QObject* screen) : m_screen(screen) {}

ScreenLifetime::ScreenLifetime(std::function<bool()> alive) : m_alive(std::move(alive)) {}

bool ScreenLifetime::alive() const noexcept {
    // Only the QObject constructor leaves m_alive empty, so a callable, when present, decides
    // alone.
    if (!m_alive) {
        return !m_screen.isNull();
    }
    try {
        return m_alive();
    } catch (...) {
        return false;
    }
}

Newest::Ticket::Ticket(std::weak_ptr<const std::uint64_t> runs, std::uint64_t number)
    : m_runs(std::move(runs)), m_number(number) {}

bool Newest::Ticket::operator()() const noexcept {
    const std::shared_ptr<const std::uint64_t> runs = m_runs.lock();
    // A destroyed Newest fails the lock, so its tickets read stale; example: take() gives 1, a
    // second take() gives 2, and ticket 1 then compares 1 with 2 and is false.
    return runs != nullptr && *runs == m_number;
}

Newest::Newest() : m_runs(std::make_shared<std::uint64_t>(0)) {}

Newest::Ticket Newest::take() {
    return Ticket(m_runs, ++*m_runs);
}

Newest::Ticket Newest::watch() const {
    return Ticket(m_runs, *m_runs);
}

void Newest::voidAll() noexcept {
    // Bumping the counter without handing out its number leaves no ticket equal to it until the
    // next take.
    ++*m_runs;
}

BusyScope::BusyScope(ScreenLifetime lifetime, bool& flag, std::function<void()> changed)
    : m_lifetime(std::move(lifetime)), m_flag(&flag), m_changed(std::move(changed)) {
    *m_flag = true;
    if (!m_changed) {
        return;
    }
    try {
        m_changed();
    } catch (...) {
        // No destructor runs for a scope that failed to start.
        *m_flag = false;
        throw;
    }
}

BusyScope::~BusyScope() {
    // When the owner is gone, the flag it owns may be gone too, so it is left untouched.
    if (!m_lifetime.alive()) {
        return;
    }
    *m_flag = false;
    if (m_changed) {
        // A destructor may not throw; the flag is down either way.
        callGuarded(m_changed, "main", "Redrawing after a busy action failed");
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
