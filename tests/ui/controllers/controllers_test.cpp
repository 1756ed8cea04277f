/*
 * Tests the settings, decks, phrases and repeat controllers, all sharing one ScriptedBackendClient
 * whose wait limits run on manual timers. Two parameterized tables drive most checks: one gives,
 * per method, the request kind and payload it must send, the budget carried in the request and how
 * long the client waits; the other gives the failure text a method raises for a scripted answer.
 * The remaining tests cover deck methods that return a record instead of throwing, a worker that
 * never answers, how payloads map to results, and callbacks that fire only after success.
 */
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// One answer shared by the rows that forward it; the checks compare the request's field with it
// whole, so it must pass through unchanged.
const core::Answer kAnswer(1700000000123457, true, std::string("p1"));

// References to the fixture's four controllers, so a row's lambda can reach whichever one it
// calls.
struct Controllers {
    SettingsControllerImpl& settings;
    DecksController& decks;
    PhrasesController& phrases;
    RepeatController& repeat;
};

// Member order matters: the timers exist before the client that takes their address, the client
// before the controllers that take it, and m_all last.
class ControllersTest : public testing::Test {
protected:
    // Every request succeeds; the two mandatory payloads and the two new
    // rows are filled in.
    static test::ScriptedBackendClient::Outcome fullSuccess(const app::ToWorker& request) {
        // successFor gives a success of the kind that matches the request; the branches fill only
        // what a bare success leaves empty, so loadConfig and getOrientationLockMode do not fail
        // with the null-payload texts tested further down.
        app::FromWorker response = test::ScriptedBackendClient::successFor(request);
        if (auto* config = response.getIf<app::SettingsLoadConfigResponse>()) {
            config->config = core::Config{};
        } else if (auto* mode = response.getIf<app::SettingsGetOrientationLockModeResponse>()) {
            mode->mode = db::OrientationLockMode::landscape;
        } else if (auto* deck = response.getIf<app::DeckCreateResponse>()) {
            deck->deck = db::Deck{};
        } else if (auto* phrase = response.getIf<app::PhraseCreateResponse>()) {
            phrase->phrase = db::Phrase{};
        }
        return response;
    }

    // Every test starts from fullSuccess; a test or a row replaces it with answerWith.
    ControllersTest() { m_client.answerWith(fullSuccess); }

    // Answers the next requests with `response` built from each request.
    void answer(std::function<app::FromWorker(const app::ToWorker&)> response) {
        // The script always returns an engaged optional, so each request gets an answer; an empty
        // one means no answer at all, as the silent-worker test uses.
        m_client.answerWith([response](const app::ToWorker& request) {
            return std::optional<test::ScriptedBackendClient::Outcome>(response(request));
        });
    }

    void failWith(std::string error) {
        // Every following request fails with error as the worker's text.
        answer([error](const app::ToWorker& request) { return test::ScriptedBackendClient::failureFor(request, error); });
    }

    template <typename T>
    static T run(QCoro::Task<T> task) {
        return test::runTask(std::move(task));
    }

    template <typename T>
    static std::string failureText(QCoro::Task<T> task) {
        // Pumps events at most 50 rounds; a task still not done, or one that succeeded, yields
        // "(no failure)", which fails any comparison with a real text.
        test::TaskProbe<T> probe(std::move(task));
        for (int round = 0; round < 50 && !probe.done(); ++round) {
            test::pumpEvents();
        }
        return probe.failed() ? probe.errorText() : std::string("(no failure)");
    }

    // Client wait limits expire only when a test advances these timers.
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    RepeatController m_repeat{m_client};
    Controllers m_all{m_settings, m_decks, m_phrases, m_repeat};
};

// --- One row per method: the request, its payload, budget and limit ----------

template <typename T>
QCoro::Task<void> discardTask(QCoro::Task<T> task) {
    // Wraps a task of any result type into a void one so every row fits one std::function;
    // co_await still passes a failure on.
    co_await task;
}

// One method's expectations: name is the test name, timeoutMs the budget the request carries,
// limit how long the client waits for the answer.
struct MethodRow {
    const char* name;
    std::function<QCoro::Task<void>(Controllers&)> call;
    // Checks the request's type and payload.
    std::function<void(const app::ToWorker&)> checkRequest;
    std::int64_t timeoutMs;
    std::chrono::milliseconds limit;
    // Prints only the name, since the std::function members have no useful printout.
    friend void PrintTo(const MethodRow& row, std::ostream* os) { *os << row.name; }
};

