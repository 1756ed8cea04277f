// The review screen over a scripted worker client: the client answers each
// request from a small model of the worker (decks, due lists, answers) a
// turn later, or holds it until the test releases it.

#include "ui/repeat/repeat_screen.h"

#include "core/errors.h"
#include "support/fake_clock.h"
#include "ui/app/app_navigator.h"
#include "ui/app/mivor_app_scope.h"
#include "ui/app/notifiers.h"
#include "ui/app/route_observer.h"
#include "ui/app/snack_bar_host.h"
#include "ui/common/current_challenge.h"
#include "ui/common/decision_button.h"
#include "ui/common/input_toggle.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using Outcome = ScriptedBackendClient::Outcome;

const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
const std::string kP1 = "0190a000-0000-7000-8000-0000000000a1";
const std::string kP2 = "0190a000-0000-7000-8000-0000000000a2";
const std::string kP3 = "0190a000-0000-7000-8000-0000000000a3";
const std::string kP4 = "0190a000-0000-7000-8000-0000000000a4";
const std::string kQ1 = "0190a000-0000-7000-8000-0000000000b1";

// A time with a microsecond part, as answers are matched by it.
constexpr core::UtcMicros kNow = 1'717'171'717'123'457;
constexpr std::int64_t kSecond = 1'000'000;

const char* kNoMatchingAnswer = "Invalid argument(s) (answerToRemove): No matching answer found in history";

db::Deck makeDeck(const std::string& uuid, const std::string& name) {
    db::Deck deck;
    deck.deckUuid = uuid;
    deck.name = name;
    deck.sourceLanguage = "deu";
    deck.targetLanguages = R"(["eng"])";
    return deck;
}

db::Phrase makePhrase(const std::string& uuid, const std::string& deck, const std::string& content,
                      const std::string& cue) {
    db::Phrase phrase;
    phrase.phraseUuid = uuid;
    phrase.deckUuid = deck;
    phrase.content = content;
    phrase.cue = cue;
    return phrase;
}

// The worker as far as the review screen reaches it. A right answer takes
// the phrase off the due list (as the scheduler does for a young phrase), a
// wrong one leaves it there; skips take it off too.
class ReviewWorld {
public:
    std::vector<db::Deck> decks;
    std::optional<std::string> lastUsedDeck;
    std::map<std::string, db::Phrase> phrases;
    // Per deck, the due phrases in the order the worker draws them.
    std::map<std::string, std::vector<std::string>> due;
    // Per deck, newest first.
    std::map<std::string, std::vector<core::Answer>> answers;
    std::map<std::string, QuickStatsOutput> stats;
    std::optional<db::RepeatOptions> options;
    // The failure text of a request, or absent to run it.
    std::function<std::optional<std::string>(const app::ToWorker&)> failure;

