// The review screen over the real worker: an answer time with a part below
// the millisecond travels unchanged into the phrase row and back, so that
// the undo of that answer finds it; the history list's "I forgot" and bulk
// undo change the stored histories; clicks on the grading buttons store an
// answer only for the phrase whose cue was on screen at the press, and only
// once that cue has been shown a moment; after each grade the list and the
// header count it; a phrase deleted, moved or edited on another screen is
// not kept as it was; a grade refused behind another connection's lock is
// said, and the phrase takes a grade again, before the work the user queued
// behind it has ended.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/held_write_lock.h"
#include "shell/real_worker_app.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/current_challenge.h"
#include "ui/common/decision_button.h"
#include "ui/common/history_card_trailing.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/run_task.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/dictionary/dict_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/repeat/repeat_answers_in_flight.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/repeat/review_panel.h"
#include "ui/support/manual_monotonic_clock.h"
#include "ui/support/settle.h"
#include "ui/support/timed_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace mivor::ui {
namespace {

std::size_t historyLength(const db::Phrase& phrase) {
    return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt).size();
}

// The application over a real worker and a temporary documents folder,
// the fake service on loopback as its API; a deck "Deutsch" (deu → eng)
// with "Guten Morgen" and "Bis später", chosen as the last used deck; and a
// review screen of its own pushed over the first route, stamping answers
// with a clock that has a part below the millisecond.
class RepeatScreenRealWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(
                db::openMivorDatabaseConnection(getMivorDatabasePath(m_documents, "mivor")));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        RepeatScreenStore::reset();
        m_app.start({.documents = m_documents,
                     .downloads = m_dir.path() / "downloads",
                     .secrets = m_secrets,
                     .worker = m_worker});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");

        // The first route's screen has settled on an empty deck list before
        // the deck exists, so only the screen under test draws from it.
        auto* firstScreen = qobject_cast<RepeatScreen*>(m_app->navigator()->currentRoute()->page());
        ASSERT_NE(firstScreen, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return firstScreen->decks().has_value(); }, test::kUiWaitMs));

        m_deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}),
                               test::kUiWaitMs);
        m_seeded.push_back(test::runTask(
            m_app->phrasesController()->create("Guten Morgen", "Good morning", m_deck.deckUuid)));
        m_seeded.push_back(test::runTask(
            m_app->phrasesController()->create("Bis später", "See you later", m_deck.deckUuid)));
        test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(m_deck.deckUuid));
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        RepeatScreenStore::reset();
        appThemeMode().set(ThemeMode::light);
    }

    RepeatScreenDependencies dependencies() {
        RepeatScreenDependencies deps;
        deps.decksController = m_app->decksController();
        deps.repeatController = m_app->repeatController();
        deps.dictController = m_app->dictController();
        deps.settingsController = m_app->settingsController();
        deps.phrasesController = m_app->phrasesController();
        deps.routeObserver = &m_app->routeObserver();
        deps.clock = &m_clock;
        deps.timers = m_timers;
        deps.monotonicClock = &m_panelClock;
        return deps;
    }

    // Pushes a review screen and waits until it shows a phrase; null when it
    // never does.
    RepeatScreen* openScreen() {
        QPointer<RepeatScreen> screen;
        m_app->navigator()->push(Route::page(RouteSettings{}, NavDirection::forward, [&] {
            screen = new RepeatScreen(dependencies());
            return screen.data();
        }));
        m_app->navigator()->finishTransition();
        const bool shown = QTest::qWaitFor(
            [&] {
                return screen && screen->reviewPanel() && screen->reviewPanel()->fields().phrase;
            },
            test::kUiWaitMs);
        return shown ? screen.data() : nullptr;
    }

    // The drawer's way from one top-level screen to another.
    bool navigate(TopRoute from, TopRoute to) {
        const bool moved = m_app->drawerNavigator()->navigateToWith(m_app->navigator(), routeName(from),
                                                                    routeName(to));
        m_app->navigator()->finishTransition();
        // The screen left is deleted, as the application's event loop does
        // at once; the tests' waits may leave deferred deletions alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return moved;
    }

    // The application's own review, when the top route shows it.
    RepeatScreen* shownReview() const {
        return qobject_cast<RepeatScreen*>(m_app->navigator()->currentRoute()->page());
    }

    // The application's review once it shows a phrase for which `wanted`
    // holds and takes a grade; null when it never does.
    RepeatScreen* waitForReview(const std::function<bool(const std::string&)>& wanted) {
        const bool shown = QTest::qWaitFor(
            [&] {
                RepeatScreen* screen = shownReview();
                return screen != nullptr && screen->reviewPanel() != nullptr &&
                       screen->reviewPanel()->fields().phrase &&
                       wanted(screen->reviewPanel()->fields().phrase->phraseUuid) && !screen->busy() &&
                       !screen->reviewPanel()->fields().answering;
            },
            test::kUiWaitMs);
        return shown ? shownReview() : nullptr;
    }

    db::Phrase stored(const std::string& phraseUuid) {
        const auto phrase = test::runTask(m_app->phrasesController()->getByUuid(phraseUuid));
        EXPECT_TRUE(phrase);
        return phrase.value_or(db::Phrase{});
    }

    // Grades the shown phrase and waits until the screen is ready again.
    void grade(RepeatScreen& screen, bool correct) {
        const std::size_t before = screen.answers().size();
        const RepeatReviewPanelFields& fields = screen.reviewPanel()->fields();
        fields.onGrade(correct, fields.phrase->phraseUuid);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !screen.busy() && screen.answers().size() == before + 1; },
                            test::kUiWaitMs));
    }

    test::TempDir m_dir;
    test::FakeService m_service{core::systemClock()};
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    std::shared_ptr<test::MemorySecretStore> m_secrets =
        std::make_shared<test::MemorySecretStore>();
    test::LogSink m_log;
    // Now, with a part below the millisecond.
    test::FakeClock m_clock{core::systemClock().now() / 1000 * 1000 + 457};
    // How long the screen's cue has been shown.
    test::ManualMonotonicClock m_panelClock;
    // The screen's delays; null: real timers.
    test::ManualUiTimers* m_timers = nullptr;
    // The worker's settings; a fixture changes them before the start.
    app::WorkerHostOptions m_worker;
    test::RealWorkerApp m_app;
    db::Deck m_deck;
    std::vector<db::Phrase> m_seeded;
};

