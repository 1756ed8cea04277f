// The decks screen over a scripted worker client: the client answers each
// request from a small model of the worker a turn later, or holds it until
// the test releases it. The deck dialog and the delete question are driven
// through their widgets. Failures carry the worker's own text form
// ("Exception: x"), which the controllers pass on once.

#include "ui/decks/decks_screen.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/go_up_button.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/common/guarded_start.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks/deck_dialog_rules.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/qt_printers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/deck_dialog_fit.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"
#include "../support/window_size.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

// Id of the deck named "Spanish" in most tests. It is also the uuid that
// `sent<DeckPredictMinRepsRequest>()` and `storedName()` look for, so it must stay equal to the
// one given to `makeDeck`.
const std::string kSpanish = "0190a000-0000-7000-8000-0000000000d1";
// Id of the second deck, named "German" or "Kurzliste" by the tests.
// `DecksScreenPendingWrite::storedName()` finds the written deck in `m_world.decks` by this id.
const std::string kGerman = "0190a000-0000-7000-8000-0000000000d2";

// Fixture behind every test in this file. It wires a scripted worker client, the settings and
// decks controllers, a route observer and a `ScreenWorld` that answers the client, under a
// navigator window. The window routes "/decks" to the screen and "/cover" to a blank page. Tests
// fill `m_world` first, then call `open()`, then drive widgets and release held requests one kind
// at a time.
class DecksScreenTest : public testing::Test {
protected:
    // Nothing is shown yet. `open()` sends the first requests, so a test may still set
    // `m_world.decks`, `hold` and `fail` between construction and `open()`.
    DecksScreenTest() {
        // Makes sure the "main" logger exists before any controller logs to it. `shownError` and
        // `errorCount` read only that logger's records.
        core::AppLogger::instance("main");
        // The world answers the client from here on. It reads its decks, counts, holds and
        // failures when each request arrives, so later changes to those fields steer the answers
        // still to come.
        m_world.serve(m_client);

        // The window gets the client and settings through the scope data, plus a route factory and
        // the observer. Its 560x900 size leaves room for the cards and the dialog unless a test
        // resizes it.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                // The screen is built lazily by the route, with the fixture's controllers. Each
                // reload or reopen of "/decks" therefore reuses the same `DecksController` and its
                // state.
                if (settings.name == "/decks") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new DecksScreen(m_decks, m_settings); });
                }
                // A page pushed over the screen, as the top menu or the drawer
                // would push another screen.
                if (settings.name == "/cover") {
                    // A bare page is enough to cover the screen. The kept-press and pending-write
                    // tests only need the decks route to stop being the top route.
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                // Any other route name yields no route, so a push to an unknown name fails instead
                // of showing something.
                return nullptr;
            },
            &m_observer, QSize(560, 900));
        // Kept for pushes, depth checks and transitions. It belongs to the window and is valid
        // only while `m_window` lives.
        m_navigator = m_window->navigator();
    }

    // Resets the window first, so the screen and any dialog go away while the controllers, client
    // and world they were built over still exist. The other members are destroyed only after this
    // body, in reverse declaration order.
    ~DecksScreenTest() override {
        m_window.reset();
    }

    // The only way the tests show the screen. The initial route builds `DecksScreen`, which sends
    // the deck list request, and `settle` lets the world's answers arrive before the screen is
    // returned.
    DecksScreen& open() {
        m_navigator->showInitialRoute("/decks");
        m_window->scope()->show();
        settle();
        return screen();
    }

    // The screen, also while a dialog or a page stands over it.
    DecksScreen& screen() const {
        auto* shown = m_window->scope()->findChild<DecksScreen*>();
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    // Static shorthand, so the parameterised lambdas and the fixture subclasses call the same
    // event pump as the helpers.
    static void settle() { test::settle(); }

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
        // Counts by copying. That is fine for the few dozen messages a test sends.
        return sent<Request>().size();
    }

    template <typename Request>
    static bool is(const app::ToWorker& message) {
        // Doubles as a `ScreenWorld::Pick`: `is<DeckGetAllRequest>` can be passed straight to
        // `m_world.hold` or `release`.
        return message.holds<Request>();
    }

    // Answers every held request the predicate picks, through the same client. The answers land on
    // the UI thread only after the next `settle`, which `ScreenWorld::release` is trusted to run
    // or which the tests call.
    void release(const test::ScreenWorld::Pick& which) { m_world.release(m_client, which); }

    ::testing::AssertionResult shownError(const std::string& text) const {
        // Collects every severe text seen. A failed match then reports all of them, e.g. "red bars
        // shown:\n  Error loading decks: Exception: x".
        std::string shown;
        for (const auto& record : m_log.records()) {
            // Only severe records on "main" count as a red bar. Warnings, or records on other
            // loggers, are ignored.
            if (record.loggerName == "main" && record.level == core::LogLevel::severe) {
                if (record.message == text) {
                    return ::testing::AssertionSuccess();
                }
                shown += "\n  " + record.message;
            }
        }
        return ::testing::AssertionFailure() << "red bars shown:" << shown;
    }

    // Counts severe records on "main" that start with the prefix. `rfind(prefix, 0) == 0` is a
    // starts-with test, so "Error " matches "Error loading decks: ..." and "Error creating deck:
    // ...".
    std::size_t errorCount(const std::string& prefix) const {
        std::size_t found = 0;
        for (const auto& record : m_log.records()) {
            if (record.loggerName == "main" && record.level == core::LogLevel::severe &&
                record.message.rfind(prefix, 0) == 0) {
                ++found;
            }
        }
        return found;
    }

    // Names exactly as the card labels show them, in display order. This is the order the
    // sort-related expectations compare against.
    std::vector<std::string> cardNames() const {
        std::vector<std::string> names;
        for (const DeckCard* card : screen().cards()) {
            names.push_back(card->nameLabel()->text().toStdString());
        }
        return names;
    }

    // The first card whose label equals `name`. Otherwise it records a non-fatal failure and
    // returns null, so the test continues and the missing card is named in the output.
    DeckCard* card(const std::string& name) const {
        for (DeckCard* shown : screen().cards()) {
            if (shown->nameLabel()->text().toStdString() == name) {
                return shown;
            }
        }
        ADD_FAILURE() << "no card " << name;
        return nullptr;
    }

    // Looks the label up in the screen's own period table, so the tests follow its order. An
    // unknown label falls back to index 0 silently.
    static std::size_t periodIndex(const char* label) {
        for (std::size_t i = 0; i < kPredictionPeriods.size(); ++i) {
            if (std::string(kPredictionPeriods[i].label) == label) {
                return i;
            }
        }
        return 0;
    }

    // The value cell of one deck and period. It is null when the card is missing, and `card()` has
    // already logged that case.
    QWidget* cell(const std::string& deck, const char* period) const {
        DeckCard* shown = card(deck);
        return shown != nullptr ? shown->valueCell(periodIndex(period)) : nullptr;
    }

    // Finds the "estimate" link inside the cell and clicks it. The ASSERTs return from this helper
    // only; the calling test goes on, with the failure recorded.
    void tapEstimate(const std::string& deck, const char* period) {
        QWidget* target = cell(deck, period);
        ASSERT_NE(target, nullptr);
        auto* link = target->findChild<LinkText*>(QStringLiteral("estimate"));
        ASSERT_NE(link, nullptr) << "no estimate on " << deck << " " << period;
        QTest::mouseClick(link, Qt::LeftButton);
        settle();
    }

    // Asserts that the button is enabled because a mouse click on a disabled `QAbstractButton`
    // does nothing. A press would then pass unnoticed while the test believed it had acted.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Through the window, as the window system delivers a double click:
    // press, release, press, release, so a dialog that opens at the first
    // press takes the rest.
    static void doubleClick(QWidget* target) {
        // Positions are taken in the target's top-level window. `mouseDClick` on the window handle
        // lets Qt route each event to whatever widget is under the point at that moment.
        QWidget* window = target->window();
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                           target->mapTo(window, target->rect().center()));
        test::settle();
    }

    // At most one `DeckDialog` is expected. Tests that check for doubles use
    // `findChildren(...).size()` instead.
    DeckDialog* dialog() const { return m_window->scope()->findChild<DeckDialog*>(); }

    // Whether "+ NEW DECK" shows that a deck is being made.
    bool newDeckSpinning() const {
        // "+ NEW DECK" is absent while the list loads, so a null button means no spinner.
        QPushButton* button = screen().newDeckButton();
        auto* spinner = button != nullptr ? button->findChild<QWidget*>(QStringLiteral("busySpinner")) : nullptr;
        // `isVisibleTo(button)` asks whether the spinner would show relative to the button. The
        // answer does not depend on whether the whole window is exposed.
        return spinner != nullptr && spinner->isVisibleTo(button);
    }

    // The delete question, found by its object name. The deck dialog itself is also a `QDialog`,
    // so a plain type search would not tell them apart.
    QDialog* confirmDialog() const { return m_window->scope()->findChild<QDialog*>(QStringLiteral("confirmDeleteDialog")); }

    // Opens the target picker and taps the language.
    static void toggleTarget(DeckDialog* shown, const std::string& code) {
        // Each option's object name is "target_language_option_" plus the code, e.g.
        // "target_language_option_fra", so the menu must be open for the option to exist.
        shown->targetDropdown()->openMenu();
        auto* option = shown->targetDropdown()->menu()->findChild<QWidget*>(
            QStringLiteral("target_language_option_") + QString::fromStdString(code));
        ASSERT_NE(option, nullptr);
        QTest::mouseClick(option, Qt::LeftButton);
        test::settle();
    }

    // "Custom..." of the target picker, then the code typed and "Ok".
    void addCustomTarget(DeckDialog* shown, const QString& code) {
        // The "Custom..." option opens `CustomLanguageDialog`. It is then found under the window
        // scope and filled without typing, and `click` asserts that "Ok" is enabled first.
        shown->targetDropdown()->openMenu();
        auto* option =
            shown->targetDropdown()->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_custom"));
        ASSERT_NE(option, nullptr);
        QTest::mouseClick(option, Qt::LeftButton);
        settle();
        auto* custom = m_window->scope()->findChild<CustomLanguageDialog*>();
        ASSERT_NE(custom, nullptr);
        custom->input()->setText(code);
        click(custom->okButton());
    }

    void removeChip(DeckDialog* shown, const QString& key) {
        // `key` is the chip's object name, e.g. "target_language_chip_eng". Its "chip_delete"
        // button removes the language.
        auto* chip = shown->chipsArea()->findChild<QWidget*>(key);
        ASSERT_NE(chip, nullptr) << key.toStdString();
        click(chip->findChild<QAbstractButton*>(QStringLiteral("chip_delete")));
    }

    std::vector<QString> chipLabels(DeckDialog* shown) const {
        std::vector<QString> labels;
        // Labels come in `findChildren` order. Chips whose widget is hidden are skipped, so only
        // the chips the user can see are compared.
        for (QLabel* label : shown->chipsArea()->findChildren<QLabel*>(QStringLiteral("chip_label"))) {
            if (!label->parentWidget()->isHidden()) {
                labels.push_back(label->text());
            }
        }
        return labels;
    }

    // Captures log records for `shownError` and `errorCount`. It is declared first, so it is
    // destroyed last and still holds records while the window tears down.
    test::LogSink m_log;
    // Drives the client's timers by hand. `advance()` moves time without waiting, as in the
    // ten-second test.
    test::ManualUiTimers m_timers;
    // Records every message in `sent`, with its time limit, and hands each to the world.
    ScriptedBackendClient m_client{&m_timers};
    // Both controllers take the client, so they must be declared after it.
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