    app::FromWorker respond(const app::ToWorker& request) {
        if (failure) {
            if (std::optional<std::string> text = failure(request)) {
                return ScriptedBackendClient::failureFor(request, *text);
            }
        }
        app::FromWorker response = ScriptedBackendClient::successFor(request);
        if (auto* all = response.getIf<app::DeckGetAllResponse>()) {
            all->decks = decks;
        } else if (auto* last = response.getIf<app::SettingsGetLastUsedDeckUuidResponse>()) {
            last->deckUuid = lastUsedDeck;
        } else if (const auto* save = request.getIf<app::SettingsSaveLastUsedDeckUuidRequest>()) {
            lastUsedDeck = save->deckUuid;
        } else if (const auto* review = request.getIf<app::DeckGetPhrasesForReviewRequest>()) {
            const auto& list = due[review->deckUuid];
            auto& phrasesOut = response.get<app::DeckGetPhrasesForReviewResponse>().phrases;
            for (std::size_t i = 0; i < list.size() && i < 2; ++i) {
                phrasesOut.push_back(phrases.at(list[i]));
            }
        } else if (const auto* latest = request.getIf<app::DeckGetLatestAnswersRequest>()) {
            auto& out = response.get<app::DeckGetLatestAnswersResponse>();
            out.answers = answers[latest->deckUuid];
            for (const auto& answer : out.answers) {
                out.phrasesByUuid[*answer.phraseUuid] = phrases.at(*answer.phraseUuid);
            }
        } else if (const auto* quick = request.getIf<app::DeckGetQuickStatsRequest>()) {
            auto& out = response.get<app::DeckGetQuickStatsResponse>();
            out.dueCount = stats[quick->deckUuid].dueCount;
            out.answeredToday = stats[quick->deckUuid].answeredToday;
        } else if (const auto* record = request.getIf<app::PhraseRecordAnswerRequest>()) {
            const std::string& deck = phrases.at(record->phraseUuid).deckUuid;
            auto& list = answers[deck];
            list.insert(list.begin(), core::Answer(record->answeredAt, record->correct, record->phraseUuid));
            if (record->correct) {
                std::erase(due[deck], record->phraseUuid);
            }
        } else if (const auto* cancel = request.getIf<app::PhraseCancelAnswerRequest>()) {
            if (!removeAnswer(cancel->answer)) {
                return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
            }
        } else if (const auto* both = request.getIf<app::PhraseCancelAndPostponeRequest>()) {
            if (!removeAnswer(both->answer)) {
                return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
            }
            std::erase(due[phrases.at(both->phraseUuid).deckUuid], both->phraseUuid);
        } else if (const auto* postpone = request.getIf<app::PhrasePostponeRequest>()) {
            std::erase(due[phrases.at(postpone->phraseUuid).deckUuid], postpone->phraseUuid);
        } else if (const auto* mark = request.getIf<app::PhraseSetAnswerCorrectnessRequest>()) {
            for (auto& [deck, list] : answers) {
                for (auto& answer : list) {
                    if (answer == mark->answer) {
                        answer.correct = mark->correct;
                    }
                }
            }
        } else if (auto* loaded = response.getIf<app::RepeatOptionsLoadResponse>()) {
            loaded->options = options;
        } else if (const auto* saved = request.getIf<app::RepeatOptionsSaveRequest>()) {
            options = saved->options;
        } else if (const auto* byUuid = request.getIf<app::PhraseGetByUuidRequest>()) {
            const auto found = phrases.find(byUuid->phraseUuid);
            if (found != phrases.end()) {
                response.get<app::PhraseGetByUuidResponse>().phrase = found->second;
            }
        }
        return response;
    }

private:
    bool removeAnswer(const core::Answer& answer) {
        for (auto& [deck, list] : answers) {
            const auto found = std::find(list.begin(), list.end(), answer);
            if (found != list.end()) {
                list.erase(found);
                return true;
            }
        }
        return false;
    }
};

// Deck D1 ("Deutsch") with P1 "Guten Morgen"/"Good morning" and P2 due, P3
// "Bis später" answered last; deck D2 ("Español") with Q1 due.
class RepeatScreenTest : public testing::Test {
protected:
    RepeatScreenTest() {
        // Messages reach the log sink through the interface thread's logger.
        core::AppLogger::instance("main");
        RepeatScreenStore::reset();
        ErrorNotifier::install(m_snackKey);
        InfoNotifier::install(m_snackKey);

        m_world.decks = {makeDeck(kD2, "Español"), makeDeck(kD1, "Deutsch")};
        m_world.lastUsedDeck = kD1;
        for (const auto& phrase :
             {makePhrase(kP1, kD1, "Guten Morgen", "Good morning"), makePhrase(kP2, kD1, "Danke", "Thank you"),
              makePhrase(kP3, kD1, "Bis später", "See you later"), makePhrase(kP4, kD1, "Bitte", "Please"),
              makePhrase(kQ1, kD2, "Hola", "Hello")}) {
            m_world.phrases[phrase.phraseUuid] = phrase;
        }
        m_world.due[kD1] = {kP1, kP2};
        m_world.due[kD2] = {kQ1};
        m_world.answers[kD1] = {core::Answer(kNow - 3600 * kSecond, true, kP3)};
        m_world.stats[kD1] = QuickStatsOutput{4, 7};
        m_world.stats[kD2] = QuickStatsOutput{1, 2};

        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<Outcome> {
            if (m_hold && m_hold(request)) {
                return std::nullopt;
            }
            return Outcome(m_world.respond(request));
        });