TEST_F(RepeatScreenRealWorkerTest, GradesAtTheScreensMicrosecondTimeAndUndoesThatAnswer) {
    RepeatScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);

    const db::Phrase shown = *screen->reviewPanel()->fields().phrase;
    const db::Phrase other = shown.phraseUuid == m_seeded[0].phraseUuid ? m_seeded[1] : m_seeded[0];
    screen->reviewPanel()->fields().onGrade(true, shown.phraseUuid);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& next = screen->reviewPanel()->fields().phrase;
            return next && next->phraseUuid == other.phraseUuid && !screen->busy() &&
                   screen->lastAnswer() && screen->lastAnswer()->timestamp == m_clock.now();
        },
        test::kUiWaitMs));

    const db::Phrase answered = stored(shown.phraseUuid);
    EXPECT_EQ(answered.lastAnsweredAt, m_clock.now());
    EXPECT_EQ(historyLength(answered), 1U);

    screen->reviewPanel()->fields().onCancelLastAnswer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->actionCard().has_value() && !screen->busy(); },
                                test::kUiWaitMs));

    EXPECT_EQ(historyLength(stored(shown.phraseUuid)), 0U);
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::info, "Undone: " + shown.content));
    ASSERT_TRUE(std::holds_alternative<UndoneCard>(*screen->actionCard()));
    EXPECT_EQ(actionCardPhrase(*screen->actionCard()).phraseUuid, shown.phraseUuid);
}

TEST_F(RepeatScreenRealWorkerTest, IForgotOnARowAndBulkUndoChangeTheStoredHistories) {
    RepeatScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // Both phrases answered once, wrong, so both stay due.
    grade(*screen, false);
    m_clock.advance(1'000'000);
    grade(*screen, false);
    ASSERT_EQ(screen->answers().size(), 2U);
    const core::Answer newest = screen->answers()[0];
    ASSERT_TRUE(newest.phraseUuid);
    EXPECT_EQ(historyLength(stored(*newest.phraseUuid)), 1U);

    // "I forgot" on the newest row: one more (wrong) answer for its phrase.
    m_clock.advance(1'000'000);
    screen->historyList()->rowTrailing(0)->selectKey(QStringLiteral("i_forgot"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->answers().size() == 3U; },
                                test::kUiWaitMs));
    const std::vector<core::Answer> history = core::decodeAnswerHistory(
        stored(*newest.phraseUuid).answers, stored(*newest.phraseUuid).lastAnsweredAt);
    ASSERT_EQ(history.size(), 2U);
    EXPECT_FALSE(history.back().correct);
    EXPECT_EQ(history.back().timestamp, m_clock.now());

    // Bulk undo of the two older answers, one of each phrase.
    const core::Answer second = screen->answers()[1];
    const core::Answer third = screen->answers()[2];
    screen->onSelectAnswer(second);
    screen->onToggleAnswerSelection(third);
    screen->bulkCancelAnswers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->answers().size() == 1U; },
                                test::kUiWaitMs));
    std::size_t total = 0;
    for (const db::Phrase& phrase : m_seeded) {
        total += historyLength(stored(phrase.phraseUuid));
    }
    EXPECT_EQ(total, 1U);
    EXPECT_TRUE(m_log.contains("main", core::LogLevel::info, "2 answers undone."));
}

// The clicks of a user on the grading buttons, each as a real press and
// release on the window; the screen's delays run on virtual time.
class RepeatScreenRealWorkerClickTest : public RepeatScreenRealWorkerTest {
protected:
    void SetUp() override {
        m_timers = &m_virtualTimers;
        RepeatScreenRealWorkerTest::SetUp();
    }

    static DecisionButton* correctButton(RepeatScreen& screen) {
        for (auto* button : screen.reviewPanel()->findChildren<DecisionButton*>()) {
            if (button->toolTip() == QStringLiteral("Correct") && button->isVisible()) {
                return button;
            }
        }
        ADD_FAILURE() << "no Correct button";
        return nullptr;
    }

    // The phrase whose cue is painted, once the screen takes a grade for it
    // and it is not `previous`.
    static std::optional<std::string> waitForNextCue(RepeatScreen& screen,
                                                     const std::string& previous) {
        std::optional<std::string> shown;
        const bool painted = QTest::qWaitFor(
            [&] {
                const auto& onScreen = screen.reviewPanel()->shownPhrase();
                if (!onScreen || onScreen->phraseUuid == previous || screen.busy() ||
                    !screen.reviewPanel()->gradingOpen()) {
                    return false;
                }
                shown = onScreen->phraseUuid;
                return true;
            },
            test::kUiWaitMs);
        return painted ? shown : std::nullopt;
    }