template <typename Request>
std::function<void(const app::ToWorker&)> request(std::function<void(const Request&)> checkPayload = {}) {
    // An ASSERT inside the lambda only returns from it, so on a wrong kind the payload check is
    // skipped instead of reading the wrong alternative; index() names the kind that was sent.
    return [checkPayload](const app::ToWorker& message) {
        ASSERT_TRUE(message.holds<Request>()) << "sent kind " << message.index();
        if (checkPayload) {
            checkPayload(message.get<Request>());
        }
    };
}

std::int64_t budgetOf(const app::ToWorker& message) {
    // Reads timeoutMs from whichever alternative the message holds; a kind outside WorkerRequest
    // gives -1, which never matches a row's positive budget.
    return visit(
        [](const auto& held) -> std::int64_t {
            if constexpr (app::WorkerRequest<std::decay_t<decltype(held)>>) {
                return held.timeoutMs;
            } else {
                return -1;
            }
        },
        message);
}

class ControllerMethodTest : public ControllersTest, public testing::WithParamInterface<MethodRow> {};

// Each row must send exactly one request, with the kind, payload, budget and wait limit it lists.
TEST_P(ControllerMethodTest, SendsOneRequestWithItsBudgetAndLimit) {
    const MethodRow& row = GetParam();
    run(row.call(m_all));
    ASSERT_EQ(m_client.sent.size(), 1u);
    const auto& sent = m_client.sent.front();
    row.checkRequest(sent.message);
    EXPECT_EQ(budgetOf(sent.message), row.timeoutMs);
    EXPECT_EQ(sent.limit, row.limit);
}

// Most rows carry this 60 s budget and wait either 10 s or 62 s, the budget plus 2 s;
// predictMinReps waits exactly 60 s, and the two recalculations carry 300000 and wait 300 s.
constexpr std::int64_t kBudget = 60000;

using DeckUuids = std::vector<std::string>;

