/*
 * Tests AppLogger, a per-thread registry of named loggers that write JSON-lines records to one
 * file per local day under an optional directory. Each test runs its body on a fresh thread, so it
 * starts with an empty registry and with a ScopedLoggerClock reading the time from m_clock. SetUp
 * pins TZ to a fixed zone so that file names and timestamps follow local time. The cases cover
 * record format and escaping, day changes and descriptors, deletion of old files, missing or
 * blocked paths, parameter conflicts, the record hook, a thread's file host and forked children.
 */
#include "core/app_logger.h"

#include "support/fake_clock.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mivor::core {
namespace {

namespace fs = std::filesystem;

// Central European time: May is UTC+2, so a logger that used UTC instead of
// local time would name the wrong day near midnight and stamp the wrong hour.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// 2025-05-03 14:07:09 in that zone (12:07:09Z).
constexpr UtcMicros kMay3At140709 = 1'746'274'029'000'000;

// Returns the file's lines without their newlines; a missing file gives an empty vector, not a
// failure.
std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Sorted so that the ElementsAre checks do not depend on directory iteration order.
std::vector<std::string> directoryNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Creates a non-empty file at path, replacing any file already there.
void touch(const fs::path& path) { std::ofstream(path) << "x\n"; }

class AppLoggerTest : public ::testing::Test {
protected:
    // Keeps the caller's TZ, if any, then sets the test zone; tzset makes the C library's
    // local-time conversions read the new value.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            m_savedZone = zone;
        }
        setenv("TZ", kZone, 1);
        tzset();
    }

    // Restores TZ exactly: the saved value, or no variable at all when it was unset before.
    void TearDown() override {
        if (m_savedZone) {
            setenv("TZ", m_savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Registries are per thread: each body gets an empty one, reading the
    // time from m_clock.
    void onFreshThread(const std::function<void()>& body) {
        // Capturing by reference is sound because join below returns only after body has finished.
        std::thread thread([&] {
            const ScopedLoggerClock clockScope(m_clock);
            body();
        });
        thread.join();
    }

    // Converts a local wall time of the test zone to UtcMicros; the year is fixed.
    static UtcMicros local(int month, int day, int hour, int minute, int second, int micros) {
        return fromLocalCivil(CivilDateTime{2025, month, day, hour, minute, second, micros});
    }

    // Expected path of a logger's daily file: the prefix, the logger name and the date joined by
    // hyphens.
    fs::path logFile(const std::string& date, const std::string& name = "backend") const {
        return m_dir.path() / ("mivor-" + name + "-" + date + ".log");
    }

    test::TempDir m_dir;
    test::FakeClock m_clock;

private:
    // Empty when TZ was unset, so that TearDown can tell unset from set.
    std::optional<std::string> m_savedZone;
};

TEST_F(AppLoggerTest, WritesInfoWarningAndSevereAsOrderedJsonLinesOfTheLocalDay) {
    // Guards the fixture: the conversion matches the constant only if the zone is in force.
    ASSERT_EQ(local(5, 3, 14, 7, 9, 0), kMay3At140709);
    onFreshThread([&] {
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        m_clock.set(kMay3At140709 + 123'456);
        // Below the written level, so the file gets four lines, not five.
        logger.debug("never");
        logger.info("one");
        logger.warning("two");
        logger.severe("three");
        // Microseconds that make a whole number of milliseconds print only three fractional
        // digits, as the last line checks.
        m_clock.set(kMay3At140709 + 123'000);
        logger.info("four");
    });

    EXPECT_THAT(directoryNames(m_dir.path()), ::testing::ElementsAre("mivor-backend-2025-05-03.log"));
    const std::vector<std::string> lines = readLines(logFile("2025-05-03"));
    ASSERT_EQ(lines.size(), 4u);
    // The exact first line fixes the member order: timestamp, level, isolate, message.
    EXPECT_EQ(lines[0],
              R"({"timestamp":"2025-05-03T14:07:09.123456","level":"INFO","isolate":"backend",)"
              R"("message":"one"})");
    EXPECT_THAT(lines[1], ::testing::HasSubstr(R"("level":"WARNING","isolate":"backend","message":"two")"));
    EXPECT_THAT(lines[2], ::testing::HasSubstr(R"("level":"SEVERE","isolate":"backend","message":"three")"));
    EXPECT_THAT(lines[3], ::testing::StartsWith(R"({"timestamp":"2025-05-03T14:07:09.123",)"));
}

// The member names of a parsed log line, in order.
std::vector<std::string> lineKeys(const nlohmann::ordered_json& line) {
    // ordered_json keeps members in file order, so these keys show how the line was written.
    std::vector<std::string> keys;
    for (const auto& item : line.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST_F(AppLoggerTest, EscapesMessagesAsOneValidJsonLine) {
    // Quotes, backslashes, a newline, a tab, control byte 0x01 and two-byte UTF-8 sequences. The
    // literal is split after \x9F because the hex escape would otherwise take in the following e;
    // the same holds after \xE8 below.
    const std::string tricky = "say \"hi\" \\ C:\\dir\nnext line\ttab \x01 Gr\xC3\xBC\xC3\x9F" "e";
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger::instance("backend", m_dir.path()).info(tricky);
    });

    const std::vector<std::string> lines = readLines(logFile("2025-05-03"));
    ASSERT_EQ(lines.size(), 1u);
    // Parsing shows the line is valid JSON and that the newline inside the message did not split
    // the record.
    const auto parsed = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_THAT(lineKeys(parsed), ::testing::ElementsAre("timestamp", "level", "isolate", "message"));
    EXPECT_EQ(parsed["message"], tricky);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("Gr\xC3\xBC\xC3\x9F" "e"));  // raw UTF-8
}

// SQLite quotes raw bytes of a damaged file in its messages; such a record is
// the one that explains the fault, so it is kept with U+FFFD in their place.
TEST_F(AppLoggerTest, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    struct Case {
        std::string message;
        std::string written;
    };
    // A lead byte 0xE8 followed by ASCII, 0xC3 followed by a byte that is not a continuation, a
    // lone continuation 0x80, and a three-byte sequence cut after two bytes. Each invalid stretch
    // becomes one U+FFFD and the valid bytes after it stay, so \xC3\x28 becomes U+FFFD followed by
    // "(".
    const std::vector<Case> cases = {
        {"malformed database schema (text_history_items) - no such column: \xE8" "000",
         "malformed database schema (text_history_items) - no such column: " + kReplacement + "000"},
        {"bad \xC3\x28 byte", "bad " + kReplacement + "( byte"},
        {"lone \x80 continuation", "lone " + kReplacement + " continuation"},
        {"cut short \xE2\x82", "cut short " + kReplacement},
    };
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        for (const Case& c : cases) {
            logger.severe(c.message);
        }
        // The logger's own name is a field like the message.
        AppLogger::instance("odd\xE8" "0", m_dir.path()).warning("from an odd name");
    });

    const std::vector<std::string> lines = readLines(logFile("2025-05-03"));
    // The odd-named logger writes a file of its own, so the backend file holds only the severe
    // records.
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto parsed = nlohmann::ordered_json::parse(lines[i]);
        EXPECT_THAT(lineKeys(parsed), ::testing::ElementsAre("timestamp", "level", "isolate", "message"));
        EXPECT_EQ(parsed["level"], "SEVERE");
        EXPECT_EQ(parsed["message"], cases[i].written);
    }

    // The file name keeps the raw bytes of the logger name; only the JSON field is repaired.
    const std::vector<std::string> odd = readLines(logFile("2025-05-03", "odd\xE8" "0"));
    ASSERT_EQ(odd.size(), 1u);
    const auto parsed = nlohmann::ordered_json::parse(odd[0]);
    EXPECT_EQ(parsed["isolate"], "odd" + kReplacement + "0");
    EXPECT_EQ(parsed["message"], "from an odd name");
}