    // A review screen whose first cue is painted and takes a grade, with its
    // "Correct" tick.
    struct Opened {
        RepeatScreen* screen = nullptr;
        DecisionButton* correct = nullptr;
        std::string first;
    };
    std::optional<Opened> openOnFirstCue() {
        RepeatScreen* screen = openScreen();
        if (screen == nullptr) {
            return std::nullopt;
        }
        DecisionButton* correct = correctButton(*screen);
        const std::optional<std::string> painted = waitForNextCue(*screen, "");
        if (correct == nullptr || !painted) {
            return std::nullopt;
        }
        return Opened{screen, correct, *painted};
    }

    std::size_t storedAnswers(const std::vector<db::Phrase>& phrases) {
        std::size_t total = 0;
        for (const db::Phrase& phrase : phrases) {
            total += historyLength(stored(phrase.phraseUuid));
        }
        return total;
    }

    test::ManualUiTimers m_virtualTimers;
};

TEST_F(RepeatScreenRealWorkerClickTest, APressWhileAGradeRunsRecordsNothingAndTheButtonsGreyOut) {
    const std::optional<Opened> opened = openOnFirstCue();
    ASSERT_TRUE(opened);
    RepeatScreen* screen = opened->screen;
    DecisionButton* correct = opened->correct;
    const std::string first = opened->first;

    // The record is on its way: the worker's answer waits for the event loop.
    m_panelClock.readCue();
    QTest::mouseClick(correct, Qt::LeftButton);
    ASSERT_TRUE(screen->busy());
    m_virtualTimers.advance(RepeatReviewPanel::kAnsweringGreyAfter);
    EXPECT_FALSE(correct->hasOnTap());
    EXPECT_EQ(correct->effectiveColour(), QColor(0x9E, 0x9E, 0x9E));
    QTest::mouseClick(correct, Qt::LeftButton);
    EXPECT_FALSE(correct->isDown());

    const std::optional<std::string> next = waitForNextCue(*screen, first);
    ASSERT_TRUE(next);
    EXPECT_TRUE(correct->isEnabled());
    // Both phrases stay as they were but for the one answer of the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->answers().size() == 1U; }, test::kUiWaitMs));
    EXPECT_EQ(historyLength(stored(first)), 1U);
    EXPECT_EQ(historyLength(stored(*next)), 0U);
    EXPECT_EQ(storedAnswers(m_seeded), 1U);
}

// Another connection holds the database's write lock, as a slow disk
// would, while "Correct", focused by Tab, grades by Space: the answer waits
// for the lock. Meanwhile the tick is greyed but keeps the focus, and a
// Space records nothing; once the lock is let go and the answer has ended,
// the tick still has the focus and a fresh Space 600 ms after the first,
// by its timestamp, stores the answer of the phrase then shown.
TEST_F(RepeatScreenRealWorkerClickTest, AFocusedTickKeepsTheFocusWhileTheWriteLockIsHeldElsewhere) {
    const test::ScopedDoubleClickInterval doubleClick(std::chrono::milliseconds(400));
    // A third phrase stays due after the two grades, so the tick stays enabled.
    m_seeded.push_back(test::runTask(
        m_app->phrasesController()->create("Danke", "Thank you", m_deck.deckUuid)));
    const std::optional<Opened> opened = openOnFirstCue();
    ASSERT_TRUE(opened);
    RepeatScreen* screen = opened->screen;
    DecisionButton* correct = opened->correct;
    const std::string first = opened->first;
    correct->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), correct);

    test::HeldWriteLock lock(getMivorDatabasePath(m_documents, "mivor"));
    constexpr ulong kPressedAt = 9'000'000;
    m_panelClock.readCue();
    test::tapKeyAt(Qt::Key_Space, kPressedAt);
    ASSERT_TRUE(screen->busy());
    m_virtualTimers.advance(RepeatReviewPanel::kAnsweringGreyAfter);
    EXPECT_FALSE(correct->hasOnTap());
    EXPECT_EQ(correct->effectiveColour(), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(QApplication::focusWidget(), correct);
    m_panelClock.advance(std::chrono::milliseconds(300));
    test::tapKeyAt(Qt::Key_Space, kPressedAt + 300);
    EXPECT_TRUE(screen->busy());
    lock.release();

    const std::optional<std::string> next = waitForNextCue(*screen, first);
    ASSERT_TRUE(next);
    EXPECT_EQ(QApplication::focusWidget(), correct);
    EXPECT_EQ(historyLength(stored(first)), 1U);
    m_clock.advance(1'000'000);
    m_panelClock.advance(std::chrono::milliseconds(300));
    test::tapKeyAt(Qt::Key_Space, kPressedAt + 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->answers().size() == 2U; },
                                test::kUiWaitMs));
    EXPECT_EQ(screen->answers().front(), core::Answer(m_clock.now(), true, *next));
    EXPECT_EQ(historyLength(stored(*next)), 1U);
    EXPECT_EQ(storedAnswers(m_seeded), 2U);
    EXPECT_EQ(QApplication::focusWidget(), correct);
}

