// The worker's start, fatal guard and stop on a real thread with temporary
// directories, driven through HeadlessClient.

#include "application/workers/headless_client.h"

#include "application/usecases/file_io.h"
#include "application/workers/backend_worker.h"
#include "application/workers/backend_worker_io.h"
#include "application/workers/dto/backend_dto.h"
#include "application/workers/worker_host.h"
#include "core/app_logger.h"
#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/clock.h"
#include "core/errors.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/awaitable.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace mivor::app {
namespace {

using namespace std::chrono_literals;
using test::HeadlessClient;
using ::testing::HasSubstr;

// A loopback port where nothing listens: the first synchronisation finds the
// "service" unreachable at once and stays quiet, without leaving the machine.
constexpr const char* kHostUnreachableService = "http://127.0.0.1:9";

// Records the "backend" logger's lines from every thread.
class BackendLogLines {
public:
    // The hook is the last member, so it is built after the mutex and vector it writes to and
    // destroyed before them.
    BackendLogLines()
        : m_hook([this](const core::LogRecord& record) {
              // Only records of the backend logger are kept; the lock is needed because records
              // come from the worker's thread as well as the test's.
              if (record.loggerName == "backend") {
                  const std::lock_guard lock(m_mutex);
                  m_records.push_back(record);
              }
          }) {}

    // Returns copies of the matching records in arrival order, taken under the lock; an empty part
    // matches every record.
    std::vector<core::LogRecord> withText(const std::string& part) const {
        const std::lock_guard lock(m_mutex);
        std::vector<core::LogRecord> found;
        for (const core::LogRecord& record : m_records) {
            if (record.message.find(part) != std::string::npos) {
                found.push_back(record);
            }
        }
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<core::LogRecord> m_records;
    core::ScopedLogRecordHook m_hook;
};

class WorkerHostTest : public ::testing::Test {
protected:
    // m_temp is declared before m_init, so the directory exists when initIn reads its path.
    WorkerHostTest() : m_init(HeadlessClient::initIn(m_temp.path())) {}

    // A client whose worker has a usable database that points at no service.
    std::unique_ptr<HeadlessClient> startClient(HeadlessClient::Options options = HeadlessClient::Options()) {
        // The seed goes in before each start, so every client from this helper begins with the
        // same settings row.
        HeadlessClient::seedApiBaseUrl(m_init.databasePath, kHostUnreachableService);
        auto client = std::make_unique<HeadlessClient>(std::move(options));
        client->start(m_init);
        return client;
    }

    // Spawns `work` on the worker's loop as the worker's own background
    // task, once the worker is built.
    static HeadlessClient::Options spawningOnBuilt(std::function<asio::awaitable<void>()> work) {
        HeadlessClient::Options options;
        // A throw from work then reaches the worker's guarded handling, which the background-task
        // tests below check.
        options.host.onBuilt = [work = std::move(work)](BackendWorker& worker) {
            core::async::spawnGuarded(worker.executor(), work);
        };
        return options;
    }

    static std::size_t indexOfFirst(const std::vector<FromWorker>& messages,
                                    const std::function<bool(const FromWorker&)>& match) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (match(messages[i])) {
                return i;
            }
        }
        // Returns messages.size() when nothing matches, so a missing message counts as later than
        // every found one in the EXPECT_LT checks.
        return messages.size();
    }

    test::TempDir m_temp;
    BackendWorkerInit m_init;
};

