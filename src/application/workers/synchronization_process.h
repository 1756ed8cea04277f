#pragma once

#include "application/workers/process.h"
#include "core/app_logger.h"
#include "core/async/shared_completion.h"
#include "core/clock.h"
#include "core/utc_time.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace mivor::protocol {
class Synchronization;
}

namespace mivor::app {

// When the loop tries again while nothing wakes it: first after
// `initialWait`, then each wait `factor` times the one before, never more
// than `maxWait`. A wake-up sets the wait back to `initialWait`.
struct SyncLoopTimings {
    std::chrono::microseconds initialWait = std::chrono::seconds(10);
    int factor = 2;
    std::chrono::microseconds maxWait = std::chrono::seconds(360);
};

// What the loop learns besides the outbox, and where it keeps its failures.
struct SyncLoopReporting {
    // Since when pulls have failed (Synchronization::pullsFailingSince);
    // absent while they succeed. Empty: pulls are not watched.
    std::function<std::optional<core::UtcMicros>()> pullsFailingSince;
    // Also receives the loop's failure lines ("Sync flow failed", "Sync
    // failed") and every "Data unsynced" warning: the worker's "backend"
    // logger, whose file the user can view and export. The "Sync skipped"
    // lines of an attempt that could not start stay out of it: they come at
    // every attempt while the service is out of reach and would bury the
    // rest. None: everything reaches only the "sync_process" logger, which
    // keeps nothing. Must outlive the process and belong to its thread.
    core::AppLogger* failureLog = nullptr;
};

// The worker's only background process: it runs a synchronisation at start,
// again soon after every wake-up, and otherwise on a backing-off timer; two
// attempts never overlap. It decides which failures the user hears about and
// warns, at most every 30 minutes, while local changes have waited more than
// 12 hours or no pull has succeeded for more than 12 hours (a device that
// can send but not receive would otherwise fall behind without a word).
//
// Build and use on the worker loop thread (the "sync_process" logger is the
// thread's). Besides the notifications, only the failure log of
// SyncLoopReporting keeps what went wrong.
class SynchronizationProcess final : public Process {
public:
    // One synchronisation attempt. It throws the engine's failures.
    using Attempt = std::function<asio::awaitable<void>()>;
    // When the oldest unsent change was queued; absent when nothing waits.
    using OldestQueuedAt = std::function<std::optional<core::UtcMicros>()>;
    // Sends a text to the interface thread; may throw.
    using Notify = std::function<void(const std::string& text)>;

    // The login hint sent as an information whenever the service refuses the
    // user.
    static constexpr const char* kLoginHint =
        "Log in to keep your data safe and synced across devices.";

    // Empty notification functions send nothing. `clock` (UTC) must outlive
    // the process.
    SynchronizationProcess(Attempt attempt, OldestQueuedAt oldestQueuedAt, Notify onError,
                           Notify onInfo, const core::Clock& clock = core::systemClock(),
                           SyncLoopTimings timings = {}, SyncLoopReporting reporting = {});

    // An attempt that runs `synchronization.synchronize()`; the engine must
    // outlive the process.
    static Attempt attemptOf(protocol::Synchronization& synchronization);
    // Reads `synchronization.pullsFailingSince()`; the engine must outlive
    // the process.
    static std::function<std::optional<core::UtcMicros>()> pullsFailingSinceOf(
        const protocol::Synchronization& synchronization);

protected:
    // Ends only when stopped, or with the failure of a notification that
    // could not be sent.
    asio::awaitable<void> run(ProcessInbox inbox) override;

private:
    // Starts the next attempt without waiting for it.
    void startAttempt(const asio::any_io_executor& executor);

    // Waits for the running attempt to end. An attempt whose failure
    // reaction failed is reported here, once, so that it does not keep the
    // next attempt from starting. Throws only when that report fails.
    asio::awaitable<void> finishAttempt();

    // One attempt with its failure mapping; throws only when reacting fails.
    asio::awaitable<void> runSynchronize();
    void reactToFailure(std::exception_ptr failure);
    void checkAndMaybeWarnPersistentFailure();
    std::optional<core::UtcMicros> pullsFailingSince() const;

    // To the "sync_process" logger only.
    void log(core::LogLevel level, const std::string& text);
    // To the "sync_process" logger and the failure log.
    void logFailure(core::LogLevel level, const std::string& text);
    void notifyError(const std::string& text);
    void notifyInfo();

    Attempt m_attempt;
    OldestQueuedAt m_oldestQueuedAt;
    Notify m_onError;
    Notify m_onInfo;
    const core::Clock& m_clock;
    SyncLoopTimings m_timings;
    SyncLoopReporting m_reporting;
    core::AppLogger& m_logger;
    std::optional<core::UtcMicros> m_lastPersistentWarningAt;
    // The attempt started last; absent before the first.
    std::optional<core::async::SharedCompletion<void>> m_currentSync;
};

}  // namespace mivor::app
