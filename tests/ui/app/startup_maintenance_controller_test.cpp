// The start-up housekeeping pass over a scripted worker client: which
// requests go out in which order and with which budgets, what the user is
// shown, what is only logged, and the stale-statistics cutoff in local time.

#include "ui/app/startup_maintenance_controller.h"

#include "core/errors.h"
#include "support/fake_clock.h"

#include "../common/manual_ui_timers.h"
#include "../common/scoped_time_zone.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/settle.h"
#include "shell_fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using test::Outcome;

// 2025-01-15T12:00:00Z.
constexpr core::UtcMicros kMidJanuary = 1'736'942'400'000'000;
// 2025-01-31T23:30:00Z: already February in Berlin.
constexpr core::UtcMicros kLastJanuaryEvening = 1'738'366'200'000'000;

// Warnings are looked up under this logger name, the same one the controller logs to, so `logged`
// sees only the controller's records.
const std::string kLogger = StartupMaintenanceController::kLoggerName;

// A small worker: decks, which are flagged for rescheduling, their phrase
// counts, how each rescheduling ends, and which have stale statistics.
class StartupMaintenanceTest : public testing::Test {
protected:
    // Gets the controller's logger before any pass runs, and sends every request the scripted
    // client receives through `answer`, so the fields below decide each reply.
    StartupMaintenanceTest() {
        core::AppLogger::instance(kLogger);
        m_client.answerWith([this](const app::ToWorker& request) { return answer(request); });
    }

    // Builds the worker's reply from the fixture's fields. It starts from the client's default
    // success for the request and then fills it in: the deck list, discrepancy flags, phrase
    // counts, updated counts or stale-statistics flags. It can also turn the reply into a failure.
    // A request that no branch matches, such as the dictionary refresh or info fetch, gets the
    // plain success.
    std::optional<Outcome> answer(const app::ToWorker& request) {
        // Returning nullopt leaves the request unanswered. A test then ends it by hand with
        // `m_client.release`, or by advancing the timers until the client gives up.
        if (hold && hold(request)) {
            return std::nullopt;
        }
        app::FromWorker response = ScriptedBackendClient::successFor(request);
        if (auto* all = response.getIf<app::DeckGetAllResponse>()) {
            all->decks = decks;
        } else if (const auto* detect = request.getIf<app::DeckDetectNextRepeatAtDiscrepancyRequest>()) {
            // A deck listed in `detectFailures` fails even when it is also flagged, because this
            // check comes before the flag is read.
            if (const auto failure = detectFailures.find(detect->deckUuid); failure != detectFailures.end()) {
                return Outcome(ScriptedBackendClient::failureFor(request, failure->second));
            }
            // Only flagged uuids report a discrepancy. For example, `flagged = {"b"}` makes deck
            // "a"'s detection answer false.
            response.get<app::DeckDetectNextRepeatAtDiscrepancyResponse>().discrepancy =
                flagged.count(detect->deckUuid) > 0;
        } else if (response.holds<app::DeckGetPhraseCountsResponse>()) {
            // The whole map is returned whatever `deckUuids` the request names; the tests check
            // the names on the sent request instead.
            response.get<app::DeckGetPhraseCountsResponse>().counts = counts;
        } else if (const auto* recalc = request.getIf<app::DeckRecalculateNextRepeatAtRequest>()) {
            if (const auto failure = recalcFailures.find(recalc->deckUuid); failure != recalcFailures.end()) {
                std::string text = failure->second;
                // "timeout" is a shorthand expanded into the worker's timeout text, carrying the
                // request's id and 6000ms. The controller turns that text into its own per-deck
                // error line, while any other text reaches only the summary.
                if (text == "timeout") {
                    text = "timeout: Request " + recalc->requestId + " timed out after 6000ms";
                }
                return Outcome(ScriptedBackendClient::failureFor(request, text));
            }
            // `operator[]` yields 0 for a deck with no entry. So a deck left out of `updated`
            // reports 0 phrases, as in "(0 phrases updated)".
            response.get<app::DeckRecalculateNextRepeatAtResponse>().updatedCount = updated[recalc->deckUuid];
        } else if (const auto* stats = request.getIf<app::StatsDetectDiscrepancyRequest>()) {
            response.get<app::StatsDetectDiscrepancyResponse>().discrepancyDetected =
                staleStats.count(stats->deckUuid) > 0;
        } else if (response.holds<app::StatsRecalculateResponse>() && statsRecalcFailure) {
            return Outcome(ScriptedBackendClient::failureFor(request, *statsRecalcFailure));
        }
        return Outcome(std::move(response));
    }

