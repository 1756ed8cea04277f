#include "application/workers/synchronization_process.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/worker_mailbox.h"
#include "core/app_logger.h"
#include "core/async/sleep.h"
#include "core/errors.h"
#include "protocol/sync/sync_exceptions.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using app::SynchronizationProcess;
using asio::awaitable;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr std::int64_t kSyncSecond = 1'000'000;
constexpr std::int64_t kMinute = 60 * kSyncSecond;
constexpr std::int64_t kSyncHour = 60 * kMinute;

// The log records of the "sync_process" logger, from any thread.
class SyncProcessLog {
public:
    SyncProcessLog()
        : m_hook([this](const core::LogRecord& record) {
              if (record.loggerName == "sync_process") {
                  const std::lock_guard lock(m_mutex);
                  m_records.push_back(record);
              }
          }) {}

    std::vector<core::LogRecord> records() const {
        const std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<core::LogRecord> m_records;
    core::ScopedLogRecordHook m_hook;
};

// The loop on virtual time with the real timings. Attempts are scripted: each
// records when it started (seconds of virtual time since the start), lasts
// `m_durations[index]` (none when missing) and then throws `m_failure` when
// set. The outbox's oldest change is `m_oldest`.
class SynchronizationProcessTest : public testing::Test {
protected:
    SynchronizationProcess& makeProcess(const core::Clock& clock,
                                        app::SyncLoopReporting reporting = {}) {
        return m_process.emplace([this] { return attempt(); }, [this] { return oldestQueuedAt(); },
                                 [this](const std::string& text) { m_errors.push_back(text); },
                                 [this](const std::string& text) { m_infos.push_back(text); },
                                 clock, app::SyncLoopTimings{}, std::move(reporting));
    }

    SynchronizationProcess& makeProcess() { return makeProcess(m_loop.scheduler().clock()); }

    // Starts the process and stops it once `runFor` of virtual time has
    // passed; returns when the loop has ended.
    void runProcessFor(std::chrono::microseconds runFor) {
        m_process->start(m_loop.executor());
        m_loop.run(stopAfter(runFor));
    }

    awaitable<void> stopAfter(std::chrono::microseconds delay) {
        co_await core::async::sleepFor(delay);
        m_process->stop();
    }

    std::int64_t secondsSinceStart() const { return (m_loop.now() - m_start) / kSyncSecond; }

    // The errors sent since the last call.
    std::vector<std::string> takeNewErrors() {
        const auto from = m_errors.begin() + static_cast<std::ptrdiff_t>(m_errorsTaken);
        std::vector<std::string> fresh(from, m_errors.end());
        m_errorsTaken = m_errors.size();
        return fresh;
    }

    // Sets the UTC clock to `now`, wakes the loop and lets the attempt end.
    awaitable<void> wakeAt(FakeClock* utc, core::UtcMicros now) {
        utc->set(now);
        m_process->deliver(app::WakeUpMessage{});
        co_await core::async::sleepFor(1s);
    }