// The get methods, loadConfig, requestMagicCode and cancelLogin wait 10 s; every other settings
// method waits 62 s.
INSTANTIATE_TEST_SUITE_P(
    Settings, ControllerMethodTest,
    testing::Values(
        MethodRow{"getNightMode", [](Controllers& c) { return discardTask(c.settings.getNightMode()); },
                  request<app::SettingsGetNightModeRequest>(), kBudget, 10s},
        MethodRow{"saveNightMode", [](Controllers& c) { return c.settings.saveNightMode(true); },
                  request<app::SettingsSaveNightModeRequest>([](const auto& r) { EXPECT_TRUE(r.nightMode); }),
                  kBudget, 62s},
        MethodRow{"getLastUsedDeckUuid", [](Controllers& c) { return discardTask(c.settings.getLastUsedDeckUuid()); },
                  request<app::SettingsGetLastUsedDeckUuidRequest>(), kBudget, 10s},
        MethodRow{"saveLastUsedDeckUuid", [](Controllers& c) { return c.settings.saveLastUsedDeckUuid("d1"); },
                  request<app::SettingsSaveLastUsedDeckUuidRequest>([](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  kBudget, 62s},
        MethodRow{"getOrientationLockMode",
                  [](Controllers& c) { return discardTask(c.settings.getOrientationLockMode()); },
                  request<app::SettingsGetOrientationLockModeRequest>(), kBudget, 10s},
        MethodRow{"getPracticePhraseRange",
                  [](Controllers& c) { return discardTask(c.settings.getPracticePhraseRange("d1")); },
                  request<app::SettingsGetPracticePhraseRangeRequest>(
                      [](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  kBudget, 10s},
        MethodRow{"savePracticePhraseRange",
                  [](Controllers& c) { return c.settings.savePracticePhraseRange("d1", 2, 5); },
                  request<app::SettingsSavePracticePhraseRangeRequest>([](const auto& r) {
                      // The two numbers go to min and max in the order given.
                      EXPECT_EQ(r.deckUuid, "d1");
                      EXPECT_EQ(r.min, 2);
                      EXPECT_EQ(r.max, 5);
                  }),
                  kBudget, 62s},
        MethodRow{"getPracticeTaskLanguage",
                  [](Controllers& c) { return discardTask(c.settings.getPracticeTaskLanguage("d1")); },
                  request<app::SettingsGetPracticeTaskLanguageRequest>(
                      [](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  kBudget, 10s},
        MethodRow{"savePracticeTaskLanguage",
                  [](Controllers& c) { return c.settings.savePracticeTaskLanguage("d1", "deu"); },
                  request<app::SettingsSavePracticeTaskLanguageRequest>([](const auto& r) {
                      EXPECT_EQ(r.deckUuid, "d1");
                      // The language goes out wrapped as an optional.
                      EXPECT_EQ(r.language, std::optional<std::string>("deu"));
                  }),
                  kBudget, 62s},
        MethodRow{"loadConfig", [](Controllers& c) { return discardTask(c.settings.loadConfig()); },
                  request<app::SettingsLoadConfigRequest>(), kBudget, 10s},
        MethodRow{"saveEmail", [](Controllers& c) { return c.settings.saveEmail("a@b"); },
                  request<app::SettingsSaveEmailRequest>([](const auto& r) { EXPECT_EQ(r.email, "a@b"); }), kBudget,
                  62s},
        MethodRow{"clearSettings", [](Controllers& c) { return c.settings.clearSettings(); },
                  request<app::SettingsClearRequest>(), kBudget, 62s},
        MethodRow{"clearDictCaches", [](Controllers& c) { return c.settings.clearDictCaches(); },
                  request<app::ClearDictCachesRequest>(), kBudget, 62s},
        MethodRow{"requestMagicCode", [](Controllers& c) { return c.settings.requestMagicCode("a@b"); },
                  request<app::AuthRequestMagicCodeRequest>([](const auto& r) { EXPECT_EQ(r.email, "a@b"); }),
                  kBudget, 10s},
        MethodRow{"submitMagicCode", [](Controllers& c) { return c.settings.submitMagicCode("123456"); },
                  request<app::AuthSubmitMagicCodeRequest>([](const auto& r) { EXPECT_EQ(r.code, "123456"); }),
                  kBudget, 62s},
        MethodRow{"cancelLogin", [](Controllers& c) { return c.settings.cancelLogin(); },
                  request<app::AuthCancelLoginRequest>(), kBudget, 10s},
        MethodRow{"logout", [](Controllers& c) { return c.settings.logout(); }, request<app::AuthLogoutRequest>(),
                  kBudget, 62s},
        MethodRow{"logoutEverywhere", [](Controllers& c) { return c.settings.logoutEverywhere(); },
                  request<app::AuthLogoutEverywhereRequest>(), kBudget, 62s},
        MethodRow{"deleteAccount", [](Controllers& c) { return c.settings.deleteAccount(); },
                  request<app::AccountDeleteRequest>(), kBudget, 62s},
        MethodRow{"purgeSyncData", [](Controllers& c) { return c.settings.purgeSyncData(); },
                  request<app::AccountPurgeSyncDataRequest>(), kBudget, 62s}),
    [](const testing::TestParamInfo<MethodRow>& row) { return std::string(row.param.name); });

// getAll and the two per-deck count lookups wait 10 s, create, update and deleteDeck 62 s; the
// last three rows differ as the budget note says.
INSTANTIATE_TEST_SUITE_P(
    Decks, ControllerMethodTest,
    testing::Values(
        MethodRow{"getAll", [](Controllers& c) { return discardTask(c.decks.getAll()); },
                  request<app::DeckGetAllRequest>(), kBudget, 10s},
        MethodRow{"create",
                  [](Controllers& c) { return discardTask(c.decks.create("Deutsch", "deu", {"eng", "fra"})); },
                  request<app::DeckCreateRequest>([](const auto& r) {
                      // create takes name, source language and target languages, and each lands in
                      // the field of that name.
                      EXPECT_EQ(r.name, "Deutsch");
                      EXPECT_EQ(r.sourceLanguage, "deu");
                      EXPECT_EQ(r.targetLanguages, (DeckUuids{"eng", "fra"}));
                  }),
                  kBudget, 62s},
        MethodRow{"update", [](Controllers& c) { return c.decks.update("d1", "Deutsch", "deu", {"eng"}); },
                  request<app::DeckUpdateRequest>([](const auto& r) {
                      EXPECT_EQ(r.deckUuid, "d1");
                      EXPECT_EQ(r.name, "Deutsch");
                      EXPECT_EQ(r.sourceLanguage, "deu");
                      EXPECT_EQ(r.targetLanguages, DeckUuids{"eng"});
                  }),
                  kBudget, 62s},
        MethodRow{"deleteDeck", [](Controllers& c) { return c.decks.deleteDeck("d1"); },
                  request<app::DeckDeleteRequest>([](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }), kBudget,
                  62s},
        MethodRow{"getPhraseCounts", [](Controllers& c) { return discardTask(c.decks.getPhraseCounts({"d1", "d2"})); },
                  request<app::DeckGetPhraseCountsRequest>(
                      [](const auto& r) { EXPECT_EQ(r.deckUuids, (DeckUuids{"d1", "d2"})); }),
                  kBudget, 10s},
        MethodRow{"getLearnedPhraseQuantities",
                  [](Controllers& c) { return discardTask(c.decks.getLearnedPhraseQuantities({"d1"})); },
                  request<app::DeckGetLearnedPhraseQuantitiesRequest>(
                      [](const auto& r) { EXPECT_EQ(r.deckUuids, DeckUuids{"d1"}); }),
                  kBudget, 10s},
        MethodRow{"predictMinReps", [](Controllers& c) { return discardTask(c.decks.predictMinReps("d1", 24.0)); },
                  request<app::DeckPredictMinRepsRequest>([](const auto& r) {
                      // predictMinReps waits just its budget, not the budget plus 2 s that changes
                      // wait.
                      EXPECT_EQ(r.deckUuid, "d1");
                      EXPECT_EQ(r.horizonHours, 24.0);
                  }),
                  kBudget, 60s},
        MethodRow{"recalculateStats", [](Controllers& c) { return discardTask(c.decks.recalculateStats("d1")); },
                  request<app::StatsRecalculateRequest>([](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }), 300000,
                  300s},
        MethodRow{"recalculateNextRepeatAt",
                  [](Controllers& c) { return discardTask(c.decks.recalculateNextRepeatAt("d1")); },
                  request<app::DeckRecalculateNextRepeatAtRequest>(
                      [](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  300000, 300s}),
    [](const testing::TestParamInfo<MethodRow>& row) { return std::string(row.param.name); });

// Among the phrase rows only getByUuid waits 10 s; every other one waits 62 s.
INSTANTIATE_TEST_SUITE_P(
    Phrases, ControllerMethodTest,
    testing::Values(
        MethodRow{"getByUuid", [](Controllers& c) { return discardTask(c.phrases.getByUuid("p1")); },
                  request<app::PhraseGetByUuidRequest>([](const auto& r) { EXPECT_EQ(r.phraseUuid, "p1"); }),
                  kBudget, 10s},
        // The arguments come as (content, cue, deck); the request carries
        // (deck, content, cue).
        MethodRow{"create", [](Controllers& c) { return discardTask(c.phrases.create("Haus", "house", "d1")); },
                  request<app::PhraseCreateRequest>([](const auto& r) {
                      EXPECT_EQ(r.deckUuid, "d1");
                      EXPECT_EQ(r.content, "Haus");
                      EXPECT_EQ(r.cue, "house");
                  }),
                  kBudget, 62s},
        // Waits the budget plus 2 s: a slow creation may still be stored.
        MethodRow{"bulkCreate", [](Controllers& c) { return c.phrases.bulkCreate("d1", {{"Haus", "house"}}); },
                  request<app::PhraseBulkCreateRequest>([](const auto& r) {
                      EXPECT_EQ(r.deckUuid, "d1");
                      EXPECT_EQ(r.phrases, (std::vector<app::BulkPhrase>{{"Haus", "house"}}));
                  }),
                  kBudget, 62s},
        MethodRow{"update", [](Controllers& c) { return c.phrases.update("p1", "d2", "Haus", "house"); },
                  request<app::PhraseUpdateRequest>([](const auto& r) {
                      // update takes the phrase first, then the deck it belongs to, then content
                      // and cue.
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.deckUuid, "d2");
                      EXPECT_EQ(r.content, "Haus");
                      EXPECT_EQ(r.cue, "house");
                  }),
                  kBudget, 62s},
        MethodRow{"deletePhrase", [](Controllers& c) { return c.phrases.deletePhrase("p1"); },
                  request<app::PhraseDeleteRequest>([](const auto& r) { EXPECT_EQ(r.phraseUuid, "p1"); }), kBudget,
                  62s},
        MethodRow{"bulkDelete", [](Controllers& c) { return c.phrases.bulkDelete({"p1", "p2"}); },
                  request<app::PhraseBulkDeleteRequest>(
                      [](const auto& r) { EXPECT_EQ(r.phraseUuids, (DeckUuids{"p1", "p2"})); }),
                  kBudget, 62s},
        // Waits the budget plus 2 s too: a slow move may still be carried out.
        MethodRow{"bulkMove", [](Controllers& c) { return discardTask(c.phrases.bulkMove({"p1"}, "d2")); },
                  request<app::PhraseBulkMoveRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuids, DeckUuids{"p1"});
                      EXPECT_EQ(r.targetDeckUuid, "d2");
                  }),
                  kBudget, 62s},
        // Always a wrong answer, at the exact microsecond.
        MethodRow{"recordAnswer", [](Controllers& c) { return c.phrases.recordAnswer("p1", 1700000000123457); },
                  request<app::PhraseRecordAnswerRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.answeredAt, 1700000000123457);
                      EXPECT_FALSE(r.correct);
                  }),
                  kBudget, 62s},
        MethodRow{"setAnswerCorrectness",
                  [](Controllers& c) { return c.phrases.setAnswerCorrectness("p1", kAnswer, false); },
                  request<app::PhraseSetAnswerCorrectnessRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      // The answer passed in goes out unchanged beside the new correctness value.
                      EXPECT_EQ(r.answer, kAnswer);
                      EXPECT_FALSE(r.correct);
                  }),
                  kBudget, 62s},
        MethodRow{"cancelAnswer", [](Controllers& c) { return c.phrases.cancelAnswer("p1", kAnswer); },
                  request<app::PhraseCancelAnswerRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.answer, kAnswer);
                      // cancelAnswer takes no hours argument and sends 0.0 here.
                      EXPECT_EQ(r.hours, 0.0);
                  }),
                  kBudget, 62s},
        MethodRow{"unpostpone", [](Controllers& c) { return c.phrases.unpostpone("p1"); },
                  request<app::PhraseUnpostponeRequest>([](const auto& r) { EXPECT_EQ(r.phraseUuid, "p1"); }),
                  kBudget, 62s}),
    [](const testing::TestParamInfo<MethodRow>& row) { return std::string(row.param.name); });