// Four decks in an unsorted world order, with counts and quantities missing for some of them.
TEST_F(DecksScreenTest, ListsDecksByLowerCasedNameWithCountsAndQuantitiesMissingEntriesReadingZero) {
    m_world.decks = {test::ScreenWorld::makeDeck("b", "beta"), test::ScreenWorld::makeDeck("a", "Alpha"), test::ScreenWorld::makeDeck("a2", "alpha2"),
                     test::ScreenWorld::makeDeck("d", "delta")};
    // "d" has no count and "a", "b" and "d" no quantity. Those decks must read 0 rather than drop
    // their card.
    m_world.phraseCounts = {{"a", 0}, {"a2", 1}, {"b", 2}};
    m_world.learnedQuantities = {{"a2", 0.125}};
    DecksScreen& shown = open();

    EXPECT_FALSE(shown.loading());
    // Sorted by lower-cased name: "Alpha" before "alpha2" before "beta" before "delta", whatever
    // the world's order.
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Alpha", "alpha2", "beta", "delta"}));
    std::vector<QString> counts;
    std::vector<QString> learnt;
    for (const DeckCard* deckCard : shown.cards()) {
        counts.push_back(deckCard->countLabel()->text());
        learnt.push_back(deckCard->learntLabel()->text());
    }
    EXPECT_EQ(counts, (std::vector<QString>{"0 phrases", "1 phrase", "2 phrases", "0 phrases"}));
    // Quantities show two decimals: 0.125 becomes "0.13", and a missing one becomes "0.00".
    EXPECT_EQ(learnt, (std::vector<QString>{"0.00 learnt", "0.13 learnt", "0.00 learnt", "0.00 learnt"}));
    // Both requests name the decks in display order.
    const auto countRequests = sent<app::DeckGetPhraseCountsRequest>();
    ASSERT_EQ(countRequests.size(), 1U);
    // The ids follow the sorted cards (a, a2, b, d), not the world's order (b, a, a2, d).
    EXPECT_EQ(countRequests[0].deckUuids, (std::vector<std::string>{"a", "a2", "b", "d"}));
    ASSERT_EQ(count<app::DeckGetLearnedPhraseQuantitiesRequest>(), 1U);
    // Every cell offers "estimate".
    for (const char* period : {"Day", "Week", "Month"}) {
        EXPECT_NE(cell("beta", period)->findChild<LinkText*>(QStringLiteral("estimate")), nullptr);
    }
    ASSERT_NE(shown.newDeckButton(), nullptr);
    EXPECT_EQ(shown.newDeckButton()->text(), "+ NEW DECK");
    EXPECT_EQ(shown.newDeckButton()->toolTip(), "Create a new vocabulary deck");
    EXPECT_EQ(card("beta")->editButton()->toolTip(), "Edit deck name and language");
    EXPECT_EQ(card("beta")->deleteButton()->toolTip(), "Permanently delete this deck and all its phrases");
}

// Both follow-up requests go out as soon as the list answers. Loading ends only when the second of
// them answers, whichever answers first.
TEST_F(DecksScreenTest, CountsAndQuantitiesAreBothAskedBeforeEitherAnswers) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.phraseCounts = {{kSpanish, 4}};
    // Holds only the two follow-ups. The list itself answers at once, so the screen has cards to
    // count.
    m_world.hold = [](const app::ToWorker& message) {
        return is<app::DeckGetPhraseCountsRequest>(message) || is<app::DeckGetLearnedPhraseQuantitiesRequest>(message);
    };
    DecksScreen& shown = open();
    EXPECT_EQ(count<app::DeckGetPhraseCountsRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetLearnedPhraseQuantitiesRequest>(), 1U);
    EXPECT_TRUE(shown.loading());
    release(is<app::DeckGetLearnedPhraseQuantitiesRequest>);
    EXPECT_TRUE(shown.loading());
    release(is<app::DeckGetPhraseCountsRequest>);
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(card("Spanish")->countLabel()->text(), "4 phrases");
}

// With an empty list there is nothing to count, and the screen ends its load without the two
// follow-up requests.
TEST_F(DecksScreenTest, WithoutDecksOnlyTheNewDeckButtonShowsAndNoCountsAreAsked) {
    DecksScreen& shown = open();
    EXPECT_TRUE(shown.cards().empty());
    ASSERT_NE(shown.newDeckButton(), nullptr);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetPhraseCountsRequest>(), 0U);
    EXPECT_EQ(count<app::DeckGetLearnedPhraseQuantitiesRequest>(), 0U);
}

// While the list is held, only the indicator exists. "+ NEW DECK" is absent rather than hidden,
// and the indicator is removed once the list answers.
TEST_F(DecksScreenTest, WhileLoadingOnlyTheIndicatorShows) {
    m_world.hold = is<app::DeckGetAllRequest>;
    DecksScreen& shown = open();
    EXPECT_TRUE(shown.loading());
    EXPECT_NE(shown.loadingIndicator(), nullptr);
    EXPECT_EQ(shown.newDeckButton(), nullptr);
    release(is<app::DeckGetAllRequest>);
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(shown.loadingIndicator(), nullptr);
}

// A deck list answered for a load nobody shows any more (a newer load
// started, or the screen was closed) asks for no counts: its answer would be
// dropped, and a closed screen's controller may be gone by then.
TEST_F(DecksScreenTest, ADeckListAnsweredForAStaleLoadAsksForNothingMore) {
    // The first F5 starts a second load while the first list is held. Releasing answers both, and
    // only the newer one sends counts.
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.hold = is<app::DeckGetAllRequest>;
    DecksScreen& shown = open();
    QTest::keyClick(&shown, Qt::Key_F5);
    settle();
    ASSERT_EQ(count<app::DeckGetAllRequest>(), 2U);
    release(is<app::DeckGetAllRequest>);
    EXPECT_EQ(count<app::DeckGetPhraseCountsRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetLearnedPhraseQuantitiesRequest>(), 1U);
    ASSERT_EQ(shown.cards().size(), 1U);

    QTest::keyClick(&shown, Qt::Key_F5);
    settle();
    ASSERT_EQ(count<app::DeckGetAllRequest>(), 3U);
    // Destroys the screen while the third list waits. The late answer then reaches no screen and
    // must send no counts.
    m_window.reset();
    release(is<app::DeckGetAllRequest>);
    EXPECT_EQ(count<app::DeckGetPhraseCountsRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetLearnedPhraseQuantitiesRequest>(), 1U);
}

// Even a first load that fails leaves "+ NEW DECK", so the user can still make a deck.
TEST_F(DecksScreenTest, AFailingFirstLoadShowsTheNewDeckButtonAndTheRedBar) {
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckGetAllRequest>(message) ? std::optional<std::string>("Exception: boom") : std::nullopt;
    };
    DecksScreen& shown = open();
    EXPECT_TRUE(shownError("Error loading decks: Exception: boom"));
    EXPECT_FALSE(shown.loading());
    EXPECT_NE(shown.newDeckButton(), nullptr);
    EXPECT_TRUE(shown.cards().empty());
}

// One row per period: its name, the hours sent, the count the world answers and the per-day text
// expected.
struct PerDayCase {
    const char* period;
    double hours;
    std::int64_t count;
    const char* perDay;
    friend void PrintTo(const PerDayCase& row, std::ostream* os) { *os << row.period; }
};

class DecksScreenPrediction : public DecksScreenTest, public testing::WithParamInterface<PerDayCase> {};

// One deck with one scripted answer for the row's horizon. Only the tapped period is asked.
TEST_P(DecksScreenPrediction, ShowsTheCountAndTheDailyFigure) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.minReps[GetParam().hours] = GetParam().count;
    open();

    tapEstimate("Spanish", GetParam().period);

    const auto requests = sent<app::DeckPredictMinRepsRequest>();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].deckUuid, kSpanish);
    EXPECT_EQ(requests[0].horizonHours, GetParam().hours);
    // The prediction carries a 60-second limit in the request, and the client waits the same
    // limit. Both must agree.
    EXPECT_EQ(requests[0].timeoutMs, 60000);
    EXPECT_EQ(m_client.sent.back().limit, std::chrono::milliseconds(60000));
    QWidget* shown = cell("Spanish", GetParam().period);
    ASSERT_NE(shown->findChild<QLabel*>(QStringLiteral("count")), nullptr);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("count"))->text(), QString::number(GetParam().count));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("perDayCaption"))->text(), "per day:");
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("perDay"))->text(), GetParam().perDay);
}

// The per-day texts fit the count spread over the period's days and rounded. For a week, 10/7 ≈
// 1.43 gives "1". For a month of 730.485 hours (30.44 days), 45 gives 1.48 and "1", while 46 gives
// 1.51 and "2".
INSTANTIATE_TEST_SUITE_P(Table, DecksScreenPrediction,
                         testing::Values(PerDayCase{"Day", 24.0, 7, "7"}, PerDayCase{"Week", 168.0, 10, "1"},
                                         PerDayCase{"Week", 168.0, 4, "1"}, PerDayCase{"Month", 730.485, 45, "1"},
                                         PerDayCase{"Month", 730.485, 46, "2"}));

// A prediction still waiting when the list reloads belongs to the old cards. Its late answer must
// leave the new cell at "estimate".
TEST_F(DecksScreenTest, APredictionAnsweredAfterAReloadIsDroppedAndTheCellOffersEstimateAgain) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.minReps[24.0] = 5;
    DecksScreen& shown = open();
    m_world.hold = is<app::DeckPredictMinRepsRequest>;

    tapEstimate("Spanish", "Day");
    EXPECT_NE(cell("Spanish", "Day")->findChild<BusyIndicator*>(), nullptr);
    // Only an idle cell takes a tap: the spinner sends nothing more.
    QTest::mouseClick(cell("Spanish", "Day"), Qt::LeftButton);
    settle();
    EXPECT_EQ(count<app::DeckPredictMinRepsRequest>(), 1U);

    QTest::keyClick(&shown, Qt::Key_F5);
    settle();
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 2U);
    EXPECT_NE(cell("Spanish", "Day")->findChild<LinkText*>(QStringLiteral("estimate")), nullptr);

    // The stale answer: the cell keeps its "estimate" link and gains no count label.
    release(is<app::DeckPredictMinRepsRequest>);
    EXPECT_NE(cell("Spanish", "Day")->findChild<LinkText*>(QStringLiteral("estimate")), nullptr);
    EXPECT_EQ(cell("Spanish", "Day")->findChild<QLabel*>(QStringLiteral("count")), nullptr);
}

// Space or Return on an "estimate" replaces the link with the progress and
// then the number: the focus goes on to the next control, the next period's
// link or the next card's "Edit", and stays there once the answer is in.
// The last card's last link has no control after it in the list: the focus
// goes back to the control before it.
struct EstimateKeyRow {
    const char* name;
    const char* deck;
    const char* period;
    Qt::Key key;
    // The period of the deck's card whose link gets the focus; null: the
    // next card's "Edit".
    const char* nextPeriod;
    friend void PrintTo(const EstimateKeyRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenEstimateKeyTest : public DecksScreenTest, public testing::WithParamInterface<EstimateKeyRow> {};

// Two cards, German first and Spanish second. All three horizons are scripted so every period has
// an answer once released.
TEST_P(DecksScreenEstimateKeyTest, TheFocusGoesOnToTheNextControl) {
    const EstimateKeyRow& row = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German"), test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.minReps[24.0] = 5;
    m_world.minReps[168.0] = 30;
    m_world.minReps[730.485] = 90;
    open();
    // A widget has the focus only while its window is active, so the window is activated before
    // `setFocus` and the key press.
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    // Held from here on, so the first check sees the focus while the spinner stands in for the
    // link.
    m_world.hold = is<app::DeckPredictMinRepsRequest>;
    auto* link = cell(row.deck, row.period)->findChild<LinkText*>(QStringLiteral("estimate"));
    ASSERT_NE(link, nullptr);
    link->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(link, row.key);
    settle();
    ASSERT_EQ(count<app::DeckPredictMinRepsRequest>(), 1U);
    // Looked up afresh each time, because the cells are rebuilt between the press and the answer,
    // and a pointer kept from before could be stale.
    const auto expected = [&]() -> QWidget* {
        if (row.nextPeriod == nullptr) {
            return card("Spanish")->editButton();
        }
        return cell(row.deck, row.nextPeriod)->findChild<LinkText*>(QStringLiteral("estimate"));
    };
    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    ASSERT_NE(expected(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), expected()) << name(QApplication::focusWidget());

    // The answer replaces the spinner with the number. The focus must not jump back to the rebuilt
    // cell.
    release(is<app::DeckPredictMinRepsRequest>);
    settle();
    ASSERT_NE(cell(row.deck, row.period)->findChild<QLabel*>(QStringLiteral("count")), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), expected()) << name(QApplication::focusWidget());
}

// Spanish is the last card. Its Month link has no control after it, so the focus returns to its
// Week link.
INSTANTIATE_TEST_SUITE_P(
    Table, DecksScreenEstimateKeyTest,
    testing::Values(EstimateKeyRow{"DayBySpace", "German", "Day", Qt::Key_Space, "Week"},
                    EstimateKeyRow{"WeekByReturn", "German", "Week", Qt::Key_Return, "Month"},
                    EstimateKeyRow{"MonthByEnter", "German", "Month", Qt::Key_Enter, nullptr},
                    EstimateKeyRow{"LastCardsMonthBySpace", "Spanish", "Month", Qt::Key_Space, "Week"}),
    [](const auto& row) { return std::string(row.param.name); });

// The red bar names the deck and the period in lower case, e.g. "week", and leaves out the
// worker's "Exception: ..." text. The icon marks the failed cell.
TEST_F(DecksScreenTest, AFailedPredictionShowsTheIconAndNamesDeckAndPeriodWithoutTheWorkersText) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckPredictMinRepsRequest>(message) ? std::optional<std::string>("Exception: disk on fire")
                                                           : std::nullopt;
    };
    open();
    tapEstimate("Spanish", "Week");
    EXPECT_NE(cell("Spanish", "Week")->findChild<QLabel*>(QStringLiteral("predictionFailure")), nullptr);
    EXPECT_TRUE(shownError("Failed to calculate the minimum number of reviews for deck Spanish within period week"));
    // Exactly one bar. The controller's own failure must not log a second message with the same
    // prefix.
    EXPECT_EQ(errorCount("Failed to calculate"), 1U);
}