    awaitable<void> attempt() {
        const std::size_t index = m_attemptStarts.size();
        m_attemptStarts.push_back(secondsSinceStart());
        if (index < m_durations.size()) {
            co_await core::async::sleepFor(m_durations[index]);
        }
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

    std::optional<core::UtcMicros> oldestQueuedAt() {
        if (m_oldestFailure) {
            std::rethrow_exception(m_oldestFailure);
        }
        return m_oldest;
    }

    std::vector<std::int64_t> m_attemptStarts;
    std::vector<std::chrono::microseconds> m_durations;
    std::exception_ptr m_failure;
    std::optional<core::UtcMicros> m_oldest;
    std::exception_ptr m_oldestFailure;
    std::vector<std::string> m_errors;
    std::size_t m_errorsTaken = 0;
    std::vector<std::string> m_infos;
    std::optional<SynchronizationProcess> m_process;
    // Last, so that its io_context, with any coroutine still suspended in
    // it, goes before the process.
    TestLoop m_loop;
    const core::UtcMicros m_start = m_loop.now();
};

TEST_F(SynchronizationProcessTest, WithoutWakeUpsTheWaitBacksOffToSixMinutes) {
    makeProcess();

    runProcessFor(1400s);

    EXPECT_THAT(m_attemptStarts, ElementsAre(0, 10, 30, 70, 150, 310, 630, 990, 1350));
    EXPECT_THAT(m_errors, IsEmpty());
    EXPECT_THAT(m_loop.fatalTexts(), IsEmpty());
}

TEST_F(SynchronizationProcessTest, ABurstOfWakeUpsDuringAnAttemptGivesOneMoreAndResetsTheWait) {
    SynchronizationProcess& process = makeProcess();
    // The attempt at 70 s runs until 90 s; the wait has grown to 80 s by then.
    m_durations = {0s, 0s, 0s, 20s};
    auto burst = [&process]() -> awaitable<void> {
        co_await core::async::sleepFor(80s);
        for (int i = 0; i < 10; ++i) {
            process.deliver(app::WakeUpMessage{});
        }
        co_await core::async::sleepFor(45s);
        process.stop();
    };
    process.start(m_loop.executor());
    m_loop.run(burst());

    EXPECT_THAT(m_attemptStarts, ElementsAre(0, 10, 30, 70, 90, 100, 120));
}

// Wake-ups as the interface sends them, through the worker's mailbox: each
// row's burst, however it falls beside the attempts, gives one attempt (the
// first attempt starts at 0 s, with the loop).
struct WakeUpBurst {
    const char* name;
    // How long each attempt runs, in order; none when missing.
    std::vector<std::chrono::microseconds> durations;
    // When each wake-up is posted, from the start, in order.
    std::vector<std::chrono::microseconds> postedAt;
    std::chrono::microseconds stopAt;
    std::vector<std::int64_t> attemptStarts;
    friend void PrintTo(const WakeUpBurst& row, std::ostream* os) { *os << row.name; }
};

class SynchronizationProcessBurstTest : public SynchronizationProcessTest,
                                        public testing::WithParamInterface<WakeUpBurst> {};

TEST_P(SynchronizationProcessBurstTest, ABurstThroughTheMailboxGivesOneAttempt) {
    const WakeUpBurst& row = GetParam();
    SynchronizationProcess& process = makeProcess();
    m_durations = row.durations;
    const auto mailbox = std::make_shared<app::WorkerMailbox>();
    mailbox->listen(m_loop.executor(),
                    [&process](app::ToWorker) { process.deliver(app::WakeUpMessage{}); });
    auto burst = [&row, &process, mailbox]() -> awaitable<void> {
        std::chrono::microseconds now{0};
        for (const std::chrono::microseconds at : row.postedAt) {
            if (at > now) {
                co_await core::async::sleepFor(at - now);
                now = at;
            }
            mailbox->post(app::ToWorker(app::WakeUpRequest{}));
        }
        co_await core::async::sleepFor(row.stopAt - now);
        process.stop();
    };
    process.start(m_loop.executor());
    m_loop.run(burst());

    EXPECT_THAT(m_attemptStarts, ElementsAreArray(row.attemptStarts));
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, SynchronizationProcessBurstTest,
    testing::Values(
        WakeUpBurst{.name = "TenAtOnceWhileNoAttemptRunsWithAttemptsThatEndAtOnce",
                    .durations = {},
                    .postedAt = std::vector<std::chrono::microseconds>(10, 5s),
                    .stopAt = 12s,
                    .attemptStarts = {0, 5}},
        WakeUpBurst{.name = "TenAtOnceWhileNoAttemptRunsWithAnAttemptThatWaits",
                    .durations = {0s, 2s},
                    .postedAt = std::vector<std::chrono::microseconds>(10, 5s),
                    .stopAt = 12s,
                    .attemptStarts = {0, 5}},
        // The attempt at 70 s runs until 90 s; the wait has grown to 80 s by
        // then, and is 10 s again after the attempt the burst gives.
        WakeUpBurst{.name = "TenAtOnceDuringALongAttemptGiveOneMoreAndResetTheWait",
                    .durations = {0s, 0s, 0s, 20s},
                    .postedAt = std::vector<std::chrono::microseconds>(10, 80s),
                    .stopAt = 125s,
                    .attemptStarts = {0, 10, 30, 70, 90, 100, 120}},
        WakeUpBurst{.name = "SpreadOverALongAttemptGiveOneMore",
                    .durations = {20s},
                    .postedAt = {2s, 5s, 9s, 15s},
                    .stopAt = 25s,
                    .attemptStarts = {0, 20}}),
    [](const testing::TestParamInfo<WakeUpBurst>& row) { return std::string(row.param.name); });

// --- What the user hears about a failed attempt -------------------------------

// The "LEVEL message" of every line of the log files in `directory`.
std::vector<std::string> logFileLines(const std::filesystem::path& directory) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            const nlohmann::json record = nlohmann::json::parse(line);
            lines.push_back(record.at("level").get<std::string>() + " " +
                            record.at("message").get<std::string>());
        }
    }
    return lines;
}