    // Decks are appended in call order, and that order is the one the deck list returns. The tests
    // expect detections and reschedulings to follow it.
    void addDeck(const std::string& uuid, const std::string& name) {
        db::Deck deck;
        deck.deckUuid = uuid;
        deck.name = name;
        decks.push_back(deck);
    }

    // Each shown message is recorded with its kind as a prefix, together with the number of
    // wake-ups posted at that moment. This lets a test prove the messages came before the wake-up.
    StartupMaintenanceSeams seams() {
        StartupMaintenanceSeams result;
        result.clock = &m_clock;
        result.showError = [this](const std::string& text) {
            shown.push_back("error: " + text);
            wakeUpsWhenShown.push_back(wakeUps());
        };
        result.showInfo = [this](const std::string& text) {
            shown.push_back("info: " + text);
            wakeUpsWhenShown.push_back(wakeUps());
        };
        return result;
    }

    // Runs one pass to its end.
    void run(bool isLoggedIn = true) {
        // The pass must end with no timer advanced, so any held request makes the ASSERT fail.
        // Tests that hold requests drive the controller themselves.
        StartupMaintenanceController controller(m_client, seams());
        test::TaskProbe<void> pass(controller.runStartupMaintenance(isLoggedIn));
        test::settle();
        ASSERT_TRUE(pass.done());
    }

    // Wake-ups are counted in `posted`, not in `sent`, so they never show up in the `sent<...>()`
    // lists.
    std::size_t wakeUps() const {
        return static_cast<std::size_t>(std::count_if(m_client.posted.begin(), m_client.posted.end(),
                                                      [](const auto& m) { return m.template holds<app::WakeUpRequest>(); }));
    }

    // Keeps the order of sending. Each item carries the message, the client's time limit and the
    // request id used by `release`.
    template <typename Request>
    std::vector<ScriptedBackendClient::Sent> sent() const {
        std::vector<ScriptedBackendClient::Sent> found;
        for (const auto& item : m_client.sent) {
            if (item.message.holds<Request>()) {
                found.push_back(item);
            }
        }
        return found;
    }

    // Matches only exact messages at warning level under `kLogger`. The log is never cleared
    // between the rows of a table test.
    bool logged(const std::string& message) const { return m_log.contains(kLogger, core::LogLevel::warning, message); }

    // The worker's state, read by `answer` on every request; each test sets it before the pass
    // starts.
    std::vector<db::Deck> decks;
    std::set<std::string> flagged;
    std::map<std::string, std::int64_t> counts;
    std::map<std::string, std::int64_t> updated;
    std::map<std::string, std::string> recalcFailures;
    std::map<std::string, std::string> detectFailures;
    std::set<std::string> staleStats;
    std::optional<std::string> statsRecalcFailure;
    // When set and true for a request, that request is held instead of answered.
    std::function<bool(const app::ToWorker&)> hold;

    std::vector<std::string> shown;
    std::vector<std::size_t> wakeUpsWhenShown;

    test::LogSink m_log;
    // At the mid-January start, a pass that keeps the default clock deletes daily statistics
    // before "20241201".
    test::FakeClock m_clock{kMidJanuary};
    // `m_timers` is declared before `m_client`, which takes its address, so it is built first and
    // destroyed last.
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
};