TEST_F(AppLoggerTest, RecordsEitherSideOfLocalMidnightGoToTwoFilesWithoutLeakingDescriptors) {
    // Counts this process's open descriptors on Linux. The directory iterator's own descriptor is
    // counted both times, so it cancels out in the difference.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    long before = 0;
    long after = 0;
    onFreshThread([&] {
        m_clock.set(local(5, 3, 23, 59, 59, 999'999));
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        // Taken after the logger exists but before its first write, so the difference is the file
        // it keeps open.
        before = openDescriptors();
        logger.info("late");
        m_clock.set(local(5, 4, 0, 0, 0, 0));
        logger.info("early");
        // Five more day changes: seven daily files are opened in all, and a logger that kept them
        // open would leave seven descriptors instead of one.
        for (int day = 5; day <= 9; ++day) {
            m_clock.set(local(5, day, 12, 0, 0, 0));
            logger.info("day");
        }
        after = openDescriptors();
    });

    const std::vector<std::string> lateLines = readLines(logFile("2025-05-03"));
    const std::vector<std::string> earlyLines = readLines(logFile("2025-05-04"));
    ASSERT_EQ(lateLines.size(), 1u);
    ASSERT_EQ(earlyLines.size(), 1u);
    EXPECT_THAT(lateLines[0], ::testing::HasSubstr(R"("2025-05-03T23:59:59.999999")"));
    // The first record of the day writes its zero microseconds as three digits.
    EXPECT_THAT(earlyLines[0], ::testing::HasSubstr(R"("2025-05-04T00:00:00.000")"));
    EXPECT_EQ(after - before, 1) << "only the current day's file stays open";
}

TEST_F(AppLoggerTest, CleanUpAtCreationDeletesOnlyOwnFilesOlderThanSevenDays) {
    struct Entry {
        std::string name;
        bool kept;
    };
    // Only files named prefix-backend-date.log with a valid date older than the cut-off are
    // deleted. Other prefixes and names, extra suffixes, a different case, unpadded months, month
    // 13, a February 29 in a year without one, and later dates all stay.
    const std::vector<Entry> entries = {
        {"mivor-backend-2025-05-02.log", false},
        {"mivor-backend-2024-12-31.log", false},
        {"mivor-backend-2025-05-03.log", true},
        {"mivor-backend-2025-05-10.log", true},
        {"mivor-main-2025-05-01.log", true},
        {"other-backend-2025-05-01.log", true},
        {"xmivor-backend-2025-05-01.log", true},
        {"mivor-backend-x-2025-05-01.log", true},
        {"mivor-backend-2025-05-01.log.1", true},
        {"mivor-backend-2025-05-01.LOG", true},
        {"mivor-backend-2025-5-01.log", true},
        {"mivor-backend-2025-13-45.log", true},
        {"mivor-backend-2025-02-29.log", true},
        {"notes.txt", true},
    };
    for (const Entry& entry : entries) {
        touch(m_dir.path() / entry.name);
    }
    // A directory with a matching name is left in place as well.
    fs::create_directory(m_dir.path() / "mivor-backend-2025-05-01.log");

    onFreshThread([&] {
        // The last moment of 10 May: the cut-off is the day's midnight minus a
        // week, not the instant minus a week.
        m_clock.set(local(5, 10, 23, 59, 59, 999'999));
        // Creating the instance alone runs the clean-up: a file dated seven days before the
        // clock's day survives, and one dated eight days before is deleted.
        AppLogger::instance("backend", m_dir.path());
    });

    for (const Entry& entry : entries) {
        EXPECT_EQ(fs::exists(m_dir.path() / entry.name), entry.kept) << entry.name;
    }
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "mivor-backend-2025-05-01.log"));
}

TEST_F(AppLoggerTest, CleansUpAgainOnlyMoreThanADayAfterTheLastCleanUp) {
    const fs::path old = logFile("2025-04-01");
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        // Created after the clean-up that ran at creation, so only a later clean-up can remove it.
        touch(old);

        m_clock.set(kMay3At140709 + kMicrosPerDay);
        // Exactly one day after the last clean-up is not enough to run another one.
        logger.info("exactly a day later");
        EXPECT_TRUE(fs::exists(old));

        m_clock.set(kMay3At140709 + kMicrosPerDay + 1);
        // One microsecond more, and this write runs the clean-up, which removes the month-old
        // file.
        logger.info("a day and a microsecond later");
        EXPECT_FALSE(fs::exists(old));
    });
}

