// The practice screen over the real worker and the fake service: a logged-in
// account holding "llm" gets a generated task, its typed answer evaluated by
// the service, and "I forgot" lands in the phrase's answer history; clicks
// on "I forgot" store one wrong answer a gesture, only for a phrase whose
// card was on screen at the press and had been shown a moment; "I forgot"
// in a card's menu stores one for the phrase in view on every draw,
// however the draw came.

#include "application/workers/worker_host.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_http.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/decision_button.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/common/run_task.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_phrase_card.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_screen.h"
#include "ui/practice/practice_task_slider.h"
#include "ui/support/manual_monotonic_clock.h"
#include "ui/support/settle.h"
#include "ui/support/timed_input.h"

#include "held_write_lock.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kTask = "Greet a neighbour this morning.";

// Every string value in a JSON document.
void collectStrings(const test::FakeJson& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const auto& item : value) {
            collectStrings(item, out);
        }
    }
}

TEST(PracticeScreenRealWorkerTest, AGeneratedTaskIsAnsweredEvaluatedAndIForgotRecordsAWrongAnswer) {
    test::TempDir dir;
    test::FakeService service(core::systemClock());
    service.practice().setTaskText(std::string(kTask));
    service.practice().setEvaluation("Natural and correct.", 7);
    const std::string documents = getMivorDocumentsPath(dir.path());
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(getMivorDatabasePath(documents, "mivor")));
        database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, service.baseUrl());
        database.settingsDao().upsertSetting(db::SettingKey::email, "learner@example.com");
    }
    auto secrets = std::make_shared<test::MemorySecretStore>();
    const test::IssuedTokens tokens = service.auth().issueTokens();
    secrets->entries[QStringLiteral("mivor_access_token")] = QString::fromStdString(tokens.accessToken);
    secrets->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(tokens.refreshToken);

    app::WorkerHostOptions worker;
    // The online probe resolves a name that needs no network.
    worker.tuning.probeHost = "localhost";
    test::RealWorkerApp app({.documents = documents,
                             .downloads = dir.path() / "downloads",
                             .secrets = secrets,
                             .worker = worker});
    ASSERT_TRUE(app.started()) << app->initError().value_or("");
    ASSERT_TRUE(loggedInEmail().value());

    // The permissions as the service reports them.
    app::InfoFetchRequest fetch;
    test::runTask(app->client()->send(std::move(fetch)), test::kUiWaitMs);
    ASSERT_TRUE(test::runTask(app->practiceController()->checkLlmPermission(), test::kUiWaitMs));

    const db::Deck deck = test::runTask(app->decksController()->create("Deutsch", "deu", {"eng"}), test::kUiWaitMs);
    const db::Phrase p1 =
        test::runTask(app->phrasesController()->create("Guten Morgen", "Good morning", deck.deckUuid));
    test::runTask(app->settingsController()->saveLastUsedDeckUuid(deck.deckUuid));
    test::runTask(app->practiceController()->saveOptions(db::PracticeOptions{true}));

    QPointer<PracticeScreen> screen;
    // How long the draw's cards have been shown.
    test::ManualMonotonicClock panelClock;
    PracticeScreenDependencies dependencies;
    dependencies.monotonicClock = &panelClock;
    dependencies.decksController = app->decksController();
    dependencies.settingsController = app->settingsController();
    dependencies.practiceController = app->practiceController();
    dependencies.phrasesController = app->phrasesController();
    dependencies.routeObserver = &app->routeObserver();
    app->navigator()->push(Route::page(RouteSettings{}, NavDirection::forward, [&] {
        screen = new PracticeScreen(dependencies);
        return screen.data();
    }));
    app->navigator()->finishTransition();

    // The generated task arrives on the first plaque, with the mark.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!screen || !screen->plaques() || screen->plaques()->empty()) {
                return false;
            }
            const auto* ai = std::get_if<AiTaskPlaque>(&screen->plaques()->front());
            return ai != nullptr && ai->status() == AiTaskStatus::ready && screen->showInput() &&
                   screen->llmPermitted() && screen->canAct();
        },
        test::kUiWaitMs));
    EXPECT_EQ(std::get<AiTaskPlaque>(screen->plaques()->front()).task(), std::string(kTask));
    auto* mark = screen->panel()->taskSlider()->findChild<QLabel*>(QStringLiteral("practiceAiMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QStringLiteral("\u2728"));

    screen->panel()->answerField()->setText(QStringLiteral("Guten Morgen, Frau Weber!"));
    screen->panel()->taskDoneButton()->click();
    PracticeEvaluationDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = app->window().findChild<PracticeEvaluationDialog*>();
            return dialog != nullptr && dialog->result().has_value();
        },
        test::kUiWaitMs));
    EXPECT_EQ(dialog->result()->score, 7);
    ASSERT_NE(dialog->scoreBadge(), nullptr);
    EXPECT_EQ(dialog->scoreBadge()->text(), QStringLiteral("7"));
    EXPECT_EQ(PracticeEvaluationDialog::scoreColor(7), QColor(0x43, 0xA0, 0x47));
    const auto evaluations = service.requestsTo(test::Endpoint::PracticeEvaluateAnswer);
    ASSERT_EQ(evaluations.size(), 1u);
    std::vector<std::string> strings;
    collectStrings(test::FakeJson::parse(evaluations[0].body), strings);
    for (const std::string& expected : {std::string(kTask), std::string("Guten Morgen, Frau Weber!"),
                                       std::string("Guten Morgen"), std::string("Good morning")}) {
        EXPECT_NE(std::find(strings.begin(), strings.end(), expected), strings.end()) << expected;
    }
    dialog->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->canAct(); }, test::kUiWaitMs));

    panelClock.readCards();
    screen->panel()->forgotButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto fresh = test::runTask(app->phrasesController()->getByUuid(p1.phraseUuid));
            if (!fresh) {
                return false;
            }
            const auto answers = core::decodeAnswerHistory(fresh->answers, fresh->lastAnsweredAt);
            return !answers.empty() && !answers.back().correct;
        },
        test::kUiWaitMs));

    ASSERT_TRUE(app.close());
    appThemeMode().set(ThemeMode::light);
}