// A logger writing into `documents`, under `name` and a number no earlier
// call of this process used: a thread's loggers outlive its tests (and a
// repeated run of them), each bound to the folder it was made with.
core::AppLogger& fileLogIn(const TempDir& documents, const std::string& name) {
    static int made = 0;
    return core::AppLogger::instance(name + "-" + std::to_string(++made), documents.path(), "mivor");
}

struct SyncFailureCase {
    const char* name;
    std::exception_ptr failure;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::optional<core::LogLevel> logLevel;
    std::string logMessage;
    // The lines the worker's log file receives, as "LEVEL message".
    std::vector<std::string> fileLines;
    friend void PrintTo(const SyncFailureCase& row, std::ostream* os) { *os << row.name; }
};

class SyncFailureTest : public SynchronizationProcessTest,
                        public testing::WithParamInterface<SyncFailureCase> {};

TEST_P(SyncFailureTest, OnlyLoginAndUnknownFailuresReachTheUser) {
    const SyncFailureCase& row = GetParam();
    const SyncProcessLog log;
    const TempDir documents;
    core::AppLogger& fileLog = fileLogIn(documents, std::string("sync-failure-test-") + row.name);
    makeProcess(m_loop.scheduler().clock(),
                app::SyncLoopReporting{.pullsFailingSince = {}, .failureLog = &fileLog});
    m_failure = row.failure;
    m_oldest = m_loop.now() - kMinute;  // a young outbox: no warning

    runProcessFor(1s);

    EXPECT_THAT(m_attemptStarts, ElementsAre(0));
    EXPECT_EQ(m_errors, row.errors);
    EXPECT_EQ(m_infos, row.infos);
    const std::vector<core::LogRecord> records = log.records();
    if (row.logLevel) {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, *row.logLevel);
        EXPECT_EQ(records[0].message, row.logMessage);
    } else {
        EXPECT_THAT(records, IsEmpty());
    }
    EXPECT_EQ(logFileLines(documents.path()), row.fileLines);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SyncFailureTest,
    testing::Values(
        SyncFailureCase{"ServerTimeout",
                        std::make_exception_ptr(protocol::ServerTimeoutException("no answer")),
                        {},
                        {},
                        core::LogLevel::info,
                        "Sync skipped: server timed out",
                        {}},
        SyncFailureCase{
            "LockContention",
            std::make_exception_ptr(protocol::SyncLockFailedException("held elsewhere")),
            {},
            {},
            core::LogLevel::warning,
            "Sync skipped: lock contention: SyncLockFailedException: held elsewhere",
            {}},
        SyncFailureCase{
            "ReleaseFailed",
            std::make_exception_ptr(protocol::SyncLockFailedException("Failed to release lock",
                                                                      "database or disk is full")),
            {},
            {},
            core::LogLevel::warning,
            "Sync skipped: lock contention: SyncLockFailedException: Failed to release lock "
            "(caused by: database or disk is full)",
            {}},
        SyncFailureCase{"HealthCheck",
                        std::make_exception_ptr(protocol::HealthCheckFailedException("down", 503)),
                        {},
                        {},
                        core::LogLevel::info,
                        "Sync skipped: health check failed",
                        {}},
        SyncFailureCase{"FlowFailed",
                        std::make_exception_ptr(protocol::SyncFlowFailedException("push broke")),
                        {},
                        {},
                        core::LogLevel::severe,
                        "Sync flow failed: SyncFlowFailedException: push broke\n",
                        {"SEVERE Sync flow failed: SyncFlowFailedException: push broke\n"}},
        SyncFailureCase{"PullFailed",
                        std::make_exception_ptr(protocol::SyncFlowFailedException(
                            "Synchronization flow failed: pull: unreadable")),
                        {},
                        {},
                        core::LogLevel::severe,
                        "Sync flow failed: SyncFlowFailedException: Synchronization flow failed: "
                        "pull: unreadable\n",
                        {"SEVERE Sync flow failed: SyncFlowFailedException: Synchronization flow "
                         "failed: pull: unreadable\n"}},
        SyncFailureCase{"NotAuthorized",
                        std::make_exception_ptr(protocol::SyncNotAuthorizedException("no token")),
                        {},
                        {"Log in to keep your data safe and synced across devices."},
                        {},
                        {},
                        {}},
        SyncFailureCase{"AnyOther",
                        std::make_exception_ptr(core::PlainException("disk full")),
                        {"Exception: disk full"},
                        {},
                        {},
                        {},
                        {"SEVERE Sync failed: Exception: disk full"}}),
    [](const testing::TestParamInfo<SyncFailureCase>& row) { return std::string(row.param.name); });