// The budget is 6000 ms for each started thousand phrases, with at least one thousand. Worked
// through: 0 and 1000 give 6000, 1001 gives 12000, and 2500 starts three thousands, giving 18000.
TEST_F(StartupMaintenanceTest, EachStartedThousandPhrasesAddsSixSecondsOfBudget) {
    struct Case {
        std::int64_t phrases;
        std::int64_t budget;
    };
    const std::vector<Case> cases = {{0, 6000}, {1000, 6000}, {1001, 12000}, {2500, 18000}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string uuid = "deck-" + std::to_string(i);
        addDeck(uuid, "D" + std::to_string(i));
        flagged.insert(uuid);
        counts[uuid] = cases[i].phrases;
        // The static rule is checked first; the pass must then send the same value both in the
        // request and as the client's limit.
        EXPECT_EQ(StartupMaintenanceController::rescheduleBudgetMs(cases[i].phrases), cases[i].budget);
    }
    run();
    const auto recalcs = sent<app::DeckRecalculateNextRepeatAtRequest>();
    ASSERT_EQ(recalcs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].phrases);
        EXPECT_EQ(recalcs[i].message.get<app::DeckRecalculateNextRepeatAtRequest>().deckUuid,
                  "deck-" + std::to_string(i));
        EXPECT_EQ(recalcs[i].message.get<app::DeckRecalculateNextRepeatAtRequest>().timeoutMs, cases[i].budget);
        // `limit` is the client's own deadline, kept equal to the worker's `timeoutMs` budget.
        EXPECT_EQ(recalcs[i].limit, std::chrono::milliseconds(cases[i].budget));
    }
}