// getPhrasesForReview, getLatestAnswers, getQuickStats and loadOptions wait 10 s; the rest of the
// repeat methods wait 62 s.
INSTANTIATE_TEST_SUITE_P(
    Repeat, ControllerMethodTest,
    testing::Values(
        MethodRow{"getPhrasesForReview", [](Controllers& c) { return discardTask(c.repeat.getPhrasesForReview("d1")); },
                  request<app::DeckGetPhrasesForReviewRequest>([](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  kBudget, 10s},
        MethodRow{"recordAnswer", [](Controllers& c) { return c.repeat.recordAnswer("p1", 1700000000123457, true); },
                  request<app::PhraseRecordAnswerRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.answeredAt, 1700000000123457);
                      // Unlike the phrases controller's recordAnswer, this one passes the
                      // correctness through.
                      EXPECT_TRUE(r.correct);
                  }),
                  kBudget, 62s},
        MethodRow{"postpone", [](Controllers& c) { return c.repeat.postpone("p1", 1.5); },
                  request<app::PhrasePostponeRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.hours, 1.5);
                  }),
                  kBudget, 62s},
        MethodRow{"cancelAndPostpone", [](Controllers& c) { return c.repeat.cancelAndPostpone("p1", kAnswer, 3.0); },
                  request<app::PhraseCancelAndPostponeRequest>([](const auto& r) {
                      EXPECT_EQ(r.phraseUuid, "p1");
                      EXPECT_EQ(r.answer, kAnswer);
                      EXPECT_EQ(r.hours, 3.0);
                  }),
                  kBudget, 62s},
        MethodRow{"bulkCancelAnswers", [](Controllers& c) { return c.repeat.bulkCancelAnswers({{kAnswer, "p1"}}); },
                  request<app::PhraseBulkCancelAnswersRequest>([](const auto& r) {
                      // Each item pairs an answer with its phrase uuid, in that order.
                      EXPECT_EQ(r.items, (std::vector<app::BulkCancelAnswerItem>{{kAnswer, "p1"}}));
                  }),
                  kBudget, 62s},
        MethodRow{"getLatestAnswers", [](Controllers& c) { return discardTask(c.repeat.getLatestAnswers("d1")); },
                  request<app::DeckGetLatestAnswersRequest>([](const auto& r) {
                      EXPECT_EQ(r.deckUuid, "d1");
                      // This limit is the request's own count of answers, 100 though the method
                      // takes only the deck; it is not the client's wait.
                      EXPECT_EQ(r.limit, 100);
                  }),
                  kBudget, 10s},
        MethodRow{"getQuickStats", [](Controllers& c) { return discardTask(c.repeat.getQuickStats("d1")); },
                  request<app::DeckGetQuickStatsRequest>([](const auto& r) { EXPECT_EQ(r.deckUuid, "d1"); }),
                  kBudget, 10s},
        MethodRow{"loadOptions", [](Controllers& c) { return discardTask(c.repeat.loadOptions()); },
                  request<app::RepeatOptionsLoadRequest>(), kBudget, 10s},
        MethodRow{"saveOptions", [](Controllers& c) { return c.repeat.saveOptions(db::RepeatOptions{true}); },
                  request<app::RepeatOptionsSaveRequest>(
                      [](const auto& r) { EXPECT_EQ(r.options, db::RepeatOptions{true}); }),
                  kBudget, 62s}),
    [](const testing::TestParamInfo<MethodRow>& row) { return std::string(row.param.name); });