TEST_F(RepeatScreenRealWorkerClickTest,
       APressWhoseCueWasReplacedBeforeItWasHandledRecordsNothingForTheNewPhrase) {
    const std::optional<Opened> opened = openOnFirstCue();
    ASSERT_TRUE(opened);
    RepeatScreen* screen = opened->screen;
    DecisionButton* correct = opened->correct;
    const std::string first = opened->first;

    // A second press on the graded cue, still shown; its release is handled
    // only once the next cue has been painted.
    m_panelClock.readCue();
    QTest::mouseClick(correct, Qt::LeftButton);
    QTest::mousePress(correct, Qt::LeftButton);
    const std::optional<std::string> next = waitForNextCue(*screen, first);
    ASSERT_TRUE(next);
    QTest::mouseRelease(correct, Qt::LeftButton);
    test::settle();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->answers().size() == 1U; },
                                test::kUiWaitMs));
    ASSERT_TRUE(screen->reviewPanel()->shownPhrase());
    EXPECT_EQ(screen->reviewPanel()->shownPhrase()->phraseUuid, *next);
    EXPECT_FALSE(screen->lastAnswer() && screen->lastAnswer()->phraseUuid == *next);
    EXPECT_EQ(historyLength(stored(first)), 1U);
    EXPECT_EQ(historyLength(stored(*next)), 0U);
}

// Two clicks a second, by their timestamps and on the panel's clock (the
// fastest pace beyond the double-click interval), each once the screen
// takes a grade: every click is stored, for the phrase shown at it, and by
// then the list and the header count the click before.
TEST_F(RepeatScreenRealWorkerClickTest,
       TwoHundredGradesTwoASecondStoreOneAnswerForEachPhraseShownAtItsPress) {
    const test::ScopedDoubleClickInterval doubleClick(std::chrono::milliseconds(400));
    constexpr int kGrades = 200;
    for (int i = static_cast<int>(m_seeded.size()); i < kGrades + 1; ++i) {
        m_seeded.push_back(test::runTask(m_app->phrasesController()->create(
            "Satz " + std::to_string(i), "Sentence " + std::to_string(i), m_deck.deckUuid)));
    }
    RepeatScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    DecisionButton* correct = correctButton(*screen);
    ASSERT_NE(correct, nullptr);

    // Each click 500 ms after the one before, on the cue then painted; a
    // right answer takes each phrase out of the due ones.
    std::vector<std::string> pressedOn;
    std::string previous;
    for (int grade = 0; grade < kGrades; ++grade) {
        const std::optional<std::string> shown = waitForNextCue(*screen, previous);
        ASSERT_TRUE(shown) << "grade " << grade;
        if (grade > 0) {
            ASSERT_FALSE(screen->answers().empty());
            EXPECT_EQ(screen->answers().front(), core::Answer(m_clock.now(), true, previous))
                << "grade " << grade;
            EXPECT_EQ(screen->answers().size(), std::min<std::size_t>(grade, 100))
                << "grade " << grade;
            const QuickStatsOutput stats =
                test::runTask(m_app->repeatController()->getQuickStats(m_deck.deckUuid));
            EXPECT_EQ(screen->headerText().toStdString(),
                      std::to_string(stats.answeredToday) + " / " + std::to_string(stats.dueCount))
                << "grade " << grade;
        }
        pressedOn.push_back(*shown);
        previous = *shown;
        m_clock.advance(1'000);
        m_panelClock.advance(std::chrono::milliseconds(500));
        test::clickAt(correct, 5'000'000 + 500 * static_cast<ulong>(grade));
    }
    // The list (the newest 100) has caught up with the last click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !screen->busy() && !screen->answers().empty() &&
                   screen->answers().front().phraseUuid == pressedOn.back();
        },
        test::kUiWaitMs));

    std::vector<std::string> answered;
    for (const db::Phrase& phrase : m_seeded) {
        const std::size_t answers = historyLength(stored(phrase.phraseUuid));
        EXPECT_LE(answers, 1U) << phrase.content;
        if (answers == 1U) {
            answered.push_back(phrase.phraseUuid);
        }
    }
    std::vector<std::string> expected = pressedOn;
    std::sort(expected.begin(), expected.end());
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(kGrades));
}

// What another screen (Add, Search) does to the phrase the review shows.
enum class ElsewhereChange { deleted, moved, edited };

// How the user comes back to the review: by the drawer from another screen,
// or by closing a page pushed over it.
enum class ComingBack { reentered, returned };

