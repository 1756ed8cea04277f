// The practice controller over the screen-test model of the worker: a
// scripted client answers a turn later or holds a request until released;
// the clock and the time-limit timers are virtual, the shuffle seeded.

#include "ui/controllers/practice_controller.h"

#include "core/app_logger.h"
#include "support/fake_clock.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "practice_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::kPracticeD1;
using test::kPracticeP1;
using test::kPracticeP2;
using test::kPracticeP3;

// One second in microseconds, the unit that FakeClock::advance takes.
constexpr std::int64_t kSecond = 1'000'000;
constexpr core::UtcMicros kStart = 1'717'171'717'000'000;

// As a plain function template it can be passed directly as a hold or release pick, as in
// isRequest<app::PracticeCheckDeviceOnlineRequest>.
template <typename Request>
bool isRequest(const app::ToWorker& message) {
    return message.getIf<Request>() != nullptr;
}

// The fixture keeps warnings from the "practice" logger in m_warnings and turns the AI-task
// callbacks into strings in m_reports, so tests compare whole lists.
class PracticeControllerTest : public testing::Test {
protected:
    PracticeControllerTest()
        : m_hook([this](const core::LogRecord& record) {
              if (record.loggerName == "practice" && record.level == core::LogLevel::warning) {
                  m_warnings.push_back(record.message);
              }
          }) {
        // The world is filled before it starts serving, so the very first request already sees the
        // practice decks and phrases.
        test::fillPracticeWorld(m_world);
        m_world.serve(m_client);
        // A report reads "ready <drawId> <task>" or "failed <drawId>", which ties each task to the
        // draw it was made for.
        m_controller.setOnAiTaskReady([this](std::int64_t drawId, const std::string& task) {
            m_reports.push_back("ready " + std::to_string(drawId) + " " + task);
        });
        m_controller.setOnAiTaskFailed(
            [this](std::int64_t drawId) { m_reports.push_back("failed " + std::to_string(drawId)); });
    }

    // The tests treat this deck as kPracticeD1; for example, after prewarm(deck()) they check
    // hasSlot(kPracticeD1).
    db::Deck deck() const { return m_world.decks.front(); }

    template <typename T>
    T run(QCoro::Task<T> task) {
        test::TaskProbe<T> probe(std::move(task));
        test::settle();
        EXPECT_TRUE(probe.done());
        return probe.value();
    }