// --- Failure texts -----------------------------------------------------------

struct ControllerFailureRow {
    // A case of the failure table: script replaces fullSuccess for that test, and text is the
    // exact failure text expected.
    const char* name;
    std::function<QCoro::Task<void>(Controllers&)> call;
    test::ScriptedBackendClient::Script script;
    std::string text;
    friend void PrintTo(const ControllerFailureRow& row, std::ostream* os) { *os << row.name; }
};

class ControllerFailureTest : public ControllersTest, public testing::WithParamInterface<ControllerFailureRow> {};

// failureText pumps until done, so this also catches a method that succeeds where it should fail.
TEST_P(ControllerFailureTest, RaisesTheMethodsText) {
    const ControllerFailureRow& row = GetParam();
    m_client.answerWith(row.script);
    EXPECT_EQ(failureText(row.call(m_all)), row.text);
}

// A worker answer of the request's kind, marked failed with error as its text.
test::ScriptedBackendClient::Script failing(std::string error) {
    return [error](const app::ToWorker& request) {
        return std::optional<test::ScriptedBackendClient::Outcome>(
            test::ScriptedBackendClient::failureFor(request, error));
    };
}

// A success with no payload filled in, unlike fullSuccess: enough for methods that need none, and
// the way to reach the null-payload texts.
test::ScriptedBackendClient::Script bareSuccess() {
    return [](const app::ToWorker& request) {
        return std::optional<test::ScriptedBackendClient::Outcome>(test::ScriptedBackendClient::successFor(request));
    };
}