struct ElsewhereRow {
    const char* name;
    ElsewhereChange change;
    ComingBack way;
    friend void PrintTo(const ElsewhereRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenRealWorkerElsewhereTest : public RepeatScreenRealWorkerTest,
                                            public testing::WithParamInterface<ElsewhereRow> {
protected:
    // The application's own review screen on the repeat route, reached from
    // the decks screen, once it shows a phrase and takes a grade.
    RepeatScreen* goToRepeat() {
        for (const TopRoute route : {TopRoute::decks, TopRoute::repeat}) {
            if (!m_app->navigator()->pushReplacement(
                    m_app->navigator()->generateRoute(RouteSettings{routeName(route), {}}))) {
                return nullptr;
            }
            m_app->navigator()->finishTransition();
        }
        QPointer<RepeatScreen> screen;
        const bool shown = QTest::qWaitFor(
            [&] {
                screen = qobject_cast<RepeatScreen*>(m_app->navigator()->currentRoute()->page());
                return screen && screen->reviewPanel() && screen->reviewPanel()->fields().phrase &&
                       !screen->busy();
            },
            test::kUiWaitMs);
        return shown ? screen.data() : nullptr;
    }

    // Whether a red bar was shown (the screens log each as severe).
    bool barShown() const {
        const auto records = m_log.records();
        return std::any_of(records.begin(), records.end(), [](const core::LogRecord& record) {
            return record.loggerName == "main" && record.level == core::LogLevel::severe;
        });
    }

    void change(ElsewhereChange how, const db::Phrase& phrase) {
        switch (how) {
            case ElsewhereChange::deleted:
                test::runTask(m_app->phrasesController()->deletePhrase(phrase.phraseUuid));
                break;
            case ElsewhereChange::moved: {
                const db::Deck other =
                    test::runTask(m_app->decksController()->create("Español", "spa", {"eng"}));
                test::runTask(
                    m_app->phrasesController()->bulkMove({phrase.phraseUuid}, other.deckUuid));
                break;
            }
            case ElsewhereChange::edited:
                test::runTask(m_app->phrasesController()->update(phrase.phraseUuid, phrase.deckUuid,
                                                                 "Guten Tag", "Good day"));
                break;
        }
    }
};

TEST_P(RepeatScreenRealWorkerElsewhereTest, ThePhraseShownIsReadAgainWhenTheUserComesBack) {
    const ElsewhereRow& row = GetParam();
    RepeatScreen* screen = goToRepeat();
    ASSERT_NE(screen, nullptr);
    const db::Phrase shown = *screen->reviewPanel()->fields().phrase;
    const db::Phrase other = shown.phraseUuid == m_seeded[0].phraseUuid ? m_seeded[1] : m_seeded[0];

    if (row.way == ComingBack::reentered) {
        change(row.change, shown);
        screen = goToRepeat();
        ASSERT_NE(screen, nullptr);
    } else {
        m_app->navigator()->push(
            Route::page(RouteSettings{}, NavDirection::forward, [] { return new QWidget; }));
        m_app->navigator()->finishTransition();
        change(row.change, shown);
        ASSERT_TRUE(m_app->navigator()->pop());
        m_app->navigator()->finishTransition();
    }

    const bool edited = row.change == ElsewhereChange::edited;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& phrase = screen->reviewPanel()->fields().phrase;
            return phrase && !screen->busy() &&
                   (edited ? phrase->cue == "Good day" : phrase->phraseUuid == other.phraseUuid);
        },
        test::kUiWaitMs));
    const db::Phrase now = *screen->reviewPanel()->fields().phrase;
    if (edited) {
        EXPECT_EQ(now.phraseUuid, shown.phraseUuid);
        EXPECT_EQ(now.content, "Guten Tag");
        EXPECT_EQ(now, stored(shown.phraseUuid));
    } else {
        EXPECT_EQ(now, stored(other.phraseUuid));
    }
    ASSERT_TRUE(CurrentChallenge::current());
    EXPECT_EQ(*CurrentChallenge::current(), now);
    EXPECT_FALSE(barShown());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatScreenRealWorkerElsewhereTest,
    testing::Values(
        ElsewhereRow{"DeletedThenReentered", ElsewhereChange::deleted, ComingBack::reentered},
        ElsewhereRow{"MovedThenReentered", ElsewhereChange::moved, ComingBack::reentered},
        ElsewhereRow{"EditedThenReentered", ElsewhereChange::edited, ComingBack::reentered},
        ElsewhereRow{"DeletedUnderAPage", ElsewhereChange::deleted, ComingBack::returned},
        ElsewhereRow{"MovedUnderAPage", ElsewhereChange::moved, ComingBack::returned},
        ElsewhereRow{"EditedUnderAPage", ElsewhereChange::edited, ComingBack::returned}),
    [](const testing::TestParamInfo<ElsewhereRow>& row) { return std::string(row.param.name); });

// The phrase is deleted while the screen shows it and no return tells the
// screen: the grade fails at the worker, and the review moves on to the
// next due phrase without a technical text.
TEST_F(RepeatScreenRealWorkerClickTest, AGradeOnAPhraseDeletedBehindTheScreensBackMovesOn) {
    RepeatScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    DecisionButton* correct = correctButton(*screen);
    ASSERT_NE(correct, nullptr);
    const std::optional<std::string> painted = waitForNextCue(*screen, "");
    ASSERT_TRUE(painted);
    const std::string other =
        *painted == m_seeded[0].phraseUuid ? m_seeded[1].phraseUuid : m_seeded[0].phraseUuid;
    test::runTask(m_app->phrasesController()->deletePhrase(*painted));

    m_panelClock.readCue();
    QTest::mouseClick(correct, Qt::LeftButton);

    const std::optional<std::string> next = waitForNextCue(*screen, *painted);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, other);
    EXPECT_EQ(historyLength(stored(other)), 0U);
    const auto records = m_log.records();
    for (const core::LogRecord& record : records) {
        EXPECT_EQ(record.message.find("Bad state"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("Failed to record answer"), std::string::npos)
            << record.message;
    }
    ASSERT_TRUE(screen->reviewPanel()->fields().phrase);
    EXPECT_EQ(screen->reviewPanel()->fields().phrase->phraseUuid, other);
}

// A grade whose answer waits for the database's write lock, held by
// another connection, while the user leaves the review through the drawer
// and comes back: after the answer was stored, or before. Either way the
// phrase answered holds that one answer and the review shows another phrase.
enum class ComesBack { afterStored, beforeStored };

void PrintTo(ComesBack way, std::ostream* os) {
    *os << (way == ComesBack::afterStored ? "AfterStored" : "BeforeStored");
}

class RepeatScreenRealWorkerLeaveTest : public RepeatScreenRealWorkerTest,
                                        public testing::WithParamInterface<ComesBack> {
protected:
    // The review shown once it shows a phrase other than `previous` and
    // takes a grade; null when it never does.
    RepeatScreen* waitForPhraseOtherThan(const std::string& previous) {
        return waitForReview([&previous](const std::string& uuid) { return uuid != previous; });
    }
};