TEST_F(WorkerHostTest, ReadyComesOnceBeforeAnyResponseAndEarlierPostsAreAnsweredInOrder) {
    // Seeded by hand because this test builds its client itself instead of using startClient.
    HeadlessClient::seedApiBaseUrl(m_init.databasePath, kHostUnreachableService);
    BackendLogLines log;
    HeadlessClient client;
    // Posted before the worker exists: they wait for it.
    const SettingsSaveNightModeRequest save{.nightMode = true};
    const SettingsGetNightModeRequest get;
    const DeckGetAllRequest decks;
    client.post(save);
    client.post(get);
    client.post(decks);
    client.start(m_init);

    ASSERT_TRUE(client.waitReady());
    // The responses are awaited in another order than posted; their real order is read from
    // messages() below.
    const auto answered = client.awaitResponse<DeckGetAllResponse>(decks.requestId);
    ASSERT_TRUE(answered.has_value());
    const auto night = client.awaitResponse<SettingsGetNightModeResponse>(get.requestId);
    ASSERT_TRUE(night.has_value());
    EXPECT_TRUE(night->success) << night->error.value_or("");
    // Only a save handled before the get can make the read come back true.
    EXPECT_EQ(night->nightMode, std::optional<bool>(true)) << "the save was handled first";

    const std::vector<FromWorker> messages = client.messages();
    const std::size_t ready = indexOfFirst(
        messages, [](const FromWorker& m) { return m.holds<BackendReadyNotification>(); });
    const std::size_t first = indexOfFirst(messages, [&](const FromWorker& m) {
        const auto* response = m.getIf<SettingsSaveNightModeResponse>();
        return response != nullptr && response->requestId == save.requestId;
    });
    const std::size_t second = indexOfFirst(messages, [&](const FromWorker& m) {
        const auto* response = m.getIf<SettingsGetNightModeResponse>();
        return response != nullptr && response->requestId == get.requestId;
    });
    const std::size_t third = indexOfFirst(messages, [&](const FromWorker& m) {
        const auto* response = m.getIf<DeckGetAllResponse>();
        return response != nullptr && response->requestId == decks.requestId;
    });
    // Ready, then save, then get, then decks: the three early posts are answered in the order they
    // were posted, and all after ready.
    EXPECT_LT(ready, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(client.readyCount(), 1u);
    EXPECT_THAT(client.errors(), ::testing::IsEmpty());
    // The start line is logged once even though three requests were waiting for the worker.
    EXPECT_EQ(log.withText("Backend isolate started").size(), 1u);
}

TEST_F(WorkerHostTest, DirectoryAtDatabasePathStillStartsAndTheFirstStatementFails) {
    // A directory where the database file should be: ready still comes, and only the first
    // statement reports the failed open.
    std::filesystem::create_directories(m_init.databasePath);
    HeadlessClient client;
    client.start(m_init);

    ASSERT_TRUE(client.waitReady());
    const DeckGetAllResponse first = client.send(DeckGetAllRequest{});
    EXPECT_FALSE(first.success);
    EXPECT_THAT(first.error.value_or(""), HasSubstr("unable to open database file"));

    // The worker goes on: a request that needs no database is answered.
    const TtsPlayResponse next = client.send(TtsPlayRequest{.text = "hola", .languageCode = "es"});
    EXPECT_FALSE(next.success);
    EXPECT_EQ(next.error, std::optional<std::string>("ApiClient not available"));
    EXPECT_EQ(client.readyCount(), 1u);
}

TEST_F(WorkerHostTest, ApplicationSupportPathThatIsAFileFailsTheStartWithOneError) {
    // A regular file where the support directory should be makes the start fail, and the expected
    // error names tts_cache.
    const std::filesystem::path blocker = m_temp.path() / "support";
    std::ofstream(blocker) << "not a directory";
    m_init.applicationSupportPath = blocker.string();
    BackendLogLines log;
    auto client = startClient();

    ASSERT_TRUE(client->waitForErrors(1));
    // The notification ends the failed start sequence: ready can no longer
    // come, and the worker handles no message.
    client->stop();
    EXPECT_EQ(client->readyCount(), 0u);
    ASSERT_EQ(client->errors().size(), 1u);
    EXPECT_THAT(client->errors().front(), HasSubstr("tts_cache"));
    EXPECT_EQ(log.withText("Backend isolate uncaught error: ").size(), 1u);
}

TEST_F(WorkerHostTest, ThrowingBackgroundTaskLogsOneSevereLineAndSendsOneNotification) {
    // The co_return after the throw makes the lambda a coroutine, so the throw happens when the
    // task runs on the loop, not when onBuilt calls it.
    auto client = startClient(spawningOnBuilt([]() -> asio::awaitable<void> {
        throw core::PlainException("background boom");
        co_return;
    }));

    ASSERT_TRUE(client->waitReady());
    ASSERT_TRUE(client->waitForErrors(1));
    // The notification text is the exception's type prefix followed by its message.
    EXPECT_THAT(client->errors(), ::testing::ElementsAre("Exception: background boom"));
    // The worker goes on.
    EXPECT_TRUE(client->send(SettingsGetNightModeRequest{}).success);
    client->stop();

    // The log file's name carries today's local date as a four-digit year, two-digit month and
    // two-digit day, which the 16-byte buffer holds with room to spare.
    const core::CivilDateTime today = core::localCivil(core::systemClock().now());
    char date[16];
    std::snprintf(date, sizeof date, "%04lld-%02d-%02d", static_cast<long long>(today.year),
                  today.month, today.day);
    const std::filesystem::path file =
        std::filesystem::path(m_init.documentsPath) / ("mivor-backend-" + std::string(date) + ".log");
    std::ifstream lines(file);
    ASSERT_TRUE(lines.is_open()) << file;
    std::vector<std::string> severe;
    // Every line holding SEVERE is collected; exactly one must be there, and it must carry the
    // uncaught-error text.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("SEVERE") != std::string::npos) {
            severe.push_back(line);
        }
    }
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_THAT(severe.front(),
                HasSubstr("Backend isolate uncaught error: Exception: background boom"));
}