TEST_F(AppLoggerTest, MissingDirectoryLosesRecordsUntilItExistsAtADateChange) {
    const fs::path missing = m_dir.path() / "missing";
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        // The logger does not create its directory, so records go nowhere.
        AppLogger& logger = AppLogger::instance("backend", missing);
        logger.severe("lost");
        EXPECT_FALSE(fs::exists(missing));

        fs::create_directory(missing);
        logger.severe("lost as well: the directory is looked at when the date changes");
        // A day later the logger opens the new day's file in the directory that now exists.
        m_clock.advance(kMicrosPerDay);
        logger.severe("kept");
    });

    // Only the new day's file exists, holding just the kept record.
    EXPECT_THAT(directoryNames(missing), ::testing::ElementsAre("mivor-backend-2025-05-04.log"));
    EXPECT_EQ(readLines(missing / "mivor-backend-2025-05-04.log").size(), 1u);
}

TEST_F(AppLoggerTest, DirectoryInPlaceOfTheDaysFileLosesThatDaysRecordsSilently) {
    // A directory where the day's file should be makes opening that file fail.
    fs::create_directory(logFile("2025-05-03"));
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        // Dropped without any exception reaching the caller.
        logger.info("lost");
        m_clock.advance(kMicrosPerDay);
        logger.info("kept");
    });

    // Nothing was written into the blocking directory.
    EXPECT_TRUE(fs::is_empty(logFile("2025-05-03")));
    EXPECT_EQ(readLines(logFile("2025-05-04")).size(), 1u);
}