TEST_F(SynchronizationProcessTest, AFailingOutboxReadAfterACompletedAttemptIsAnError) {
    makeProcess();
    m_oldestFailure = std::make_exception_ptr(core::StateError("outbox closed"));

    runProcessFor(1s);

    EXPECT_THAT(m_errors, ElementsAre("Bad state: outbox closed"));
}

// A failure while reacting to a failed attempt fails that attempt; the loop
// reports it once and keeps starting attempts.
TEST_F(SynchronizationProcessTest, AFailedReactionIsReportedOnceAndAttemptsGoOn) {
    makeProcess();
    m_failure = std::make_exception_ptr(protocol::ServerTimeoutException("no answer"));
    m_oldestFailure = std::make_exception_ptr(core::StateError("outbox closed"));

    runProcessFor(35s);

    EXPECT_THAT(m_attemptStarts, ElementsAre(0, 10, 30));
    EXPECT_THAT(m_errors, ElementsAre("Bad state: outbox closed", "Bad state: outbox closed",
                                      "Bad state: outbox closed"));
    EXPECT_THAT(m_loop.fatalTexts(), IsEmpty());
}

TEST_F(SynchronizationProcessTest, WhileLoggedOutEveryAttemptSendsTheLoginHint) {
    makeProcess();
    m_failure = std::make_exception_ptr(protocol::SyncNotAuthorizedException("no token"));
    m_oldest = m_loop.now() - 20 * kSyncHour;

    runProcessFor(35s);

    EXPECT_EQ(m_infos.size(), 3u);
    EXPECT_THAT(m_errors, IsEmpty());
}

// --- The warning about changes that stay unsent -------------------------------

TEST_F(SynchronizationProcessTest, UnsentChangesOlderThanTwelveHoursWarnAtMostEveryHalfHour) {
    const core::UtcMicros t0 = 1'746'000'000'000'000;
    FakeClock utc(t0);
    SynchronizationProcess& process = makeProcess(utc);
    m_failure = std::make_exception_ptr(protocol::ServerTimeoutException("no answer"));
    m_oldest = t0 - 11 * kSyncHour;

    // Each step sets the UTC time and the outbox, wakes the loop and lets the
    // attempt end; the errors it sent are kept per step.
    std::vector<std::vector<std::string>> errorsPerStep;
    auto collect = [&] { errorsPerStep.push_back(takeNewErrors()); };
    auto step = [&](core::UtcMicros now) -> awaitable<void> {
        co_await wakeAt(&utc, now);
        collect();
    };
    const core::UtcMicros warnedAt = t0 + kSyncHour + kMinute;
    auto script = [&]() -> awaitable<void> {
        co_await core::async::sleepFor(1s);
        collect();                               // 11 h, the attempt at start
        co_await step(t0 + kSyncHour);           // exactly 12 h
        co_await step(warnedAt);                 // 12 h 1 min
        co_await step(warnedAt + 10 * kMinute);  // 10 min after the warning
        co_await step(warnedAt + 31 * kMinute);  // 31 min after it
        m_failure = nullptr;
        m_oldest = std::nullopt;
        co_await step(warnedAt + 32 * kMinute);  // completes with an empty outbox
        m_failure = std::make_exception_ptr(protocol::ServerTimeoutException("no answer"));
        m_oldest = warnedAt + 33 * kMinute - 13 * kSyncHour;
        co_await step(warnedAt + 33 * kMinute);  // fails again, changes 13 h old
        process.stop();
    };
    process.start(m_loop.executor());
    m_loop.run(script());

    const std::string suffix = " \u2014 local changes are safe, will retry.";
    EXPECT_THAT(errorsPerStep,
                ElementsAre(IsEmpty(), IsEmpty(), ElementsAre("Data unsynced for 12 h" + suffix),
                            IsEmpty(), ElementsAre("Data unsynced for 12.5 h" + suffix), IsEmpty(),
                            ElementsAre("Data unsynced for 13 h" + suffix)));
    EXPECT_EQ(m_attemptStarts.size(), 7u);
}