template <typename Exception>
test::ScriptedBackendClient::Script clientThrows(Exception exception) {
    return [exception](const app::ToWorker&) {
        return std::optional<test::ScriptedBackendClient::Outcome>(test::clientFailure(exception));
    };
}

test::ScriptedBackendClient::Script rejectedCode() {
    // Built by hand, copying the request's id; invalidCode marks the code as rejected, and the
    // expected failure text shows "Invalid code" does not appear in it.
    return [](const app::ToWorker& request) {
        app::AuthSubmitMagicCodeResponse response;
        response.requestId = request.get<app::AuthSubmitMagicCodeRequest>().requestId;
        response.error = "Invalid code";
        response.invalidCode = true;
        return std::optional<test::ScriptedBackendClient::Outcome>(app::FromWorker(response));
    };
}

// The worker's error text is a failure's whole text, kind included; the
// controllers add no kind of their own, so it is named once.
constexpr const char* kRefused = "Exception: Database schema version 18 is newer than supported version 17";

// Worker failures through settings methods and the repeat options methods gain a "<method> failed:
// " prefix, while decks, phrases and the other repeat methods pass the text plain. Client
// exceptions pass unchanged even through a prefixing method such as logout, and a bare success
// lacking config or mode becomes a Bad state text.
INSTANTIATE_TEST_SUITE_P(
    Rows, ControllerFailureTest,
    testing::Values(
        ControllerFailureRow{"SettingsArePrefixed", [](Controllers& c) { return c.settings.saveEmail("a@b"); }, failing("E"),
                   "saveEmail failed: E"},
        ControllerFailureRow{"DecksArePlain", [](Controllers& c) { return discardTask(c.decks.getAll()); }, failing("E"), "E"},
        ControllerFailureRow{"PhrasesArePlain", [](Controllers& c) { return discardTask(c.phrases.bulkMove({"p1"}, "d2")); },
                   failing("E"), "E"},
        ControllerFailureRow{"RepeatIsPlain", [](Controllers& c) { return c.repeat.recordAnswer("p1", 1, true); },
                   failing("E"), "E"},
        ControllerFailureRow{"RepeatLoadOptionsIsPrefixed", [](Controllers& c) { return discardTask(c.repeat.loadOptions()); },
                   failing("E"), "loadOptions failed: E"},
        ControllerFailureRow{"RepeatSaveOptionsIsPrefixed",
                   [](Controllers& c) { return c.repeat.saveOptions(db::RepeatOptions{}); }, failing("E"),
                   "saveOptions failed: E"},
        ControllerFailureRow{"RefusedFileThroughTheDeckList", [](Controllers& c) { return discardTask(c.decks.getAll()); },
                   failing(kRefused), kRefused},
        ControllerFailureRow{"RefusedFileThroughTheReviewOptions",
                   [](Controllers& c) { return discardTask(c.repeat.loadOptions()); }, failing(kRefused),
                   std::string("loadOptions failed: ") + kRefused},
        ControllerFailureRow{"RefusedFileThroughTheLastUsedDeck",
                   [](Controllers& c) { return discardTask(c.settings.getLastUsedDeckUuid()); }, failing(kRefused),
                   std::string("getLastUsedDeckUuid failed: ") + kRefused},
        ControllerFailureRow{"OtherKindsKeepTheirOwn", [](Controllers& c) { return discardTask(c.phrases.bulkMove({"p1"}, "d2")); },
                   failing("Bad state: Phrase p1 not found"), "Bad state: Phrase p1 not found"},
        ControllerFailureRow{"ConfigMissingOnSuccess", [](Controllers& c) { return discardTask(c.settings.loadConfig()); },
                   bareSuccess(), "Bad state: loadConfig returned success=true with null config"},
        ControllerFailureRow{"ModeMissingOnSuccess",
                   [](Controllers& c) { return discardTask(c.settings.getOrientationLockMode()); }, bareSuccess(),
                   "Bad state: getOrientationLockMode returned success=true with null mode"},
        ControllerFailureRow{"RejectedCode", [](Controllers& c) { return c.settings.submitMagicCode("1"); }, rejectedCode(),
                   "InvalidMagicCodeException"},
        ControllerFailureRow{"OtherCodeFailure", [](Controllers& c) { return c.settings.submitMagicCode("1"); },
                   failing("E"), "submitMagicCode failed: E"},
        ControllerFailureRow{"ClientTimeOutUnchanged", [](Controllers& c) { return c.settings.logout(); },
                   clientThrows(core::TimeoutException(10000000, "Request r timed out after 10s")),
                   "TimeoutException after 0:00:10.000000: Request r timed out after 10s"},
        ControllerFailureRow{"ClientRefusalUnchanged", [](Controllers& c) { return discardTask(c.decks.getAll()); },
                   clientThrows(core::StateError("BackendClient.send() called before initialization")),
                   "Bad state: BackendClient.send() called before initialization"}),
    [](const testing::TestParamInfo<ControllerFailureRow>& row) { return std::string(row.param.name); });

