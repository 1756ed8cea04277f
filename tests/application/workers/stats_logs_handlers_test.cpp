// The statistics, maintenance and log-export handlers end to end: the
// maintenance operations write their progress to the worker's own log, the
// latest answers honour the request's limit, a deleted deck has no
// statistics, and the export names the archive it wrote.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/app_logger.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

// One second in UtcMicros, the microsecond unit the answer timestamps use.
constexpr core::UtcMicros kStatsSecond = 1'000'000;

// Every line of the worker's "backend" logger, from the moment it exists.
class BackendLines {
public:
    // Installs the log hook on construction and keeps only records from the "backend" logger. The
    // mutex guards m_lines because records may arrive from the worker's thread while the test
    // reads them.
    BackendLines()
        : m_hook([this](const core::LogRecord& record) {
              if (record.loggerName == "backend") {
                  const std::lock_guard lock(m_mutex);
                  m_lines.push_back(record.message);
              }
          }) {}

    // Exact whole-line match, so a row's start line must equal the logged message, deck UUID
    // included.
    bool contains(const std::string& line) const {
        const std::lock_guard lock(m_mutex);
        for (const std::string& seen : m_lines) {
            if (seen == line) {
                return true;
            }
        }
        return false;
    }

private:
    // Mutable so that the const contains can still lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared last, so it is destroyed first: the hook is removed before the mutex and vector its
    // callback writes to are destroyed.
    core::ScopedLogRecordHook m_hook;
};

// One maintenance request: a name for the test instance, a function that sends it for a deck, and
// the log prefix it must write.
struct MaintenanceRow {
    std::string name;
    // Sends the request for the deck; returns whether it succeeded.
    std::function<bool(WorkerE2eTest& test, const std::string& deckUuid)> run;
    // The first line the operation logs, before the deck's UUID.
    std::string startLine;
    friend void PrintTo(const MaintenanceRow& row, std::ostream* os) { *os << row.name; }
};

// m_lines is a member, so its hook exists before the test body starts the worker and catches every
// line from the first request.
class MaintenanceLogTest : public WorkerE2eTest,
                           public ::testing::WithParamInterface<MaintenanceRow> {
protected:
    // The worker stops before the hook goes, so that no line is on its way
    // into it.
    void TearDown() override { client().stop(); }

    BackendLines m_lines;
};

// The deck holds one phrase, so the operation has data to go through; it must succeed and log its
// start line followed by the deck UUID.
TEST_P(MaintenanceLogTest, WritesItsProgressToTheWorkersLog) {
    const MaintenanceRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;
    createPhrase(deck, "hola", "hello");

    EXPECT_TRUE(row.run(*this, deck));

    EXPECT_TRUE(m_lines.contains(row.startLine + deck));
}

// Four maintenance requests share one check; each start line ends with "for deck ", and the test
// appends the UUID to it.
INSTANTIATE_TEST_SUITE_P(
    Maintenance, MaintenanceLogTest,
    ::testing::Values(
        MaintenanceRow{
            "nextRepeatAtDiscrepancy",
            [](WorkerE2eTest& test, const std::string& deck) {
                return test.send(app::DeckDetectNextRepeatAtDiscrepancyRequest{.deckUuid = deck})
                    .success;
            },
            "detectNextRepeatAtDiscrepancy: starting for deck "},
        MaintenanceRow{
            "recalculateNextRepeatAt",
            [](WorkerE2eTest& test, const std::string& deck) {
                return test.send(app::DeckRecalculateNextRepeatAtRequest{.deckUuid = deck}).success;
            },
            "recalculateNextRepeatAt: starting for deck "},
        MaintenanceRow{"statsRecalculate",
                       [](WorkerE2eTest& test, const std::string& deck) {
                           return test.send(app::StatsRecalculateRequest{.deckUuid = deck}).success;
                       },
                       "statsRecalculate: starting for deck "},
        MaintenanceRow{
            "statsDetectDiscrepancy",
            [](WorkerE2eTest& test, const std::string& deck) {
                return test.send(app::StatsDetectDiscrepancyRequest{.deckUuid = deck}).success;
            },
            "statsDetectDiscrepancy: starting for deck "}),
    [](const ::testing::TestParamInfo<MaintenanceRow>& row) { return row.param.name; });

// Every test in this suite starts the worker before its body runs.
class StatsLogsHandlersTest : public WorkerE2eTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWorker()); }
};

// Records three answers one second apart, starting an hour before the current time, so every
// timestamp lies in the past. With limit 2 the newest comes first, at first + 2 s. Because all
// answers share one phrase, phrasesByUuid holds exactly one entry.
TEST_F(StatsLogsHandlersTest, LatestAnswersKeepToTheRequestsLimit) {
    const std::string deck = createDeck().deckUuid;
    const std::string phrase = createPhrase(deck, "hola", "hello").phraseUuid;
    const core::UtcMicros first = core::systemClock().now() - 3600 * kStatsSecond;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            send(app::PhraseRecordAnswerRequest{
                     .phraseUuid = phrase, .answeredAt = first + i * kStatsSecond, .correct = true})
                .success);
    }

    const auto latest = send(app::DeckGetLatestAnswersRequest{.deckUuid = deck, .limit = 2});

    ASSERT_TRUE(latest.success) << latest.error.value_or("");
    ASSERT_EQ(latest.answers.size(), 2u);
    EXPECT_EQ(latest.answers[0].timestamp, first + 2 * kStatsSecond);
    EXPECT_EQ(latest.answers[0].phraseUuid, std::optional<std::string>(phrase));
    ASSERT_EQ(latest.phrasesByUuid.size(), 1u);
    EXPECT_EQ(latest.phrasesByUuid.begin()->first, phrase);
}

// After the deck is deleted, statistics come back as an empty section list, not as nullopt.
// Discrepancy detection reports false, and recalculation still succeeds.
TEST_F(StatsLogsHandlersTest, ADeletedDeckHasNoStatisticsAndNoDiscrepancy) {
    const std::string deck = createDeck().deckUuid;
    createPhrase(deck, "hola", "hello");
    ASSERT_TRUE(send(app::DeckDeleteRequest{.deckUuid = deck}).success);

    const auto sections = send(app::StatsGetAllRequest{.deckUuid = deck});
    ASSERT_TRUE(sections.success) << sections.error.value_or("");
    EXPECT_EQ(sections.sections, std::optional<std::vector<app::StatsMonthSection>>(
                                     std::vector<app::StatsMonthSection>{}));
    const auto discrepancy = send(app::StatsDetectDiscrepancyRequest{.deckUuid = deck});
    ASSERT_TRUE(discrepancy.success);
    EXPECT_EQ(discrepancy.discrepancyDetected, std::optional<bool>(false));
    EXPECT_TRUE(send(app::StatsRecalculateRequest{.deckUuid = deck}).success);
}

// The export must answer a path whose parent is root()/downloads, and a regular file must exist at
// that path.
TEST_F(StatsLogsHandlersTest, TheLogExportAnswersThePathOfTheArchiveItWrote) {
    const auto exported = send(app::LogsExportRequest{});

    ASSERT_TRUE(exported.success) << exported.error.value_or("");
    ASSERT_TRUE(exported.savedPath.has_value());
    const std::filesystem::path archive(*exported.savedPath);
    EXPECT_EQ(archive.parent_path(), root() / "downloads");
    EXPECT_TRUE(std::filesystem::is_regular_file(archive));
}

}  // namespace
}  // namespace mivor::test