    template <typename Request>
    std::vector<Request> sent() const {
        std::vector<Request> found;
        for (const auto& item : m_client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }

    template <typename Request>
    std::size_t count() const {
        return sent<Request>().size();
    }

    // Keeps the order of the phrases, so order checks compare the uuids directly.
    static std::vector<std::string> uuids(const std::vector<db::Phrase>& phrases) {
        std::vector<std::string> out;
        for (const auto& phrase : phrases) {
            out.push_back(phrase.phraseUuid);
        }
        return out;
    }

    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    test::ScreenWorld m_world;
    test::FakeClock m_clock{kStart};
    // Seeded randomness makes the plaque shuffle come out the same on every run.
    PracticeController m_controller{m_client, m_clock, std::make_shared<test::SeededRandomness>()};
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_reports;
    core::ScopedLogRecordHook m_hook;
};

// --- Plaques ------------------------------------------------------------------------

TEST_F(PracticeControllerTest, WithoutLlmTenFixedPlaquesInSomeOrderAndNoProbeOrGeneration) {
    // No "llm" permission is set here, so the controller takes the path without AI.
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    ASSERT_EQ(draw->plaques.size(), 10u);
    std::vector<int> indexes;
    for (const auto& plaque : draw->plaques) {
        ASSERT_TRUE(std::holds_alternative<HardCodedTaskPlaque>(plaque));
        indexes.push_back(std::get<HardCodedTaskPlaque>(plaque).index);
    }
    std::vector<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // This depends on the seed: with it, the shuffled order differs from the sorted one.
    EXPECT_NE(indexes, sorted) << "the seeded shuffle moves something";
    // Without the permission, neither an online check nor any task generation is sent.
    EXPECT_EQ(count<app::PracticeCheckDeviceOnlineRequest>(), 0u);
    EXPECT_EQ(count<app::PracticeGenerateTaskRequest>() + count<app::PracticeGenerateMultiTaskRequest>(), 0u);
}

// Each row gives the practice pool for the deck and says whether a multi-phrase generation is
// expected instead of a single-phrase one.
struct GenerationCase {
    const char* name;
    std::vector<std::string> pool;
    bool multi;
    // Makes gtest print the row's name instead of its bytes.
    friend void PrintTo(const GenerationCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeGenerationTest : public PracticeControllerTest, public testing::WithParamInterface<GenerationCase> {};

TEST_P(PracticeGenerationTest, WithLlmTheLoadingAiPlaqueComesFirstAndOneGenerationAt35s) {
    m_world.permissions = {"llm"};
    m_world.practicePool[kPracticeD1] = GetParam().pool;
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    // Eleven is the AI plaque plus the ten fixed ones.
    ASSERT_EQ(draw->plaques.size(), 11u);
    ASSERT_TRUE(std::holds_alternative<AiTaskPlaque>(draw->plaques.front()));
    EXPECT_EQ(std::get<AiTaskPlaque>(draw->plaques.front()).status(), AiTaskStatus::loading);
    // Every generation request, single or multi, is sent with a 35-second limit.
    for (const auto& item : m_client.sent) {
        if (isRequest<app::PracticeGenerateTaskRequest>(item.message) ||
            isRequest<app::PracticeGenerateMultiTaskRequest>(item.message)) {
            EXPECT_EQ(item.limit, 35000ms);
        }
    }
    // One for the shown draw, one for the slot the draw prepared.
    if (GetParam().multi) {
        const auto multi = sent<app::PracticeGenerateMultiTaskRequest>();
        ASSERT_FALSE(multi.empty());
        // The multi request carries every phrase of the pool, along with the deck's content and
        // cue languages.
        EXPECT_EQ(multi.front().phrases.size(), GetParam().pool.size());
        EXPECT_EQ(multi.front().contentLanguage, "deu");
        EXPECT_EQ(multi.front().cueLanguages, std::vector<std::string>{"eng"});
        EXPECT_EQ(count<app::PracticeGenerateTaskRequest>(), 0u);
    } else {
        const auto single = sent<app::PracticeGenerateTaskRequest>();
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(single.front().content, "Guten Morgen");
        EXPECT_EQ(single.front().cue, "Good morning");
        EXPECT_EQ(count<app::PracticeGenerateMultiTaskRequest>(), 0u);
    }
    // There is exactly one report, and it carries the shown draw's id. The generation for the
    // prepared slot does not report.
    EXPECT_EQ(m_reports, std::vector<std::string>{"ready " + std::to_string(draw->drawId) + " A generated task."});
}

INSTANTIATE_TEST_SUITE_P(Phrases, PracticeGenerationTest,
                         testing::Values(GenerationCase{"one", {kPracticeP1}, false},
                                         GenerationCase{"two", {kPracticeP1, kPracticeP2}, true}),
                         [](const testing::TestParamInfo<GenerationCase>& row) { return std::string(row.param.name); });

TEST_F(PracticeControllerTest, AProbeTimingOutCountsAsOnlineWithAWarning) {
    m_world.permissions = {"llm"};
    // The online check is held, so only the client's own limit can end it.
    m_world.hold = isRequest<app::PracticeCheckDeviceOnlineRequest>;
    test::TaskProbe<std::optional<PracticeDrawResult>> probe(m_controller.drawNext(deck()));
    test::settle();
    // Ten virtual seconds make the held check time out. The draw still completes, with the AI
    // plaque pending, as if the device were online.
    m_timers.advance(10s);
    test::settle();
    ASSERT_TRUE(probe.done());
    ASSERT_TRUE(probe.value());
    EXPECT_TRUE(isAiPlaquePending(probe.value()->plaques));
    ASSERT_FALSE(m_warnings.empty());
    // rfind with position 0 checks that the warning starts with this prefix; the rest of the text
    // is not checked.
    EXPECT_EQ(m_warnings.front().rfind("Device connectivity check failed: TimeoutException after 0:00:10.000000: "
                                       "Request ",
                                       0),
              0u)
        << m_warnings.front();
}

TEST_F(PracticeControllerTest, OfflineGivesTenPlaques) {
    m_world.permissions = {"llm"};
    // When offline, there is no AI plaque and only the ten fixed plaques remain.
    m_world.online = false;
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->plaques.size(), 10u);
}

// --- Slots ---------------------------------------------------------------------------

struct ExpiryCase {
    const char* name;
    std::int64_t afterSeconds;
    bool served;
    friend void PrintTo(const ExpiryCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeSlotExpiryTest : public PracticeControllerTest, public testing::WithParamInterface<ExpiryCase> {};

// The slot's age is measured on the virtual clock. At 599 s it is served; at 600 s it is no longer
// used and the deck is drawn anew.
TEST_P(PracticeSlotExpiryTest, ASlotIsServedOnlyBefore600s) {
    m_controller.prewarm(deck());
    test::settle();
    ASSERT_TRUE(m_controller.hasSlot(kPracticeD1));
    // Clearing the log means the later counts cover only what drawNext sends.
    m_client.sent.clear();
    m_clock.advance(GetParam().afterSeconds * kSecond);
    test::TaskProbe<std::optional<PracticeDrawResult>> probe(m_controller.drawNext(deck()));
    if (GetParam().served) {
        // Served from memory: done before any turn of the event loop.
        ASSERT_TRUE(probe.done());
        EXPECT_TRUE(probe.value());
        EXPECT_EQ(count<app::PracticeDrawMultiNextRequest>(), 0u);
    } else {
        EXPECT_FALSE(probe.done());
        test::settle();
        ASSERT_TRUE(probe.done());
        EXPECT_GE(count<app::PracticeDrawMultiNextRequest>(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ages, PracticeSlotExpiryTest,
                         testing::Values(ExpiryCase{"at599s", 599, true}, ExpiryCase{"at600s", 600, false}),
                         [](const testing::TestParamInfo<ExpiryCase>& row) { return std::string(row.param.name); });

// A slot whose task is still loading, taken by drawNext.
class PracticeLoadingSlotTest : public PracticeControllerTest {
protected:
    // Holding every generation keeps the prewarmed slot's AI task loading while drawNext takes the
    // slot.
    std::optional<PracticeDrawResult> takeLoadingSlot() {
        m_world.permissions = {"llm"};
        m_world.generatedTask = "Task X";
        m_world.hold = [](const app::ToWorker& message) {
            return isRequest<app::PracticeGenerateTaskRequest>(message) || isRequest<app::PracticeGenerateMultiTaskRequest>(message);
        };
        m_controller.prewarm(deck());
        test::settle();
        EXPECT_TRUE(m_controller.hasSlot(kPracticeD1));
        // The held generation stays in the record, so it can be released.
        m_drawsBefore = count<app::PracticeDrawMultiNextRequest>();
        return run(m_controller.drawNext(deck()));
    }

    void releaseGenerations() {
        // The hold is cleared first, so requests sent in reaction to the release are answered
        // instead of held.
        m_world.hold = {};
        m_world.release(m_client, [](const app::ToWorker& message) {
            return isRequest<app::PracticeGenerateTaskRequest>(message) || isRequest<app::PracticeGenerateMultiTaskRequest>(message);
        });
    }

    std::size_t drawsSince() const { return count<app::PracticeDrawMultiNextRequest>() - m_drawsBefore; }

    std::size_t m_drawsBefore = 0;
};

TEST_F(PracticeLoadingSlotTest, TakingItSchedulesNoFillAndTheTaskReportsWithTheShownIdThenOneFill) {
    const auto shown = takeLoadingSlot();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(isAiPlaquePending(shown->plaques));
    // Taking a slot whose task is still loading does not start a refill yet.
    EXPECT_EQ(drawsSince(), 0u) << "no fill while the task loads";
    releaseGenerations();
    EXPECT_EQ(m_reports, std::vector<std::string>{"ready " + std::to_string(shown->drawId) + " Task X"});
    // The refill comes only once the loading task has reported.
    EXPECT_EQ(drawsSince(), 1u) << "then one fill";
}

TEST_F(PracticeLoadingSlotTest, AnInvalidationBeforeTheTaskArrivesDropsTheReportAndTheFill) {
    ASSERT_TRUE(takeLoadingSlot());
    // An invalidation that comes before the task arrives means the late task neither reports nor
    // starts a refill.
    m_controller.invalidatePreloadSlot(kPracticeD1);
    releaseGenerations();
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(drawsSince(), 0u);
}

TEST_F(PracticeControllerTest, OfTwoGenerationsForTheShownDrawOnlyTheLaterReports) {
    m_world.permissions = {"llm"};
    // Single-phrase generations are held. With a pool of one phrase, both the slot's generation
    // and the regeneration are of that kind.
    m_world.hold = isRequest<app::PracticeGenerateTaskRequest>;
    m_world.practicePool[kPracticeD1] = {kPracticeP1};
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    // The regeneration for the shown draw is held too, so two generations wait at once.
    m_controller.regenerateAiTask(draw->phrases, deck(), draw->drawId);
    test::settle();
    m_world.hold = {};
    // Both held generations answer "Second", so the single report alone shows which of them was
    // reported.
    m_world.generatedTask = "Second";
    m_world.release(m_client, isRequest<app::PracticeGenerateTaskRequest>);
    // The held ones answer together; only the regeneration's is reported
    // (the slot's generation fills the slot).
    EXPECT_EQ(m_reports, std::vector<std::string>{"ready " + std::to_string(draw->drawId) + " Second"});
}

// --- Restore -------------------------------------------------------------------------------

TEST_F(PracticeControllerTest, ARestoreMatchingTheSessionKeepsItsOrderPlaquesAndPagesWithFreshCopies) {
    m_world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP2};
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    // Remembers the draw with taskPage 3 and phrasePage 1, the values the restore must give back.
    m_controller.rememberOnLeave(draw->phrases, draw->plaques, 3, 1);
    // The worker answers in another order with edited copies.
    m_world.phrases[kPracticeP1].cue = "Good morning!";
    m_world.phrases[kPracticeP2].cue = "Thanks a lot";
    // Answers through the model but reverses the phrases of the resolve-on-entry answer. The
    // controller must put them back in the remembered order.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
        app::FromWorker response = m_world.respond(request);
        if (request.getIf<app::PracticeResolveOnEntryRequest>() != nullptr) {
            auto& phrases = response.get<app::PracticeSelectPhrasesResponse>().phrases;
            std::reverse(phrases.begin(), phrases.end());
        }
        return response;
    });
    m_client.sent.clear();
    const auto restored = run(m_controller.resolveOnEntry(deck()));
    ASSERT_TRUE(restored);
    // The remembered uuids are sent in the draw's order, P1 then P2.
    EXPECT_EQ(sent<app::PracticeResolveOnEntryRequest>().at(0).savedPhraseUuids,
              (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    EXPECT_EQ(uuids(restored->phrases), (std::vector<std::string>{kPracticeP1, kPracticeP2}));
    EXPECT_EQ(restored->phrases.at(0).cue, "Good morning!");
    EXPECT_EQ(restored->plaques, draw->plaques);
    EXPECT_EQ(restored->taskPage, 3);
    EXPECT_EQ(restored->phrasePage, 1);
}

TEST_F(PracticeControllerTest, ARestoreThatDoesNotMatchShowsANewDrawAtPagesZero) {
    m_world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP2};
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    m_controller.rememberOnLeave(draw->phrases, draw->plaques, 3, 1);
    // With P2 gone and P3 in the pool, the worker's selection no longer matches the session, so a
    // new draw comes back with both pages at 0.
    m_world.phrases.erase(kPracticeP2);
    m_world.practicePool[kPracticeD1] = {kPracticeP1, kPracticeP3};
    const auto restored = run(m_controller.resolveOnEntry(deck()));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->taskPage, 0);
    EXPECT_EQ(restored->phrasePage, 0);
}

TEST_F(PracticeControllerTest, RememberingAfterLogoutKeepsNothing) {
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    // Logging out before remembering means nothing is kept, and the next entry sends an empty
    // saved list.
    m_controller.onLogout();
    m_controller.rememberOnLeave(draw->phrases, draw->plaques, 2, 0);
    m_client.sent.clear();
    ASSERT_TRUE(run(m_controller.resolveOnEntry(deck())));
    EXPECT_TRUE(sent<app::PracticeResolveOnEntryRequest>().at(0).savedPhraseUuids.empty());
}

TEST_F(PracticeControllerTest, AnEmptyDeckForgetsTheSessionAndTheCurrentPhrases) {
    const auto draw = run(m_controller.drawNext(deck()));
    ASSERT_TRUE(draw);
    m_controller.rememberOnLeave(draw->phrases, draw->plaques, 0, 0);
    m_world.practicePool[kPracticeD1].clear();
    // Invalidating drops any slot the earlier draw prepared, so drawNext has to draw from the
    // now-empty pool.
    m_controller.invalidatePreloadSlot(kPracticeD1);
    // An empty pool gives no draw and clears both the session and the current phrases.
    EXPECT_FALSE(run(m_controller.drawNext(deck())));
    EXPECT_FALSE(m_controller.session());
    EXPECT_TRUE(m_controller.currentPhrases().empty());
}

// --- Range and invalidation ------------------------------------------------------------------

TEST_F(PracticeControllerTest, ARangeStoredUpsideDownIsClampedToTheMinimumWithAWarning) {
    // The range is stored as min 3, max 1. The controller clamps the maximum down to the minimum,
    // so 3 and 3 are sent, and it logs the warning below.
    m_world.phraseRanges[kPracticeD1] = {3, 1};
    ASSERT_TRUE(run(m_controller.drawNext(deck())));
    const auto draws = sent<app::PracticeDrawMultiNextRequest>();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().minPhraseCount, 3);
    EXPECT_EQ(draws.front().maxPhraseCount, 3);
    EXPECT_NE(std::find(m_warnings.begin(), m_warnings.end(),
                        "Corrupted phrase range for " + kPracticeD1 + ": min=3 > max=1, clamping"),
              m_warnings.end());
}

TEST_F(PracticeControllerTest, ADrawFailingReachesTheCallerAndClearsBusy) {
    // Only the draw fails; every other request is answered by the model as usual.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (isRequest<app::PracticeDrawMultiNextRequest>(request)) {
            return "Exception: broken";
        }
        return std::nullopt;
    };
    test::TaskProbe<std::optional<PracticeDrawResult>> probe(m_controller.drawNext(deck()));
    test::settle();
    ASSERT_TRUE(probe.failed());
    EXPECT_EQ(probe.errorText(), "Exception: broken");
    // The controller clears its busy flag even when the draw throws.
    EXPECT_FALSE(m_controller.busy());
}

struct InvalidationCase {
    const char* name;
    std::function<void(PracticeController&)> invalidate;
    friend void PrintTo(const InvalidationCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeFillInvalidationTest : public PracticeControllerTest,
                                     public testing::WithParamInterface<InvalidationCase> {};

// The fill started by the prewarm is held across the invalidation. When it is released late it
// must not store a slot, so the next drawNext still needs a round trip.
TEST_P(PracticeFillInvalidationTest, AFillHeldAcrossAnInvalidationStoresNothing) {
    m_world.hold = isRequest<app::PracticeDrawMultiNextRequest>;
    m_controller.prewarm(deck());
    test::settle();
    GetParam().invalidate(m_controller);
    m_world.hold = {};
    m_world.release(m_client, isRequest<app::PracticeDrawMultiNextRequest>);
    EXPECT_FALSE(m_controller.hasSlot(kPracticeD1));
    m_client.sent.clear();
    test::TaskProbe<std::optional<PracticeDrawResult>> probe(m_controller.drawNext(deck()));
    EXPECT_FALSE(probe.done()) << "drawn anew, not served";
    test::settle();
    EXPECT_TRUE(probe.done());
    EXPECT_GE(count<app::PracticeDrawMultiNextRequest>(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Invalidations, PracticeFillInvalidationTest,
    testing::Values(InvalidationCase{"phrase", [](PracticeController& c) { c.invalidatePreloadSlotForPhrase(kPracticeP1); }},
                    InvalidationCase{"deck", [](PracticeController& c) { c.invalidatePreloadSlot(kPracticeD1); }},
                    InvalidationCase{"logout", [](PracticeController& c) { c.onLogout(); }}),
    [](const testing::TestParamInfo<InvalidationCase>& row) { return std::string(row.param.name); });

// --- Evaluation, permission, options ----------------------------------------------------------

TEST_F(PracticeControllerTest, EvaluateSendsEverythingWith40sAndRaisesTheWorkerTextUnprefixed) {
    const std::vector<db::Phrase> phrases = {m_world.phrases.at(kPracticeP1)};
    const auto result =
        run(m_controller.evaluateAnswer("deu", {"eng"}, kPracticeD1, phrases, "Task", "Ich esse gern Äpfel"));
    // Score 7 and the text "Well done." are what the model answers for an evaluation.
    EXPECT_EQ(result, (EvaluateAnswerResult{7, "Well done."}));
    ASSERT_EQ(m_client.sent.size(), 1u);
    // Evaluation is the only request sent, and it is sent with a 40-second limit.
    EXPECT_EQ(m_client.sent.front().limit, 40000ms);
    const auto request = sent<app::PracticeEvaluateAnswerRequest>().at(0);
    // The source phrases are sent as content and cue text pairs.
    EXPECT_EQ(request.sourcePhrases, (std::vector<app::PracticePhraseText>{{"Guten Morgen", "Good morning"}}));

    // Every request now fails, and the error reaches the caller exactly as the worker worded it.
    m_world.fail = [](const app::ToWorker&) -> std::optional<std::string> { return "Exception: no"; };
    test::TaskProbe<EvaluateAnswerResult> failing(
        m_controller.evaluateAnswer("deu", {"eng"}, kPracticeD1, phrases, "Task", "x"));
    test::settle();
    ASSERT_TRUE(failing.failed());
    EXPECT_EQ(failing.errorText(), "Exception: no");
}

TEST_F(PracticeControllerTest, APermissionCheckFailureAnswersFalseWithAWarningAndOptionsNameTheirMethod) {
    m_world.fail = [](const app::ToWorker&) -> std::optional<std::string> { return "Exception: down"; };
    // When the permission check fails, the answer is false and the worker's text is logged as a
    // warning.
    EXPECT_FALSE(run(m_controller.checkLlmPermission()));
    EXPECT_EQ(m_warnings, std::vector<std::string>{"AI permission check failed: Exception: down"});
    // The number of settings options is 2 without the permission and 3 with it.
    EXPECT_EQ(run(m_controller.countAvailableSettingsOptions()), 2);
    test::TaskProbe<db::PracticeOptions> loading(m_controller.loadOptions());
    test::settle();
    // A failed loadOptions raises the worker's text prefixed with "loadOptions failed: ".
    EXPECT_EQ(loading.errorText(), "loadOptions failed: Exception: down");
    m_world.fail = {};
    m_world.permissions = {"llm"};
    EXPECT_EQ(run(m_controller.countAvailableSettingsOptions()), 3);
    EXPECT_FALSE(run(m_controller.loadOptions()).showInput);
}

// A save the worker still stores after ten seconds is not given up on.
TEST_F(PracticeControllerTest, SavingTheOptionsWaitsForTheWorkersOwnAnswer) {
    run(m_controller.saveOptions(db::PracticeOptions{true}));
    ASSERT_EQ(m_client.sent.size(), 1u);
    EXPECT_TRUE(m_client.sent.front().message.get<app::PracticeOptionsSaveRequest>().options.showInput);
    // The save uses a 62-second limit instead of the 10 seconds that timed out the online check.
    EXPECT_EQ(m_client.sent.front().limit, 62000ms);
}

TEST(AiTaskPlaqueTest, AReadyPlaqueNeedsATask) {
    // Constructing a ready plaque without a task throws. Equality compares both the status and the
    // task text.
    EXPECT_THROW(AiTaskPlaque(AiTaskStatus::ready), core::ArgumentError);
    EXPECT_EQ(AiTaskPlaque::ready("a"), AiTaskPlaque(AiTaskStatus::ready, "a"));
    EXPECT_NE(AiTaskPlaque::ready("a"), AiTaskPlaque::ready("b"));
    EXPECT_EQ(std::string(kPracticeTaskTexts[5]),
              "Extend it by adding more information \u2014 \"also\", \"and\", \"as well\", etc.");
}

}  // namespace
}  // namespace mivor::ui
