// The synchronisation trigger loop. The loop waits on its inbox with a time
// limit that grows while nothing happens; each wake-up or time-out first
// waits for the attempt before, then starts the next one in the background,
// so attempts never overlap; the wake-ups that arrive while an attempt runs
// wait in the inbox and start one attempt after it.

#include "application/workers/synchronization_process.h"

#include "core/errors.h"
#include "core/format_duration.h"
#include "protocol/sync/sync_exceptions.h"
#include "protocol/sync/synchronization.h"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace mivor::app {

namespace {

constexpr std::int64_t kMinWarningIntervalMicros = std::int64_t{30} * 60 * 1'000'000;
constexpr double kMicrosPerHour = 3.6e9;

std::string failureText(const std::exception_ptr& failure) {
    return core::failureText(failure, "Unknown failure");
}

std::chrono::microseconds grown(std::chrono::microseconds wait, const SyncLoopTimings& timings) {
    if (timings.factor <= 1) {
        return std::min(wait, timings.maxWait);
    }
    // Compared before multiplying, so that a long maximum cannot overflow.
    if (wait > timings.maxWait / timings.factor) {
        return timings.maxWait;
    }
    return wait * timings.factor;
}

}  // namespace

SynchronizationProcess::SynchronizationProcess(Attempt attempt, OldestQueuedAt oldestQueuedAt,
                                               Notify onError, Notify onInfo,
                                               const core::Clock& clock, SyncLoopTimings timings,
                                               SyncLoopReporting reporting)
    : m_attempt(std::move(attempt)),
      m_oldestQueuedAt(std::move(oldestQueuedAt)),
      m_onError(std::move(onError)),
      m_onInfo(std::move(onInfo)),
      m_clock(clock),
      m_timings(timings),
      m_reporting(std::move(reporting)),
      m_logger(core::AppLogger::instance("sync_process")) {}

SynchronizationProcess::Attempt SynchronizationProcess::attemptOf(
    protocol::Synchronization& synchronization) {
    return [&synchronization] { return synchronization.synchronize(); };
}

std::function<std::optional<core::UtcMicros>()> SynchronizationProcess::pullsFailingSinceOf(
    const protocol::Synchronization& synchronization) {
    return [&synchronization] { return synchronization.pullsFailingSince(); };
}

asio::awaitable<void> SynchronizationProcess::run(ProcessInbox inbox) {
    const auto executor = co_await asio::this_coro::executor;
    startAttempt(executor);
    std::chrono::microseconds wait = m_timings.initialWait;
    std::exception_ptr reportFailed;
    try {
        for (;;) {
            const InboxWait outcome = co_await inbox.waitFor(wait);
            if (outcome == InboxWait::ended) {
                break;
            }
            const bool wokenUp = outcome == InboxWait::message;
            wait = wokenUp ? m_timings.initialWait : grown(wait, m_timings);
            co_await finishAttempt();
            if (wokenUp) {
                // Taken once the attempt before has ended: the wake-ups that
                // came while it ran, however they fell over the worker's
                // turns, ask for this one attempt together. A burst sent at
                // once reaches the inbox in one turn, before this resumes.
                inbox.takeAll();
            }
            startAttempt(executor);
        }
    } catch (...) {
        reportFailed = std::current_exception();
    }
    inbox.close();
    if (reportFailed) {
        std::rethrow_exception(reportFailed);
    }
    co_await finishAttempt();
}

void SynchronizationProcess::startAttempt(const asio::any_io_executor& executor) {
    const core::async::SharedCompletion<void> done;
    m_currentSync = done;
    auto settle = [done](std::exception_ptr failure) {
        if (failure) {
            done.fail(std::move(failure));
        } else {
            done.complete();
        }
    };
    asio::co_spawn(executor, runSynchronize(), std::move(settle));
}

asio::awaitable<void> SynchronizationProcess::finishAttempt() {
    if (!m_currentSync) {
        co_return;
    }
    const core::async::SharedCompletion<void> current = *m_currentSync;
    std::exception_ptr failure;
    try {
        co_await current.wait();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Met once: the ended attempt must not fail every later wait for it.
        m_currentSync.reset();
        notifyError(failureText(failure));
    }
}