TEST_P(RepeatScreenRealWorkerLeaveTest, TheAnswerIsStoredOnceAndTheReviewMovesOn) {
    m_seeded.push_back(test::runTask(
        m_app->phrasesController()->create("Danke", "Thank you", m_deck.deckUuid)));
    ASSERT_TRUE(navigate(TopRoute::repeat, TopRoute::decks));
    ASSERT_TRUE(navigate(TopRoute::decks, TopRoute::repeat));
    RepeatScreen* screen = waitForPhraseOtherThan("");
    ASSERT_NE(screen, nullptr);
    const std::string answered = screen->reviewPanel()->fields().phrase->phraseUuid;

    test::HeldWriteLock lock(getMivorDatabasePath(m_documents, "mivor"));
    ASSERT_TRUE(screen->reviewPanel()->fields().onGrade(true, answered));
    ASSERT_TRUE(screen->busy());
    ASSERT_TRUE(navigate(TopRoute::repeat, TopRoute::add));
    if (GetParam() == ComesBack::afterStored) {
        lock.release();
        // Read behind the write: it answers once the answer is stored.
        ASSERT_EQ(historyLength(stored(answered)), 1U);
        ASSERT_TRUE(navigate(TopRoute::add, TopRoute::repeat));
    } else {
        ASSERT_TRUE(navigate(TopRoute::add, TopRoute::repeat));
        RepeatScreen* again = shownReview();
        ASSERT_NE(again, nullptr);
        // The worker is still held: the decks load, and the phrase whose
        // answer waits takes no second grade.
        test::settle();
        EXPECT_TRUE(RepeatAnswersInFlight::instance().holds(answered));
        EXPECT_FALSE(again->decks());
        EXPECT_EQ(again->headerText(), QStringLiteral("-- / --"));
        EXPECT_FALSE(again->grade(true, answered));
        lock.release();
    }

    RepeatScreen* again = waitForPhraseOtherThan(answered);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(historyLength(stored(answered)), 1U);
    std::size_t total = 0;
    for (const db::Phrase& phrase : m_seeded) {
        total += historyLength(stored(phrase.phraseUuid));
    }
    EXPECT_EQ(total, 1U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->answers().size() == 1U; }, test::kUiWaitMs));
    // The application's own screen stamps answers with the system clock.
    EXPECT_EQ(again->answers().front().phraseUuid, answered);
    EXPECT_TRUE(again->answers().front().correct);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatScreenRealWorkerLeaveTest,
                         testing::Values(ComesBack::afterStored, ComesBack::beforeStored),
                         [](const testing::TestParamInfo<ComesBack>& row) {
                             return std::string(row.param == ComesBack::afterStored ? "AfterStored"
                                                                                    : "BeforeStored");
                         });

// --- A failed grade is said before the work queued behind it ----------------------

// Where the grade's outcome finds the user.
enum class FailedGradeScene {
    // On the review that graded, while another connection holds the
    // database's write lock.
    gradedHere,
    // On a review entered through the drawer while the answer waited for
    // that lock.
    enteredWhileOnItsWay,
    // On the review that graded a phrase deleted on another screen before;
    // no lock.
    phraseDeletedElsewhere,
};

struct FailedGradeRow {
    const char* name;
    FailedGradeScene scene;
    friend void PrintTo(const FailedGradeRow& row, std::ostream* os) { *os << row.name; }
};

// What the review showed when the first of two night-mode saves, sent
// right after the grade, reached the interface.
struct SeenAtFirstSave {
    bool saveFailed = false;
    bool failureAsked = false;
    bool busy = true;
    bool answerOnItsWay = true;
    bool gradingOpen = false;
};

// The worker gives up on the lock within 100 ms, so each write behind it
// fails in the order it was sent; nothing depends on the machine's speed,
// only on the order in which the outcomes reach the interface.
class RepeatScreenRealWorkerShortLockTest : public RepeatScreenRealWorkerTest {
protected:
    void SetUp() override {
        m_worker.tuning.lockWait = test::kGiveUpOnTheLockSoon;
        RepeatScreenRealWorkerTest::SetUp();
    }

    bool failureAsked(const std::string& start = "Failed to record answer") const {
        return m_log.containsStartingWith("main", core::LogLevel::severe, start);
    }

    SeenAtFirstSave look(bool saveFailed, const std::string& graded) const {
        SeenAtFirstSave seen;
        seen.saveFailed = saveFailed;
        seen.failureAsked = failureAsked();
        const RepeatScreen* screen = shownReview();
        seen.busy = screen == nullptr || screen->busy();
        seen.answerOnItsWay = RepeatAnswersInFlight::instance().holds(graded);
        seen.gradingOpen = screen != nullptr && screen->reviewPanel() != nullptr &&
                           !screen->reviewPanel()->fields().answering;
        return seen;
    }
};

class RepeatScreenRealWorkerFailedGradeTest : public RepeatScreenRealWorkerShortLockTest,
                                              public testing::WithParamInterface<FailedGradeRow> {};