// A reload that fails keeps the cards already shown. Their counts stay, but the prediction cells
// become spinners that take no press.
TEST_F(DecksScreenTest, AFailedReloadKeepsTheCardsWithSpinnerCellsThatSendNothing) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.phraseCounts = {{kSpanish, 3}};
    DecksScreen& shown = open();
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckGetAllRequest>(message) ? std::optional<std::string>("Exception: gone") : std::nullopt;
    };

    QTest::keyClick(&shown, Qt::Key_F5);
    settle();

    EXPECT_TRUE(shownError("Error loading decks: Exception: gone"));
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Spanish"}));
    EXPECT_EQ(card("Spanish")->countLabel()->text(), "3 phrases");
    EXPECT_TRUE(shown.predictions().empty());
    for (const char* period : {"Day", "Week", "Month"}) {
        EXPECT_NE(cell("Spanish", period)->findChild<BusyIndicator*>(), nullptr);
        EXPECT_EQ(cell("Spanish", period)->findChild<LinkText*>(), nullptr);
        // Clicks on the spinner cells are gathered and checked once after a single settle. None
        // may send a prediction.
        QTest::mouseClick(cell("Spanish", period), Qt::LeftButton);
    }
    settle();
    EXPECT_EQ(count<app::DeckPredictMinRepsRequest>(), 0U);
}

// Counts fail while quantities are held. The load ends with one bar, and the quantities answering
// later must neither add a bar nor bring back cards.
TEST_F(DecksScreenTest, CountsFailingBeforeTheQuantitiesAnswerShowOneRedBarAndTheLateAnswerChangesNothing) {
    m_world.decks = {test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    m_world.hold = is<app::DeckGetLearnedPhraseQuantitiesRequest>;
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckGetPhraseCountsRequest>(message) ? std::optional<std::string>("Exception: x") : std::nullopt;
    };
    DecksScreen& shown = open();
    EXPECT_EQ(errorCount("Error loading decks: "), 1U);
    EXPECT_TRUE(shownError("Error loading decks: Exception: x"));
    EXPECT_FALSE(shown.loading());

    m_world.learnedQuantities = {{kSpanish, 2.5}};
    release(is<app::DeckGetLearnedPhraseQuantitiesRequest>);
    EXPECT_EQ(errorCount("Error loading decks: "), 1U);
    EXPECT_TRUE(shown.cards().empty());
}

// Create flow: the dialog opens with "eng" as source and first target. It starts with "Create"
// disabled because the name is empty.
TEST_F(DecksScreenTest, CreateSendsTheNormalisedNameAndSortedTargetsThenSavesTheDeckAsLastUsedThenReloads) {
    open();
    click(screen().newDeckButton());
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "New deck");
    EXPECT_EQ(shown->confirmButton()->text(), "Create");
    EXPECT_EQ(shown->sourceDropdown()->displayLabel(), "eng - English");
    EXPECT_EQ(chipLabels(shown), (std::vector<QString>{"eng - English"}));
    EXPECT_FALSE(shown->confirmButton()->isEnabled());

    // Leading, trailing and repeated spaces in the name. The request must carry "two words".
    shown->nameField()->setText(QStringLiteral("  two   words "));
    toggleTarget(shown, "fra");
    toggleTarget(shown, "deu");
    // Chips keep the order they were added in, while the request carries the codes sorted.
    EXPECT_EQ(chipLabels(shown), (std::vector<QString>{"eng - English", "fra - French", "deu - German"}));
    // Clears the record so the order check below sees only what "Create" sent.
    m_client.sent.clear();
    click(shown->confirmButton());

    std::vector<std::string> order;
    for (const auto& item : m_client.sent) {
        if (const auto* create = item.message.getIf<app::DeckCreateRequest>()) {
            EXPECT_EQ(create->name, "two words");
            EXPECT_EQ(create->sourceLanguage, "eng");
            EXPECT_EQ(create->targetLanguages, (std::vector<std::string>{"deu", "eng", "fra"}));
            order.push_back("create");
        } else if (const auto* save = item.message.getIf<app::SettingsSaveLastUsedDeckUuidRequest>()) {
            // "created-1" is the id the world gives the first deck it creates. The last-used save
            // carries that id.
            EXPECT_EQ(save->deckUuid, "created-1");
            order.push_back("save");
        } else if (is<app::DeckGetAllRequest>(item.message)) {
            order.push_back("getAll");
        }
    }
    // Create answers first, then the last-used save is sent, then the reload. The reload follows
    // the save, not the create.
    EXPECT_EQ(order, (std::vector<std::string>{"create", "save", "getAll"}));
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"two words"}));
    EXPECT_EQ(dialog(), nullptr);
}

// NEL (U+0085) inside the name counts as white space and collapses to one space, giving "a b".
TEST_F(DecksScreenTest, CreateCollapsesANextLineInsideTheNameAndSortsCustomCodesInCodeUnits) {
    open();
    click(screen().newDeckButton());
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    shown->nameField()->setText(QString::fromUtf8("a\u0085b"));
    // With the "eng" chip removed no target is left, and "Create" is disabled until a custom one
    // is added.
    removeChip(shown, QStringLiteral("target_language_chip_eng"));
    EXPECT_FALSE(shown->confirmButton()->isEnabled());
    addCustomTarget(shown, QString::fromUtf8("\uFF21bc"));
    addCustomTarget(shown, QString::fromUtf8("\U0001F600"));
    click(shown->confirmButton());

    const auto created = sent<app::DeckCreateRequest>();
    ASSERT_EQ(created.size(), 1U);
    EXPECT_EQ(created[0].name, "a b");
    // Sorted by UTF-16 code units. U+1F600 starts with the surrogate 0xD83D, which is below
    // 0xFF21, so it comes first, although by code point U+FF21 is smaller.
    EXPECT_EQ(created[0].targetLanguages, (std::vector<std::string>{"\U0001F600", "\uFF21bc"}));
}

// A failed last-used save shows its bar, with the controller's "saveLastUsedDeckUuid failed:"
// prefix, and the list still reloads.
TEST_F(DecksScreenTest, AFailedLastUsedSaveIsShownAndTheListStillReloads) {
    open();
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::SettingsSaveLastUsedDeckUuidRequest>(message) ? std::optional<std::string>("Exception: x")
                                                                     : std::nullopt;
    };
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Deck"));
    click(dialog()->confirmButton());
    EXPECT_TRUE(shownError("Error saving last used deck: saveLastUsedDeckUuid failed: Exception: x"));
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 2U);
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Deck"}));
}

// A failed create stops the chain: no last-used save, and no reload beyond the first load.
TEST_F(DecksScreenTest, AFailedCreateIsShownWithoutAReload) {
    open();
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckCreateRequest>(message) ? std::optional<std::string>("Exception: x") : std::nullopt;
    };
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Deck"));
    click(dialog()->confirmButton());
    EXPECT_TRUE(shownError("Error creating deck: Exception: x"));
    EXPECT_EQ(count<app::SettingsSaveLastUsedDeckUuidRequest>(), 0U);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
}

// The worker answers the create but holds the last-used save behind it (a
// second program's lock taken right after the create, night-mode switches
// queued): the new card shows as soon as the create has answered, in its
// sorted place, with no phrases and its cells at "estimate". Between
// "Create" and that answer "+ NEW DECK" shows its spinner, stays enabled,
// and a press on it sends no second create; the press opens "New deck"
// once, after the answer. The reload still follows the save.
TEST_F(DecksScreenTest, ANewDeckShowsOnceCreatedWhileTheLastUsedSaveWaitsAndAPressMeanwhileWaitsForTheCreate) {
    // "alpha" and "Delta" give the new "Charlie" a place between them in lower-cased order.
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "alpha"), test::ScreenWorld::makeDeck(kSpanish, "Delta")};
    open();
    const auto isCreate = [](const app::ToWorker& message) { return is<app::DeckCreateRequest>(message); };
    const auto isSave = [](const app::ToWorker& message) {
        return is<app::SettingsSaveLastUsedDeckUuidRequest>(message);
    };
    // Holds the create, the save and any reload, so each step can be released in turn.
    m_world.hold = [](const app::ToWorker& message) {
        return is<app::DeckCreateRequest>(message) || is<app::SettingsSaveLastUsedDeckUuidRequest>(message) ||
               is<app::DeckGetAllRequest>(message);
    };
    EXPECT_FALSE(newDeckSpinning());
    click(screen().newDeckButton());
    ASSERT_NE(dialog(), nullptr);
    dialog()->nameField()->setText(QStringLiteral("Charlie"));
    click(dialog()->confirmButton());
    ASSERT_EQ(count<app::DeckCreateRequest>(), 1U);

    // Busy until the create answers; a press waits, a second one is dropped.
    EXPECT_TRUE(newDeckSpinning()) << "no spinner while the create waits";
    // `QPointer` turns null if the screen rebuilds the button, instead of dangling.
    QPointer<QPushButton> busy = screen().newDeckButton();
    EXPECT_TRUE(busy->isEnabled()) << "a disabled button hands its focus on";
    // The first press, through `click`, which asserts the button is still enabled. The raw
    // `mouseClick` after it is the second press, which must be dropped.
    click(busy);
    QTest::mouseClick(busy, Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog(), nullptr) << "opened while the create waits";
    EXPECT_EQ(count<app::DeckCreateRequest>(), 1U);
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Delta"}));

    // Only the create answers. The card must show now, while the save and the reload still wait.
    release(isCreate);
    // The new card, before the save has answered and before any reload.
    EXPECT_EQ(count<app::SettingsSaveLastUsedDeckUuidRequest>(), 1U);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
    EXPECT_FALSE(screen().loading());
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Charlie", "Delta"}));
    ASSERT_NE(card("Charlie"), nullptr);
    EXPECT_EQ(card("Charlie")->countLabel()->text(), "0 phrases");
    EXPECT_EQ(card("Charlie")->learntLabel()->text(), "0.00 learnt");
    for (const char* period : {"Day", "Week", "Month"}) {
        EXPECT_NE(cell("Charlie", period)->findChild<LinkText*>(QStringLiteral("estimate")), nullptr) << period;
    }
    EXPECT_FALSE(newDeckSpinning());
    // The kept press, once.
    ASSERT_NE(dialog(), nullptr) << "the press made while the create waited opened nothing";
    EXPECT_EQ(m_window->scope()->findChildren<DeckDialog*>().size(), 1U);
    EXPECT_EQ(dialog()->windowTitle(), "New deck");
    click(dialog()->cancelButton());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(count<app::DeckCreateRequest>(), 1U);

    // The save, then the reload with its indicator.
    release(isSave);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 2U);
    EXPECT_TRUE(screen().loading());
    EXPECT_NE(screen().loadingIndicator(), nullptr);
    m_world.hold = {};
    release(is<app::DeckGetAllRequest>);
    EXPECT_FALSE(screen().loading());
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Charlie", "Delta"}));
    EXPECT_EQ(errorCount("Error "), 0U);
}

