#pragma once

// How the worker's connection waits for another connection's lock on the
// database file. SQLite's own busy timeout blocks the thread in silence;
// this busy handler waits the same way (the same back-off, the same total),
// and calls a hook about once a beat interval while it waits, so the worker
// can tell the interface that it is waiting, not stuck.

#include <chrono>
#include <functional>

struct sqlite3;

namespace mivor::db {

// The program's values: a statement waits 10 s in all for a lock, with a
// beat each second. Tests shorten or lengthen both.
struct LockWaitTiming {
    // How long one statement waits for a lock in all before it fails with
    // SQLite's busy error ("database is locked").
    std::chrono::milliseconds total{10000};
    // The hook is called when the wait passes each whole multiple of this.
    std::chrono::milliseconds beatInterval{1000};

    bool operator==(const LockWaitTiming&) const = default;
};

// A busy handler installed on one SQLite handle. It must outlive every
// handle it is installed on (or be installed no more).
class LockWaitHandler {
public:
    // `onBeat` runs on the waiting thread, inside the statement, while the
    // statement waits; it must not use the waiting connection. What it
    // throws is swallowed: a beat never fails the statement. Empty: no beats.
    LockWaitHandler(LockWaitTiming timing, std::function<void()> onBeat);

    LockWaitHandler(const LockWaitHandler&) = delete;
    LockWaitHandler& operator=(const LockWaitHandler&) = delete;

    const LockWaitTiming& timing() const noexcept { return m_timing; }

    // Makes this the busy handler of `handle` (replacing a busy timeout).
    // Never throws.
    void installOn(sqlite3* handle) noexcept;

    // The wait before SQLite's `attempt`-th retry (from 0) of one lock, and
    // how long that lock has been waited for before it: SQLite's own
    // back-off, 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50 ms, then 100 ms
    // each, cut at the total. A zero wait means give up.
    struct Step {
        std::chrono::milliseconds waitedBefore;
        std::chrono::milliseconds wait;
    };
    static Step stepAt(int attempt, std::chrono::milliseconds total) noexcept;

private:
    static int onBusy(void* self, int attempt) noexcept;
    bool waitOnce(int attempt) noexcept;

    LockWaitTiming m_timing;
    std::function<void()> m_onBeat;
};

}  // namespace mivor::db