// An instant on the window system's clock, far from zero.
constexpr ulong kFirstPressAt = 9'000'000;

// The application over a real worker and a temporary documents folder, the
// fake service on loopback as its API; a deck "Deutsch" (deu → eng) of six
// phrases, chosen as the last used deck; and a practice screen of its own
// pushed over the first route, whose reading clock the test sets. The
// desktop's double-click interval is Qt's default, 400 ms.
class PracticeScreenRealWorkerGestureTest : public testing::Test {
protected:
    void SetUp() override {
        {
            db::MivorDatabase database(
                db::openMivorDatabaseConnection(getMivorDatabasePath(m_documents, "mivor")));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        m_app.start({.documents = m_documents,
                     .downloads = m_dir.path() / "downloads",
                     .windowSize = QSize(480, 900)});
        ASSERT_TRUE(m_app.started()) << m_app->initError().value_or("");

        m_deck = test::runTask(m_app->decksController()->create("Deutsch", "deu", {"eng"}),
                               test::kUiWaitMs);
        const std::pair<const char*, const char*> texts[] = {
            {"Guten Morgen", "Good morning"}, {"Bis später", "See you later"},
            {"Danke schön", "Thank you"},     {"Gute Nacht", "Good night"},
            {"Wie geht's?", "How are you?"},  {"Tschüss", "Bye"}};
        for (const auto& [content, cue] : texts) {
            m_seeded.push_back(
                test::runTask(m_app->phrasesController()->create(content, cue, m_deck.deckUuid)));
        }
        test::runTask(m_app->settingsController()->saveLastUsedDeckUuid(m_deck.deckUuid));
    }

    void TearDown() override {
        EXPECT_TRUE(m_app.close());
        appThemeMode().set(ThemeMode::light);
    }

    // Whether the screen takes input and its draw's cards have been painted.
    static bool ready(const PracticeScreen& screen) {
        return screen.canAct() && screen.panel()->shownDraw() == screen.panel()->fields().draw;
    }

    // Pushes a practice screen and waits until it shows a draw; null when it
    // never does.
    PracticeScreen* openScreen() {
        const QPointer<PracticeScreen> screen = pushScreen();
        const bool shown =
            QTest::qWaitFor([&] { return screen && ready(*screen); }, test::kUiWaitMs);
        return shown ? screen.data() : nullptr;
    }

    // Pushes a practice screen without waiting for it.
    QPointer<PracticeScreen> pushScreen() {
        QPointer<PracticeScreen> screen;
        PracticeScreenDependencies dependencies;
        dependencies.decksController = m_app->decksController();
        dependencies.settingsController = m_app->settingsController();
        dependencies.practiceController = m_app->practiceController();
        dependencies.phrasesController = m_app->phrasesController();
        dependencies.routeObserver = &m_app->routeObserver();
        dependencies.monotonicClock = &m_panelClock;
        m_app->navigator()->push(Route::page(RouteSettings{}, NavDirection::forward, [&] {
            screen = new PracticeScreen(dependencies);
            return screen.data();
        }));
        m_app->navigator()->finishTransition();
        return screen;
    }

    // The phrase whose card is in view.
    static std::string inView(const PracticeScreen& screen) {
        const std::vector<db::Phrase>& phrases = *screen.phrases();
        const int page = std::clamp(screen.phrasePage(), 0, static_cast<int>(phrases.size()) - 1);
        return phrases[static_cast<std::size_t>(page)].phraseUuid;
    }

    // Waits until the screen is ready with at least `draws` draws shown;
    // whether it has shown exactly that many.
    static bool waitForDraws(const PracticeScreen& screen, int draws) {
        const bool shown = QTest::qWaitFor(
            [&] { return screen.drawsShown() >= draws && ready(screen); }, test::kUiWaitMs);
        return shown && screen.drawsShown() == draws;
    }

    // The stored wrong answers of each seeded phrase.
    std::map<std::string, int> wrongAnswers() {
        std::map<std::string, int> counts;
        for (const db::Phrase& seeded : m_seeded) {
            const auto stored =
                test::runTask(m_app->phrasesController()->getByUuid(seeded.phraseUuid));
            EXPECT_TRUE(stored);
            int wrong = 0;
            if (stored) {
                for (const core::Answer& answer :
                     core::decodeAnswerHistory(stored->answers, stored->lastAnsweredAt)) {
                    wrong += answer.correct ? 0 : 1;
                }
            }
            counts[seeded.phraseUuid] = wrong;
        }
        return counts;
    }

    test::TempDir m_dir;
    test::FakeService m_service{core::systemClock()};
    const std::string m_documents = getMivorDocumentsPath(m_dir.path());
    test::ManualMonotonicClock m_panelClock;
    test::ScopedDoubleClickInterval m_doubleClick{std::chrono::milliseconds(400)};
    test::RealWorkerApp m_app;
    db::Deck m_deck;
    std::vector<db::Phrase> m_seeded;
};

// What starts the gesture.
enum class FirstPress { forgot, taskDone };

struct ForgotClickRow {
    const char* name;
    FirstPress first;
    // The "I forgot" click's timestamp after the first click's; absent: a
    // click without one.
    std::optional<int> clickedAfterMs;
    // How long the next draw's cards have been shown at that click.
    int shownForMs;
    bool secondRecords;
    friend void PrintTo(const ForgotClickRow& row, std::ostream* os) { *os << row.name; }
};

class PracticeScreenRealWorkerClickTest : public PracticeScreenRealWorkerGestureTest,
                                          public testing::WithParamInterface<ForgotClickRow> {};

// A click on "I forgot" or "Task done" moves on to the next draw; an "I
// forgot" click after it, made once that draw is on screen, stores a wrong
// answer for the phrase then in view only outside the double-click
// interval of the first click and once the new cards have been shown a
// moment. The first "I forgot" stores one for the phrase in view at its click.
TEST_P(PracticeScreenRealWorkerClickTest, IForgotStoresOneWrongAnswerAGestureForThePhraseInView) {
    const ForgotClickRow& row = GetParam();
    PracticeScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    m_panelClock.readCards();
    std::map<std::string, int> expected = wrongAnswers();

    const std::string firstInView = inView(*screen);
    const int drawsBefore = screen->drawsShown();
    if (row.first == FirstPress::forgot) {
        test::clickAt(screen->panel()->forgotButton(), kFirstPressAt);
        ++expected[firstInView];
    } else {
        test::clickAt(screen->panel()->taskDoneButton(), kFirstPressAt);
    }
    ASSERT_TRUE(waitForDraws(*screen, drawsBefore + 1));

    m_panelClock.advance(std::chrono::milliseconds(row.shownForMs));
    const std::string secondInView = inView(*screen);
    if (row.clickedAfterMs) {
        test::clickAt(screen->panel()->forgotButton(),
                      kFirstPressAt + static_cast<ulong>(*row.clickedAfterMs));
    } else {
        screen->panel()->forgotButton()->click();
    }
    test::settle();
    if (row.secondRecords) {
        ++expected[secondInView];
    }
    EXPECT_TRUE(waitForDraws(*screen, drawsBefore + (row.secondRecords ? 2 : 1)));
    EXPECT_EQ(wrongAnswers(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PracticeScreenRealWorkerClickTest,
    testing::Values(
        ForgotClickRow{"DoubleClick100ms", FirstPress::forgot, 100, 60, false},
        ForgotClickRow{"DoubleClick300ms", FirstPress::forgot, 300, 250, false},
        ForgotClickRow{"TwoClicks700ms", FirstPress::forgot, 700, 150, true},
        ForgotClickRow{"TaskDoneThenIForgot200ms", FirstPress::taskDone, 200, 150, false},
        ForgotClickRow{"AClickWithoutTimestamp", FirstPress::forgot, std::nullopt, 150, true}),
    [](const testing::TestParamInfo<ForgotClickRow>& row) { return std::string(row.param.name); });

// "I forgot" in a card's menu, chosen right after "Task done" drew, stores
// its wrong answer: a deliberate choice waits for no reading time and no
// double-click interval.
TEST_F(PracticeScreenRealWorkerGestureTest, TheCardMenusIForgotRightAfterADrawStoresItsAnswer) {
    PracticeScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    m_panelClock.readCards();
    std::map<std::string, int> expected = wrongAnswers();
    const int drawsBefore = screen->drawsShown();
    test::clickAt(screen->panel()->taskDoneButton(), kFirstPressAt);
    ASSERT_TRUE(waitForDraws(*screen, drawsBefore + 1));

    const std::vector<PracticePhraseCard*> cards = screen->panel()->phraseSlider()->cards();
    ASSERT_FALSE(cards.empty());
    ++expected[cards.front()->phrase().phraseUuid];
    cards.front()->runEntry(QStringLiteral("i_forgot"));
    EXPECT_TRUE(waitForDraws(*screen, drawsBefore + 2));
    EXPECT_EQ(wrongAnswers(), expected);
}

// The menu open on the screen now, or null.
QMenu* shownPopupMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks the entry of `menu` whose value is `value`; whether the menu took
// it (an enabled entry closes the menu, a disabled one leaves it open: it
// is then closed with Escape, which chooses nothing).
bool clickPracticeMenuEntry(QMenu& menu, const QString& value) {
    const QList<QAction*> actions = menu.actions();
    const auto entry =
        std::find_if(actions.begin(), actions.end(),
                     [&value](const QAction* action) { return action->data() == value; });
    if (entry == actions.end()) {
        ADD_FAILURE() << "no entry " << value.toStdString();
        return false;
    }
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(*entry).center());
    if (menu.isVisible()) {
        QTest::keyClick(&menu, Qt::Key_Escape);
        return false;
    }
    return true;
}

// What a card's menu shows and does: the real-worker fixture with a second
// deck, "Español" (spa → eng) of three phrases, to change to.
class PracticeScreenRealWorkerCardMenuTest : public PracticeScreenRealWorkerGestureTest {
protected:
    void SetUp() override {
        PracticeScreenRealWorkerGestureTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_otherDeck = test::runTask(m_app->decksController()->create("Español", "spa", {"eng"}),
                                    test::kUiWaitMs);
        const std::pair<const char*, const char*> texts[] = {{"Buenos días", "Good morning"},
                                                             {"Gracias", "Thank you"},
                                                             {"Hasta luego", "See you later"}};
        for (const auto& [content, cue] : texts) {
            m_seeded.push_back(test::runTask(
                m_app->phrasesController()->create(content, cue, m_otherDeck.deckUuid)));
        }
    }

    // Opens the menu of the card in view with a click on its "⋮"; null when
    // none opens.
    static QMenu* openCardMenu(const PracticeScreen& screen) {
        const std::vector<PracticePhraseCard*> cards = screen.panel()->phraseSlider()->cards();
        const int page = std::clamp(screen.phrasePage(), 0, static_cast<int>(cards.size()) - 1);
        if (cards.empty() || cards[static_cast<std::size_t>(page)] == nullptr) {
            ADD_FAILURE() << "no card in view";
            return nullptr;
        }
        QTest::mouseClick(cards[static_cast<std::size_t>(page)]->optionsButton(), Qt::LeftButton);
        QMenu* menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&menu] { return (menu = shownPopupMenu()) != nullptr && menu->isVisible(); },
            test::kUiWaitMs);
        return shown ? menu : nullptr;
    }