// A create that fails frees "+ NEW DECK" with its red bar, and a press
// made while it waited opens "New deck" then.
TEST_F(DecksScreenTest, AFailedCreateFreesTheNewDeckButtonAndAKeptPressOpensTheDialog) {
    // Only the create is held, with a failure waiting for it. The press on "+ NEW DECK" below is
    // therefore kept, not answered.
    open();
    m_world.hold = is<app::DeckCreateRequest>;
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckCreateRequest>(message) ? std::optional<std::string>("Exception: x") : std::nullopt;
    };
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Deck"));
    click(dialog()->confirmButton());
    // The press made while the create waits. No dialog may open yet.
    click(screen().newDeckButton());
    EXPECT_EQ(dialog(), nullptr);
    m_world.hold = {};
    release(is<app::DeckCreateRequest>);
    EXPECT_TRUE(shownError("Error creating deck: Exception: x"));
    EXPECT_FALSE(newDeckSpinning());
    ASSERT_NE(dialog(), nullptr) << "the kept press opened nothing";
    click(dialog()->cancelButton());
    EXPECT_EQ(count<app::DeckCreateRequest>(), 1U);
    // A failed create sends no reload, so the list stays as first loaded, which is empty.
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
    EXPECT_TRUE(screen().cards().empty());
}

// Two creates in a row as the worker answered them with its lock taken
// again after each write: "Bravo" created; "+ NEW DECK" again while Bravo's
// last-used save and reload run; "Charlie" created; the worker answers the
// reload's list (read before Charlie), then Charlie's create, then the
// reload's counts. Charlie shows from its create's answer on and is never
// taken off the list by the reload that read it before it was made.
TEST_F(DecksScreenTest, ADeckCreatedWhileAReloadRunsStaysShownThroughThatReload) {
    // Everything the screen sends is held, so the two creates, the save, the reload and its counts
    // can be released in the order the comment above gives.
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "alpha"), test::ScreenWorld::makeDeck(kSpanish, "Delta")};
    open();
    m_world.hold = [](const app::ToWorker& message) {
        return is<app::DeckCreateRequest>(message) || is<app::SettingsSaveLastUsedDeckUuidRequest>(message) ||
               is<app::DeckGetAllRequest>(message) || is<app::DeckGetPhraseCountsRequest>(message) ||
               is<app::DeckGetLearnedPhraseQuantitiesRequest>(message);
    };
    // Both follow-up requests of a load, released together.
    const auto isCounts = [](const app::ToWorker& message) {
        return is<app::DeckGetPhraseCountsRequest>(message) || is<app::DeckGetLearnedPhraseQuantitiesRequest>(message);
    };
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Bravo"));
    click(dialog()->confirmButton());
    release(is<app::DeckCreateRequest>);
    ASSERT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Bravo", "Delta"}));

    // "+ NEW DECK" while Bravo's save waits; the save answers and the reload
    // starts behind the dialog.
    click(screen().newDeckButton());
    ASSERT_NE(dialog(), nullptr);
    dialog()->nameField()->setText(QStringLiteral("Charlie"));
    // Bravo's save answers while the second dialog is open, so the reload starts behind the dialog
    // before Charlie is confirmed.
    release(is<app::SettingsSaveLastUsedDeckUuidRequest>);
    ASSERT_EQ(count<app::DeckGetAllRequest>(), 2U);
    click(dialog()->confirmButton());
    ASSERT_EQ(count<app::DeckCreateRequest>(), 2U);

    // The reload's list answers first, read before Charlie existed; then Charlie's create answers.
    release(is<app::DeckGetAllRequest>);
    release(is<app::DeckCreateRequest>);
    EXPECT_FALSE(screen().loading()) << "the created deck hidden behind the reload's indicator";
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "Delta"}));
    // The counts for the older list arrive last. That older list must not take Charlie back off
    // the cards.
    release(isCounts);
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "Delta"}))
        << "the reload read before Charlie's create took it off the list";
    ASSERT_NE(screen().newDeckButton(), nullptr);

    // Charlie's own save and reload.
    m_world.hold = {};
    // Charlie's save answers, then everything left is released, with holds off for the reload it
    // starts.
    release(is<app::SettingsSaveLastUsedDeckUuidRequest>);
    release([](const app::ToWorker&) { return true; });
    EXPECT_FALSE(screen().loading());
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "Delta"}));
    EXPECT_EQ(count<app::DeckCreateRequest>(), 2U);
    // Four stored decks: the world made exactly one deck per create.
    EXPECT_EQ(m_world.decks.size(), 4U) << "a deck stored twice";
    EXPECT_EQ(errorCount("Error "), 0U);
}

// A write the worker confirms while a reload runs that read the list before
// it (F5 pressed while the write waited): the list answered by that reload
// never undoes the write, at any moment, and the end state is the stored one.
enum class ConfirmedWriteKind { create, rename, remove };

// A write kind with the card names expected, in sorted order, both once it answers and at the end.
struct OlderReadRow {
    const char* name;
    ConfirmedWriteKind write;
    // The cards once the write has answered, and at the end.
    std::vector<std::string> cards;
    friend void PrintTo(const OlderReadRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenOlderRead : public DecksScreenTest, public testing::WithParamInterface<OlderReadRow> {};

// Two decks. One write on "Kurzliste" is held with everything else, then F5 starts a reload that
// reads the list before the write is stored.
TEST_P(DecksScreenOlderRead, NeverUndoesAWriteConfirmedAfterItsRead) {
    const OlderReadRow& row = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste"), test::ScreenWorld::makeDeck(kSpanish, "Delta")};
    open();
    // The three kinds of deck write. All are released together, since only one of them is sent per
    // row.
    const auto isWrite = [](const app::ToWorker& message) {
        return is<app::DeckCreateRequest>(message) || is<app::DeckUpdateRequest>(message) ||
               is<app::DeckDeleteRequest>(message);
    };
    m_world.hold = [isWrite](const app::ToWorker& message) {
        return isWrite(message) || is<app::SettingsSaveLastUsedDeckUuidRequest>(message) ||
               is<app::DeckGetAllRequest>(message) || is<app::DeckGetPhraseCountsRequest>(message) ||
               is<app::DeckGetLearnedPhraseQuantitiesRequest>(message);
    };
    switch (row.write) {
        case ConfirmedWriteKind::create:
            click(screen().newDeckButton());
            dialog()->nameField()->setText(QStringLiteral("Charlie"));
            click(dialog()->confirmButton());
            break;
        case ConfirmedWriteKind::rename:
            click(card("Kurzliste")->editButton());
            dialog()->nameField()->setText(QStringLiteral("Kurzliste A"));
            click(dialog()->confirmButton());
            break;
        case ConfirmedWriteKind::remove:
            click(card("Kurzliste")->deleteButton());
            click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("deleteButton")));
            break;
    }
    // The write's dialog or question is closed, so F5 reaches the screen.
    ASSERT_EQ(dialog(), nullptr);
    QTest::keyClick(&screen(), Qt::Key_F5);
    settle();
    ASSERT_EQ(count<app::DeckGetAllRequest>(), 2U);

    // The reload reads before the write, the write answers, then the
    // reload's counts.
    release(is<app::DeckGetAllRequest>);
    release(isWrite);
    // Reads the screen's deck model, not the card widgets, which may be hidden behind the loading
    // indicator.
    const auto listed = [this] {
        std::vector<std::string> names;
        for (const db::Deck& deck : screen().decks()) {
            names.push_back(deck.name);
        }
        return names;
    };
    EXPECT_EQ(listed(), row.cards) << "once the write answered";
    release([](const app::ToWorker& message) {
        return is<app::DeckGetPhraseCountsRequest>(message) || is<app::DeckGetLearnedPhraseQuantitiesRequest>(message);
    });
    EXPECT_EQ(listed(), row.cards) << "after the older reload's counts";
    // While the screen still loads, cards may not be drawn, so only the model is compared then.
    if (!screen().loading()) {
        EXPECT_EQ(cardNames(), row.cards);
    }