// A device whose pushes go through but whose pulls fail has an empty outbox;
// the pulls' failure alone brings the warning, and every failure reaches the
// log file.
TEST_F(SynchronizationProcessTest, PullsFailingForTwelveHoursWarnAndEveryFailureIsInTheLogFile) {
    const core::UtcMicros t0 = 1'746'000'000'000'000;
    FakeClock utc(t0);
    const TempDir documents;
    core::AppLogger& fileLog = fileLogIn(documents, "sync-pull-warning-test");
    std::optional<core::UtcMicros> pullsFailingSince = t0;
    SynchronizationProcess& process = makeProcess(
        utc, app::SyncLoopReporting{.pullsFailingSince = [&] { return pullsFailingSince; },
                                    .failureLog = &fileLog});
    m_failure = std::make_exception_ptr(protocol::SyncFlowFailedException("pull: unreadable"));
    m_oldest = std::nullopt;

    // Per step, the errors sent and the lines added to the log file.
    std::vector<std::vector<std::string>> errorsPerStep;
    std::vector<std::vector<std::string>> fileLinesPerStep;
    std::size_t linesSeen = 0;
    auto collect = [&] {
        errorsPerStep.push_back(takeNewErrors());
        const std::vector<std::string> lines = logFileLines(documents.path());
        fileLinesPerStep.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(linesSeen),
                                      lines.end());
        linesSeen = lines.size();
    };
    auto step = [&](core::UtcMicros now) -> awaitable<void> {
        co_await wakeAt(&utc, now);
        collect();
    };
    auto script = [&]() -> awaitable<void> {
        co_await core::async::sleepFor(1s);
        collect();                                          // at t0
        co_await step(t0 + 12 * kSyncHour - kMinute);       // 11 h 59 min
        co_await step(t0 + 12 * kSyncHour + kMinute);       // 12 h 1 min
        co_await step(t0 + 12 * kSyncHour + 11 * kMinute);  // 10 min after it
        m_failure = nullptr;
        pullsFailingSince.reset();
        co_await step(t0 + 13 * kSyncHour);  // a pull succeeds
        m_failure = std::make_exception_ptr(protocol::SyncFlowFailedException("pull: unreadable"));
        pullsFailingSince = t0 + 13 * kSyncHour;
        co_await step(t0 + 25 * kSyncHour + kMinute);  // failing again for 12 h 1 min
        process.stop();
    };
    process.start(m_loop.executor());
    m_loop.run(script());

    const std::string warning = "Data unsynced for 12 h \u2014 local changes are safe, will retry.";
    const std::string failureLine =
        "SEVERE Sync flow failed: SyncFlowFailedException: pull: unreadable\n";
    EXPECT_THAT(errorsPerStep, ElementsAre(IsEmpty(), IsEmpty(), ElementsAre(warning), IsEmpty(),
                                           IsEmpty(), ElementsAre(warning)));
    EXPECT_THAT(fileLinesPerStep, ElementsAre(ElementsAre(failureLine), ElementsAre(failureLine),
                                              ElementsAre(failureLine, "WARNING " + warning),
                                              ElementsAre(failureLine), IsEmpty(),
                                              ElementsAre(failureLine, "WARNING " + warning)));
}

// Out of reach for 14 minutes: every attempt is skipped, the skips reach only
// the "sync_process" logger, and the log file holds the one warning about
// the changes that wait.
TEST_F(SynchronizationProcessTest, OfflineAttemptsLeaveOnlyTheWarningInTheLogFile) {
    const SyncProcessLog log;
    const TempDir documents;
    core::AppLogger& fileLog = fileLogIn(documents, "sync-offline-run-test");
    makeProcess(m_loop.scheduler().clock(),
                app::SyncLoopReporting{.pullsFailingSince = {}, .failureLog = &fileLog});
    m_failure = std::make_exception_ptr(protocol::HealthCheckFailedException("down", 503));
    m_oldest = m_loop.now() - 13 * kSyncHour;

    runProcessFor(14min);

    EXPECT_THAT(m_attemptStarts, ElementsAre(0, 10, 30, 70, 150, 310, 630));
    const std::string warning = "Data unsynced for 13 h \u2014 local changes are safe, will retry.";
    EXPECT_THAT(m_errors, ElementsAre(warning));
    std::vector<std::string> skips;
    for (const core::LogRecord& record : log.records()) {
        skips.push_back(record.message);
    }
    EXPECT_EQ(skips, std::vector<std::string>(7, "Sync skipped: health check failed"));
    EXPECT_THAT(logFileLines(documents.path()), ElementsAre("WARNING " + warning));
}

TEST_F(SynchronizationProcessTest, AnUnknownFailureIsInTheLogFileAsWellAsSent) {
    const TempDir documents;
    core::AppLogger& fileLog = fileLogIn(documents, "sync-unknown-failure-test");
    makeProcess(m_loop.scheduler().clock(),
                app::SyncLoopReporting{.pullsFailingSince = {}, .failureLog = &fileLog});
    m_failure = std::make_exception_ptr(core::PlainException("disk full"));

    runProcessFor(1s);

    EXPECT_THAT(m_errors, ElementsAre("Exception: disk full"));
    EXPECT_THAT(logFileLines(documents.path()),
                ElementsAre("SEVERE Sync failed: Exception: disk full"));
}

}  // namespace
}  // namespace mivor::test