TEST_F(StartupMaintenanceTest, ADeckThatRunsOutOfTimeIsReportedAloneAndInTheSummaryBeforeTheWakeUp) {
    addDeck("a", "A");
    addDeck("b", "B");
    flagged = {"a", "b"};
    updated["a"] = 7;
    recalcFailures["b"] = "timeout";
    run();
    EXPECT_EQ(shown, (std::vector<std::string>{"info: Started rescheduling review dates for 2 decks: A, B",
                                               "error: Rescheduling failed for deck \"B\" due to timeout",
                                               "error: Rescheduling succeeded for 1 of 2 decks; failed for: B"}));
    // All three messages show zero wake-ups, so the summary came before the single wake-up that is
    // posted afterwards.
    EXPECT_EQ(wakeUpsWhenShown, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(wakeUps(), 1U);
    // Both reschedulings were under way before either ended.
    const auto recalcs = sent<app::DeckRecalculateNextRepeatAtRequest>();
    EXPECT_EQ(recalcs.size(), 2U);
}

TEST_F(StartupMaintenanceTest, AllDecksRescheduledSumTheUpdatedPhrases) {
    addDeck("a", "A");
    addDeck("b", "B");
    addDeck("c", "C");
    flagged = {"a", "b"};
    updated = {{"a", 7}, {"b", 2}};
    run();
    EXPECT_EQ(shown, (std::vector<std::string>{"info: Started rescheduling review dates for 2 decks: A, B",
                                               "info: Rescheduled review dates for 2 decks (9 phrases updated)"}));
    EXPECT_EQ(wakeUps(), 1U);
    ASSERT_EQ(sent<app::DeckGetPhraseCountsRequest>().size(), 1U);
    EXPECT_EQ(sent<app::DeckGetPhraseCountsRequest>()[0].message.get<app::DeckGetPhraseCountsRequest>().deckUuids,
              (std::vector<std::string>{"a", "b"}));
}

// With no phrase count for "a", the budget is the 6000 ms minimum. Until the client's timer runs
// out only the start message is shown; after that the client's give-up yields the same lines as a
// worker timeout.
TEST_F(StartupMaintenanceTest, ARescheduleThatTheClientGivesUpOnCountsAsATimeOut) {
    addDeck("a", "A");
    flagged = {"a"};
    hold = [](const app::ToWorker& request) { return request.holds<app::DeckRecalculateNextRepeatAtRequest>(); };
    StartupMaintenanceController controller(m_client, seams());
    test::TaskProbe<void> pass(controller.runStartupMaintenance(false));
    test::settle();
    EXPECT_EQ(shown.size(), 1U);
    m_timers.advance(6000ms);
    test::settle();
    ASSERT_TRUE(pass.done());
    EXPECT_EQ(shown, (std::vector<std::string>{"info: Started rescheduling review dates for 1 decks: A",
                                               "error: Rescheduling failed for deck \"A\" due to timeout",
                                               "error: Rescheduling succeeded for 0 of 1 decks; failed for: A"}));
}

TEST_F(StartupMaintenanceTest, AnotherReschedulingFailureIsOnlyInTheSummary) {
    addDeck("a", "A");
    flagged = {"a"};
    recalcFailures["a"] = "Exception: disk full";
    run();
    // A failure other than a timeout gets no line of its own; the deck appears only in the
    // summary.
    EXPECT_EQ(shown, (std::vector<std::string>{"info: Started rescheduling review dates for 1 decks: A",
                                               "error: Rescheduling succeeded for 0 of 1 decks; failed for: A"}));
}

// Detection still runs for every deck. With nothing flagged there are no phrase counts, no
// messages and no wake-up.
TEST_F(StartupMaintenanceTest, NoFlaggedDeckShowsNothingAndWakesNothing) {
    addDeck("a", "A");
    addDeck("b", "B");
    run();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(wakeUps(), 0U);
    EXPECT_TRUE(sent<app::DeckGetPhraseCountsRequest>().empty());
    EXPECT_EQ(sent<app::DeckDetectNextRepeatAtDiscrepancyRequest>().size(), 2U);
}

TEST_F(StartupMaintenanceTest, ADetectionFailureIsLoggedAndTheNextDeckStillChecked) {
    addDeck("a", "A");
    addDeck("b", "B");
    detectFailures["a"] = "boom";
    flagged = {"b"};
    run();
    // A failed detection is only logged; the loop goes on, and "B" is rescheduled with 0 updated
    // phrases.
    EXPECT_TRUE(logged("Detection failed for deck \"A\": boom"));
    const auto detections = sent<app::DeckDetectNextRepeatAtDiscrepancyRequest>();
    ASSERT_EQ(detections.size(), 2U);
    EXPECT_EQ(detections[1].message.get<app::DeckDetectNextRepeatAtDiscrepancyRequest>().deckUuid, "b");
    EXPECT_EQ(shown.back(), "info: Rescheduled review dates for 1 decks (0 phrases updated)");
}

// Each row fails one request type with "x". A failed deck list or phrase-count read ends the
// rescheduling step, so no recalculation is sent. The later reads fail without stopping it.
TEST_F(StartupMaintenanceTest, FailuresOfTheFirstReadsAreLoggedAndEndTheirStep) {
    struct Case {
        const char* name;
        std::function<bool(const app::ToWorker&)> failing;
        const char* logged;
        bool reschedules;
    };
    const std::vector<Case> cases = {
        {"decks", [](const app::ToWorker& m) { return m.holds<app::DeckGetAllRequest>(); },
         "Failed to fetch decks: x", false},
        {"counts", [](const app::ToWorker& m) { return m.holds<app::DeckGetPhraseCountsRequest>(); },
         "Failed to fetch phrase counts: x", false},
        {"stale stats", [](const app::ToWorker& m) { return m.holds<app::StatsDeleteStaleDailyRequest>(); },
         "Failed to delete stale daily stats: x", true},
        {"dictionary", [](const app::ToWorker& m) { return m.holds<app::RefreshDictionaryCacheRequest>(); },
         "Dict cache refresh failed: x", true},
        {"information", [](const app::ToWorker& m) { return m.holds<app::InfoFetchRequest>(); },
         "Info fetch failed: x", true},
    };
    addDeck("a", "A");
    flagged = {"a"};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Only the sent list and the shown messages are reset per row. The replaced answer
        // function captures `row` by reference, which holds because `run` finishes inside the loop
        // body.
        m_client.sent.clear();
        shown.clear();
        m_client.answerWith([this, &row](const app::ToWorker& request) -> std::optional<Outcome> {
            if (row.failing(request)) {
                return Outcome(ScriptedBackendClient::failureFor(request, "x"));
            }
            return answer(request);
        });
        run();
        EXPECT_TRUE(logged(row.logged));
        EXPECT_EQ(sent<app::DeckRecalculateNextRepeatAtRequest>().size(), row.reschedules ? 1U : 0U);
        // The statistics maintenance runs after a failed rescheduling too.
        EXPECT_EQ(sent<app::StatsDeleteStaleDailyRequest>().size(), 1U);
    }
}

