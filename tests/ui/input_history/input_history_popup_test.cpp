// The "History" pop-up: which entries it lists and how, choosing an entry or
// a word, the per-entry controls, copying and selecting, and its loader's
// failures.

#include "ui/input_history/input_history_popup.h"

#include "ui/app/shell_fakes.h"
#include "ui/common/fake_primary_channel.h"
#include "ui/common/one_shot.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/qt_printers.h"
#include "ui/common/selectable_text.h"
#include "ui/common/task_probe.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/input_history/input_history_item_card.h"

#include "../support/screenshots.h"
#include "../support/window_size.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// Every item belongs to deck "D1" and has time 0 unless given one. The time lets a row tell the
// current item from a listed copy of it.
app::DisplayHistoryItem item(std::string content, std::string cue, core::UtcMicros time = 0) {
    return app::DisplayHistoryItem{"D1", std::move(content), std::move(cue), time};
}

// --- What is listed ------------------------------------------------------

struct EntriesRow {
    const char* name;
    std::optional<app::DisplayHistoryItem> current;
    std::vector<app::DisplayHistoryItem> loaded;
    // Each expected entry pairs an item with whether its cue is shown instead of its content.
    std::vector<HistoryPopupEntry> expected;

    friend void PrintTo(const EntriesRow& row, std::ostream* os) { *os << row.name; }
};

class HistoryPopupEntriesTest : public testing::TestWithParam<EntriesRow> {};

TEST_P(HistoryPopupEntriesTest, ListsTheCurrentItemFirstAndEveryOtherEntryOnce) {
    // The free function and the dialog must agree on the entries.
    EXPECT_EQ(historyPopupEntries(GetParam().current, GetParam().loaded), GetParam().expected);

    // The dialog lists the same, once.
    InputHistoryDialog dialog(GetParam().current);
    dialog.setItems(GetParam().loaded);
    // The second load must not change the list, so only the first setItems counts; no entry starts
    // out split into words.
    dialog.setItems({item("later", "")});
    EXPECT_TRUE(dialog.loaded());
    EXPECT_EQ(dialog.entries(), GetParam().expected);
    for (int i = 0; i < static_cast<int>(GetParam().expected.size()); ++i) {
        EXPECT_FALSE(dialog.isSplit(i));
    }
}

// NoCurrent drops the item with both texts empty and shows the cue-only item by its cue. In
// CurrentFirstByItsCue, the listed "Hund"/"dog" is dropped even though its time (1) differs from
// the current one's (9); "Hund" with no cue stays because its cue differs.
INSTANTIATE_TEST_SUITE_P(
    Rows, HistoryPopupEntriesTest,
    testing::Values(
        EntriesRow{
            "NoCurrent",
            std::nullopt,
            {item("Hund", "dog"), item("", ""), item("", "cat"), item("Maus", "")},
            {{item("Hund", "dog"), false}, {item("", "cat"), true}, {item("Maus", ""), false}}},
        EntriesRow{"CurrentFirstByItsCueAndNotListedTwice",
                   item("Hund", "dog", 9),
                   {item("Katze", "cat"), item("Hund", "dog", 1), item("Hund", "")},
                   {{item("Hund", "dog", 9), true},
                    {item("Katze", "cat"), false},
                    {item("Hund", ""), false}}},
        EntriesRow{"CurrentWithoutCueByItsContent",
                   item("Hund", ""),
                   {item("Hund", ""), item("", "dog")},
                   {{item("Hund", ""), false}, {item("", "dog"), true}}},
        EntriesRow{"EmptyCurrentIsLeftOut",
                   item("", ""),
                   {item("", ""), item("a", "")},
                   {{item("a", ""), false}}},
        EntriesRow{"NothingLoaded", std::nullopt, {}, {}}),
    [](const testing::TestParamInfo<EntriesRow>& row) { return std::string(row.param.name); });

// --- The pop-up over a host ----------------------------------------------

class InputHistoryPopupTest : public testing::Test {
protected:
    InputHistoryPopupTest() {
        // The host is shown, so the pop-up can open over it as a child.
        m_host.resize(800, 1000);
        m_host.show();
    }

    ~InputHistoryPopupTest() override {
        // Closes any dialog still open and pumps the loop, so the pop-up's task ends while the
        // fixture's members still exist.
        if (InputHistoryDialog* open = dialog()) {
            open->reject();
        }
        test::pumpEvents();
    }