TEST_F(AppLoggerTest, SameParametersGiveTheSameLoggerAndOthersFailWithBothSets) {
    const std::string dir = m_dir.path().string();
    onFreshThread([&] {
        // The third argument is the app prefix.
        AppLogger& first = AppLogger::instance("backend", m_dir.path(), "mivor");
        // Omitting the prefix gives the default, which equals the one passed above, so the same
        // logger is returned.
        EXPECT_EQ(&AppLogger::instance("backend", m_dir.path()), &first);

        try {
            // The same name on the same thread with another prefix throws, and the message lists
            // both the existing and the requested parameters.
            AppLogger::instance("backend", m_dir.path(), "other");
            ADD_FAILURE() << "no failure";
        } catch (const LoggerParametersException& e) {
            EXPECT_STREQ(e.what(),
                         ("AppLogger instance for isolate \"backend\" already exists with different "
                          "parameters. Existing: {documentsPath: " + dir +
                          ", isProduction: true, onLog: null, appPrefix: mivor}, Requested: "
                          "{documentsPath: " + dir +
                          ", isProduction: true, onLog: null, appPrefix: other}")
                             .c_str());
        }

        // Created without a directory, which the message shows as documentsPath: null.
        AppLogger::instance("sync");
        try {
            // Adding a directory later counts as different parameters.
            AppLogger::instance("sync", m_dir.path());
            ADD_FAILURE() << "no failure";
        } catch (const LoggerParametersException& e) {
            EXPECT_STREQ(e.what(),
                         ("AppLogger instance for isolate \"sync\" already exists with different "
                          "parameters. Existing: {documentsPath: null, isProduction: true, onLog: "
                          "null, appPrefix: mivor}, Requested: {documentsPath: " + dir +
                          ", isProduction: true, onLog: null, appPrefix: mivor}")
                             .c_str());
        }
    });
    // Another thread has a registry of its own.
    onFreshThread([&] { EXPECT_NO_THROW(AppLogger::instance("backend", std::nullopt, "other")); });
}

TEST_F(AppLoggerTest, HookAndNamedLoggingSeeKeptRecordsOfLoggersWithoutDirectory) {
    // Guards seen for the hook, which runs on the logging threads; the test's own thread reads
    // seen only after they are joined.
    std::mutex mutex;
    std::vector<std::string> seen;
    const ScopedLogRecordHook hook([&](const LogRecord& record) {
        const std::lock_guard lock(mutex);
        seen.push_back(record.loggerName + "|" + std::string(logLevelName(record.level)) + "|" +
                       record.message);
    });

    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& sync = AppLogger::instance("sync");
        // Debug records never reach the hook.
        sync.debug("hidden");
        sync.info("pulled");
        AppLogger::logNamed("sync", LogLevel::warning, "named");
        AppLogger::logNamed("sync", LogLevel::debug, "hidden");
        // A name with no logger produces no record at all.
        AppLogger::logNamed("nobody", LogLevel::severe, "nowhere");

        AppLogger::instance("backend", m_dir.path());
        // logNamed also reaches the file of an existing logger that has a directory.
        AppLogger::logNamed("backend", LogLevel::severe, "to the file");
    });

    // The hook saw the kept records of both loggers, including the one without a directory, and no
    // debug record.
    EXPECT_THAT(seen, ::testing::ElementsAre("sync|INFO|pulled", "sync|WARNING|named",
                                             "backend|SEVERE|to the file"));
    // The sync logger has no directory, so only the backend file exists.
    EXPECT_THAT(directoryNames(m_dir.path()), ::testing::ElementsAre("mivor-backend-2025-05-03.log"));
    EXPECT_THAT(readLines(logFile("2025-05-03")).at(0), ::testing::HasSubstr("to the file"));
}