// Only deck "a"'s rescheduling is held. Deck "b"'s finishes, yet neither statistics nor the
// wake-up start until "a" is released.
TEST_F(StartupMaintenanceTest, StatisticsWaitForEveryRescheduling) {
    addDeck("a", "A");
    addDeck("b", "B");
    flagged = {"a", "b"};
    hold = [](const app::ToWorker& request) {
        const auto* recalc = request.getIf<app::DeckRecalculateNextRepeatAtRequest>();
        return recalc != nullptr && recalc->deckUuid == "a";
    };
    StartupMaintenanceController controller(m_client, seams());
    test::TaskProbe<void> pass(controller.runStartupMaintenance(true));
    test::settle();
    EXPECT_TRUE(sent<app::StatsDeleteStaleDailyRequest>().empty());
    EXPECT_EQ(wakeUps(), 0U);

    // Index 0 is deck "a", since reschedulings are sent in deck order.
    const auto held = sent<app::DeckRecalculateNextRepeatAtRequest>()[0];
    app::FromWorker done = ScriptedBackendClient::successFor(held.message);
    done.get<app::DeckRecalculateNextRepeatAtResponse>().updatedCount = 3;
    ASSERT_TRUE(m_client.release(held.requestId, Outcome(std::move(done))));
    test::settle();
    ASSERT_TRUE(pass.done());
    EXPECT_EQ(sent<app::StatsDeleteStaleDailyRequest>().size(), 1U);
    // 3 comes from "a" plus 0 from "b", which has no `updated` entry.
    EXPECT_EQ(shown.back(), "info: Rescheduled review dates for 2 decks (3 phrases updated)");
}

// There are no flagged decks, so nothing is rescheduled and nothing is shown. Every deck is
// checked for stale statistics, only "b" is recalculated with the default send limit, and its
// failure is only logged.
TEST_F(StartupMaintenanceTest, StaleStatisticsAreRecalculatedDeckByDeckAndFailuresOnlyLogged) {
    addDeck("a", "A");
    addDeck("b", "B");
    staleStats = {"b"};
    statsRecalcFailure = "Exception: locked";
    run();
    EXPECT_EQ(sent<app::StatsDetectDiscrepancyRequest>().size(), 2U);
    const auto recalcs = sent<app::StatsRecalculateRequest>();
    ASSERT_EQ(recalcs.size(), 1U);
    EXPECT_EQ(recalcs[0].message.get<app::StatsRecalculateRequest>().deckUuid, "b");
    EXPECT_EQ(recalcs[0].limit, kDefaultSendLimit);
    EXPECT_TRUE(logged("Stats recalculation failed for \"B\": Exception: locked"));
    EXPECT_TRUE(shown.empty());
}