    // Opens the pop-up with a loader returning `loaded`.
    void open(std::vector<app::DisplayHistoryItem> loaded,
              std::optional<app::DisplayHistoryItem> current = std::nullopt) {
        // The loader captures a copy of the items and returns them without waiting, so after the
        // pump in openWith the dialog is already loaded.
        HistoryItemsLoader loader =
            [loaded]() -> QCoro::Task<std::vector<app::DisplayHistoryItem>> { co_return loaded; };
        openWith(std::move(loader), std::move(current));
    }

    void openWith(HistoryItemsLoader loader,
                  std::optional<app::DisplayHistoryItem> current = std::nullopt) {
        // Notes whether the dialog was gone or hidden at the moment the choice arrived, together
        // with the chosen text.
        HistoryAction onAction = [this](const QString& text) {
            // The pop-up is closed before the host hears of the choice.
            m_closedAtAction = dialog() == nullptr || !dialog()->isVisible();
            m_actions.push_back(text);
        };
        // The task runs until the pop-up ends; its probe tells the tests whether it has finished.
        m_popup = std::make_unique<test::TaskProbe<void>>(showInputHistoryPopup(
            &m_host, std::move(current), std::move(loader), std::move(onAction)));
        test::pumpEvents();
    }

    InputHistoryDialog* dialog() const {
        // Looked up by object name on every call instead of kept, so a second open in the same
        // test finds the new dialog.
        return m_host.findChild<InputHistoryDialog*>(QStringLiteral("inputHistoryDialog"));
    }

    InputHistoryItemCard& card(int index) const {
        // Throws instead of returning null, so a missing card fails the test with its index rather
        // than crashing on a dereference.
        InputHistoryItemCard* found = dialog()->card(index);
        if (found == nullptr) {
            throw std::logic_error("no card " + std::to_string(index));
        }
        return *found;
    }

    static QStringList menuLabels(const InputHistoryItemCard& card) {
        QStringList labels;
        // The labels come in menu order, and tests compare them as a whole list.
        for (const QAction* action : card.optionsMenu()->actions()) {
            labels << action->text();
        }
        return labels;
    }

    QWidget m_host;
    std::unique_ptr<test::TaskProbe<void>> m_popup;
    std::vector<QString> m_actions;
    // Set by the most recent action only.
    bool m_closedAtAction = false;
};

struct ChipRow {
    const char* name;
    std::string content;
    // Index of the word chip the test clicks.
    int chip;
    QStringList chips;
    // The text handed to the host, which can differ from the chip's own text.
    QString expected;

    friend void PrintTo(const ChipRow& row, std::ostream* os) { *os << row.name; }
};

class InputHistoryChipTest : public InputHistoryPopupTest,
                             public testing::WithParamInterface<ChipRow> {};

// "der a_b-Hund" splits at the space into the chips "der" and "a_b-Hund". Clicking the second one
// hands over "ab-Hund", because the lookup key drops the underscore while the chip keeps it.
// Likewise, "Hund," becomes the single chip "Hund".
TEST_P(InputHistoryChipTest, AWordOfASplitEntryHandsOverItsLookupKeyAfterTheClose) {
    const ChipRow& row = GetParam();
    open({item(row.content, "")});
    ASSERT_TRUE(dialog()->loaded());
    QTest::mouseClick(card(0).splitButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog()->isSplit(0));

    QStringList shown;
    for (const SelectableText* chip : card(0).wordChips()) {
        shown << chip->text();
    }
    EXPECT_EQ(shown, row.chips);
    QTest::mouseClick(card(0).wordChips().at(static_cast<std::size_t>(row.chip)), Qt::LeftButton);
    test::pumpEvents();

    EXPECT_TRUE(m_popup->done());
    EXPECT_EQ(m_actions, std::vector<QString>{row.expected});
    // The pop-up must already be closed when the host hears of the chosen word.
    EXPECT_TRUE(m_closedAtAction);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InputHistoryChipTest,
    testing::Values(ChipRow{"TrailingComma", "Hund,", 0, {"Hund"}, "Hund"},
                    ChipRow{"InnerPunctuation", "der a_b-Hund", 1, {"der", "a_b-Hund"}, "ab-Hund"}),
    [](const testing::TestParamInfo<ChipRow>& row) { return std::string(row.param.name); });

