#pragma once

// Another connection to the application's database file that holds its
// write lock, as a long write of another program or a slow disk would: a
// write of the worker's waits for it (the worker's connection waits up to
// 10 s in all, with a beat to the interface each second), and since the
// worker runs one statement at a time on its thread, every request behind
// that write waits too. The tests that open a screen while the worker is
// busy take the lock, start a write of the program's own, look at the
// screen, then release the lock well within the wait. While the lock is
// held a test only opens and looks (no wait for what comes after the
// release): the worker's write gives up after 10 s, unless the test gave
// the worker a longer wait (BackendWorkerTuning::lockWait). A test that
// waits for the interface while it holds the lock gives the worker
// kWaitAsLongAsTheLockIsHeld, so that no machine is slow enough for the
// write to give up before the test lets the lock go.

#include "database/database_connection.h"
#include "database/lock_wait.h"

#include <chrono>
#include <memory>
#include <string>

namespace mivor::test {

// The worker's wait for the lock in those tests: longer than any test
// holds it (the test's waits give up first), with a beat every 20 ms, so
// the interface sees the worker waiting, not stuck, all along.
inline constexpr db::LockWaitTiming kWaitAsLongAsTheLockIsHeld{.total = std::chrono::minutes(10),
                                                               .beatInterval = std::chrono::milliseconds(20)};

// The worker's wait for the lock in the tests that hold it while writes of
// the program's own queue behind one another: each gives up within 100 ms
// (a beat every 20 ms), in the order it was sent, long before the test lets
// the lock go. Such a test looks only at the order in which the outcomes
// reach the interface, never at how long they took.
inline constexpr db::LockWaitTiming kGiveUpOnTheLockSoon{.total = std::chrono::milliseconds(100),
                                                         .beatInterval = std::chrono::milliseconds(20)};

class HeldWriteLock {
public:
    // Opens the database file at `databasePath` and takes its write lock
    // (BEGIN IMMEDIATE); throws the connection's failure when it cannot.
    explicit HeldWriteLock(const std::string& databasePath);
    // Releases the lock if it is still held.
    ~HeldWriteLock();

    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    // Lets the lock go, writing nothing; a second call does nothing.
    void release();
    bool held() const { return m_held; }

private:
    std::unique_ptr<db::DatabaseConnection> m_connection;
    bool m_held = false;
};

}  // namespace mivor::test
