// The busy handler's back-off follows SQLite's default busy callback, so a
// wait lasts as long as "PRAGMA busy_timeout" would let it; only the beats
// are new. The waited time is counted from the back-off table, not from a
// clock, as SQLite counts it: a beat therefore comes after the same retries
// on any machine. It sleeps as SQLite's own callback does, through the
// default VFS, whose sleep is the system's (a test may count it instead).

#include "database/lock_wait.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace mivor::db {
namespace {

using std::chrono::milliseconds;

constexpr std::array<int, 12> kDelaysMs{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
// How long a lock has been waited for before each of those retries.
constexpr std::array<int, kDelaysMs.size()> kTotalsMs = [] {
    std::array<int, kDelaysMs.size()> totals{};
    for (std::size_t i = 1; i < totals.size(); ++i) {
        totals[i] = totals[i - 1] + kDelaysMs[i - 1];
    }
    return totals;
}();
static_assert(kTotalsMs.back() == 228, "SQLite's own table");

}  // namespace

LockWaitHandler::LockWaitHandler(LockWaitTiming timing, std::function<void()> onBeat)
    : m_timing(timing), m_onBeat(std::move(onBeat)) {}

void LockWaitHandler::installOn(sqlite3* handle) noexcept {
    sqlite3_busy_handler(handle, &LockWaitHandler::onBusy, this);
}

LockWaitHandler::Step LockWaitHandler::stepAt(int attempt, milliseconds total) noexcept {
    const std::size_t last = kDelaysMs.size() - 1;
    milliseconds wait;
    milliseconds before;
    if (attempt < 0) {
        attempt = 0;
    }
    const auto index = static_cast<std::size_t>(attempt);
    if (index <= last) {
        wait = milliseconds(kDelaysMs[index]);
        before = milliseconds(kTotalsMs[index]);
    } else {
        wait = milliseconds(kDelaysMs[last]);
        before = milliseconds(kTotalsMs[last]) +
                 milliseconds(kDelaysMs[last]) * static_cast<long long>(index - last);
    }
    if (before >= total) {
        return Step{total, milliseconds(0)};
    }
    return Step{before, std::min(wait, total - before)};
}

int LockWaitHandler::onBusy(void* self, int attempt) noexcept {
    return static_cast<LockWaitHandler*>(self)->waitOnce(attempt) ? 1 : 0;
}

bool LockWaitHandler::waitOnce(int attempt) noexcept {
    const Step step = stepAt(attempt, m_timing.total);
    if (step.wait.count() <= 0) {
        return false;
    }
    sqlite3_sleep(static_cast<int>(step.wait.count()));
    const milliseconds interval = m_timing.beatInterval;
    if (m_onBeat && interval.count() > 0 &&
        (step.waitedBefore + step.wait) / interval > step.waitedBefore / interval) {
        try {
            m_onBeat();
        } catch (...) {
            // A beat only reports the wait; the statement goes on waiting.
        }
    }
    return true;
}

}  // namespace mivor::db