// Beyond its text, a rejected code raises InvalidMagicCodeException itself, so a caller can catch
// it apart from other failures.
TEST_F(ControllersTest, ARejectedCodeRaisesItsOwnKind) {
    m_client.answerWith(rejectedCode());
    EXPECT_THROW(run(m_settings.submitMagicCode("1")), InvalidMagicCodeException);
}

// --- Records of the long deck operations --------------------------------------

TEST_F(ControllersTest, RecordMethodsReportEveryFailureInTheRecord) {
    // A worker success carrying 3 minimum repetitions.
    answer([](const app::ToWorker& request) {
        app::DeckPredictMinRepsResponse response;
        response.requestId = request.get<app::DeckPredictMinRepsRequest>().requestId;
        response.success = true;
        response.minReps = 3;
        return app::FromWorker(response);
    });
    // The record holds no error, 3 and true.
    EXPECT_EQ(run(m_decks.predictMinReps("d1", 24)), (PredictMinRepsResult{std::nullopt, 3, true}));

    failWith("E");
    // A worker failure comes back inside the record, with 0 and false, instead of being thrown;
    // the recalculations do the same.
    EXPECT_EQ(run(m_decks.predictMinReps("d1", 24)), (PredictMinRepsResult{"E", 0, false}));
    EXPECT_EQ(run(m_decks.recalculateStats("d1")), (RecalculationResult{"E", false}));
    EXPECT_EQ(run(m_decks.recalculateNextRepeatAt("d1")), (RecalculationResult{"E", false}));

    // A client exception is folded into the record too, as its full text with kind.
    m_client.answerWith(clientThrows(core::StateError("BackendClient disposed")));
    EXPECT_EQ(run(m_decks.predictMinReps("d1", 24)),
              (PredictMinRepsResult{"Bad state: BackendClient disposed", 0, false}));

    m_client.answerWith(bareSuccess());
    // A bare success is enough for recalculateStats to report success.
    EXPECT_EQ(run(m_decks.recalculateStats("d1")), (RecalculationResult{std::nullopt, true}));
}