    m_world.hold = {};
    // Releases everything left, including the reload sent after the write's own answer, so the end
    // state is the stored one.
    release([](const app::ToWorker&) { return true; });
    EXPECT_FALSE(screen().loading());
    EXPECT_EQ(cardNames(), row.cards);
    std::vector<std::string> stored;
    for (const db::Deck& deck : m_world.decks) {
        stored.push_back(deck.name);
    }
    // The world's order is not the display order, so the stored names are sorted before the
    // compare.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, row.cards);
    EXPECT_EQ(errorCount("Error "), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecksScreenOlderRead,
    testing::Values(OlderReadRow{"ACreatedDeck", ConfirmedWriteKind::create, {"Charlie", "Delta", "Kurzliste"}},
                    OlderReadRow{"AnEditSave", ConfirmedWriteKind::rename, {"Delta", "Kurzliste A"}},
                    OlderReadRow{"ADelete", ConfirmedWriteKind::remove, {"Delta"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A press of "+ NEW DECK" made while a create waits opens "New deck" once
// the create has answered only if the user has moved on to nothing else
// meanwhile: the drawer opened, another screen, a press on another control
// (a click, Space, Return or keypad Enter on it) each drop it; a focus move
// alone (Tab) does not.
enum class MovedOn { drawer, otherScreen, click, space, returnKey, keypadEnter, tab, nothing };

// What the user does while the press waits, and whether "New deck" should open afterwards.
struct KeptPressRow {
    const char* name;
    MovedOn meanwhile;
    bool opens;
    friend void PrintTo(const KeptPressRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenKeptPress : public DecksScreenTest, public testing::WithParamInterface<KeptPressRow> {};

// One deck, so its "estimate" link serves as the other control. Only the create is held.
TEST_P(DecksScreenKeptPress, OpensNewDeckOnlyWhenTheUserMovedOnToNothingElse) {
    const KeptPressRow& row = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste")};
    open();
    m_world.hold = is<app::DeckCreateRequest>;
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Deck"));
    click(dialog()->confirmButton());
    ASSERT_EQ(count<app::DeckCreateRequest>(), 1U);

    QPointer<QPushButton> newDeck = screen().newDeckButton();
    // The press is made by keyboard, and a widget has the focus only inside the active window.
    newDeck->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(newDeck->window(), test::kUiWaitMs));
    newDeck->setFocus();
    ASSERT_TRUE(newDeck->hasFocus());
    // Space on the busy button while the create waits: the press to keep.
    QTest::keyClick(newDeck, Qt::Key_Space);
    settle();
    ASSERT_EQ(dialog(), nullptr) << "opened while the create waits";

    // `QPointer`, so a rebuilt cell leaves it null rather than dangling.
    QPointer<LinkText> estimate = cell("Kurzliste", "Day")->findChild<LinkText*>(QStringLiteral("estimate"));
    ASSERT_NE(estimate, nullptr);
    // The key goes to the link only after it provably has the focus. A press on another control
    // then differs from a focus move.
    const auto pressOnEstimate = [&estimate](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        estimate->setFocus();
        ASSERT_TRUE(estimate->hasFocus());
        QTest::keyClick(estimate, key, modifiers);
    };
    switch (row.meanwhile) {
        case MovedOn::drawer:
            screen().shell()->drawer()->openDrawer();
            break;
        case MovedOn::otherScreen:
            // `pushNamed` returns nothing on a refused push, and `finishTransition` ends the page
            // animation so "/cover" is the top route at once.
            ASSERT_TRUE(m_navigator->pushNamed("/cover").has_value());
            m_navigator->finishTransition();
            break;
        case MovedOn::click:
            QTest::mouseClick(estimate, Qt::LeftButton);
            break;
        case MovedOn::space:
            pressOnEstimate(Qt::Key_Space);
            break;
        case MovedOn::returnKey:
            pressOnEstimate(Qt::Key_Return);
            break;
        case MovedOn::keypadEnter:
            pressOnEstimate(Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case MovedOn::tab:
            // Tab moves the focus without pressing anything, so the kept press should survive.
            QTest::keyClick(newDeck, Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), newDeck.data()) << "Tab moved no focus";
            break;
        case MovedOn::nothing:
            break;
    }
    settle();

    m_world.hold = {};
    release(is<app::DeckCreateRequest>);
    EXPECT_EQ(dialog() != nullptr, row.opens);
    // Closing the drawer must not bring the dropped press back.
    if (row.meanwhile == MovedOn::drawer) {
        screen().shell()->drawer()->closeDrawer();
        settle();
        EXPECT_EQ(dialog(), nullptr) << "opened once the drawer closed";
    }
    EXPECT_EQ(count<app::DeckCreateRequest>(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Table, DecksScreenKeptPress,
                         testing::Values(KeptPressRow{"TheDrawerOpens", MovedOn::drawer, false},
                                         KeptPressRow{"AnotherScreen", MovedOn::otherScreen, false},
                                         KeptPressRow{"AClickOnAnotherControl", MovedOn::click, false},
                                         KeptPressRow{"SpaceOnAnotherControl", MovedOn::space, false},
                                         KeptPressRow{"ReturnOnAnotherControl", MovedOn::returnKey, false},
                                         KeptPressRow{"KeypadEnterOnAnotherControl", MovedOn::keypadEnter, false},
                                         KeptPressRow{"ATabOnly", MovedOn::tab, true},
                                         KeptPressRow{"Nothing", MovedOn::nothing, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A deck name of one long word without a space, in the window's least
// size: every card's "Edit" and "Delete" and "+ NEW DECK" lie inside the
// window; the name is cut within its card and shows whole in its tooltip.
class DecksScreenLongName : public DecksScreenTest, public testing::WithParamInterface<int> {};

// Measures the least width with a short name first, then adds a long one and shrinks the window to
// that width.
TEST_P(DecksScreenLongName, KeepsEveryControlInsideTheWindowAtItsLeastSize) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste")};
    open();
    QWidget* window = m_window->scope();
    // The window's least size for the screen: as narrow as its controls
    // allow with a short name.
    QScrollArea* scrollView = screen().shell()->scrollView();
    // Window width minus the viewport's width, plus the content's minimum width. For example, with
    // a window 560 wide, a viewport 540 wide and a content minimum of 300, the least width is 320.
    const QSize least(window->width() - scrollView->viewport()->width() +
                          scrollView->widget()->minimumSizeHint().width(),
                      window->height());

    // One word of 80 or 1000 'W's, with no space to wrap at.
    const std::string longName(static_cast<std::size_t>(GetParam()), 'W');
    m_world.decks.push_back(test::ScreenWorld::makeDeck(kSpanish, longName));
    QTest::keyClick(&screen(), Qt::Key_F5);
    settle();
    // A window cannot go below its minimum size. If the long name raised that minimum, the width
    // check right after catches it.
    window->resize(least);
    settle();
    EXPECT_EQ(window->width(), least.width()) << "the long name widened the window";
    ASSERT_EQ(screen().cards().size(), 2U);

    const QRect inside = window->rect();
    const auto within = [window, &inside](const QWidget* control) {
        // A hidden control would pass the rectangle test, so visibility is checked too.
        return control != nullptr && control->isVisible() &&
               inside.contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
    };
    EXPECT_TRUE(within(screen().newDeckButton())) << "+ NEW DECK";
    for (DeckCard* shown : screen().cards()) {
        const std::string& name = shown->fields().deck.name;
        EXPECT_TRUE(within(shown->editButton())) << "Edit of " << name.substr(0, 12);
        EXPECT_TRUE(within(shown->deleteButton())) << "Delete of " << name.substr(0, 12);
        // The label keeps the whole name as its text, so cutting it must happen in drawing only.
        EXPECT_EQ(shown->nameLabel()->text().toStdString(), name);
        // Zero-width spaces (U+200B) are removed before the compare. A tooltip that breaks the
        // word with them still counts as holding the name.
        EXPECT_TRUE(shown->nameLabel()->toolTip().remove(QChar(0x200B)).contains(QString::fromStdString(name)))
            << "the tooltip does not hold the whole name";
    }
    EXPECT_EQ(scrollView->horizontalScrollBar()->maximum(), 0) << "the screen scrolls sideways";
}

INSTANTIATE_TEST_SUITE_P(Letters, DecksScreenLongName, testing::Values(80, 1000));

// A name that looks like markup must stay literal text. The dialog is a second route, so F5 typed
// into its name field sends no reload.
TEST_F(DecksScreenTest, TheDialogIsARouteSoTheRefreshKeysStayOffTheScreenBelow) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "<b>German</b>")};
    open();
    // Names are plain text, never markup.
    EXPECT_EQ(card("<b>German</b>")->nameLabel()->textFormat(), Qt::PlainText);
    click(card("<b>German</b>")->editButton());
    ASSERT_NE(dialog(), nullptr);
    // Depth 2: the dialog is pushed on the navigator above the screen, not just shown over it.
    EXPECT_EQ(m_navigator->depth(), 2U);
    QTest::keyClick(dialog()->nameField(), Qt::Key_F5);
    settle();
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
    EXPECT_EQ(dialog()->nameField()->text(), "<b>German</b>");
    click(dialog()->cancelButton());
    EXPECT_EQ(m_navigator->depth(), 1U);
}

TEST_F(DecksScreenTest, CancellingTheDialogSendsNothing) {
    open();
    click(screen().newDeckButton());
    dialog()->nameField()->setText(QStringLiteral("Deck"));
    click(dialog()->cancelButton());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(count<app::DeckCreateRequest>(), 0U);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
}

// Unparseable target JSON opens as the single "eng" chip. An unknown source code is shown by its
// code alone.
TEST_F(DecksScreenTest, EditOpensUnreadableTargetsAsEnglishAndACustomSourceByItsCode) {
    db::Deck deck = test::ScreenWorld::makeDeck(kGerman, "German");
    deck.sourceLanguage = "my-lang";
    deck.targetLanguages = "not json";
    m_world.decks = {deck};
    open();
    click(card("German")->editButton());
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Edit deck");
    EXPECT_EQ(shown->confirmButton()->text(), "Save");
    EXPECT_EQ(shown->nameField()->text(), "German");
    EXPECT_EQ(shown->sourceDropdown()->displayLabel(), "my-lang");
    EXPECT_EQ(chipLabels(shown), (std::vector<QString>{"eng - English"}));
    // Only the edit dialog has the refresh link; "New deck" has none.
    ASSERT_NE(shown->refreshLink(), nullptr);
    EXPECT_EQ(shown->refreshLink()->text(), "Refresh review dates & stats");

    shown->nameField()->setText(QStringLiteral("Deutsch"));
    toggleTarget(shown, "fra");
    click(shown->confirmButton());
    const auto updates = sent<app::DeckUpdateRequest>();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].deckUuid, kGerman);
    EXPECT_EQ(updates[0].name, "Deutsch");
    EXPECT_EQ(updates[0].sourceLanguage, "my-lang");
    // The update keeps the custom source and sends "eng" plus the added "fra", sorted.
    EXPECT_EQ(updates[0].targetLanguages, (std::vector<std::string>{"eng", "fra"}));
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 2U);
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Deutsch"}));
}

// Both recalculations are held, so the check sees that they were sent together, not one after the
// other.
TEST_F(DecksScreenTest, TheDialogsRefreshRunsBothRecalculationsAtOnceWithTheLongLimit) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German")};
    open();
    m_world.hold = [](const app::ToWorker& message) {
        return is<app::DeckRecalculateNextRepeatAtRequest>(message) || is<app::StatsRecalculateRequest>(message);
    };
    click(card("German")->editButton());
    QTest::mouseClick(dialog()->refreshLink(), Qt::LeftButton);
    settle();
    ASSERT_EQ(count<app::DeckRecalculateNextRepeatAtRequest>(), 1U);
    ASSERT_EQ(count<app::StatsRecalculateRequest>(), 1U);
    for (const auto& item : m_client.sent) {
        if (is<app::StatsRecalculateRequest>(item.message)) {
            // The stats recalculation carries a five-minute limit in the request, and the client
            // uses the same limit.
            EXPECT_EQ(item.message.get<app::StatsRecalculateRequest>().timeoutMs, 300000);
            EXPECT_EQ(item.limit, std::chrono::milliseconds(300000));
        }
    }
    // The dialog stays busy until both have answered, then shows the results dialog.
    EXPECT_TRUE(dialog()->busy());
    release([](const app::ToWorker&) { return true; });
    EXPECT_FALSE(dialog()->busy());
    EXPECT_NE(m_window->scope()->findChild<QDialog*>(QStringLiteral("recalcResultsDialog")), nullptr);
}

// Whether the failing write is the delete or the update, and the bar text expected.
struct EditFailureCase {
    const char* name;
    bool deleting;
    const char* text;
    friend void PrintTo(const EditFailureCase& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenEditFailure : public DecksScreenTest, public testing::WithParamInterface<EditFailureCase> {};

// The write fails, so there is no reload beyond the first load.
TEST_P(DecksScreenEditFailure, IsShownWithoutAReload) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German")};
    open();
    const bool deleting = GetParam().deleting;
    // Fails only the write under test, so the first load still succeeds.
    m_world.fail = [deleting](const app::ToWorker& message) -> std::optional<std::string> {
        const bool target = deleting ? is<app::DeckDeleteRequest>(message) : is<app::DeckUpdateRequest>(message);
        return target ? std::optional<std::string>("Exception: x") : std::nullopt;
    };
    if (deleting) {
        click(card("German")->deleteButton());
        ASSERT_NE(confirmDialog(), nullptr);
        click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    } else {
        click(card("German")->editButton());
        click(dialog()->confirmButton());
    }
    EXPECT_TRUE(shownError(GetParam().text));
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Table, DecksScreenEditFailure,
                         testing::Values(EditFailureCase{"Update", false, "Error updating deck: Exception: x"},
                                         EditFailureCase{"Delete", true, "Error deleting deck: Exception: x"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A busy worker stores the change after the client's usual ten seconds: the
// screen waits for that answer and reloads, as after a quick one.
TEST_P(DecksScreenEditFailure, IsNotClaimedWhenTheWorkerStoresTheChangeAfterTenSeconds) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German")};
    open();
    const bool deleting = GetParam().deleting;
    // Picks the row's write for holding and for the later release.
    const test::ScreenWorld::Pick change = [deleting](const app::ToWorker& message) {
        return deleting ? is<app::DeckDeleteRequest>(message) : is<app::DeckUpdateRequest>(message);
    };
    m_world.hold = change;
    if (deleting) {
        click(card("German")->deleteButton());
        ASSERT_NE(confirmDialog(), nullptr);
        click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    } else {
        click(card("German")->editButton());
        dialog()->nameField()->setText(QStringLiteral("Deutsch"));
        click(dialog()->confirmButton());
    }
    // Ten seconds pass while the write is held. The screen must not report a failure for that
    // alone.
    m_timers.advance(10s);
    settle();
    m_world.hold = {};
    release(change);
    settle();

    const std::string failure = GetParam().text;
    // The prefix up to the first colon, e.g. "Error updating deck". No bar of that kind may
    // appear.
    EXPECT_EQ(errorCount(failure.substr(0, failure.find(':'))), 0U);
    EXPECT_EQ(count<app::DeckGetAllRequest>(), 2U);
    // The answer arrived late but was stored, so the list reloads: empty after the delete,
    // "Deutsch" after the rename.
    EXPECT_EQ(cardNames(), deleting ? std::vector<std::string>{} : std::vector<std::string>{"Deutsch"});
}

// "Edit" and "Delete" on a deck whose save or delete still waits for the
// worker wait for it, with a spinner on the deck's card, and then work on
// the deck as the worker stored it. Each row starts a write of the deck
// "Kurzliste" (the rename to "Kurzliste A", or its delete) that the worker
// holds, presses meanwhile, then lets the worker answer the write (or fail
// it). A dialog that opens then is saved unchanged: a later save never
// undoes an earlier one.
enum class FirstWrite { rename, remove };
// The press made while the write waits: Space on "Edit", a double click, Space then a page pushed
// over the screen, Space then an estimate tapped, "Delete", or F5 then a click on the reloaded
// card's "Edit".
enum class Meanwhile {
    editByKey,
    editDoubleClicked,
    editThenPageCovers,
    editThenEstimatePressed,
    deleteDeck,
    reloadThenEdit
};

// `dialogName` and `question` are the two possible outcomes of the kept press; at most one is set
// per row.
struct PendingWriteCase {
    const char* name;
    FirstWrite write;
    bool writeFails;
    Meanwhile press;
    // After the write's answer: the name the deck dialog opens with (absent:
    // no dialog opens), or the delete question's text.
    std::optional<std::string> dialogName;
    std::optional<std::string> question;
    // Shown once when set.
    std::optional<std::string> failure;
    // The worker's name for the deck at the end; absent: deleted.
    std::optional<std::string> storedName;
    friend void PrintTo(const PendingWriteCase& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenPendingWrite : public DecksScreenTest, public testing::WithParamInterface<PendingWriteCase> {
protected:
    // Static so it can serve as `m_world.hold` and inside `fail` without capturing the fixture.
    static bool isWrite(const app::ToWorker& message) {
        return is<app::DeckUpdateRequest>(message) || is<app::DeckDeleteRequest>(message);
    }

    // The card's saving spinner, found by object name, or null when there is no card.
    static QWidget* spinner(DeckCard* shown) {
        return shown != nullptr ? shown->findChild<QWidget*>(QStringLiteral("deckSaving")) : nullptr;
    }

    // The name the world stores for `kGerman` at this moment; absent once the deck is deleted.
    std::optional<std::string> storedName() const {
        for (const db::Deck& deck : m_world.decks) {
            if (deck.deckUuid == kGerman) {
                return deck.name;
            }
        }
        return std::nullopt;
    }
};

TEST_P(DecksScreenPendingWrite, APressWaitsForTheWriteThenStartsFromTheStoredDeck) {
    const PendingWriteCase& row = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste")};
    open();
    m_world.hold = isWrite;
    // Failure is set before the write is sent, so its answer, when released, is that failure.
    if (row.writeFails) {
        m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
            return isWrite(message) ? std::optional<std::string>("Exception: x") : std::nullopt;
        };
    }
    if (row.write == FirstWrite::rename) {
        click(card("Kurzliste")->editButton());
        ASSERT_NE(dialog(), nullptr);
        dialog()->nameField()->setText(QStringLiteral("Kurzliste A"));
        click(dialog()->confirmButton());
        ASSERT_EQ(count<app::DeckUpdateRequest>(), 1U);
    } else {
        click(card("Kurzliste")->deleteButton());
        ASSERT_NE(confirmDialog(), nullptr);
        click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("deleteButton")));
        ASSERT_EQ(count<app::DeckDeleteRequest>(), 1U);
    }
    ASSERT_EQ(dialog(), nullptr);
    // Kept to check later that the same card widget survives, not a rebuilt one.
    DeckCard* waiting = card("Kurzliste");
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(spinner(waiting) != nullptr && spinner(waiting)->isVisible()) << "no spinner while the write waits";

    switch (row.press) {
        case Meanwhile::editByKey:
        case Meanwhile::editThenPageCovers:
        case Meanwhile::editThenEstimatePressed:
            // A keyboard press needs the active window and a focused button.
            waiting->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(waiting->window(), test::kUiWaitMs));
            waiting->editButton()->setFocus();
            ASSERT_TRUE(waiting->editButton()->hasFocus());
            QTest::keyClick(waiting->editButton(), Qt::Key_Space);
            break;
        case Meanwhile::editDoubleClicked:
            doubleClick(waiting->editButton());
            break;
        case Meanwhile::deleteDeck:
            QTest::mouseClick(waiting->deleteButton(), Qt::LeftButton);
            break;
        case Meanwhile::reloadThenEdit:
            // The reload answers before the write does, with the name stored
            // so far; its new card still says the write waits.
            QTest::keyClick(&screen(), Qt::Key_F5);
            settle();
            ASSERT_EQ(count<app::DeckGetAllRequest>(), 2U);
            // The reload made a new list, so the card is looked up again before the press.
            waiting = card("Kurzliste");
            ASSERT_NE(waiting, nullptr);
            QTest::mouseClick(waiting->editButton(), Qt::LeftButton);
            break;
    }
    settle();
    // Nothing opens while the write waits; the card says it waits, and the
    // button pressed keeps the focus.
    EXPECT_EQ(dialog(), nullptr) << "opened before the write was answered";
    EXPECT_EQ(confirmDialog(), nullptr) << "asked before the write was answered";
    ASSERT_EQ(screen().cards().size(), 1U);
    // Same pointer: while the write waits, the card is not rebuilt, which would lose its spinner
    // and the focus.
    ASSERT_EQ(screen().cards().front(), waiting) << "the card was rebuilt";
    EXPECT_TRUE(spinner(waiting) != nullptr && spinner(waiting)->isVisible()) << "no spinner while the press waits";
    if (row.press == Meanwhile::editByKey) {
        EXPECT_TRUE(waiting->editButton()->hasFocus());
    }
    if (row.press == Meanwhile::editThenPageCovers) {
        ASSERT_TRUE(m_navigator->pushNamed("/cover").has_value());
        m_navigator->finishTransition();
        settle();
    }
    if (row.press == Meanwhile::editThenEstimatePressed) {
        // Another control of the screen: the user moved on from "Edit".
        tapEstimate("Kurzliste", "Week");
    }

    // Holds off and failure cleared after the release, so the reload and any later save answer
    // normally.
    m_world.hold = {};
    release(isWrite);
    m_world.fail = {};
    settle();

    if (row.failure) {
        EXPECT_TRUE(shownError(*row.failure));
        EXPECT_EQ(errorCount(row.failure->substr(0, row.failure->find(':'))), 1U);
    } else {
        EXPECT_EQ(errorCount("Error "), 0U);
    }
    if (row.dialogName) {
        ASSERT_NE(dialog(), nullptr) << "the kept press opened nothing";
        EXPECT_EQ(m_window->scope()->findChildren<DeckDialog*>().size(), 1U);
        EXPECT_EQ(dialog()->nameField()->text().toStdString(), *row.dialogName);
        // Confirms the dialog unchanged. Its save carries the stored name, so it cannot undo the
        // earlier write.
        click(dialog()->confirmButton());
        EXPECT_EQ(dialog(), nullptr) << "a second dialog opened";
        EXPECT_EQ(cardNames(), (std::vector<std::string>{*row.dialogName}));
        // Null or hidden: the saving spinner is gone once the second save has answered.
        const QWidget* stopped = spinner(card(*row.dialogName));
        EXPECT_TRUE(stopped == nullptr || !stopped->isVisible());
    } else {
        EXPECT_EQ(dialog(), nullptr);
    }
    if (row.question) {
        ASSERT_NE(confirmDialog(), nullptr) << "the kept press asked nothing";
        EXPECT_EQ(confirmDialog()->findChild<QLabel*>(QStringLiteral("message"))->text().toStdString(),
                  *row.question);
        click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    } else {
        EXPECT_EQ(confirmDialog(), nullptr);
    }
    // The covering page stays on top; the dropped press brought nothing back over it.
    if (row.press == Meanwhile::editThenPageCovers) {
        EXPECT_EQ(m_navigator->currentRouteName(), "/cover");
    }
    EXPECT_EQ(storedName(), row.storedName);
}

// A failing rename keeps "Kurzliste", and the kept press edits that stored name. After a delete,
// "Edit" opens nothing. A failed delete leaves the deck, and "Edit" opens on it.
INSTANTIATE_TEST_SUITE_P(
    Table, DecksScreenPendingWrite,
    testing::Values(
        PendingWriteCase{"EditWhileARenameWaits", FirstWrite::rename, false, Meanwhile::editByKey, "Kurzliste A",
                         std::nullopt, std::nullopt, "Kurzliste A"},
        PendingWriteCase{"EditWhileARenameWaitsThatFails", FirstWrite::rename, true, Meanwhile::editByKey,
                         "Kurzliste", std::nullopt, "Error updating deck: Exception: x", "Kurzliste"},
        PendingWriteCase{"EditDoubleClickedWhileARenameWaits", FirstWrite::rename, false,
                         Meanwhile::editDoubleClicked, "Kurzliste A", std::nullopt, std::nullopt, "Kurzliste A"},
        PendingWriteCase{"EditWhileARenameWaitsThenAPageCoversTheScreen", FirstWrite::rename, false,
                         Meanwhile::editThenPageCovers, std::nullopt, std::nullopt, std::nullopt, "Kurzliste A"},
        PendingWriteCase{"EditWhileARenameWaitsThenAnotherControlIsPressed", FirstWrite::rename, false,
                         Meanwhile::editThenEstimatePressed, std::nullopt, std::nullopt, std::nullopt, "Kurzliste A"},
        PendingWriteCase{"EditAfterAReloadWhileARenameWaits", FirstWrite::rename, false, Meanwhile::reloadThenEdit,
                         "Kurzliste A", std::nullopt, std::nullopt, "Kurzliste A"},
        PendingWriteCase{"DeleteWhileARenameWaits", FirstWrite::rename, false, Meanwhile::deleteDeck, std::nullopt,
                         "Kurzliste A will be permanently deleted.", std::nullopt, "Kurzliste A"},
        PendingWriteCase{"EditWhileADeleteWaits", FirstWrite::remove, false, Meanwhile::editByKey, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt},
        PendingWriteCase{"EditWhileADeleteWaitsThatFails", FirstWrite::remove, true, Meanwhile::editByKey,
                         "Kurzliste", std::nullopt, "Error deleting deck: Exception: x", "Kurzliste"}),
    [](const auto& row) { return std::string(row.param.name); });

// A control: with nothing waiting, a double click on "Edit" opens one
// dialog, and none follows it once it is closed.
TEST_F(DecksScreenTest, ADoubleClickOnEditOpensOneDialog) {
    // With nothing held, the first press opens the dialog and the rest of the double click lands
    // in it.
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste")};
    open();
    doubleClick(card("Kurzliste")->editButton());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(m_window->scope()->findChildren<DeckDialog*>().size(), 1U);
    click(dialog()->cancelButton());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(count<app::DeckUpdateRequest>(), 0U);
}

// The worker stored the rename, but the reload after it failed: the card
// and the next "Edit" show the stored name, not the one loaded before.
TEST_F(DecksScreenTest, ARenameWhoseReloadFailedStillShowsAndEditsTheStoredName) {
    // The rename is stored but the reload after it fails. The card must still take the stored
    // name, not keep the loaded one.
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "Kurzliste")};
    open();
    m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return is<app::DeckGetAllRequest>(message) ? std::optional<std::string>("Exception: gone") : std::nullopt;
    };
    click(card("Kurzliste")->editButton());
    // Extra spaces inside and around the name. The stored name is "Kurzliste A".
    dialog()->nameField()->setText(QStringLiteral("  Kurzliste   A "));
    click(dialog()->confirmButton());
    EXPECT_TRUE(shownError("Error loading decks: Exception: gone"));
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Kurzliste A"}));

    m_world.fail = {};
    ASSERT_NE(card("Kurzliste A"), nullptr);
    click(card("Kurzliste A")->editButton());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->nameField()->text(), "Kurzliste A");
    click(dialog()->confirmButton());
    const auto updates = sent<app::DeckUpdateRequest>();
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_EQ(updates[1].name, "Kurzliste A");
    // The second save carries the stored name and the targets the deck had, shown here as the one
    // "eng" chip.
    EXPECT_EQ(updates[1].targetLanguages, (std::vector<std::string>{"eng"}));
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Kurzliste A"}));
}