        m_scope = std::make_unique<MivorAppScope>(MivorAppScopeData{&m_client, &m_settings, nullptr});
        auto* layout = new QVBoxLayout(m_scope.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new AppNavigator(
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/repeat") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new RepeatScreen(dependencies()); });
                }
                if (settings.name == "/other") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                return nullptr;
            },
            &m_observer, m_scope.get());
        layout->addWidget(m_navigator);
        m_scope->resize(480, 900);
    }

    ~RepeatScreenTest() override {
        m_scope.reset();
        test::pumpEvents();
        RepeatScreenStore::reset();
        ErrorNotifier::install(nullptr);
        InfoNotifier::install(nullptr);
    }

    RepeatScreenDependencies dependencies() {
        RepeatScreenDependencies deps;
        deps.decksController = &m_decks;
        deps.repeatController = &m_repeat;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.routeObserver = &m_observer;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    // Opens the screen as the navigator's only route and lets it load.
    RepeatScreen& open() {
        m_navigator->showInitialRoute("/repeat");
        m_scope->show();
        settle();
        return screen();
    }

    // Leaves the screen for another top-level route and comes back to a new
    // screen.
    RepeatScreen& reenter() {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
        m_client.sent.clear();
        m_navigator->pushReplacement(m_navigator->generateRoute({"/repeat", {}}));
        m_navigator->finishTransition();
        settle();
        return screen();
    }

    RepeatScreen& screen() const {
        auto* shown = qobject_cast<RepeatScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static void settle() {
        for (int round = 0; round < 10; ++round) {
            test::pumpEvents();
        }
    }

    const RepeatReviewPanelFields& panel() const {
        RepeatReviewPanel* shown = screen().reviewPanel();
        EXPECT_NE(shown, nullptr);
        return shown->fields();
    }

    std::optional<std::string> cue() const {
        const auto& phrase = panel().phrase;
        return phrase ? std::optional<std::string>(phrase->cue) : std::nullopt;
    }

    // The first visible control with `tooltip` in the panel.
    template <typename Button>
    Button* control(const QString& tooltip) const {
        for (Button* button : screen().reviewPanel()->findChildren<Button*>()) {
            if (button->toolTip() == tooltip && button->isVisible()) {
                return button;
            }
        }
        ADD_FAILURE() << "no visible control " << tooltip.toStdString();
        return nullptr;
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

    // Answers every held request that `which` picks, from the model as it
    // stands now.
    void release(const std::function<bool(const app::ToWorker&)>& which) {
        const auto held = m_client.sent;
        for (const auto& item : held) {
            if (which(item.message)) {
                m_client.release(item.requestId, Outcome(m_world.respond(item.message)));
            }
        }
        settle();
    }

    template <typename Request>
    static bool is(const app::ToWorker& message) {
        return message.holds<Request>();
    }

    static bool forDeck(const app::ToWorker& message, const std::string& deck) {
        if (const auto* due = message.getIf<app::DeckGetPhrasesForReviewRequest>()) {
            return due->deckUuid == deck;
        }
        if (const auto* latest = message.getIf<app::DeckGetLatestAnswersRequest>()) {
            return latest->deckUuid == deck;
        }
        if (const auto* stats = message.getIf<app::DeckGetQuickStatsRequest>()) {
            return stats->deckUuid == deck;
        }
        return false;
    }

    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return m_log.contains("main", core::LogLevel::info, text); }

    void click(QAbstractButton* button) const {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void clickCorrect() const { click(control<DecisionButton>(QStringLiteral("Correct"))); }
    void clickWrong() const { click(control<DecisionButton>(QStringLiteral("Wrong"))); }

    test::LogSink m_log;
    test::FakeClock m_clock{kNow};
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    RepeatController m_repeat{m_client};
    RouteObserver m_observer;
    std::shared_ptr<SnackBarHostKey> m_snackKey = std::make_shared<SnackBarHostKey>();
    ReviewWorld m_world;
    std::function<bool(const app::ToWorker&)> m_hold;
    std::unique_ptr<MivorAppScope> m_scope;
    AppNavigator* m_navigator = nullptr;
};

TEST_F(RepeatScreenTest, AFullLoadShowsTheFirstDuePhraseKeepsTheSecondAndFillsTheHeader) {
    RepeatScreen& shown = open();

    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(shown.headerText(), "7 / 4");
    EXPECT_EQ(shown.headerLabel()->toolTip(), "Repetitions done today / Number of phrases due for review");
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 1U);
    const auto latest = sent<app::DeckGetLatestAnswersRequest>();
    ASSERT_EQ(latest.size(), 1U);
    EXPECT_EQ(latest[0].deckUuid, kD1);
    EXPECT_EQ(latest[0].limit, 100);
    ASSERT_NE(shown.phraseCache().peek(), nullptr);
    EXPECT_EQ(shown.phraseCache().peek()->phraseUuid, kP2);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Bis später"));
    EXPECT_TRUE(panel().onCancelLastAnswer);
}

TEST_F(RepeatScreenTest, TwoQuickClicksRecordOnceAndTheNextPhraseComesFromTheSlot) {
    m_world.due[kD1] = {kP1, kP2, kP4};
    open();
    m_hold = [](const app::ToWorker& message) {
        return is<app::PhraseRecordAnswerRequest>(message) || is<app::DeckGetPhrasesForReviewRequest>(message);
    };

    clickCorrect();
    clickCorrect();

    const auto records = sent<app::PhraseRecordAnswerRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].phraseUuid, kP1);
    EXPECT_EQ(records[0].answeredAt, kNow);
    EXPECT_TRUE(records[0].correct);
    // The answer shows, in green, before the worker confirms it.
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_TRUE(panel().lastAnswer->correct);
    EXPECT_EQ(panel().lastAnswer->timestamp, kNow);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    EXPECT_EQ(cue(), "Good morning");

    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    release(is<app::PhraseRecordAnswerRequest>);

    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_ANSWER);
    EXPECT_EQ(items[0].content, "Guten Morgen");
    EXPECT_EQ(items[0].cue, "Good morning");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].deckUuid, kD1);
    EXPECT_FALSE(syncs[0].immediate);
    EXPECT_FALSE(syncs[0].onlyIfPending);
    // P2 came from the slot: the one due-list request since is the prefetch,
    // still held.
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    EXPECT_FALSE(screen().busy());

    // The prefetch fills the slot with P4; a minute later it has expired.
    release(is<app::DeckGetPhrasesForReviewRequest>);
    ASSERT_NE(screen().phraseCache().peek(), nullptr);
    EXPECT_EQ(screen().phraseCache().peek()->phraseUuid, kP4);
    m_hold = {};
    m_clock.advance(61 * kSecond);
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();
    const std::size_t dueBeforeSecond = count<app::DeckGetPhrasesForReviewRequest>();

    clickCorrect();
    settle();

    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBeforeSecond + 1);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore + 1);
    EXPECT_EQ(cue(), "Please");
}

