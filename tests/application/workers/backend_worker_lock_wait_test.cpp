// The worker's own connection to the database waits for another
// connection's lock as the program makes it wait: the worker starts with
// the options the program starts it with, and a write of its own waits for
// a lock the test holds and never lets go. SQLite's sleeps are only counted
// (the default VFS's sleep takes no time), so the whole wait passes at once
// and is measured by the time it asked to sleep, on any machine.

#include "application/workers/headless_client.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "database/database_connection.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace mivor::app {
namespace {

using namespace std::chrono_literals;
using test::HeadlessClient;

// A loopback port where nothing listens: the first synchronisation finds the
// service unreachable at once and writes nothing.
constexpr const char* kHostUnreachableService = "http://127.0.0.1:9";

// While it lives, the default VFS is a copy of the one before whose sleep
// takes no time and only adds the time asked for to a count. Connections
// opened meanwhile keep the copy: they must be closed before this goes. One
// at a time.
class CountedSleeps {
public:
    CountedSleeps() : m_system(sqlite3_vfs_find(nullptr)), m_counting(*m_system) {
        s_sleptMicros = 0;
        m_counting.zName = "mivor-counted-sleeps";
        m_counting.xSleep = &CountedSleeps::countSleep;
        sqlite3_vfs_register(&m_counting, 1);
    }

    ~CountedSleeps() {
        sqlite3_vfs_register(m_system, 1);
        sqlite3_vfs_unregister(&m_counting);
    }

    CountedSleeps(const CountedSleeps&) = delete;
    CountedSleeps& operator=(const CountedSleeps&) = delete;

    std::chrono::microseconds slept() const { return std::chrono::microseconds(s_sleptMicros.load()); }

private:
    static int countSleep(sqlite3_vfs*, int microseconds) {
        s_sleptMicros += microseconds;
        return microseconds;
    }

    // The worker thread sleeps, the test thread reads.
    inline static std::atomic<std::int64_t> s_sleptMicros{0};
    sqlite3_vfs* m_system;
    sqlite3_vfs m_counting;
};

TEST(LockWaitTimingTest, TheProgramsConnectionWaitsTenSecondsWithABeatEachSecond) {
    test::TempDir temp;
    const BackendWorkerInit init = HeadlessClient::initIn(temp.path());
    HeadlessClient::seedApiBaseUrl(init.databasePath, kHostUnreachableService);
    const CountedSleeps sleeps;
    // The program's own options (WorkerHost() in the program's main).
    HeadlessClient client{HeadlessClient::Options{.host = WorkerHostOptions{}}};
    client.start(init);
    ASSERT_TRUE(client.waitReady());
    // The worker opens its connection at its first statement.
    ASSERT_TRUE(client.send(SettingsGetNightModeRequest{}).success);

    const auto holder = db::openMivorDatabaseConnection(init.databasePath);
    holder->execute("BEGIN IMMEDIATE;");
    const std::chrono::microseconds before = sleeps.slept();
    const SettingsSaveNightModeResponse saved = client.send(SettingsSaveNightModeRequest{.nightMode = true});
    const std::chrono::microseconds waited = sleeps.slept() - before;
    client.stop();

    EXPECT_FALSE(saved.success);
    EXPECT_THAT(saved.error.value_or(""), ::testing::HasSubstr("database is locked"));
    EXPECT_EQ(waited, 10s);
    const std::vector<FromWorker> messages = client.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const FromWorker& message) { return message.holds<DatabaseLockWaitNotification>(); }),
              10)
        << "a beat each second of the wait";
}

}  // namespace
}  // namespace mivor::app