TEST_F(InputHistoryPopupTest, TappingAnEntryHandsOverItsShownText) {
    // The current phrase comes first, shown by its cue, and the loaded entry follows by its
    // content.
    open({item("Katze", "cat")}, item("Hund", "dog"));
    // The phrase under review comes first, by its cue.
    EXPECT_EQ(card(0).wholeText()->text(), QStringLiteral("dog"));
    EXPECT_EQ(card(1).wholeText()->text(), QStringLiteral("Katze"));

    // Clicking hands over the shown text, "dog", not the content.
    QTest::mouseClick(card(0).wholeText(), Qt::LeftButton);
    test::pumpEvents();
    EXPECT_TRUE(m_popup->done());
    EXPECT_EQ(m_actions, std::vector<QString>{"dog"});
    EXPECT_TRUE(m_closedAtAction);
}

TEST_F(InputHistoryPopupTest, DraggingOverAnEntrySelectsInsteadOfChoosing) {
    open({item("Katze und Hund", "")});
    SelectableText* text = card(0).wholeText();
    // The press, the 60 px move with the left button held, and the release form a drag within the
    // text. The move event is built by hand so that it carries the held button.
    const QPoint start(2, text->height() / 2);
    QTest::mousePress(text, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(60, 0)),
                     text->mapToGlobal(QPointF(start + QPoint(60, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text, &move);
    QTest::mouseRelease(text, Qt::LeftButton, {}, start + QPoint(60, 0));
    test::pumpEvents();

    // A drag selects text, so the pop-up stays open and nothing is handed over.
    EXPECT_FALSE(m_popup->done());
    EXPECT_TRUE(m_actions.empty());
}

TEST_F(InputHistoryPopupTest, CloseAndEscapeHandNothingOver) {
    open({item("Hund", "")});
    QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    test::pumpEvents();
    EXPECT_TRUE(m_popup->done());

    // The second open uses the same host after the first pop-up has closed.
    open({item("Hund", "")});
    QTest::keyClick(dialog(), Qt::Key_Escape);
    test::pumpEvents();
    EXPECT_TRUE(m_popup->done());
    EXPECT_TRUE(m_actions.empty());
}

// --- Per-entry controls --------------------------------------------------

TEST_F(InputHistoryPopupTest, SwapIsOfferedOnlyWhenTheOtherTextExists) {
    // One entry has both texts, one has only content, and one has only a cue.
    open({item("Hund", "dog"), item("Katze", ""), item("", "mouse")});

    InputHistoryItemCard& both = card(0);
    EXPECT_TRUE(both.swapButton()->isEnabled());
    // The tooltip and the menu label name the text the button would show next, and both change
    // after a swap.
    EXPECT_EQ(both.swapButton()->toolTip(), QStringLiteral("Show cue"));
    EXPECT_EQ(menuLabels(both), (QStringList{"Copy", "Show cue", "Split into words"}));
    QTest::mouseClick(both.swapButton(), Qt::LeftButton);
    EXPECT_EQ(both.wholeText()->text(), QStringLiteral("dog"));
    EXPECT_EQ(both.swapButton()->toolTip(), QStringLiteral("Show content"));
    EXPECT_EQ(menuLabels(both), (QStringList{"Copy", "Show content", "Split into words"}));

    // An entry missing its other text gets a disabled button whose tooltip still names the missing
    // side; a cue-only entry shows its cue and has no toggle in its menu.
    EXPECT_FALSE(card(1).swapButton()->isEnabled());
    EXPECT_EQ(card(1).swapButton()->toolTip(), QStringLiteral("Show cue"));
    EXPECT_EQ(card(1).wholeText()->text(), QStringLiteral("Katze"));
    EXPECT_FALSE(card(2).swapButton()->isEnabled());
    EXPECT_EQ(card(2).swapButton()->toolTip(), QStringLiteral("Show content"));
    EXPECT_EQ(card(2).wholeText()->text(), QStringLiteral("mouse"));
    EXPECT_EQ(menuLabels(card(2)), (QStringList{"Copy", "Split into words"}));
    // The menu's toggle is refused like the button's.
    dialog()->applyMenuAction(2, HistoryMenuAction::toggleCueContent);
    EXPECT_TRUE(dialog()->entries()[2].showCue);
}

TEST_F(InputHistoryPopupTest, MenuActionsSwapSplitAndCopyTheShownText) {
    // Captures what is sent to the primary selection, so the copy can be checked there as well as
    // on the clipboard.
    test::ScopedFakePrimaryChannel primary;
    open({item("Hund, Katze", "dog")});
    InputHistoryItemCard& entry = card(0);

    // The menu positions hold for an entry with both texts: 0 is copy, 1 swaps, 2 splits.
    entry.optionsMenu()->actions().at(1)->trigger();  // "Show cue"
    test::pumpEvents();
    EXPECT_EQ(entry.wholeText()->text(), QStringLiteral("dog"));
    entry.optionsMenu()->actions().at(1)->trigger();  // "Show content"
    test::pumpEvents();
    entry.optionsMenu()->actions().at(2)->trigger();  // "Split into words"
    test::pumpEvents();
    EXPECT_TRUE(dialog()->isSplit(0));
    // Splitting replaces the whole-text widget with one chip per word, so "Hund, Katze" gives two
    // chips and no whole text.
    EXPECT_EQ(entry.wholeText(), nullptr);
    EXPECT_EQ(entry.wordChips().size(), 2U);
    EXPECT_EQ(entry.splitButton()->toolTip(), QStringLiteral("Whole phrase"));
    EXPECT_EQ(menuLabels(entry), (QStringList{"Copy", "Show cue", "Whole phrase"}));

    // Copying takes the text now shown, the content again after the swap back, even while it is
    // split. The text goes to both the clipboard and the primary selection, and the pop-up stays
    // open.
    entry.optionsMenu()->actions().at(0)->trigger();  // "Copy"
    test::pumpEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hund, Katze"));
    EXPECT_EQ(primary->sent, std::vector<QString>{"Hund, Katze"});
    EXPECT_FALSE(m_popup->done());
}

TEST_F(InputHistoryPopupTest, SelectingJoinsSplitWordsInlineAndEndsEveryEntryWithANewline) {
    open({item("Hund", ""), item("Katze, Maus", "")});
    QTest::mouseClick(card(1).splitButton(), Qt::LeftButton);
    test::pumpEvents();

    PrimaryClipboardSelectionArea* area = dialog()->selectionArea();
    // The split entry's words are joined back with their commas and spaces, and each entry ends
    // with its own newline, the last one included.
    area->selectAll();
    EXPECT_EQ(area->selectedContent(), QStringLiteral("Hund\nKatze, Maus\n"));
}

// --- Loading -------------------------------------------------------------

// A loader that fails (the worker answered too late) says so: "(No history)"
// would claim the deck has none. The phrase under review is still offered.
HistoryItemsLoader failingHistoryLoader() {
    // The unreachable co_return makes the lambda a coroutine, so the exception is raised when the
    // task is awaited rather than when the loader is called.
    return []() -> QCoro::Task<std::vector<app::DisplayHistoryItem>> {
        throw core::StateError("BackendClient disposed");
        co_return std::vector<app::DisplayHistoryItem>{};
    };
}

TEST_F(InputHistoryPopupTest, AFailingLoaderSaysTheHistoryIsNotLoadedNotThatItIsEmpty) {
    test::LogSink log;
    openWith(failingHistoryLoader());
    // A failed load still counts as loaded, so the progress gives way to the plain-text label;
    // there is no empty label and no list.
    ASSERT_TRUE(dialog()->loaded());
    ASSERT_NE(dialog()->notLoadedLabel(), nullptr);
    EXPECT_EQ(dialog()->notLoadedLabel()->text(), QStringLiteral("(History not loaded)"));
    EXPECT_EQ(dialog()->notLoadedLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog()->emptyLabel(), nullptr);
    EXPECT_EQ(dialog()->list(), nullptr);
}

TEST_F(InputHistoryPopupTest, AFailingLoaderStillOffersThePhraseUnderReview) {
    test::LogSink log;
    // With a current phrase, the failed load leaves a single entry, shown by its cue.
    openWith(failingHistoryLoader(), item("Hund", "dog"));
    ASSERT_NE(dialog()->notLoadedLabel(), nullptr);
    ASSERT_EQ(dialog()->entries().size(), 1U);
    EXPECT_EQ(dialog()->shownText(0), QStringLiteral("dog"));
    EXPECT_EQ(dialog()->emptyLabel(), nullptr);
}

TEST_F(InputHistoryPopupTest, AnEmptyHistoryStillSaysNoHistory) {
    // A load that succeeds with no items gets the empty label, never the not-loaded one.
    open({});
    ASSERT_NE(dialog()->emptyLabel(), nullptr);
    EXPECT_EQ(dialog()->emptyLabel()->text(), QStringLiteral("(No history)"));
    EXPECT_EQ(dialog()->notLoadedLabel(), nullptr);
}

TEST_F(InputHistoryPopupTest, ShowsProgressUntilLoadedAndDropsALateResult) {
    // A loader the test answers by hand.
    auto answer = std::make_shared<OneShot<std::vector<app::DisplayHistoryItem>>>();
    openWith([answer]() -> QCoro::Task<std::vector<app::DisplayHistoryItem>> {
        co_return co_await *answer;
    });
    EXPECT_FALSE(dialog()->loaded());
    EXPECT_NE(dialog()->findChild<QWidget*>(QStringLiteral("inputHistoryProgress")), nullptr);

    // Closing while the load is still waiting ends the pop-up's task at once.
    dialog()->reject();
    test::pumpEvents();
    EXPECT_TRUE(m_popup->done());
    // The answer arrives after the close and must neither reopen nor choose anything.
    answer->complete({item("Hund", "")});
    test::pumpEvents();
    EXPECT_TRUE(m_actions.empty());
}

TEST_F(InputHistoryPopupTest, TheListIsAtMostSixtyFivePercentOfTheWindowHigh) {
    std::vector<app::DisplayHistoryItem> many;
    // Sixty entries, so the list overflows its limit.
    for (int i = 0; i < 60; ++i) {
        many.push_back(item("entry " + std::to_string(i), ""));
    }
    open(many);
    // A window taller than the screen counts as high as the screen's free
    // area, and the whole dialog stays within that height.
    const int free = dialog()->screen()->availableGeometry().height();
    // The limit is 0.65 of the smaller of the host's height and the screen's free height. On a
    // screen whose free height is 1080, that is 0.65 × 1000 = 650.
    const int most = static_cast<int>(0.65 * std::min(1000, free));
    EXPECT_EQ(dialog()->listMaximumHeight(), most);
    EXPECT_LE(dialog()->list()->height(), most);
    EXPECT_LE(dialog()->frameGeometry().height(), free);
    EXPECT_EQ(dialog()->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // For a 100 px host, 0.65 × 100 would give 65, but the limit holds at 150.
    m_host.resize(800, 100);
    EXPECT_EQ(dialog()->listMaximumHeight(), 150);
}

// Page Up and Page Down on the focused list scroll it by 0.9 of its view,
// animated over 100 ms, as every view of the program scrolls; they choose
// nothing. A heavy user's history: 300 entries.
TEST_F(InputHistoryPopupTest, ThePageKeysOnTheListScrollItByNineTenthsOfItsViewAnimated) {
    std::vector<app::DisplayHistoryItem> many;
    // Three hundred entries, so the list spans many pages.
    for (int i = 0; i < 300; ++i) {
        many.push_back(item("entry " + std::to_string(i), "cue " + std::to_string(i)));
    }
    open(many);
    QScrollArea* list = dialog()->list();
    ASSERT_NE(list, nullptr);
    // The page keys act only on the focused list.
    list->setFocus(Qt::TabFocusReason);
    test::pumpEvents();
    auto* keys = dialog()->findChild<NavigateOnKeys*>();
    ASSERT_NE(keys, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    // One page is the viewport's height times the page fraction, rounded.
    const int page = qRound(NavigateOnKeys::kPageFraction * list->viewport()->height());
    // More than three pages of range, so none of the steps below is clipped at an end of the
    // scroll bar.
    ASSERT_GT(bar->maximum(), 3 * page);

    const auto press = [&](Qt::Key key) {
        QTest::keyClick(list, key);
        // The key must start an animation of the program's page duration; jumping it to its end
        // applies the final value without waiting in real time.
        QPropertyAnimation* animation = keys->pageAnimation();
        ASSERT_NE(animation, nullptr) << "the key jumped without the animation";
        EXPECT_EQ(animation->duration(), NavigateOnKeys::kPageDurationMs);
        animation->setCurrentTime(animation->duration());
        test::pumpEvents();
    };
    press(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), page);
    press(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 2 * page);
    press(Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), page);
    // Focus stays on the list, and paging never chooses an entry.
    EXPECT_EQ(dialog()->focusWidget(), list);
    EXPECT_FALSE(m_popup->done());
    EXPECT_TRUE(m_actions.empty());
}

// --- The pop-up through changes of the window's size ----------------------

using test::kMaximised;
using test::WindowSize;

struct WindowPathRow {
    const char* name;
    WindowSize opened;
    // The sizes applied in order after the pop-up has opened at the first one.
    std::vector<WindowSize> then;
    friend void PrintTo(const WindowPathRow& row, std::ostream* os) { *os << row.name; }
};

// What a user sees of the pop-up's shape.
struct PopupShape {
    QSize dialog;
    int list = 0;
    // Between the list's bottom and the Close button's top.
    int belowList = 0;
    bool barShown = false;

    // The defaulted equality compares all four fields, so any blank band or missing scroll bar
    // makes two shapes differ.
    friend bool operator==(const PopupShape&, const PopupShape&) = default;
    friend void PrintTo(const PopupShape& shape, std::ostream* os) {
        *os << "dialog " << shape.dialog.width() << "x" << shape.dialog.height() << ", list " << shape.list
            << ", " << shape.belowList << " px below it, bar " << (shape.barShown ? "shown" : "hidden");
    }
};

// The pop-up over a window whose size the test changes.
class InputHistoryPopupWindowTest : public InputHistoryPopupTest {
protected:
    // Eleven entries, more than a small window's list shows at once.
    static std::vector<app::DisplayHistoryItem> elevenEntries() {
        std::vector<app::DisplayHistoryItem> entries;
        // Eleven entries overflow a small window's list, so the scroll bar appears.
        for (int i = 0; i < 11; ++i) {
            entries.push_back(item("entry number " + std::to_string(i), ""));
        }
        return entries;
    }

    // The assertion aborts only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test too.
    void setWindow(const WindowSize& size) { ASSERT_TRUE(test::setWindowSize(m_host, size)); }

    PopupShape shape() const {
        const InputHistoryDialog* shown = dialog();
        const QWidget* close = shown->findChild<QWidget*>(QStringLiteral("closeButton"));
        const QScrollArea* list = shown->list();
        // The list's bottom and the button's top are both mapped into the dialog's coordinates
        // before they are subtracted.
        const int listBottom = list->mapTo(shown, QPoint(0, list->height())).y();
        return {shown->size(), list->height(), close->mapTo(shown, QPoint(0, 0)).y() - listBottom,
                list->verticalScrollBar()->isVisible()};
    }
};

class InputHistoryPopupResize : public InputHistoryPopupWindowTest,
                                public testing::WithParamInterface<WindowPathRow> {};

// After every change of the window's size the pop-up is the one opened
// fresh at the final size: no blank bands around a list of an older
// height, the room taken back when the window grows, the bar still there.
TEST_P(InputHistoryPopupResize, LooksAsIfOpenedAtTheFinalSize) {
    // The shape after the window has been resized is compared with that of a pop-up opened fresh
    // at the final size. Rows that maximise are skipped where the platform cannot maximise a
    // window.
    const WindowPathRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(setWindow(row.opened));
    open(elevenEntries());
    test::settle();
    ASSERT_NE(dialog(), nullptr);
    for (const WindowSize& size : row.then) {
        if (size.maximised && !test::canMaximise(m_host)) {
            GTEST_SKIP() << "nothing here maximises a window";
        }
        ASSERT_NO_FATAL_FAILURE(setWindow(size));
    }
    const PopupShape after = shape();
    // The pop-up never grows taller than the resized host.
    EXPECT_LE(dialog()->height(), m_host.height());
    dialog()->reject();
    test::settle();

    open(elevenEntries());
    test::settle();
    ASSERT_NE(dialog(), nullptr);
    const PopupShape fresh = shape();
    EXPECT_EQ(after, fresh);
    EXPECT_TRUE(fresh.barShown);
}

// ShrinksBelowTheListsLeastCap makes the window so low that the list's lower limit decides its
// height; Unchanged compares two openings at one size.
INSTANTIATE_TEST_SUITE_P(
    Table, InputHistoryPopupResize,
    testing::Values(WindowPathRow{"ShrinksTo640x480", {QSize(900, 640)}, {{QSize(640, 480)}}},
                    WindowPathRow{"ShrinksAndGrowsBackTo900x640",
                                  {QSize(900, 640)},
                                  {{QSize(640, 480)}, {QSize(900, 640)}}},
                    WindowPathRow{"ShrinksThenIsMaximised", {QSize(900, 640)}, {{QSize(640, 480)}, kMaximised}},
                    WindowPathRow{"OpenedSmallThenGrows", {QSize(640, 480)}, {{QSize(900, 640)}}},
                    WindowPathRow{"MaximisedThenRestoredSmall", {QSize(900, 640)}, {kMaximised, {QSize(640, 480)}}},
                    WindowPathRow{"ShrinksBelowTheListsLeastCap", {QSize(900, 640)}, {{QSize(640, 200)}}},
                    WindowPathRow{"Unchanged", {QSize(640, 480)}, {}}),
    [](const testing::TestParamInfo<WindowPathRow>& row) { return std::string(row.param.name); });

// --- Pictures ------------------------------------------------------------

// For looking at by eye: written only when MIVOR_SCREENSHOT_DIR names a
// folder (the Xvfb run sets it).
TEST_F(InputHistoryPopupTest, Screenshots) {
    // Nothing is written unless a folder for screenshots is named.
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        // The application palette is saved and restored after each theme, so later tests keep
        // their colours.
        const QPalette old = QApplication::palette();
        QApplication::setPalette(appPalette(mode));
        open({item("der Hund, die Katze", "the dog, the cat"), item("", "only a cue"),
              item("Ein ziemlich langer Satz, der in der Karte umbrechen muss, weil er so lang ist",
                   "")},
             item("Maus", "mouse"));
        // One entry is split, so the pictures show word chips beside whole phrases.
        QTest::mouseClick(card(1).splitButton(), Qt::LeftButton);
        test::pumpEvents();
        const QString name =
            mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_TRUE(dialog()->grab().save(
            QStringLiteral("%1/input_history_%2.png").arg(*folder, name)));
        dialog()->reject();
        test::pumpEvents();
        QApplication::setPalette(old);
    }
    // The theme mode is put back to light, for tests that run afterwards.
    appThemeMode().set(ThemeMode::light);
}

// The pop-up with eleven entries over a window dragged from 900x640 to
// 640x480, back, and maximised, in both themes: no blank band around the
// list at any size.
TEST_F(InputHistoryPopupWindowTest, ScreenshotsThroughAWindowResize) {
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    // The restorer puts the theme back when the test ends, even if an assertion stops it early.
    const test::ThemeRestorer restorer;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        ASSERT_NO_FATAL_FAILURE(setWindow({QSize(900, 640)}));
        open(elevenEntries());
        test::settle();
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog(), test::kUiWaitMs));
        const QString theme = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        const std::pair<WindowSize, const char*> steps[] = {{{QSize(900, 640)}, "900x640"},
                                                            {{QSize(640, 480)}, "640x480"},
                                                            {{QSize(900, 640)}, "back_to_900x640"},
                                                            {kMaximised, "maximised"}};
        // Each step resizes the host and saves a picture; maximising is skipped where it is not
        // possible.
        for (const auto& [size, picture] : steps) {
            if (size.maximised && !test::canMaximise(m_host)) {
                continue;  // nothing here maximises a window
            }
            ASSERT_NO_FATAL_FAILURE(setWindow(size));
            EXPECT_TRUE(test::showsOnScreen(*dialog())) << picture;
            // The picture is taken of the screen over the host, so it shows the pop-up together
            // with the window around it.
            EXPECT_TRUE(test::grabScreenOver(m_host).save(
                QStringLiteral("%1/input_history_resize_%2_%3.png").arg(*folder, theme, QString::fromUtf8(picture))));
        }
        dialog()->reject();
        test::settle();
    }
}

}  // namespace
}  // namespace mivor::ui