// The interface thread names its main logger the host of its file: the
// thread's loggers without a directory write there under their own names,
// once each, while the host is in place; a logger with a directory keeps
// its own file, and other threads are untouched.
TEST_F(AppLoggerTest, TheThreadsFileHostWritesItsLoggersWithoutDirectoryUnderTheirOwnNames) {
    // A second directory, for the logger that keeps its own file.
    const test::TempDir own;
    std::mutex mutex;
    std::vector<std::string> seen;
    const ScopedLogRecordHook hook([&](const LogRecord& record) {
        const std::lock_guard lock(mutex);
        seen.push_back(record.loggerName + "|" + record.message);
    });

    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& main = AppLogger::instance("main", m_dir.path());
        AppLogger& drawer = AppLogger::instance("MivorDrawer");
        AppLogger& search = AppLogger::instance("mivor_search");
        AppLogger& kept = AppLogger::instance("kept", own.path());
        // Before the host is in place, this record reaches only the hook.
        drawer.warning("before the host");
        {
            // While this scope lives, this thread's loggers without a directory write into main's
            // file.
            const ScopedThreadLogFileHost host(main);
            main.info("own");
            drawer.warning("guest");
            // Debug records are dropped even as a guest.
            drawer.debug("hidden");
            AppLogger::logNamed("mivor_search", LogLevel::severe, "named guest");
            kept.info("in its own file");
            search.info("last guest");
            // Another thread's sync logger writes into neither file.
            std::thread elsewhere([] { AppLogger::instance("sync").warning("another thread"); });
            elsewhere.join();
        }
        // Once the host is gone, the guest writes to no file again.
        drawer.warning("after the host");
    });

    const std::vector<std::string> lines = readLines(logFile("2025-05-03", "main"));
    std::vector<std::string> written;
    for (const std::string& line : lines) {
        const nlohmann::ordered_json record = nlohmann::ordered_json::parse(line);
        EXPECT_THAT(lineKeys(record), ::testing::ElementsAre("timestamp", "level", "isolate", "message"));
        written.push_back(record.at("isolate").get<std::string>() + "|" + record.at("level").get<std::string>() +
                          "|" + record.at("message").get<std::string>());
    }
    // Guest records carry their own logger name in the isolate field, not the host's.
    EXPECT_THAT(written, ::testing::ElementsAre("main|INFO|own", "MivorDrawer|WARNING|guest",
                                                "mivor_search|SEVERE|named guest", "mivor_search|INFO|last guest"));
    EXPECT_THAT(directoryNames(m_dir.path()), ::testing::ElementsAre("mivor-main-2025-05-03.log"));
    EXPECT_THAT(directoryNames(own.path()), ::testing::ElementsAre("mivor-kept-2025-05-03.log"));
    // The hook saw every kept record once, under its own logger.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "MivorDrawer|guest"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "sync|another thread"), 1);
    // Eight records were kept: the four in main's file, the two before and after the host, the one
    // in the kept file and the other thread's record.
    EXPECT_EQ(seen.size(), 8U);
}

TEST_F(AppLoggerTest, ForkedChildThatLeavesWithExitKeepsItsLine) {
    onFreshThread([&] {
        m_clock.set(kMay3At140709);
        AppLogger& logger = AppLogger::instance("backend", m_dir.path());
        logger.info("parent");
        // The child inherits the logger and its open file.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            logger.info("child");
            // _exit skips exit handlers and stdio flushing, so the child's line can reach the file
            // only from the write made while logging.
            _exit(0);
        }
        int status = 0;
        // Waiting for the child makes sure its line is written before the file is read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });

    const std::vector<std::string> lines = readLines(logFile("2025-05-03"));
    // The parent's line comes first, then the child's.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], ::testing::HasSubstr(R"("message":"child")"));
}

}  // namespace
}  // namespace mivor::core