TEST_P(RepeatScreenRealWorkerFailedGradeTest, TheFailureIsSaidAndTheGradeIsOpenBeforeTheWorkQueuedBehindItEnds) {
    const FailedGradeRow& row = GetParam();
    m_seeded.push_back(test::runTask(
        m_app->phrasesController()->create("Danke", "Thank you", m_deck.deckUuid)));
    ASSERT_TRUE(navigate(TopRoute::repeat, TopRoute::decks));
    ASSERT_TRUE(navigate(TopRoute::decks, TopRoute::repeat));
    RepeatScreen* screen = waitForReview([](const std::string&) { return true; });
    ASSERT_NE(screen, nullptr);
    const std::string graded = screen->reviewPanel()->fields().phrase->phraseUuid;
    const bool locked = row.scene != FailedGradeScene::phraseDeletedElsewhere;
    if (!locked) {
        test::runTask(m_app->phrasesController()->deletePhrase(graded));
    }

    std::optional<test::HeldWriteLock> lock;
    if (locked) {
        lock.emplace(getMivorDatabasePath(m_documents, "mivor"));
    }
    ASSERT_TRUE(screen->reviewPanel()->fields().onGrade(true, graded));
    ASSERT_TRUE(screen->busy());
    if (row.scene == FailedGradeScene::enteredWhileOnItsWay) {
        ASSERT_TRUE(navigate(TopRoute::repeat, TopRoute::add));
        ASSERT_TRUE(navigate(TopRoute::add, TopRoute::repeat));
        ASSERT_NE(shownReview(), nullptr);
        EXPECT_TRUE(RepeatAnswersInFlight::instance().holds(graded));
    }
    // Two switches of night mode behind the grade, each a write of its own.
    std::optional<SeenAtFirstSave> seen;
    const auto noteFirst = [this, &seen, &graded](bool failed) { seen = look(failed, graded); };
    const test::TaskProbe<void> firstSave(m_app->settingsController()->saveNightMode(true), noteFirst);
    const test::TaskProbe<void> secondSave(m_app->settingsController()->saveNightMode(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstSave.done() && secondSave.done(); }, test::kUiWaitMs));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->saveFailed, locked) << "the lock should hold the saves back";
    EXPECT_FALSE(seen->answerOnItsWay);
    if (locked) {
        // Told before anything the user queued since has ended.
        EXPECT_TRUE(seen->failureAsked);
        EXPECT_FALSE(seen->busy);
        if (row.scene == FailedGradeScene::gradedHere) {
            EXPECT_TRUE(seen->gradingOpen);
        }
        EXPECT_TRUE(m_log.containsStartingWith("main", core::LogLevel::severe,
                                               "Failed to record answer: database is locked"));
        lock->release();
        // Not stored: the same phrase takes the grade again, once.
        RepeatScreen* again = waitForReview([&](const std::string& uuid) { return uuid == graded; });
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(historyLength(stored(graded)), 0U);
        ASSERT_TRUE(again->reviewPanel()->fields().onGrade(true, graded));
        ASSERT_NE(waitForReview([&](const std::string& uuid) { return uuid != graded; }), nullptr);
        EXPECT_EQ(historyLength(stored(graded)), 1U);
    } else {
        // The phrase is gone: the review moves on with no technical text.
        ASSERT_NE(waitForReview([&](const std::string& uuid) { return uuid != graded; }), nullptr);
        test::settle();
        EXPECT_FALSE(failureAsked());
        for (const core::LogRecord& record : m_log.records()) {
            EXPECT_EQ(record.message.find("Bad state"), std::string::npos) << record.message;
        }
    }
    std::size_t answers = 0;
    for (const db::Phrase& phrase : m_seeded) {
        if (phrase.phraseUuid != graded || locked) {
            answers += historyLength(stored(phrase.phraseUuid));
        }
    }
    EXPECT_EQ(answers, locked ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RepeatScreenRealWorkerFailedGradeTest,
    testing::Values(FailedGradeRow{"GradedHere", FailedGradeScene::gradedHere},
                    FailedGradeRow{"EnteredWhileOnItsWay", FailedGradeScene::enteredWhileOnItsWay},
                    FailedGradeRow{"PhraseDeletedElsewhere", FailedGradeScene::phraseDeletedElsewhere}),
    [](const testing::TestParamInfo<FailedGradeRow>& row) { return std::string(row.param.name); });

// --- A failed change of the last answer, the same way ---------------------------

// Where the user changes the correctness of the answer just stored.
enum class AnswerChange {
    // The panel's thumbs, which show the new correctness at once.
    markedOnThePanel,
    // The list row's correctness icon, which shows nothing before the worker.
    flippedInTheList,
};

struct AnswerChangeRow {
    const char* name;
    AnswerChange change;
    friend void PrintTo(const AnswerChangeRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatScreenRealWorkerFailedChangeTest : public RepeatScreenRealWorkerShortLockTest,
                                               public testing::WithParamInterface<AnswerChangeRow> {};

// The change is refused behind another connection's lock, with two
// night-mode saves queued behind it: the failure is said, the answer shows
// as stored and the grading buttons are back before the first save's
// outcome comes (the reload of the answers waits behind both saves).
TEST_P(RepeatScreenRealWorkerFailedChangeTest, TheFailureIsSaidAndTheButtonsBackBeforeTheWorkQueuedBehindItEnds) {
    const AnswerChangeRow& row = GetParam();
    ASSERT_TRUE(navigate(TopRoute::repeat, TopRoute::decks));
    ASSERT_TRUE(navigate(TopRoute::decks, TopRoute::repeat));
    RepeatScreen* screen = waitForReview([](const std::string&) { return true; });
    ASSERT_NE(screen, nullptr);
    const std::string graded = screen->reviewPanel()->fields().phrase->phraseUuid;
    ASSERT_TRUE(screen->reviewPanel()->fields().onGrade(true, graded));
    ASSERT_NE(waitForReview([&](const std::string& uuid) { return uuid != graded; }), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->answers().size() == 1U; }, test::kUiWaitMs));
    const core::Answer answered = screen->answers().front();
    ASSERT_TRUE(answered.correct);