// Cancel and Escape each close the question without a delete. Only its "deleteButton" sends one.
TEST_F(DecksScreenTest, DeleteAsksDeleteDeckAndOnlyDeleteDeletes) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German"), test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    open();

    click(card("German")->deleteButton());
    ASSERT_NE(confirmDialog(), nullptr);
    EXPECT_EQ(confirmDialog()->windowTitle(), "Delete deck?");
    EXPECT_EQ(confirmDialog()->findChild<QLabel*>(QStringLiteral("message"))->text(),
              "German will be permanently deleted.");
    click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")));

    click(card("German")->deleteButton());
    ASSERT_NE(confirmDialog(), nullptr);
    // Escape goes to the question dialog itself, whichever child has the focus.
    QTest::keyClick(confirmDialog(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(count<app::DeckDeleteRequest>(), 0U);

    click(card("German")->deleteButton());
    click(confirmDialog()->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    const auto deletes = sent<app::DeckDeleteRequest>();
    ASSERT_EQ(deletes.size(), 1U);
    EXPECT_EQ(deletes[0].deckUuid, kGerman);
    EXPECT_EQ(cardNames(), (std::vector<std::string>{"Spanish"}));
}

// "Edit deck" and "Delete deck?" opened by Space on a deck card's button and
// closed by Escape or Cancel: the keyboard is back on that button, and the
// next Tab goes on from it, not from the top of the screen. Nothing is sent.
struct CardOpenerRow {
    const char* name;
    // The card's "Edit" (else its "Delete").
    bool edit;
    // Escape (else the dialog's Cancel).
    bool escape;
    friend void PrintTo(const CardOpenerRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenDialogFocusBackTest : public DecksScreenTest, public testing::WithParamInterface<CardOpenerRow> {};

// Two cards, so the control after German's buttons stays inside German's card.
TEST_P(DecksScreenDialogFocusBackTest, TheCardsButtonHasTheFocusAgainAndTheNextTabGoesOnFromIt) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German"), test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    // The opener is pressed by Space with the focus on it, as a keyboard user would do.
    QPushButton* opener = GetParam().edit ? card("German")->editButton() : card("German")->deleteButton();
    // After "Delete", the card's first "estimate".
    QWidget* next = GetParam().edit ? static_cast<QWidget*>(card("German")->deleteButton())
                                    : card("German")->valueCell(0)->findChild<LinkText*>(QStringLiteral("estimate"));
    ASSERT_NE(next, nullptr);
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Space);
    settle();
    QDialog* shown = GetParam().edit ? static_cast<QDialog*>(dialog()) : confirmDialog();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*shown));
    if (GetParam().escape) {
        // Escape goes to the focused widget when there is one, falling back to the dialog.
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown, Qt::Key_Escape);
    } else {
        click(shown->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    }
    settle();
    // The window must get the keyboard back before the focus inside it can be checked.
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();

    const auto name = [](const QWidget* widget) {
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };
    EXPECT_EQ(QApplication::focusWidget(), opener) << name(QApplication::focusWidget());
    // Tab from the restored focus must land on the control after the opener, not restart at the
    // top of the screen.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : opener, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << name(QApplication::focusWidget());
    EXPECT_EQ(count<app::DeckDeleteRequest>(), 0U);
    EXPECT_EQ(count<app::DeckUpdateRequest>(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, DecksScreenDialogFocusBackTest,
                         testing::Values(CardOpenerRow{"EditClosedByEscape", true, true},
                                         CardOpenerRow{"EditClosedByCancel", true, false},
                                         CardOpenerRow{"DeleteClosedByEscape", false, true},
                                         CardOpenerRow{"DeleteClosedByCancel", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// "Create" in "New deck" and "Save" in "Edit deck", each reached by the
// keyboard: the focus is on "+ NEW DECK" or the deck's "Edit" as after
// "Cancel", also once the list is drawn again, when the new card shows
// and when the reload has answered or failed, and the next Tab goes on from
// it. A focus the user moved while the reload ran stays where it was put.
enum class ReloadEnd { answers, fails, focusMovedMeanwhile };

// Create or save, then how the reload that follows ends.
struct ConfirmFocusRow {
    const char* name;
    // "Create" in "New deck" (else "Save" in "Edit deck").
    bool create;
    ReloadEnd end;
    friend void PrintTo(const ConfirmFocusRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenDialogConfirmFocusTest : public DecksScreenTest,
                                          public testing::WithParamInterface<ConfirmFocusRow> {};

// Holds the last-used save and the reload, so the focus can be checked at each step while they
// wait.
TEST_P(DecksScreenDialogConfirmFocusTest, TheOpenerHasTheFocusAgainOnceTheListIsDrawnAgain) {
    const ConfirmFocusRow& row = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German"), test::ScreenWorld::makeDeck(kSpanish, "Spanish")};
    open();
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    // "Neu" is the created deck; "Deutsch" is German renamed by the save.
    const std::string name = row.create ? "Neu" : "Deutsch";
    // The opener as the list shows it now, and the control after it.
    const auto opener = [&]() -> QWidget* {
        if (row.create) {
            return screen().newDeckButton();
        }
        DeckCard* edited = card(name);
        return edited != nullptr ? edited->editButton() : nullptr;
    };
    const auto next = [&]() -> QWidget* {
        // After "+ NEW DECK" comes the first card's "Edit", here German's. After a card's "Edit"
        // comes its own "Delete".
        DeckCard* after = card(row.create ? "German" : name);
        if (after == nullptr) {
            return nullptr;
        }
        return row.create ? static_cast<QWidget*>(after->editButton()) : after->deleteButton();
    };
    const auto focusName = [] {
        const QWidget* widget = QApplication::focusWidget();
        return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
    };

    m_world.hold = [](const app::ToWorker& message) {
        return is<app::SettingsSaveLastUsedDeckUuidRequest>(message) || is<app::DeckGetAllRequest>(message);
    };
    // The dialog is opened and confirmed by Space, each with the focus set first, so the focus
    // path matches a keyboard user's.
    QPushButton* pressed = row.create ? screen().newDeckButton() : card("German")->editButton();
    pressed->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pressed, Qt::Key_Space);
    settle();
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*shown));
    shown->nameField()->setText(QString::fromStdString(name));
    shown->confirmButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown->confirmButton(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();

    // Only a create shows its card before the reload. A save waits for the reload to redraw.
    if (row.create) {
        // The new card shows while the last-used save waits.
        ASSERT_EQ(cardNames(), (std::vector<std::string>{"German", "Neu", "Spanish"}));
        EXPECT_EQ(QApplication::focusWidget(), opener()) << "with the new card: " << focusName();
        // Lets the save answer, so the reload starts for both rows.
        release(is<app::SettingsSaveLastUsedDeckUuidRequest>);
    }
    ASSERT_TRUE(screen().loading());
    QWidget* moved = nullptr;
    if (row.end == ReloadEnd::focusMovedMeanwhile) {
        // The user puts the focus on another control of the window (the
        // scripted window has no top menu, whose buttons would do).
        moved = new QPushButton(QStringLiteral("elsewhere"), m_window->scope());
        moved->show();
        moved->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), moved);
    }
    if (row.end == ReloadEnd::fails) {
        m_world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
            return is<app::DeckGetAllRequest>(message) ? std::optional<std::string>("Exception: gone") : std::nullopt;
        };
    }
    // Holds end before the list is released, so the counts that follow it answer at once.
    m_world.hold = {};
    release(is<app::DeckGetAllRequest>);
    ASSERT_FALSE(screen().loading());
    // Exactly one "Error loading decks:" bar in the failing row, none otherwise.
    ASSERT_EQ(errorCount("Error loading decks: "), row.end == ReloadEnd::fails ? 1U : 0U);
    ASSERT_EQ(cardNames(), row.create ? (std::vector<std::string>{"German", "Neu", "Spanish"})
                                      : (std::vector<std::string>{"Deutsch", "Spanish"}));

    if (row.end == ReloadEnd::focusMovedMeanwhile) {
        EXPECT_EQ(QApplication::focusWidget(), moved) << focusName();
        // A focus the user moved while the reload ran is left where it was; no Tab check follows.
        return;
    }
    EXPECT_EQ(QApplication::focusWidget(), opener()) << "after the reload: " << focusName();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next()) << focusName();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecksScreenDialogConfirmFocusTest,
    testing::Values(ConfirmFocusRow{"CreateThenTheReloadAnswers", true, ReloadEnd::answers},
                    ConfirmFocusRow{"CreateThenTheReloadFails", true, ReloadEnd::fails},
                    ConfirmFocusRow{"CreateThenTheFocusMovesWhileTheReloadRuns", true,
                                    ReloadEnd::focusMovedMeanwhile},
                    ConfirmFocusRow{"SaveThenTheReloadAnswers", false, ReloadEnd::answers},
                    ConfirmFocusRow{"SaveThenTheReloadFails", false, ReloadEnd::fails}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DecksScreenTest, TheShellCarriesTitleHelpAndTheGoUpButtonFollowsTheScroll) {
    // Thirty decks make the list scroll more than 200 px at the window's 900 px height.
    for (int i = 0; i < 30; ++i) {
        m_world.decks.push_back(test::ScreenWorld::makeDeck("deck-" + std::to_string(i), "Deck " + std::to_string(i)));
    }
    DecksScreen& shown = open();
    EXPECT_EQ(shown.shell()->title(), "Decks");
    ASSERT_NE(shown.goUpButton(), nullptr);
    // At the top, the go-up button exists but is hidden.
    EXPECT_TRUE(shown.goUpButton()->isHidden());
    EXPECT_EQ(shown.goUpButton()->toolTip(), "Scroll back to top");

    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    // Scrolling down 200 px shows it.
    bar->setValue(200);
    settle();
    EXPECT_FALSE(shown.goUpButton()->isHidden());
    // 16 px from the right and bottom edges of the body.
    const QRect area = shown.goUpButton()->parentWidget()->rect();
    EXPECT_EQ(area.right() - shown.goUpButton()->geometry().right(), 16);
    EXPECT_EQ(area.bottom() - shown.goUpButton()->geometry().bottom(), 16);
}

// Space held on "+ NEW DECK" or a deck's "Edit", as the window system sends
// it (after 660 ms, 25 repeats a second, for 1.2 s more), opens one deck
// dialog, whose name field it leaves as the dialog opened it and whose
// controls it does not work. (A button presses at Space's release, which X11
// sends with each unmarked repeat: the dialog opens while the key is still
// held.)
enum class HeldButton { newDeck, edit };

// The button held, and the key used to hold it.
struct HeldButtonRow {
    const char* name;
    HeldButton button;
    Qt::Key key;
    friend void PrintTo(const HeldButtonRow& row, std::ostream* os) { *os << row.name; }
};

class DecksScreenHeldKeyDialogTest : public DecksScreenTest,
                                     public testing::WithParamInterface<std::tuple<HeldButtonRow, test::Repeats>> {
protected:
    // Lives as long as each test, so any held modifier keys are released on exit.
    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(DecksScreenHeldKeyDialogTest, OpensOneDialogAndTypesNothingIntoIt) {
    // Each row runs against each way repeats arrive: marked, unmarked as X11 sends them, or as
    // presses alone.
    const auto& [row, repeats] = GetParam();
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German")};
    open();
    QAbstractButton* opener =
        row.button == HeldButton::newDeck ? screen().newDeckButton() : card("German")->editButton();
    ASSERT_NE(opener, nullptr);
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    opener->setFocus(Qt::TabFocusReason);
    settle();
    // Clears the record so the final check counts only what the held key sent.
    m_client.sent.clear();

    test::holdKeyAt(
        row.key, 40'000, 660ms + 1200ms,
        [this](ulong) {
            settle();
            // Once a dialog exists without the keyboard, waits until it is active, as a window
            // manager would give it. Later repeats then reach the dialog.
            if (DeckDialog* shown = dialog(); shown != nullptr && QGuiApplication::focusWindow() != shown->windowHandle()) {
                EXPECT_TRUE(test::waitUntilActive(*shown));
                settle();
            }
        },
        repeats, 660ms, 40ms, test::Delivery::asWindowSystem);
    settle();

    // Exactly one dialog, whatever the repeats did.
    ASSERT_EQ(m_window->scope()->findChildren<DeckDialog*>().size(), 1U);
    DeckDialog* shown = dialog();
    // With marked repeats the button presses at the key's release, and a
    // window manager hands the dialog the keyboard later still.
    ASSERT_TRUE(test::waitUntilActive(*shown));
    settle();
    EXPECT_TRUE(shown->isVisible());
    // The held key typed nothing. A new deck's name is empty and an edited one still reads
    // "German".
    EXPECT_EQ(shown->nameField()->text(), row.button == HeldButton::newDeck ? QString() : QStringLiteral("German"));
    // The focus is on the name field, not on the source dropdown, which a stray Space would open.
    EXPECT_EQ(QApplication::focusWidget(), shown->nameField());
    EXPECT_FALSE(shown->sourceDropdown()->isMenuOpen());
    EXPECT_EQ(count<app::DeckCreateRequest>() + count<app::DeckUpdateRequest>(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    NewDeckAndEdit, DecksScreenHeldKeyDialogTest,
    testing::Combine(testing::Values(HeldButtonRow{"NewDeckSpace", HeldButton::newDeck, Qt::Key_Space},
                                     HeldButtonRow{"EditSpace", HeldButton::edit, Qt::Key_Space}),
                     testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone)),
    [](const auto& row) {
        // Test names join the row and the repeat mode, e.g. "NewDeckSpace_" plus `repeatsName` of
        // the mode.
        return std::string(std::get<0>(row.param).name) +
               "_" + std::string(test::repeatsName(std::get<1>(row.param)));
    });

}  // namespace
}  // namespace mivor::ui

namespace mivor::ui {
namespace {

// The deck dialog's size follows its form, up to the room of the window,
// whatever happens around it while it is open. Each row opens "Edit" on a
// deck with three target languages and does what a user or the window
// system may do meanwhile.
class DecksScreenDialogFit;

// A named action, run against the fixture before the fit check.
struct DialogFitCase {
    const char* name;
    std::function<void(DecksScreenDialogFit&)> act;
    friend void PrintTo(const DialogFitCase& row, std::ostream* os) { *os << row.name; }
};

// "Edit" on one deck whose three targets give the dialog several chips to lay out.
class DecksScreenDialogFit : public DecksScreenTest, public testing::WithParamInterface<DialogFitCase> {
public:
    // Set in the constructor so `openEdit()` and every row see the three targets.
    DecksScreenDialogFit() {
        db::Deck deck = test::ScreenWorld::makeDeck(kGerman, "German");
        deck.targetLanguages = R"(["eng","fra","spa"])";
        m_world.decks = {deck};
    }

    using DecksScreenTest::card;
    using DecksScreenTest::click;
    using DecksScreenTest::count;
    using DecksScreenTest::dialog;
    using DecksScreenTest::m_settings;
    using DecksScreenTest::m_window;
    using DecksScreenTest::m_world;
    using DecksScreenTest::open;
    using DecksScreenTest::release;
    using DecksScreenTest::settle;
    using DecksScreenTest::toggleTarget;

    // Opens the screen and German's "Edit", and asserts the dialog exists. Callers wrap this in
    // `ASSERT_NO_FATAL_FAILURE`.
    void openEdit() {
        open();
        click(card("German")->editButton());
        ASSERT_NE(dialog(), nullptr);
    }

    ::testing::AssertionResult showsTheWholeForm() const { return test::showsTheWholeForm(dialog(), *m_window->scope()); }

    // "Edit" on a deck with seventeen target languages, whose chips fill
    // six rows, in a window so low that the form scrolls, and so wide that
    // the scroll bar's width makes the chips wrap onto one more row: the
    // bar's own reason to stay once the window grows back.
    void openSeventeenTargetsInALowWindow() {
        m_world.decks[0].targetLanguages =
            R"(["eng","fra","spa","ita","nld","por","swe","pol","ces","dan","fin","nor","hun","ron","tur","ell","rus"])";
        ASSERT_NO_FATAL_FAILURE(openEdit());
        ASSERT_EQ(dialog()->targetEntries().size(), 17U);
        // The form inside the dialog's scroll area, and the width a vertical bar takes from it.
        const QWidget* form = dialog()->scrollArea()->widget();
        const int bar = dialog()->scrollArea()->verticalScrollBar()->sizeHint().width();
        std::optional<int> wraps;
        // Scans window widths downward from the widest at which the dialog reaches its maximum
        // width. The width kept is the first one where the bar's width adds a chip row: the form's
        // height at `width - bar` exceeds its height at `width`.
        for (int window = 2 * kDeckDialogSideMargin + kDeckDialogMaxWidth; window > 400 && !wraps; --window) {
            // The dialog keeps its side margin on both sides, so its form gets the window width
            // minus two margins.
            const int width = window - 2 * kDeckDialogSideMargin;
            if (form->heightForWidth(width - bar) > form->heightForWidth(width)) {
                wraps = window;
            }
        }
        ASSERT_TRUE(wraps.has_value()) << "no width where the bar makes the chips wrap";
        // 320 px tall: low enough that seventeen chips make the form scroll, at the width where
        // the bar costs a row.
        ASSERT_TRUE(test::setWindowSize(*m_window->scope(), {QSize(*wraps, 320)}));
        ASSERT_TRUE(dialog()->scrollArea()->verticalScrollBar()->isVisible()) << "no scroll bar in a low window";
    }
};

// The action either ends in a state to check or skips.
TEST_P(DecksScreenDialogFit, TheWholeFormShowsWithoutAScrollBar) {
    ASSERT_NO_FATAL_FAILURE(GetParam().act(*this));
    // A skipped row, with no maximise available, has nothing to check.
    if (IsSkipped()) {
        return;
    }
    EXPECT_TRUE(showsTheWholeForm());
}

// The night-mode switch stores its value through the settings; the theme
// itself changes at once.
void switchNightMode(SettingsControllerImpl& settings, bool on) {
    appThemeMode().set(on ? ThemeMode::dark : ThemeMode::light);
    test::pumpEvents();
    // Failures of the save are logged on "main" with this text.
    startGuarded(settings.saveNightMode(on), "main", "Saving night mode failed");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecksScreenDialogFit,
    testing::Values(
        DialogFitCase{"OpenedWhileTwoNightModeSavesWaitThenAnswered",
                      [](DecksScreenDialogFit& test) {
                          // The screen opens before anything is held, so the list loads normally.
                          test.open();
                          // Restores the theme when the action ends, so later tests start in their
                          // own theme.
                          const test::ThemeRestorer restorer;
                          const ThemeApplier theme(test.m_window->scope());
                          // Every request waits from here on, including both night-mode saves and
                          // anything the dialog sends.
                          test.m_world.hold = [](const app::ToWorker&) { return true; };
                          switchNightMode(test.m_settings, true);
                          switchNightMode(test.m_settings, false);
                          test.click(test.card("German")->editButton());
                          ASSERT_NE(test.dialog(), nullptr);
                          // The form fits while both saves wait; the fixture's final check covers
                          // the moment after they answer.
                          EXPECT_TRUE(test.showsTheWholeForm()) << "while the saves wait";
                          // Holds off before the release, so the saves' answers run through at
                          // once.
                          test.m_world.hold = nullptr;
                          test.release([](const app::ToWorker&) { return true; });
                          EXPECT_EQ(test.count<app::SettingsSaveNightModeRequest>(), 2U);
                      }},
        // A window manager may answer the dialog's first placement with
        // the size its window was made at before the dialog sized itself.
        DialogFitCase{"TheWindowSystemReportsTheSizeTheWindowWasMadeAt",
                      [](DecksScreenDialogFit& test) {
                          ASSERT_NO_FATAL_FAILURE(test.openEdit());
                          // Forces the dialog's native window to a tiny size. The dialog must size
                          // itself back to its form.
                          test.dialog()->windowHandle()->resize(100, 30);
                          test.settle();
                      }},
        DialogFitCase{"TheThemeSwitchedTwiceWhileOpen",
                      [](DecksScreenDialogFit& test) {
                          const test::ThemeRestorer restorer;
                          const ThemeApplier theme(test.m_window->scope());
                          ASSERT_NO_FATAL_FAILURE(test.openEdit());
                          // Dark then light again while the dialog stays open.
                          for (const bool on : {true, false}) {
                              appThemeMode().set(on ? ThemeMode::dark : ThemeMode::light);
                              test.settle();
                          }
                      }},
        DialogFitCase{"ChipsAddedWrapOntoMoreLines",
                      [](DecksScreenDialogFit& test) {
                          ASSERT_NO_FATAL_FAILURE(test.openEdit());
                          // Eight more targets on top of the three give eleven chips, over more
                          // rows than the dialog opened with.
                          for (const char* code : {"deu", "ita", "nld", "por", "swe", "pol", "ces", "dan"}) {
                              DecksScreenDialogFit::toggleTarget(test.dialog(), code);
                          }
                          ASSERT_EQ(test.dialog()->targetEntries().size(), 11U);
                      }},
        DialogFitCase{"TheWindowShrinksThenGrowsBack",
                      [](DecksScreenDialogFit& test) {
                          ASSERT_NO_FATAL_FAILURE(test.openEdit());
                          // Each size once a window manager (if any) has
                          // answered it.
                          test.m_window->scope()->resize(560, 300);
                          // Waits until the window really has that size, since a window manager
                          // may answer a resize later.
                          ASSERT_TRUE(test::waitForClientSize(*test.m_window->scope(), QSize(560, 300)));
                          DeckDialog* shown = test.dialog();
                          // At most 268 px: the window height less 16 px above and below.
                          EXPECT_LE(shown->height(), 300 - 32);
                          // At 300 px the form no longer fits, so it scrolls.
                          EXPECT_TRUE(shown->scrollArea()->verticalScrollBar()->isVisible());
                          // Back to full height: the fixture's check then requires the whole form
                          // without a bar.
                          test.m_window->scope()->resize(560, 900);
                          ASSERT_TRUE(test::waitForClientSize(*test.m_window->scope(), QSize(560, 900)));
                      }},
        // The bar shown at the small size narrows the form; at the full
        // width the chips take a row less and the whole form fits again.
        DialogFitCase{"SeventeenTargetsTheWindowGrowsBackTaller",
                      [](DecksScreenDialogFit& test) {
                          ASSERT_NO_FATAL_FAILURE(test.openSeventeenTargetsInALowWindow());
                          QWidget& window = *test.m_window->scope();
                          // Keeps the width where the bar added a row and grows the height to 900.
                          // The form must now fit and drop the bar.
                          ASSERT_TRUE(test::setWindowSize(window, {QSize(window.width(), 900)}));
                      }},
        DialogFitCase{"SeventeenTargetsTheWindowIsMaximised",
                      [](DecksScreenDialogFit& test) {
                          ASSERT_NO_FATAL_FAILURE(test.openSeventeenTargetsInALowWindow());
                          if (!test::canMaximise(*test.m_window->scope())) {
                              GTEST_SKIP() << "nothing here maximises a window";
                          }
                          // Skipped earlier when nothing can maximise the window.
                          ASSERT_TRUE(test::setWindowSize(*test.m_window->scope(), test::kMaximised));
                      }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DecksScreenTest, InASmallWindowTheDialogTakesTheRoomAndItsFormScrollsToTheButtons) {
    m_world.decks = {test::ScreenWorld::makeDeck(kGerman, "German")};
    // Resized before `open()`, so the dialog is laid out for a 320 px window from the start.
    m_window->scope()->resize(560, 320);
    open();
    click(card("German")->editButton());
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // 16 px from the window's top and bottom edges.
    EXPECT_EQ(shown->height(), 320 - 32);
    QScrollBar* bar = shown->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Scrolls to the end. "Save" must then lie fully inside the viewport.
    bar->setValue(bar->maximum());
    settle();
    const QWidget* view = shown->scrollArea()->viewport();
    // The confirm button's rectangle in viewport coordinates.
    const QRect save(shown->confirmButton()->mapTo(view, QPoint(0, 0)), shown->confirmButton()->size());
    EXPECT_TRUE(view->rect().contains(save));
}

// --- The keyboard in the deck dialog -------------------------------------------

// Under a window manager a new dialog gets the keyboard some time after it
// shows. From then on what the user types goes where the dialog put the
// focus: the name field, and in "Custom language:" its own field.
class DeckDialogKeyboardTest : public DecksScreenTest {
protected:
    // Keys as the user presses them: to the window that has the keyboard.
    static void type(const char* text) {
        // Sends each character to whichever window has the keyboard at that moment, not to a
        // chosen widget. The keys therefore go where the dialog put the focus. The ASSERT returns
        // from this helper only.
        for (const char* key = text; *key != '\0'; ++key) {
            ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
            QTest::keyClick(QGuiApplication::focusWindow(), *key);
        }
        settle();
    }
};

TEST_F(DeckDialogKeyboardTest, TheNameAndThenTheCustomLanguageTakeWhatIsTyped) {
    // A new deck, so the name field starts empty and only the typed text lands there.
    open();
    // The user works in the window: it has the keyboard (a window manager
    // gives it; a bare X server gives none by itself).
    m_window->scope()->activateWindow();
    // The dialog opened from this window can only take the keyboard once the window itself has it.
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    click(screen().newDeckButton());
    DeckDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*shown));
    settle();
    // The dialog put the focus on the name field, so "Deck" typed to the focused window lands
    // there.
    EXPECT_EQ(shown->focusWidget(), shown->nameField());
    type("Deck");
    EXPECT_EQ(shown->nameField()->text(), "Deck");

    shown->targetDropdown()->openMenu();
    settle();
    // "Custom..." opens its own dialog, which must get the keyboard and focus its input.
    QTest::mouseClick(
        shown->targetDropdown()->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_custom")),
        Qt::LeftButton);
    settle();
    QPointer<CustomLanguageDialog> custom = m_window->scope()->findChild<CustomLanguageDialog*>();
    ASSERT_NE(custom, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*custom));
    settle();
    EXPECT_EQ(custom->focusWidget(), custom->input());
    type("abc");
    // Return closes the custom dialog with "abc". The guarded pointer may be null if the dialog
    // was deleted on close.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(custom == nullptr || !custom->isVisible());
    // The custom code is added as a chip after "eng", without a language name.
    EXPECT_EQ(chipLabels(shown), (std::vector<QString>{"eng - English", "abc"}));
}

}  // namespace
}  // namespace mivor::ui