TEST_F(WorkerHostTest, StandardStreamWriteFailureOnlyLogsTheWarning) {
    BackendLogLines log;
    auto client = startClient(spawningOnBuilt([]() -> asio::awaitable<void> {
        // EPIPE on a write with an empty path is the failure the guard treats as a standard-stream
        // write and only warns about, unlike the path-bearing case in FatalGuardTest.
        throw FileSystemException("write", "", std::error_code(EPIPE, std::generic_category()));
        co_return;
    }));

    ASSERT_TRUE(client->waitReady());
    // Spawned before the request arrives, the failure has been handled by
    // the time the response comes.
    EXPECT_TRUE(client->send(SettingsGetNightModeRequest{}).success);
    EXPECT_THAT(client->errors(), ::testing::IsEmpty());
    const auto warnings = log.withText("Ignored stdout/stderr write failure: FileSystemException: write");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.front().level, core::LogLevel::warning);
    EXPECT_THAT(log.withText("Backend isolate uncaught error"), ::testing::IsEmpty());
}

TEST_F(WorkerHostTest, StopDuringALongRequestReturnsAtOnceAndNothingArrivesAfterwards) {
    // Copied into onBuilt so that the missing answer to this exact requestId can be checked after
    // the stop.
    const SettingsGetNightModeRequest slow{.timeoutMs = 0};
    HeadlessClient::Options options;
    // A request whose operation takes an hour, answered through the worker's
    // own runner and sink: a stop that waited for it would run into the
    // test's time limit.
    options.host.onBuilt = [slow](BackendWorker& worker) {
        worker.runner().run(
            slow,
            [](const SettingsGetNightModeRequest&) -> asio::awaitable<void> {
                co_await core::async::sleepFor(std::chrono::hours(1));
            },
            [](SettingsGetNightModeResponse& response) { response.nightMode = true; });
    };
    auto client = startClient(std::move(options));
    ASSERT_TRUE(client->waitReady());
    // A message the worker has handled shows the loop is running the slow
    // request by now.
    EXPECT_TRUE(client->send(SettingsGetNightModeRequest{}).success);

    // stop has to return without waiting out the hour-long sleep; received is the message count at
    // that moment.
    client->stop();
    const std::size_t received = client->messages().size();

    // After the stop, neither this new request nor the slow one may bring any message, so the
    // count stays at received.
    client->post(SettingsGetNightModeRequest{});
    EXPECT_FALSE(client->awaitResponse<SettingsGetNightModeResponse>(slow.requestId, 100ms));
    EXPECT_EQ(client->messages().size(), received);
}