    // Chooses `deck` in the header's deck list, as the user does.
    static void chooseDeck(PracticeScreen& screen, const db::Deck& deck) {
        QTest::mouseClick(
            screen.deckDropdown()->findChild<QWidget*>(QStringLiteral("deckDropdownFace")),
            Qt::LeftButton);
        ASSERT_TRUE(screen.deckDropdown()->isMenuOpen());
        ASSERT_TRUE(clickPracticeMenuEntry(*screen.deckDropdown()->menu(),
                                           QString::fromStdString(deck.deckUuid)));
    }

    db::Deck m_otherDeck;
};

// A way a draw comes to the screen.
enum class DrawComes {
    start,
    taskDone,
    skip,
    roundIForgot,
    cardMenuIForgot,
    returnToTheScreen,
    deckChange
};

struct CardMenuRow {
    const char* name;
    DrawComes way;
    friend void PrintTo(const CardMenuRow& row, std::ostream* os) { *os << row.name; }
};

class PracticeScreenRealWorkerCardMenuWaysTest : public PracticeScreenRealWorkerCardMenuTest,
                                                 public testing::WithParamInterface<CardMenuRow> {};

// However the draw came, "I forgot" in the menu of the card in view, opened
// and chosen by clicks a moment after the draw, stores exactly one wrong
// answer, for that card's phrase, and the next draw follows.
TEST_P(PracticeScreenRealWorkerCardMenuWaysTest,
       TheCardMenusIForgotStoresOneWrongAnswerForThePhraseInView) {
    PracticeScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    m_panelClock.readCards();
    std::map<std::string, int> expected = wrongAnswers();
    const int drawsBefore = screen->drawsShown();
    int draws = drawsBefore;
    switch (GetParam().way) {
        case DrawComes::start:
            break;
        case DrawComes::taskDone:
            test::clickAt(screen->panel()->taskDoneButton(), kFirstPressAt);
            ++draws;
            break;
        case DrawComes::skip:
            test::clickAt(screen->panel()->skipButton(), kFirstPressAt);
            ++draws;
            break;
        case DrawComes::roundIForgot:
            ++expected[inView(*screen)];
            test::clickAt(screen->panel()->forgotButton(), kFirstPressAt);
            ++draws;
            break;
        case DrawComes::cardMenuIForgot: {
            ++expected[inView(*screen)];
            QMenu* menu = openCardMenu(*screen);
            ASSERT_NE(menu, nullptr);
            ASSERT_TRUE(clickPracticeMenuEntry(*menu, QStringLiteral("i_forgot")));
            ++draws;
            break;
        }
        case DrawComes::returnToTheScreen: {
            // A card's menu closed without a choice is a return: once its
            // route has gone the shown phrases are being fetched again.
            const std::size_t depth = m_app->navigator()->depth();
            QMenu* menu = openCardMenu(*screen);
            ASSERT_NE(menu, nullptr);
            QTest::keyClick(menu, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->navigator()->depth() == depth; },
                                        test::kUiWaitMs));
            break;
        }
        case DrawComes::deckChange:
            chooseDeck(*screen, m_otherDeck);
            ASSERT_FALSE(HasFatalFailure());
            ++draws;
            break;
    }
    ASSERT_TRUE(waitForDraws(*screen, draws));
    if (GetParam().way == DrawComes::deckChange) {
        ASSERT_EQ(screen->selectedDeckUuid(), m_otherDeck.deckUuid);
    }
    const std::string shown = inView(*screen);
    QMenu* menu = openCardMenu(*screen);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(clickPracticeMenuEntry(*menu, QStringLiteral("i_forgot")))
        << "the entry was offered disabled";
    ++expected[shown];
    EXPECT_TRUE(waitForDraws(*screen, draws + 1));
    EXPECT_EQ(wrongAnswers(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PracticeScreenRealWorkerCardMenuWaysTest,
    testing::Values(CardMenuRow{"Start", DrawComes::start},
                    CardMenuRow{"TaskDone", DrawComes::taskDone},
                    CardMenuRow{"Skip", DrawComes::skip},
                    CardMenuRow{"RoundIForgot", DrawComes::roundIForgot},
                    CardMenuRow{"CardMenuIForgot", DrawComes::cardMenuIForgot},
                    CardMenuRow{"ReturnToTheScreen", DrawComes::returnToTheScreen},
                    CardMenuRow{"DeckChange", DrawComes::deckChange}),
    [](const testing::TestParamInfo<CardMenuRow>& row) { return std::string(row.param.name); });

// The worker made busy: another connection holds the write lock and the
// screen's "I forgot" waits to be stored. The user leaves and comes back
// meanwhile: the new screen says "Loading..." (never that there is nothing
// to practise) until the worker can answer, and then shows a new draw, not
// the one whose phrase the stored answer was for.
TEST_F(PracticeScreenRealWorkerGestureTest, LeftAfterIForgotWhileTheWorkerIsBusyTheEntryLoadsThenDrawsAnew) {
    PracticeScreen* first = openScreen();
    ASSERT_NE(first, nullptr);
    m_panelClock.readCards();
    std::map<std::string, int> expected = wrongAnswers();
    const std::string forgotten = inView(*first);
    const auto uuidsOf = [](const std::vector<db::Phrase>& phrases) {
        std::vector<std::string> uuids;
        for (const db::Phrase& phrase : phrases) {
            uuids.push_back(phrase.phraseUuid);
        }
        return uuids;
    };
    const std::vector<std::string> left = uuidsOf(*first->phrases());

    test::HeldWriteLock lock(getMivorDatabasePath(m_documents, "mivor"));
    QTest::keyClick(first->panel()->forgotButton(), Qt::Key_Space);
    ASSERT_FALSE(first->canAct()) << "the record is under way";

    const QPointer<PracticeScreen> leaving(first);
    m_app->navigator()->pop();
    m_app->navigator()->finishTransition();
    // Deleted at once, as the application's event loop does, so the lock is
    // held no longer than the screen's opening takes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(leaving.isNull());
    const QPointer<PracticeScreen> back = pushScreen();
    ASSERT_NE(back, nullptr);
    test::settle();
    EXPECT_EQ(back->panel()->phraseMessage(), QStringLiteral("Loading..."));

    lock.release();
    bool saidNothingToPractise = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            saidNothingToPractise = saidNothingToPractise ||
                                    back->panel()->phraseMessage() == QStringLiteral("No phrases to practise yet.");
            return ready(*back);
        },
        test::kUiWaitMs));
    EXPECT_FALSE(saidNothingToPractise);
    const std::vector<std::string> shown = uuidsOf(*back->phrases());
    EXPECT_NE(shown, left) << "the draw left behind is not restored";
    EXPECT_EQ(std::find(shown.begin(), shown.end(), forgotten), shown.end());
    ++expected[forgotten];
    EXPECT_EQ(wrongAnswers(), expected);
}

}  // namespace
}  // namespace mivor::ui