struct OnlyDueRow {
    const char* name;
    bool correct;
    std::optional<std::string> cueAfter;
};

class RepeatScreenOnlyDueTest : public RepeatScreenTest, public testing::WithParamInterface<OnlyDueRow> {};

TEST_P(RepeatScreenOnlyDueTest, TheOnlyDuePhraseComesBackOnlyAfterAWrongAnswer) {
    m_world.due[kD1] = {kP1};
    open();
    ASSERT_TRUE(screen().phraseCache().isEmpty());

    if (GetParam().correct) {
        clickCorrect();
    } else {
        clickWrong();
    }
    settle();

    EXPECT_EQ(cue(), GetParam().cueAfter);
    EXPECT_TRUE(screen().phraseCache().isEmpty());
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 2U);
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswer->correct, GetParam().correct);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenOnlyDueTest,
                         testing::Values(OnlyDueRow{"Correct", true, std::nullopt},
                                         OnlyDueRow{"Wrong", false, std::string("Good morning")}),
                         [](const testing::TestParamInfo<OnlyDueRow>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, UndoRemovesTheLastAnswerAndKeepsThePhrase) {
    open();

    click(control<QAbstractButton>(QStringLiteral("Undo previous answer")));
    settle();

    const auto cancels = sent<app::PhraseCancelAnswerRequest>();
    ASSERT_EQ(cancels.size(), 1U);
    EXPECT_EQ(cancels[0].phraseUuid, kP3);
    EXPECT_EQ(cancels[0].answer, core::Answer(kNow - 3600 * kSecond, true, kP3));
    EXPECT_EQ(cancels[0].hours, 0.0);
    EXPECT_TRUE(shownInfo("Undone: Bis später"));
    const UndoneCard expected{m_world.phrases.at(kP3)};
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(expected));
    EXPECT_EQ(RepeatScreenStore::instance().sharedActionCard, RepeatActionCard(expected));
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_FALSE(panel().lastAnswer);
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER);
    EXPECT_EQ(items[0].content, "Bis später");
    EXPECT_EQ(count<app::SyncInputHistoryRequest>(), 1U);
}