TEST_F(WorkerHostTest, WakeUpIsAnsweredWithNothing) {
    auto client = startClient();
    ASSERT_TRUE(client->waitReady());
    const std::size_t before = client->messages().size();
    // The wake-up and the probe are posted back to back; once the probe is answered the wake-up
    // has been taken as well.
    client->post(WakeUpRequest{});
    const SettingsGetNightModeRequest probe;
    client->post(probe);
    ASSERT_TRUE(client->awaitResponse<SettingsGetNightModeResponse>(probe.requestId));
    // Besides the probe's response only what the synchronisation the
    // wake-up started may send (notifications, secret-store requests): no
    // response answers the wake-up.
    const std::vector<FromWorker> messages = client->messages();
    // Responses are counted by variant index: the kinds after SecureStorageClearRequest and before
    // WorkerExited are taken as the responses, so this depends on the order of FromWorker::Kind.
    const auto firstResponse = static_cast<std::size_t>(FromWorker::Kind::SecureStorageClearRequest) + 1;
    const auto pastResponses = static_cast<std::size_t>(FromWorker::Kind::WorkerExited);
    std::size_t responses = 0;
    for (std::size_t i = before; i < messages.size(); ++i) {
        const std::size_t kind = messages[i].index();
        responses += (kind >= firstResponse && kind < pastResponses) ? 1 : 0;
    }
    // Exactly one response: the probe's.
    EXPECT_EQ(responses, 1u);
}

TEST(WorkerHostLifecycleTest, SecondStartIsRefusedAndStopBeforeStartIsHarmless) {
    test::TempDir temp;
    WorkerHost never;
    // A stop on a host that never started is accepted, and a start after it is still refused with
    // StateError.
    never.stop();
    EXPECT_THROW(never.start(HeadlessClient::initIn(temp.path())), core::StateError);

    WorkerHost host;
    BackendWorkerInit init = HeadlessClient::initIn(temp.path());
    host.start(init);
    // A second start on a running host throws, and two stops in a row are both accepted.
    EXPECT_THROW(host.start(init), core::StateError);
    host.stop();
    host.stop();
}

// The fatal-error handler on its own, on the test thread.
class FatalGuardTest : public ::testing::Test {
protected:
    // Calls the guard directly on the test thread, with a send that keeps each message and a fixed
    // stack-trace text.
    void report(std::exception_ptr failure) {
        reportFatalIsolateError(m_init, [this](FromWorker message) { m_sent.push_back(std::move(message)); },
                                failure, "#0 frame");
    }

    // No documents directory: the records reach the hook and no file.
    BackendWorkerInit m_init{.appPrefix = "mivor"};
    std::vector<FromWorker> m_sent;
    BackendLogLines m_log;
};

TEST_F(FatalGuardTest, AnyOtherFailureIsLoggedSevereWithTheStackTraceAndNotified) {
    report(std::make_exception_ptr(core::StateError("lost")));

    ASSERT_EQ(m_sent.size(), 1u);
    ASSERT_TRUE(m_sent.front().holds<BackendErrorNotification>());
    EXPECT_EQ(m_sent.front().get<BackendErrorNotification>().message, "Bad state: lost");
    const auto lines = m_log.withText("Backend isolate uncaught error: ");
    ASSERT_EQ(lines.size(), 1u);
    // The logged line is the prefix, the error text, a newline and the stack trace, while the
    // notification carries only the error text.
    EXPECT_EQ(lines.front().message, "Backend isolate uncaught error: Bad state: lost\n#0 frame");
    EXPECT_EQ(lines.front().level, core::LogLevel::severe);
}

TEST_F(FatalGuardTest, FileSystemFailureWithAPathIsNotIgnorable) {
    // With a non-empty path the file-system failure is reported like any other, and no
    // stream-failure warning is logged.
    report(std::make_exception_ptr(
        FileSystemException("create", "/x/tts_cache", std::error_code(EACCES, std::generic_category()))));

    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_THAT(m_sent.front().get<BackendErrorNotification>().message, HasSubstr("/x/tts_cache"));
    EXPECT_THAT(m_log.withText("Ignored stdout/stderr"), ::testing::IsEmpty());
}

TEST_F(FatalGuardTest, FailingSendAndNonStandardExceptionsAreSwallowed) {
    // A send that throws and an exception not derived from std::exception must both be absorbed,
    // and the latter is logged as an unknown error.
    EXPECT_NO_THROW(reportFatalIsolateError(
        m_init, [](FromWorker) { throw std::runtime_error("channel gone"); },
        std::make_exception_ptr(42)));
    EXPECT_EQ(m_log.withText("Backend isolate uncaught error: unknown error").size(), 1u);
}

}  // namespace
}  // namespace mivor::app