asio::awaitable<void> SynchronizationProcess::runSynchronize() {
    std::exception_ptr failure;
    try {
        co_await m_attempt();
        if (!m_oldestQueuedAt() && !pullsFailingSince()) {
            m_lastPersistentWarningAt.reset();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reactToFailure(failure);
    }
}

void SynchronizationProcess::reactToFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const protocol::ServerTimeoutException&) {
        log(core::LogLevel::info, "Sync skipped: server timed out");
        checkAndMaybeWarnPersistentFailure();
    } catch (const protocol::SyncFlowFailedException& error) {
        // No stack trace is kept with a C++ exception; the line break stays
        // so that readers of the log see the usual shape.
        logFailure(core::LogLevel::severe, std::string("Sync flow failed: ") + error.what() + "\n");
        checkAndMaybeWarnPersistentFailure();
    } catch (const protocol::SyncLockFailedException& error) {
        log(core::LogLevel::warning, std::string("Sync skipped: lock contention: ") + error.what());
        checkAndMaybeWarnPersistentFailure();
    } catch (const protocol::SyncNotAuthorizedException&) {
        notifyInfo();
    } catch (const protocol::HealthCheckFailedException&) {
        log(core::LogLevel::info, "Sync skipped: health check failed");
        checkAndMaybeWarnPersistentFailure();
    } catch (...) {
        const std::string text = failureText(std::current_exception());
        if (m_reporting.failureLog != nullptr) {
            m_reporting.failureLog->severe("Sync failed: " + text);
        }
        notifyError(text);
    }
}

// The age is that of the older of two things: the oldest unsent change, and
// the start of the pull failures (a device whose pushes go through keeps an
// empty outbox while it receives nothing).
void SynchronizationProcess::checkAndMaybeWarnPersistentFailure() {
    std::optional<core::UtcMicros> since = m_oldestQueuedAt();
    const std::optional<core::UtcMicros> pullsFailing = pullsFailingSince();
    if (pullsFailing && (!since || *pullsFailing < *since)) {
        since = pullsFailing;
    }
    if (!since) {
        return;
    }
    const core::UtcMicros now = m_clock.now();
    const std::int64_t age = now - *since;
    const std::int64_t threshold = std::chrono::duration_cast<std::chrono::microseconds>(
                                       protocol::kPersistentSyncWarningThreshold)
                                       .count();
    if (age <= threshold) {
        return;
    }
    if (m_lastPersistentWarningAt && now - *m_lastPersistentWarningAt < kMinWarningIntervalMicros) {
        return;
    }
    m_lastPersistentWarningAt = now;
    const std::string warning = "Data unsynced for " +
                                core::formatDuration(static_cast<double>(age) / kMicrosPerHour) +
                                " \u2014 local changes are safe, will retry.";
    if (m_reporting.failureLog != nullptr) {
        m_reporting.failureLog->warning(warning);
    }
    notifyError(warning);
}

std::optional<core::UtcMicros> SynchronizationProcess::pullsFailingSince() const {
    return m_reporting.pullsFailingSince ? m_reporting.pullsFailingSince() : std::nullopt;
}

void SynchronizationProcess::log(core::LogLevel level, const std::string& text) {
    core::AppLogger::logNamed(m_logger.name(), level, text);
}

void SynchronizationProcess::logFailure(core::LogLevel level, const std::string& text) {
    log(level, text);
    if (m_reporting.failureLog != nullptr) {
        core::AppLogger::logNamed(m_reporting.failureLog->name(), level, text);
    }
}

void SynchronizationProcess::notifyError(const std::string& text) {
    if (m_onError) {
        m_onError(text);
    }
}

void SynchronizationProcess::notifyInfo() {
    if (m_onInfo) {
        m_onInfo(kLoginHint);
    }
}

}  // namespace mivor::app