TEST_F(ControllersTest, ASilentWorkerGivesTimedOutAfterTheMethodsLimit) {
    // An empty optional leaves every request unanswered, so only the client's wait limit can end
    // each task.
    m_client.answerWith([](const app::ToWorker&) { return std::optional<test::ScriptedBackendClient::Outcome>(); });
    test::TaskProbe<PredictMinRepsResult> predict(m_decks.predictMinReps("d1", 24));
    test::TaskProbe<RecalculationResult> recalculate(m_decks.recalculateNextRepeatAt("d1"));
    // Lets both requests go out and their waits start before the clock moves.
    test::pumpEvents();

    // One millisecond short of predictMinReps' 60 s limit nothing has ended; the next millisecond
    // times it out, as a record rather than a throw.
    m_timers.advance(59999ms);
    test::pumpEvents();
    EXPECT_FALSE(predict.done());
    m_timers.advance(1ms);
    test::pumpEvents();
    ASSERT_TRUE(predict.done());
    EXPECT_EQ(predict.value(), (PredictMinRepsResult{"Timed out", 0, false}));

    // recalculateNextRepeatAt waits 300 s: at 60 s it is still running, and 240 s more reaches the
    // limit.
    EXPECT_FALSE(recalculate.done());
    m_timers.advance(240s);
    test::pumpEvents();
    ASSERT_TRUE(recalculate.done());
    EXPECT_EQ(recalculate.value(), (RecalculationResult{"Timed out", false}));
}

// --- Results and callbacks ------------------------------------------------------

TEST_F(ControllersTest, PayloadsAreReturnedByName) {
    answer([](const app::ToWorker& request) -> app::FromWorker {
        if (const auto* range = request.getIf<app::SettingsGetPracticePhraseRangeRequest>()) {
            // The response's fields hold 2 then 7, yet the result reads 7 then 2: the controller
            // copies by field name, and the two types order these fields differently.
            return app::SettingsGetPracticePhraseRangeResponse{range->requestId, true, std::nullopt, 2, 7};
        }
        if (const auto* stats = request.getIf<app::DeckGetQuickStatsRequest>()) {
            // Here both types keep the same order, so 4 and 9 come through as given.
            return app::DeckGetQuickStatsResponse{stats->requestId, true, std::nullopt, 4, 9};
        }
        return test::ScriptedBackendClient::successFor(request);
    });
    EXPECT_EQ(run(m_settings.getPracticePhraseRange("d1")), (PracticePhraseRange{7, 2}));
    EXPECT_EQ(run(m_repeat.getQuickStats("d1")), (QuickStatsOutput{4, 9}));
    // Nothing saved: absent night mode, review options without the input.
    EXPECT_EQ(run(m_settings.getNightMode()), std::nullopt);
    EXPECT_EQ(run(m_repeat.loadOptions()), db::RepeatOptions{false});
}

TEST_F(ControllersTest, BulkDeleteCallsBackEachPhraseInOrderOnlyAfterSuccess) {
    std::vector<std::string> changed;
    // The callback gets one uuid per changed phrase.
    m_phrases.setOnPhraseChanged([&changed](const std::string& uuid) { changed.push_back(uuid); });

    // One call per uuid, in the order of the list, once the worker has confirmed.
    run(m_phrases.bulkDelete({"a", "b", "c"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"a", "b", "c"}));

    changed.clear();
    failWith("E");
    // Failures here throw core::PlainException, and none of the three calls the callback.
    EXPECT_THROW(run(m_phrases.bulkDelete({"a", "b", "c"})), core::PlainException);
    EXPECT_THROW(run(m_phrases.update("p1", "d1", "x", "y")), core::PlainException);
    EXPECT_THROW(run(m_phrases.deletePhrase("p1")), core::PlainException);
    EXPECT_TRUE(changed.empty());
}

TEST_F(ControllersTest, DeckChangeIsReportedOnlyAfterASuccessfulSave) {
    std::vector<std::optional<std::string>> decks;
    m_settings.setOnLastUsedDeckChanged([&decks](std::optional<std::string> uuid) { decks.push_back(uuid); });

    failWith("E");
    // The failure is raised with the method's prefix, and the callback stays silent.
    EXPECT_EQ(failureText(m_settings.saveLastUsedDeckUuid("d1")), "saveLastUsedDeckUuid failed: E");
    EXPECT_TRUE(decks.empty());

    m_client.answerWith(bareSuccess());
    // After a bare success the saved deck is reported once.
    run(m_settings.saveLastUsedDeckUuid("d2"));
    EXPECT_EQ(decks, (std::vector<std::optional<std::string>>{"d2"}));
}

TEST_F(ControllersTest, ClearTokensLocallyEmptiesTheSecretStoreWithoutTheWorker) {
    // Two token entries stand in the client's store before the call.
    m_client.store().entries = {{QStringLiteral("mivor_access_token"), QStringLiteral("a")},
                                {QStringLiteral("mivor_refresh_token"), QStringLiteral("r")}};
    // clearTokensLocally empties the store directly; no request goes to the worker.
    run(m_settings.clearTokensLocally());
    EXPECT_TRUE(m_client.store().entries.empty());
    EXPECT_TRUE(m_client.sent.empty());
}

}  // namespace
}  // namespace mivor::ui