    test::HeldWriteLock lock(getMivorDatabasePath(m_documents, "mivor"));
    if (row.change == AnswerChange::markedOnThePanel) {
        screen->reviewPanel()->fields().onMarkLastAnswer(false);
        ASSERT_TRUE(screen->lastAnswer());
        EXPECT_FALSE(screen->lastAnswer()->correct) << "the thumbs show the change at once";
    } else {
        screen->toggleAnswerCorrectness(answered);
    }
    ASSERT_TRUE(screen->busy());
    std::optional<SeenAtFirstSave> seen;
    bool shownAsStored = false;
    const auto noteFirst = [&](bool failed) {
        seen = look(failed, graded);
        seen->failureAsked = failureAsked("Failed to update answer: database is locked");
        shownAsStored = screen->lastAnswer() == std::optional<core::Answer>(answered);
    };
    const test::TaskProbe<void> firstSave(m_app->settingsController()->saveNightMode(true), noteFirst);
    const test::TaskProbe<void> secondSave(m_app->settingsController()->saveNightMode(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstSave.done() && secondSave.done(); }, test::kUiWaitMs));
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->saveFailed) << "the lock should hold the saves back";
    EXPECT_TRUE(seen->failureAsked);
    EXPECT_FALSE(seen->busy);
    EXPECT_TRUE(seen->gradingOpen);
    EXPECT_TRUE(shownAsStored);

    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy() && screen->answers().size() == 1U; }, test::kUiWaitMs));
    test::settle();
    EXPECT_EQ(screen->lastAnswer(), std::optional<core::Answer>(answered));
    const std::vector<core::Answer> history =
        core::decodeAnswerHistory(stored(graded).answers, stored(graded).lastAnsweredAt);
    ASSERT_EQ(history.size(), 1U);
    EXPECT_TRUE(history.front().correct);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepeatScreenRealWorkerFailedChangeTest,
    testing::Values(AnswerChangeRow{"MarkedOnThePanel", AnswerChange::markedOnThePanel},
                    AnswerChangeRow{"FlippedInTheList", AnswerChange::flippedInTheList}),
    [](const testing::TestParamInfo<AnswerChangeRow>& row) { return std::string(row.param.name); });

// Logged in at the fake service, which offers one dictionary for the deck's
// languages (deu → eng) with an article for "Morgen".
class RepeatScreenRealWorkerLookupTest : public RepeatScreenRealWorkerTest {
protected:
    static constexpr const char* kDictionaryUuid = "0190a000-0000-7000-8000-0000000000e1";

    void SetUp() override {
        const test::IssuedTokens tokens = m_service.auth().issueTokens();
        m_secrets->entries[QStringLiteral("mivor_access_token")] =
            QString::fromStdString(tokens.accessToken);
        m_secrets->entries[QStringLiteral("mivor_refresh_token")] =
            QString::fromStdString(tokens.refreshToken);
        m_service.dictionary().setDictionaries({test::FakeJson{{"dictionaryUuid", kDictionaryUuid},
                                                               {"name", "Alpha"},
                                                               {"sourceLanguage", "deu"},
                                                               {"targetLanguage", "eng"}}});
        m_service.dictionary().clearArticles();
        m_service.dictionary().addArticle(
            kDictionaryUuid, test::FakeJson{{"articleUuid", "0190a000-0000-7000-8000-0000000000f1"},
                                            {"title", "Morgen"},
                                            {"body", "morning"}});
        m_service.dictionary().setLongTaskKnobs(test::LongTaskKnobs{.pollsUntilDone = 1});
        RepeatScreenRealWorkerTest::SetUp();
    }
};

TEST_F(RepeatScreenRealWorkerLookupTest, TheRefreshFetchesTheDictionaryAndAHoverShowsItsArticle) {
    RepeatScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // F5: while no cached dictionary serves the deck the list is fetched (the
    // worker may also have fetched it on its own since it started).
    test::runTask(screen->refresh(), test::kUiWaitMs);
    ASSERT_EQ(screen->deckDictionaries().size(), 1U);
    EXPECT_EQ(screen->deckDictionaries()[0].dictionary_uuid(), kDictionaryUuid);

    // Grade until "Guten Morgen" is the last answer, then hover "Morgen".
    for (int i = 0; i < 2 && screen->reviewPanel()->fields().lastAnswerContent !=
                                 QStringLiteral("Guten Morgen");
         ++i) {
        m_clock.advance(1'000'000);
        grade(*screen, false);
    }
    ASSERT_EQ(screen->reviewPanel()->fields().lastAnswerContent, QStringLiteral("Guten Morgen"));
    screen->reviewPanel()->fields().onLookupWord(QStringLiteral("Guten Morgen"),
                                                 QStringLiteral("Morgen"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& state = screen->lookupState();
            return state && state->value().articles && !state->value().articles->empty();
        },
        test::kUiWaitMs));
    bool found = false;
    for (const auto& [key, list] : *screen->lookupState()->value().articles) {
        for (const auto& article : list.articles()) {
            found = found || (key == "Morgen" && article.body() == "morning");
        }
    }
    EXPECT_TRUE(found) << [&] {
        std::string keys;
        for (const auto& [key, list] : *screen->lookupState()->value().articles) {
            keys += key + "(" + std::to_string(list.articles_size()) + ") ";
            for (const auto& article : list.articles()) {
                keys += article.title() + "/" + article.body() + " ";
            }
        }
        return keys;
    }();
    for (auto* dialog : m_app->window().findChildren<DictDialog*>()) {
        dialog->reject();
    }
}

}  // namespace
}  // namespace mivor::ui