TEST_F(RepeatScreenTest, UndoAndSkipOfTheCurrentPhraseDrawsAnotherUnderItsCard) {
    m_world.due[kD1] = {kP1};
    open();
    clickWrong();
    settle();
    ASSERT_EQ(cue(), "Good morning");
    m_world.due[kD1] = {kP1, kP2};

    panel().onCancelAndSkipLastAnswer(24.0);
    settle();

    const auto requests = sent<app::PhraseCancelAndPostponeRequest>();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].phraseUuid, kP1);
    EXPECT_EQ(requests[0].answer, core::Answer(kNow, false, kP1));
    EXPECT_EQ(requests[0].hours, 24.0);
    EXPECT_TRUE(shownInfo("Undone and skipped for 1 d: Guten Morgen"));
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(UndoneAndSkippedCard{24.0, m_world.phrases.at(kP1)}));
    // Only the grade sent an input-history item.
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 1U);
}

TEST_F(RepeatScreenTest, UndoAndSkipOfAnotherPhraseOnlySetsItsCard) {
    open();
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    panel().onCancelAndSkipLastAnswer(1.0);
    settle();

    EXPECT_TRUE(shownInfo("Undone and skipped for 1 h: Bis später"));
    EXPECT_EQ(cue(), "Good morning");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(UndoneAndSkippedCard{1.0, m_world.phrases.at(kP3)}));
    EXPECT_EQ(RepeatScreenStore::instance().sharedActionCard, screen().actionCard());
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
    EXPECT_FALSE(screen().phraseCache().isEmpty());
}

TEST_F(RepeatScreenTest, SkipPostponesAndReloadsUnderASkippedCard) {
    open();

    panel().onSkip(360.0);
    settle();

    const auto postpones = sent<app::PhrasePostponeRequest>();
    ASSERT_EQ(postpones.size(), 1U);
    EXPECT_EQ(postpones[0].phraseUuid, kP1);
    EXPECT_EQ(postpones[0].hours, 360.0);
    EXPECT_TRUE(shownInfo("Skipped for 15 d: Guten Morgen"));
    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(screen().actionCard(), RepeatActionCard(SkippedCard{360.0, m_world.phrases.at(kP1)}));
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

struct MarkRow {
    const char* name;
    std::optional<std::string> failure;
    // The last answer's correctness once the answers are reloaded.
    bool correctAfter;
};

class RepeatScreenMarkTest : public RepeatScreenTest, public testing::WithParamInterface<MarkRow> {};

TEST_P(RepeatScreenMarkTest, ThumbsDownShowsAtOnceThenWhatTheWorkerStored) {
    const MarkRow& row = GetParam();
    m_world.failure = [failure = row.failure](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::PhraseSetAnswerCorrectnessRequest>(request) ? failure : std::nullopt;
    };
    open();
    m_hold = is<app::PhraseSetAnswerCorrectnessRequest>;

    click(control<QAbstractButton>(QStringLiteral("Previous wrong")));
    settle();

    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_FALSE(panel().lastAnswer->correct);
    const auto marks = sent<app::PhraseSetAnswerCorrectnessRequest>();
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_EQ(marks[0].phraseUuid, kP3);
    EXPECT_EQ(marks[0].answer, core::Answer(kNow - 3600 * kSecond, true, kP3));
    EXPECT_FALSE(marks[0].correct);
    EXPECT_TRUE(screen().busy());

    release(is<app::PhraseSetAnswerCorrectnessRequest>);

    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswer->correct, row.correctAfter);
    EXPECT_EQ(shownError("Failed to update answer: " + row.failure.value_or("")), row.failure.has_value());
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenMarkTest,
                         testing::Values(MarkRow{"Stored", std::nullopt, false},
                                         MarkRow{"Refused", std::string("Invalid argument(s) (target): Target answer "
                                                                        "not found in history"),
                                                 true}),
                         [](const testing::TestParamInfo<MarkRow>& row) { return std::string(row.param.name); });