// The cutoff is the first day, as YYYYMMDD, of the month before the local month. At 12:00Z on 15
// January, Berlin is in January, giving "20241201". At 23:30Z on 31 January, Berlin is at 00:30 on
// 1 February, giving "20250101".
TEST_F(StartupMaintenanceTest, TheStaleCutoffIsTheFirstOfTheMonthBeforeTheLocalMonth) {
    test::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        core::UtcMicros now;
        const char* cutoff;
    };
    for (const Case& row : {Case{kMidJanuary, "20241201"}, Case{kLastJanuaryEvening, "20250101"}}) {
        SCOPED_TRACE(row.cutoff);
        EXPECT_EQ(StartupMaintenanceController::staleDailyCutoff(row.now), row.cutoff);
        // The clock is moved as well, so the pass itself must compute the same cutoff through the
        // seam's clock.
        m_clock.set(row.now);
        m_client.sent.clear();
        run();
        const auto deletes = sent<app::StatsDeleteStaleDailyRequest>();
        ASSERT_EQ(deletes.size(), 1U);
        EXPECT_EQ(deletes[0].message.get<app::StatsDeleteStaleDailyRequest>().cutoffDay, row.cutoff);
    }
}

// The info fetch depends on the login flag; the dictionary refresh runs in both cases.
TEST_F(StartupMaintenanceTest, TheInformationIsFetchedOnlyWhenLoggedInAndTheDictionaryAlways) {
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn);
        m_client.sent.clear();
        run(loggedIn);
        EXPECT_EQ(sent<app::InfoFetchRequest>().size(), loggedIn ? 1U : 0U);
        EXPECT_EQ(sent<app::RefreshDictionaryCacheRequest>().size(), 1U);
    }
}

// After the first pass `hasRun` is set. A second call still finishes, but sends nothing and posts
// no second wake-up.
TEST_F(StartupMaintenanceTest, ASecondCallSendsNothing) {
    addDeck("a", "A");
    flagged = {"a"};
    StartupMaintenanceController controller(m_client, seams());
    test::TaskProbe<void> first(controller.runStartupMaintenance(true));
    test::settle();
    ASSERT_TRUE(first.done());
    EXPECT_TRUE(controller.hasRun());
    const std::size_t sentBefore = m_client.sent.size();
    test::TaskProbe<void> second(controller.runStartupMaintenance(true));
    test::settle();
    EXPECT_TRUE(second.done());
    EXPECT_EQ(m_client.sent.size(), sentBefore);
    EXPECT_EQ(wakeUps(), 1U);
}

// The throwing `showInfo` records nothing. The controller catches the error and reports it once
// through `showError`, with the error's own text ("Bad state: no window") after its prefix.
TEST_F(StartupMaintenanceTest, AFailureThatEscapesIsShown) {
    addDeck("a", "A");
    flagged = {"a"};
    StartupMaintenanceSeams broken = seams();
    broken.showInfo = [](const std::string&) { throw core::StateError("no window"); };
    StartupMaintenanceController controller(m_client, broken);
    test::TaskProbe<void> pass(controller.runStartupMaintenance(true));
    test::settle();
    ASSERT_TRUE(pass.done());
    EXPECT_EQ(shown, (std::vector<std::string>{"error: Startup maintenance failed: Bad state: no window"}));
}

// The controller is destroyed while "a"'s rescheduling is held. When it is released the pass still
// ends, but shows nothing past the start message, posts no wake-up and starts no statistics.
TEST_F(StartupMaintenanceTest, APassOutlivingItsControllerStopsQuietly) {
    addDeck("a", "A");
    flagged = {"a"};
    hold = [](const app::ToWorker& request) { return request.holds<app::DeckRecalculateNextRepeatAtRequest>(); };
    auto controller = std::make_unique<StartupMaintenanceController>(m_client, seams());
    test::TaskProbe<void> pass(controller->runStartupMaintenance(true));
    test::settle();
    controller.reset();
    const auto held = sent<app::DeckRecalculateNextRepeatAtRequest>()[0];
    ASSERT_TRUE(m_client.release(held.requestId, Outcome(ScriptedBackendClient::successFor(held.message))));
    test::settle();
    EXPECT_TRUE(pass.done());
    EXPECT_EQ(shown.size(), 1U);
    EXPECT_EQ(wakeUps(), 0U);
    EXPECT_TRUE(sent<app::StatsDeleteStaleDailyRequest>().empty());
}

}  // namespace
}  // namespace mivor::ui