TEST_F(RepeatScreenTest, TheTypedAnswerModeIsReadFromTheOptionsAndSavedWhenToggled) {
    m_world.options = db::RepeatOptions{true};
    RepeatScreen& shown = open();
    ASSERT_TRUE(panel().showInput);
    ASSERT_TRUE(shown.inputToggle()->isActive());
    EXPECT_EQ(shown.inputToggle()->toolTip(), QStringLiteral("Toggle typing input"));
    m_world.failure = [](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::RepeatOptionsSaveRequest>(request) ? std::optional<std::string>("disk full") : std::nullopt;
    };

    click(shown.inputToggle());
    settle();

    EXPECT_FALSE(panel().showInput);
    EXPECT_FALSE(shown.inputToggle()->isActive());
    const auto saves = sent<app::RepeatOptionsSaveRequest>();
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].options.showInput);
    EXPECT_TRUE(shownError("Failed to save repeat options: saveOptions failed: disk full"));
}

// --- Failures ------------------------------------------------------------------------

TEST_F(RepeatScreenTest, AFailedUndoShowsTheWorkersTextAndChangesNothing) {
    open();
    m_world.answers[kD1].clear();

    click(control<QAbstractButton>(QStringLiteral("Undo previous answer")));
    settle();

    EXPECT_TRUE(shownError(std::string("Failed to undo answer: ") + kNoMatchingAnswer));
    EXPECT_FALSE(screen().actionCard());
    EXPECT_TRUE(panel().lastAnswer);
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

TEST_F(RepeatScreenTest, ARecordThatTimesOutKeepsTheOptimisticAnswerAndThePhrase) {
    open();
    m_hold = is<app::PhraseRecordAnswerRequest>;

    clickCorrect();
    settle();
    m_timers.advance(10s);
    settle();

    const auto records = m_client.sent;
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& item) {
        return item.message.template holds<app::PhraseRecordAnswerRequest>();
    });
    ASSERT_NE(record, records.end());
    EXPECT_TRUE(shownError("Failed to record answer: TimeoutException after 0:00:10.000000: Request " +
                           record->requestId + " timed out after 10s"));
    EXPECT_EQ(cue(), "Good morning");
    ASSERT_TRUE(panel().lastAnswer);
    EXPECT_EQ(panel().lastAnswerContent, QStringLiteral("Guten Morgen"));
    EXPECT_FALSE(screen().busy());
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
}

TEST_F(RepeatScreenTest, AFailedSkipLeavesTheLastAnswerAreaEmptyWithoutReloading) {
    open();
    m_world.failure = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::PhrasePostponeRequest>(request)) {
            return "boom";
        }
        return std::nullopt;
    };
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();
    const std::size_t latestBefore = count<app::DeckGetLatestAnswersRequest>();

    panel().onSkip(1.0);
    settle();

    EXPECT_TRUE(shownError("Failed to postpone: boom"));
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), latestBefore);
    EXPECT_FALSE(panel().lastAnswer);
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, FailedQuickStatisticsLeaveTheHeaderEmptyWhileThePhraseShows) {
    m_world.failure = [](const app::ToWorker& request) -> std::optional<std::string> {
        if (is<app::DeckGetQuickStatsRequest>(request)) {
            return "stats broken";
        }
        return std::nullopt;
    };

    RepeatScreen& shown = open();

    EXPECT_EQ(shown.headerText(), "-- / --");
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, WithoutDecksNothingIsDueAndNoPanelShows) {
    m_world.decks.clear();
    m_world.lastUsedDeck.reset();

    RepeatScreen& shown = open();

    EXPECT_EQ(shown.headerText(), "-- / --");
    EXPECT_EQ(shown.reviewPanel(), nullptr);
    ASSERT_TRUE(shown.decks());
    EXPECT_TRUE(shown.decks()->empty());
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 0U);
}

// --- Leaving and returning -------------------------------------------------------------

TEST_F(RepeatScreenTest, ReenteringOnTheSameDeckKeepsThePhraseAndItsCard) {
    open();
    panel().onSkip(2.0);
    settle();
    ASSERT_EQ(cue(), "Thank you");

    RepeatScreen& again = reenter();

    EXPECT_EQ(cue(), "Thank you");
    EXPECT_EQ(again.actionCard(), RepeatActionCard(SkippedCard{2.0, m_world.phrases.at(kP1)}));
    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), 0U);
    EXPECT_EQ(count<app::DeckGetLatestAnswersRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetQuickStatsRequest>(), 1U);
}

TEST_F(RepeatScreenTest, ClosingTheHelpDialogChoosesTheDeckAgainAndEmptiesTheSlot) {
    RepeatScreen& shown = open();
    ASSERT_FALSE(shown.phraseCache().isEmpty());
    const std::size_t deckListsBefore = count<app::DeckGetAllRequest>();
    HelpButton* help = shown.shell()->topMenu()->helpButton();

    help->showHelp();
    settle();
    ASSERT_NE(help->openDialog(), nullptr);
    EXPECT_EQ(help->helpText().toStdString(), repeat_texts::kHelpText);
    help->openDialog()->accept();
    settle();

    EXPECT_EQ(count<app::DeckGetAllRequest>(), deckListsBefore + 1);
    EXPECT_TRUE(shown.phraseCache().isEmpty());
    EXPECT_EQ(cue(), "Good morning");
}

TEST_F(RepeatScreenTest, TheRefreshKeyDrawsAnewAndDropsTheActionCardExceptUnderADialog) {
    RepeatScreen& shown = open();
    EXPECT_EQ(shown.shell()->title(), QStringLiteral("Repeat"));
    panel().onSkip(2.0);
    settle();
    ASSERT_TRUE(shown.actionCard());
    const std::size_t dueBefore = count<app::DeckGetPhrasesForReviewRequest>();

    QTest::keyClick(&shown, Qt::Key_F5);
    settle();

    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    EXPECT_FALSE(shown.actionCard());
    EXPECT_FALSE(RepeatScreenStore::instance().sharedActionCard);

    HelpButton* help = shown.shell()->topMenu()->helpButton();
    help->showHelp();
    settle();
    ASSERT_NE(help->openDialog(), nullptr);
    QTest::keyClick(help->openDialog(), Qt::Key_F5);
    settle();

    EXPECT_EQ(count<app::DeckGetPhrasesForReviewRequest>(), dueBefore + 1);
    help->openDialog()->accept();
    settle();
}

// --- Work for a deck left behind ---------------------------------------------------------

TEST_F(RepeatScreenTest, ALateLoadOfTheDeckLeftBehindDoesNotReplaceTheNewDecksData) {
    m_hold = [](const app::ToWorker& message) { return forDeck(message, kD1); };
    RepeatScreen& shown = open();
    ASSERT_EQ(shown.selectedDeckUuid(), kD1);

    shown.deckDropdown()->choose(kD2);
    settle();
    ASSERT_EQ(cue(), "Hello");
    ASSERT_EQ(shown.headerText(), "2 / 1");

    release([](const app::ToWorker& message) { return forDeck(message, kD1); });

    EXPECT_EQ(shown.selectedDeckUuid(), kD2);
    EXPECT_EQ(cue(), "Hello");
    EXPECT_EQ(shown.headerText(), "2 / 1");
    EXPECT_EQ(RepeatScreenStore::instance().sharedPhraseDeckUuid, kD2);
    EXPECT_EQ(m_world.lastUsedDeck, kD2);
}

TEST_F(RepeatScreenTest, ALateRecordFilesItsHistoryItemUnderTheDeckItWasGivenOn) {
    RepeatScreen& shown = open();
    m_hold = is<app::PhraseRecordAnswerRequest>;
    clickCorrect();
    settle();

    shown.deckDropdown()->choose(kD2);
    settle();
    ASSERT_EQ(cue(), "Hello");
    release(is<app::PhraseRecordAnswerRequest>);

    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].content, "Guten Morgen");
    const auto syncs = sent<app::SyncInputHistoryRequest>();
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].deckUuid, kD1);
    EXPECT_EQ(cue(), "Hello");
    EXPECT_FALSE(shown.busy());
}

}  // namespace
}  // namespace mivor::ui
