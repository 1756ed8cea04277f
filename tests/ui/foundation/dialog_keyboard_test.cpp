// The keyboard in every dialog and pop-up but the deck dialog's family: Tab
// and Shift+Tab walk every control a pointer can use, in reading order,
// each showing where the focus is; a list of entries is one stop whose
// entry Up and Down move and Space and Enter choose; Space and Enter act on
// the focused control; Return and keypad Enter press each button Tab
// reaches that is not checkable, as a click does, and open the menu of each
// tool button that has one; a dialog with one way out closes at Return from
// its other controls. Each dialog is opened over a page of a navigator the
// way its screen opens it.

#include "application/workers/dto/history_dto.h"
#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/dictionary/dict_dialog.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/question_dialog.h"
#include "ui/input_history/input_history_popup.h"
#include "ui/login/login_dialogs.h"
#include "ui/login/magic_code_dialog.h"
#include "ui/navigation/help_button.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_settings_dialog.h"
#include "ui/search/search_options_dialog.h"

#include "../common/scoped_app_style.h"
#include "../support/focus_chain.h"
#include "../support/sample_dialogs.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScreenWorld;

QCoro::Task<void> deletePhrase(QWidget* page) {
    co_await confirmDelete(page, QStringLiteral("\"Hund\" will be permanently deleted."));
}

// Every answer changes something: the focus rests on the dialog itself.
QCoro::Task<void> saveChanges(QWidget* page) {
    Question question{.name = QStringLiteral("saveChangesDialog"),
                      .title = QStringLiteral("Save the changes?"),
                      .message = QString(),
                      .answers = {QuestionAnswer{QStringLiteral("No"), QStringLiteral("questionNo")},
                                  QuestionAnswer{QStringLiteral("Yes"), QStringLiteral("questionYes")}},
                      .safeAnswer = std::nullopt};
    co_await askQuestion(page, std::move(question));
}

QCoro::Task<void> loginMessage(QWidget* page) {
    co_await showLoginMessage(page, QStringLiteral("Check your e-mail"), QStringLiteral("A code is on its way."));
}

QCoro::Task<void> magicCode(QWidget* page) {
    co_await runLoginDialog(page, new MagicCodeDialog(std::nullopt, page));
}

QCoro::Task<void> help(QWidget* page) {
    auto* button = new HelpButton(QStringLiteral("Tap the green button if you recalled the phrase."), page);
    button->click();
    co_return;
}

QCoro::Task<void> evaluate(QWidget* page) {
    co_await showPracticeEvaluationDialog(page, test::sampleEvaluationFields());
}

QCoro::Task<void> practiceOptions(QWidget* page) {
    co_await showPracticeSettingsDialog(page, test::samplePracticeSettingsFields());
}

dict::v1::Dictionary dictionary(const std::string& id, const std::string& name) {
    dict::v1::Dictionary found;
    found.set_dictionary_uuid(id);
    found.set_name(name);
    return found;
}

QCoro::Task<void> searchOptions(QWidget* page) {
    SearchOptionsDialogHandlers handlers;
    handlers.onOptionsChanged = [](const db::SearchOptions&) {};
    handlers.onOrderChanged = [](const std::vector<dict::v1::Dictionary>&) {};
    handlers.onResetOrder = [] {};
    QPointer<SearchOptionsDialog> dialog = new SearchOptionsDialog(
        db::SearchOptions{}, {dictionary("1", "Duden"), dictionary("2", "Wahrig")}, handlers, page);
    co_await showSearchOptionsDialog(page, dialog);
}

QCoro::Task<void> storeNothing(std::vector<app::BulkPhrase>) {
    co_return;
}

QCoro::Task<void> bulkAdd(QWidget* page) {
    QPointer<AddPhraseBulkDialog> dialog = new AddPhraseBulkDialog(storeNothing, [] {}, page);
    co_await showAddPhraseBulkDialog(page, dialog);
}

QCoro::Task<void> tooManyLines(QWidget* page) {
    QPointer<AddPhraseBulkDialog> dialog = new AddPhraseBulkDialog(storeNothing, [] {}, page);
    dialog->textArea()->setPlainText(QStringLiteral("a\nb\nc"));
    auto showing = showAddPhraseBulkDialog(page, dialog);
    test::settle();
    dialog->submit();
    co_await showing;
}

QCoro::Task<void> moveNowhere(std::string) {
    co_return;
}

QCoro::Task<void> movePhrases(QWidget* page) {
    std::vector<db::Deck> targets{ScreenWorld::makeDeck("d2", "Reisen"), ScreenWorld::makeDeck("d3", "Küche"),
                                  ScreenWorld::makeDeck("d4", "Arbeit")};
    co_await showMovePhrasesDeckDialog(page, 2, std::move(targets), moveNowhere);
}

// With the first deck chosen, so that "Move" takes part.
QCoro::Task<void> movePhrasesToADeck(QWidget* page) {
    std::vector<db::Deck> targets{ScreenWorld::makeDeck("d2", "Reisen"), ScreenWorld::makeDeck("d3", "Küche")};
    auto showing = showMovePhrasesDeckDialog(page, 2, std::move(targets), moveNowhere);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<MovePhrasesDeckDialog*>(top); dialog != nullptr && dialog->isVisible()) {
            dialog->selectDeck("d2");
        }
    }
    co_await showing;
}

QCoro::Task<std::vector<app::DisplayHistoryItem>> threeEntries() {
    std::vector<app::DisplayHistoryItem> items;
    for (const char* content : {"der Hund", "die Katze", "das Pferd"}) {
        app::DisplayHistoryItem item;
        item.content = content;
        item.cue = "an animal";
        items.push_back(item);
    }
    co_return items;
}

QCoro::Task<void> history(QWidget* page) {
    co_await showInputHistoryPopup(page, std::nullopt, threeEntries, [](const QString&) {});
}

// The links the external sources opened.
std::vector<QUrl>& openedLinks() {
    static std::vector<QUrl> opened;
    return opened;
}

QCoro::Task<void> externalSources(QWidget* page) {
    openedLinks().clear();
    const QString text = QStringLiteral("der Hund");
    const std::string source = "deu";
    const std::vector<std::string> targets{"eng"};
    auto showing = showExternalSourcesDialog(page, text, source, targets, [](const QUrl& url) {
        openedLinks().push_back(url);
        return true;
    });
    co_await showing;
}

QCoro::Task<void> dictionaryDialog(QWidget* page) {
    DictDialogConfig config = test::sampleDictConfig();
    config.dictionaries = {dictionary("1", "Duden"), dictionary("2", "Wahrig")};
    config.urlOpener = [](const QUrl& url) {
        openedLinks().push_back(url);
        return true;
    };
    co_await showDictDialog(page, std::move(config));
}

// --- Keys on the stops -----------------------------------------------------

void press(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
}

// Tabs forward until the focus is on the stop named `name`.
void tabTo(const QString& name) {
    for (int press = 0; press < 40; ++press) {
        if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && focused->objectName() == name) {
            return;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        test::settle();
    }
    FAIL() << "Tab never reached " << name.toStdString();
}

// Space on the stop `name`, a button that closes the dialog.
std::function<void(QDialog*)> spaceCloses(const char* name) {
    return [name](QDialog* dialog) {
        QPointer<QDialog> shown(dialog);
        tabTo(QString::fromUtf8(name));
        press(Qt::Key_Space);
        test::settle();
        EXPECT_TRUE(shown == nullptr || !shown->isVisible());
    };
}

// Up and Down select the decks in turn; Space and Enter select the one
// in view when none is, and Enter never moves.
void moveListKeys(QDialog* dialog) {
    auto* move = qobject_cast<MovePhrasesDeckDialog*>(dialog);
    ASSERT_NE(move, nullptr);
    tabTo(QStringLiteral("moveDeckList"));
    press(Qt::Key_Enter);
    EXPECT_EQ(move->selectedUuid(), std::optional<std::string>("d2"));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(move->selectedUuid(), std::optional<std::string>("d4"));
    press(Qt::Key_Down);
    EXPECT_EQ(move->selectedUuid(), std::optional<std::string>("d4"));
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    test::settle();
    EXPECT_EQ(move->selectedUuid(), std::optional<std::string>("d3"));
    EXPECT_TRUE(move->isVisible());
    EXPECT_FALSE(move->isMoving());
    EXPECT_TRUE(move->moveButton()->isEnabled());
}

// Down moves to the next entry, Enter chooses it; Space on the split
// button splits the entry into words, Right moves onto its first word and
// Space chooses the word.
void historyChoosesEntry(QDialog* dialog) {
    auto* history = qobject_cast<InputHistoryDialog*>(dialog);
    ASSERT_NE(history, nullptr);
    tabTo(QStringLiteral("inputHistoryList"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(history->chosenText(), std::optional<QString>(QStringLiteral("die Katze")));
}

void historyChoosesWord(QDialog* dialog) {
    auto* history = qobject_cast<InputHistoryDialog*>(dialog);
    ASSERT_NE(history, nullptr);
    tabTo(QStringLiteral("inputHistorySplit"));
    press(Qt::Key_Space);
    test::settle();
    ASSERT_TRUE(history->isSplit(0));
    tabTo(QStringLiteral("inputHistoryList"));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Space);
    EXPECT_EQ(history->chosenText(), std::optional<QString>(QStringLiteral("Hund")));
}

// A link does what a press does: Space and Enter each open it once.
void linksOpen(QDialog* /*dialog*/) {
    tabTo(QStringLiteral("externalSourceLink"));
    press(Qt::Key_Space);
    test::settle();
    ASSERT_EQ(openedLinks().size(), 1U);
    press(Qt::Key_Return);
    test::settle();
    ASSERT_EQ(openedLinks().size(), 2U);
    EXPECT_EQ(openedLinks()[0], openedLinks()[1]);
}

// Space on a word of the title looks that word up, as a tap does.
void dictionaryWord(QDialog* dialog) {
    auto* dictionary = qobject_cast<DictDialog*>(dialog);
    ASSERT_NE(dictionary, nullptr);
    tabTo(QStringLiteral("dictDialogWord"));
    press(Qt::Key_Space);
    test::settle();
    EXPECT_EQ(dictionary->lastWordKey(), std::optional<std::string>("Bis"));
}

// --- The table ---------------------------------------------------------------

struct KeyboardRow {
    const char* name;
    std::function<QCoro::Task<void>(QWidget*)> open;
    // The object name of the dialog the keys go to.
    const char* dialog;
    // The stops of one round of Tab, in reading order.
    std::vector<const char*> stops;
    // Space and Enter on the row's kinds of stops.
    std::function<void(QDialog*)> keys;
    // The size of the window the dialog opens over.
    QSize window{900, 700};

    friend void PrintTo(const KeyboardRow& row, std::ostream* os) { *os << row.name; }
};

class DialogKeyboardTest : public testing::TestWithParam<KeyboardRow> {
protected:
    DialogKeyboardTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward},
                                     NavDirection::forward, [] { return new QWidget; });
              },
              nullptr) {
        // Pictures in the dark theme too, for looking at the focus there.
        if (test::screenshotFolder() && qEnvironmentVariableIsSet("MIVOR_SCREENSHOT_DARK")) {
            appThemeMode().set(ThemeMode::dark);
        }
        m_applier = std::make_unique<ThemeApplier>(nullptr);
        m_navigator.setGeometry(QRect(QPoint(40, 20), GetParam().window));
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/page"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    ~DialogKeyboardTest() override {
        closeAll();
        appThemeMode().set(ThemeMode::light);
        m_applier.reset();
    }

    // Closes every dialog still open, the top one first.
    static void closeAll() {
        for (int round = 0; round < 4; ++round) {
            if (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                top->reject();
                test::settle();
            }
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) {
                dialog->reject();
            }
        }
        test::settle();
    }

    // Opens the row's dialog the way its screen does and waits until it has
    // the keyboard.
    QDialog* open() {
        m_running.emplace(GetParam().open(m_navigator.currentRoute()->page()));
        test::settle();
        const QString name = QString::fromUtf8(GetParam().dialog);
        QDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) {
                dialog = qobject_cast<QDialog*>(top);
            }
        }
        // Qt counts the dialog active while the window below it still has
        // the keyboard; a window manager hands it over later, and a Tab
        // pressed before then goes nowhere.
        if (dialog == nullptr) {
            return nullptr;
        }
        const testing::AssertionResult active = test::waitUntilActive(*dialog);
        EXPECT_TRUE(active);
        if (!active) {
            return nullptr;
        }
        test::settle();
        return dialog;
    }

    test::ScopedAppStyle m_style;
    std::unique_ptr<ThemeApplier> m_applier;
    AppNavigator m_navigator;
    std::optional<QCoro::Task<void>> m_running;
};

// One round of a walk (its closing repeat dropped), rotated to start where
// `first` is.
std::vector<QString> oneRound(const std::vector<test::FocusStop>& stops, const QString& first) {
    std::vector<QString> names = test::stopNames(stops);
    if (names.size() > 1 && stops.front().widget == stops.back().widget) {
        names.pop_back();
    }
    const auto lead = std::find(names.begin(), names.end(), first);
    if (lead != names.end()) {
        std::rotate(names.begin(), lead, names.end());
    }
    return names;
}

std::vector<QString> namesOf(const std::vector<const char*>& stops) {
    std::vector<QString> names;
    for (const char* stop : stops) {
        names.push_back(QString::fromUtf8(stop));
    }
    return names;
}

std::string shown(const std::vector<QString>& names) {
    std::string text;
    for (const QString& name : names) {
        text += (text.empty() ? "" : ", ") + name.toStdString();
    }
    return text;
}

TEST_P(DialogKeyboardTest, TabAndShiftTabWalkEveryControlInReadingOrderEachShowingTheFocus) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const std::vector<QString> expected = namesOf(GetParam().stops);

    const std::vector<test::FocusStop> forward = test::tabStops(dialog);
    ASSERT_FALSE(forward.empty());
    ASSERT_NE(forward.back().widget, nullptr) << "Tab left the dialog";
    EXPECT_EQ(shown(oneRound(forward, expected.front())), shown(expected));
    for (const test::FocusStop& stop : forward) {
        EXPECT_TRUE(stop.shows) << stop.name.toStdString() << " shows no focus";
    }

    if (const std::optional<QString> folder = test::screenshotFolder()) {
        // The walk ends where it started: on the first focus, shown as Tab
        // shows it.
        dialog->grab().save(QStringLiteral("%1/dialog_keyboard_%2_%3.png")
                                .arg(*folder, QString::fromUtf8(GetParam().name),
                                     appThemeMode().value() == ThemeMode::dark ? QStringLiteral("dark")
                                                                               : QStringLiteral("light")));
    }

    std::vector<QString> reversed(expected.rbegin(), expected.rend());
    const std::vector<test::FocusStop> backward = test::tabStops(dialog, true);
    ASSERT_FALSE(backward.empty());
    ASSERT_NE(backward.back().widget, nullptr) << "Shift+Tab left the dialog";
    EXPECT_EQ(shown(oneRound(backward, reversed.front())), shown(reversed));
}

TEST_P(DialogKeyboardTest, SpaceAndEnterActOnTheFocusedControl) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    GetParam().keys(dialog);
}

// A button that Return presses, taking part: any that is not checkable.
bool pressable(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button != nullptr && button->isEnabled() && !button->isCheckable();
}

TEST_P(DialogKeyboardTest, ReturnAndKeypadEnterDoWhatAClickDoesOnEachFocusedButton) {
    // Which stops are buttons, by name and how often Tab reaches a stop of
    // that name up to it.
    std::vector<std::pair<int, QString>> buttons;
    {
        QDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        const std::vector<test::FocusStop> stops = test::tabStops(dialog);
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const auto reached =
                std::count_if(stops.begin(), stops.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              [&stops, i](const test::FocusStop& stop) { return stop.name == stops[i].name; });
            if (pressable(stops[i].widget) && std::none_of(buttons.begin(), buttons.end(), [&](const auto& button) {
                    return button.second == stops[i].name && button.first == reached;
                })) {
                buttons.emplace_back(static_cast<int>(reached), stops[i].name);
            }
        }
        closeAll();
    }
    ASSERT_FALSE(buttons.empty());

    for (const auto& [reached, name] : buttons) {
        for (const auto& [key, modifiers] : {std::pair(Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)),
                                             std::pair(Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier))}) {
            const std::string what = name.toStdString() + (key == Qt::Key_Enter ? " keypad Enter" : " Return");
            QPointer<QDialog> dialog = open();
            ASSERT_NE(dialog, nullptr) << what;
            for (int seen = 0, tab = 0; seen < reached && tab < 40; ++tab) {
                press(Qt::Key_Tab);
                test::settle();
                seen += QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == name;
            }
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << what;
            ASSERT_EQ(focused->objectName(), name) << what;
            auto* button = qobject_cast<QAbstractButton*>(focused);
            ASSERT_NE(button, nullptr) << what;
            int clicks = 0;
            const QObject counting;
            // Pressed: a source button acts at the press and is rebuilt.
            QObject::connect(button, &QAbstractButton::pressed, &counting, [&clicks] { ++clicks; });
            auto* tool = qobject_cast<QToolButton*>(button);
            QPointer<QMenu> menu = tool != nullptr ? tool->menu() : nullptr;
            bool menuShown = false;
            if (menu != nullptr) {
                // The menu runs its own loop until it closes.
                QObject::connect(menu, &QMenu::aboutToShow, menu, [&menuShown, menu] {
                    menuShown = true;
                    QTimer::singleShot(0, menu, &QMenu::close);
                });
            }
            QTest::keyClick(focused, key, modifiers);
            test::settle();
            if (menu != nullptr) {
                EXPECT_TRUE(menuShown) << what << " opened no menu";
                EXPECT_TRUE(dialog != nullptr && dialog->isVisible()) << what << " closed the dialog";
            } else {
                EXPECT_EQ(clicks, 1) << what;
            }
            if (auto* history = qobject_cast<InputHistoryDialog*>(dialog.data()); history != nullptr && tool != nullptr) {
                // A swap, split or "⋮" of an entry: the list behind it
                // chooses nothing, and the pop-up stays.
                EXPECT_EQ(history->chosenText(), std::nullopt) << what << " chose an entry";
                EXPECT_TRUE(history->isVisible()) << what << " closed the pop-up";
            }
            closeAll();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogKeyboardTest,
    testing::Values(
        KeyboardRow{"DeletePhrase", deletePhrase, "confirmDeleteDialog", {"cancelButton", "deleteButton"},
                    spaceCloses("cancelButton")},
        KeyboardRow{"SaveChanges", saveChanges, "saveChangesDialog", {"questionNo", "questionYes"},
                    spaceCloses("questionNo")},
        KeyboardRow{"LoginMessage", loginMessage, "messageDialog", {"okButton"}, spaceCloses("okButton")},
        KeyboardRow{"MagicCode", magicCode, "magicCodeDialog", {"magicCodeField", "cancelButton"},
                    spaceCloses("cancelButton")},
        KeyboardRow{"Help", help, "helpDialog", {"helpScroll", "gotItButton"}, spaceCloses("gotItButton")},
        KeyboardRow{"PracticeEvaluation",
                    evaluate,
                    "practiceEvaluationDialog",
                    {"practiceEvaluationScroll", "phraseCardFrame", "practiceQuickViewButton",
                     "practiceCardOptions", "practiceEvaluationClose"},
                    spaceCloses("practiceEvaluationClose")},
        KeyboardRow{"PracticeOptions",
                    practiceOptions,
                    "practiceSettingsDialog",
                    {"practiceTaskLanguage", "practiceMinPhrases", "practiceMaxPhrases", "practiceSettingsClose"},
                    spaceCloses("practiceSettingsClose")},
        KeyboardRow{"SearchOptions",
                    searchOptions,
                    "search_options_dialog",
                    {"case_insensitive", "mode_fuzzy", "field_both", "sort_created", "direction_desc",
                     "dictionary_order_list", "reset_dictionary_order", "close_button"},
                    spaceCloses("close_button")},
        KeyboardRow{"BulkAdd",
                    bulkAdd,
                    "addPhraseBulkDialog",
                    {"bulkPaste", "bulkCopy", "bulkClear", "bulkText", "bulkCancel"},
                    spaceCloses("bulkCancel")},
        KeyboardRow{"TooManyLines", tooManyLines, "bulkAddOverlongDialog", {"overlongGroups", "overlongClose"},
                    spaceCloses("overlongClose")},
        KeyboardRow{"MovePhrases", movePhrases, "movePhrasesDeckDialog", {"moveDeckList", "cancelButton"},
                    moveListKeys},
        KeyboardRow{"MovePhrasesToADeck", movePhrasesToADeck, "movePhrasesDeckDialog",
                    {"moveDeckList", "cancelButton", "moveButton"}, spaceCloses("moveButton")},
        KeyboardRow{"HistoryEntry",
                    history,
                    "inputHistoryDialog",
                    {"inputHistoryList", "inputHistorySwap", "inputHistorySplit", "inputHistoryOptions",
                     "closeButton"},
                    historyChoosesEntry},
        KeyboardRow{"HistoryWord",
                    history,
                    "inputHistoryDialog",
                    {"inputHistoryList", "inputHistorySwap", "inputHistorySplit", "inputHistoryOptions",
                     "closeButton"},
                    historyChoosesWord},
        KeyboardRow{"ExternalSources",
                    externalSources,
                    "externalSourcesDialog",
                    {"externalSourceLink", "externalSourceLink", "externalSourceLink", "externalSourceLink",
                     "externalSourceLink", "closeButton"},
                    linksOpen},
        KeyboardRow{"Dictionary",
                    dictionaryDialog,
                    "dictDialog",
                    {"dictDialogWord", "dictDialogWord", "dictOpenInSearch", "dictExternalSources", "dictCopy",
                     "lookupSourceButton", "lookupSourceButton", "dictWordSegment", "closeButton"},
                    dictionaryWord},
        // In a tall window the sources stand below the switch, and Tab
        // reaches them after it.
        KeyboardRow{"DictionaryInATallWindow",
                    dictionaryDialog,
                    "dictDialog",
                    {"dictDialogWord", "dictDialogWord", "dictOpenInSearch", "dictExternalSources", "dictCopy",
                     "dictWordSegment", "lookupSourceButton", "lookupSourceButton", "closeButton"},
                    dictionaryWord,
                    QSize(600, 900)}),
    [](const testing::TestParamInfo<KeyboardRow>& row) { return std::string(row.param.name); });

// --- Dialogs with one way out --------------------------------------------------

// A dialog whose one way out is a button that only closes it: that button is
// the default, drawn so, while the focus is on no other button, so Return
// from its text, a picker or a segment closes it. The row's one stop names
// that button.
class OneWayOutDialogTest : public DialogKeyboardTest {
protected:
    QPushButton* closeButton(QDialog& dialog) const {
        return dialog.findChild<QPushButton*>(QString::fromUtf8(GetParam().stops.front()));
    }

    // Whether `button` looks otherwise as the default than as none.
    static bool drawnAsDefault(QPushButton& button) {
        const bool wasDefault = button.isDefault();
        button.setDefault(true);
        const QImage asDefault = button.grab().toImage();
        button.setDefault(false);
        const QImage plain = button.grab().toImage();
        button.setDefault(wasDefault);
        return wasDefault && asDefault != plain;
    }
};

TEST_P(OneWayOutDialogTest, ReturnAtOpeningClosesItAndItsButtonIsDrawnAsTheDefault) {
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)),
                                         std::pair(Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier))}) {
        const std::string what = key == Qt::Key_Enter ? "keypad Enter" : "Return";
        QPointer<QDialog> dialog = open();
        ASSERT_NE(dialog, nullptr) << what;
        QPushButton* close = closeButton(*dialog);
        ASSERT_NE(close, nullptr) << what;
        const auto* focused = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
        ASSERT_TRUE(focused == nullptr || focused->isCheckable()) << what << ": the focus is on a button";
        EXPECT_TRUE(close->isDefault()) << what;
        EXPECT_TRUE(drawnAsDefault(*close)) << what;
        for (const QPushButton* other : dialog->findChildren<QPushButton*>()) {
            EXPECT_TRUE(other == close || !other->isDefault()) << what << ": " << other->objectName().toStdString();
        }
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog.data(), key,
                        modifiers);
        // One bounded wait at most: the next key would wait again, past the
        // time the suite is given.
        ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog == nullptr || !dialog->isVisible(); },
                                    test::kUiWaitMs))
            << what << " left the dialog open";
        closeAll();
    }
}

// Return closes the dialog at its press, before its release: the window
// system may then send the release to no window of the program, while it
// gives the keyboard back to the window below. The next Return on a focused
// button there is a fresh press all the same, and presses it, round after
// round; so it does when the release comes to that window late.
TEST_P(OneWayOutDialogTest, AReturnAfterItClosedAtReturnPressesTheFocusedButton) {
    const test::ScopedHeldControlKeys heldKeys;
    QWidget* page = m_navigator.currentRoute()->page();
    auto* button = new QPushButton(QStringLiteral("Menu"), page);
    button->setObjectName(QStringLiteral("pageButton"));
    button->show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const bool releaseLost = round % 2 == 0;
        const std::string what = "round " + std::to_string(round + 1) + (releaseLost ? ", release lost" : "");
        const ulong at = 100'000 + static_cast<ulong>(round) * 3'000;
        QPointer<QDialog> dialog = open();
        ASSERT_NE(dialog, nullptr) << what;
        const auto* focused = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
        ASSERT_TRUE(focused == nullptr || focused->isCheckable()) << what << ": the focus is on a button";
        test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Return, at);
        ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog == nullptr || !dialog->isVisible(); },
                                    test::kUiWaitMs))
            << what << ": Return left the dialog open";
        // "Too many lines" stands over the dialog it came from.
        closeAll();
        m_navigator.activateWindow();
        ASSERT_TRUE(test::waitUntilActive(m_navigator)) << what;
        if (!releaseLost) {
            test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Return, at + 90);
        }
        button->setFocus(Qt::TabFocusReason);
        test::settle();
        // At a hand's pace: the Tab or two to the button come between.
        test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Return, at + 1'500);
        test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Return, at + 1'570);
        test::settle();
        ASSERT_EQ(clicks, round + 1) << what << ": the fresh Return did nothing";
    }
}

// Another button takes Return only while it has the focus itself, and is
// then the one default; "Close" is again once the focus leaves it.
TEST_P(OneWayOutDialogTest, AnotherButtonIsPressedByReturnOnlyWhileItHasTheFocus) {
    QPointer<QDialog> dialog = open();
    ASSERT_NE(dialog, nullptr);
    QPushButton* close = closeButton(*dialog);
    ASSERT_NE(close, nullptr);
    for (QPushButton* other : dialog->findChildren<QPushButton*>()) {
        if (other == close || !other->isVisible() || !other->isEnabled() || other->window() != dialog) {
            continue;
        }
        const std::string name = other->objectName().toStdString();
        const QWidget* before = QApplication::focusWidget();
        other->setFocus(Qt::TabFocusReason);
        test::settle();
        EXPECT_TRUE(other->isDefault()) << name;
        EXPECT_FALSE(close->isDefault()) << name;
        int clicks = 0;
        const QObject counting;
        QObject::connect(other, &QAbstractButton::clicked, &counting, [&clicks] { ++clicks; });
        press(Qt::Key_Return);
        test::settle();
        EXPECT_EQ(clicks, 1) << name;
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible()) << name << ": Return closed the dialog";
        if (before != nullptr) {
            const_cast<QWidget*>(before)->setFocus(Qt::TabFocusReason);
            test::settle();
            EXPECT_TRUE(close->isDefault()) << name;
            EXPECT_FALSE(other->isDefault()) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, OneWayOutDialogTest,
    testing::Values(KeyboardRow{"Help", help, "helpDialog", {"gotItButton"}, {}},
                    KeyboardRow{"TooManyLines", tooManyLines, "bulkAddOverlongDialog", {"overlongClose"}, {}},
                    KeyboardRow{"PracticeOptions", practiceOptions, "practiceSettingsDialog",
                                {"practiceSettingsClose"}, {}},
                    KeyboardRow{"SearchOptions", searchOptions, "search_options_dialog", {"close_button"}, {}},
                    KeyboardRow{"PracticeEvaluation", evaluate, "practiceEvaluationDialog",
                                {"practiceEvaluationClose"}, {}}),
    [](const testing::TestParamInfo<KeyboardRow>& row) { return std::string(row.param.name); });

// --- Room between a focus ring and the letters ------------------------------

// A ringed control whose letters start at its edge: the ring, 2 px wide,
// lies along the inside of its edge (3 px in on a push button), and the
// letters keep at least 3 px clear of it. The row's one stop names the
// control.
class FocusRingRoomDialogTest : public DialogKeyboardTest {};

TEST_P(FocusRingRoomDialogTest, TheLettersStandClearOfTheRing) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QWidget* ringed = dialog->findChild<QWidget*>(QString::fromUtf8(GetParam().stops.front()));
    ASSERT_NE(ringed, nullptr);
    const int ringEnd = qobject_cast<QPushButton*>(ringed) != nullptr ? 5 : 2;
    // Drawn without the ring: every pixel unlike the corner's is a letter.
    const QImage image = ringed->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int top = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    ASSERT_LT(left, image.width()) << "no letters";
    EXPECT_GE(left, ringEnd + 3);
    EXPECT_GE(top, ringEnd + 3);
}

INSTANTIATE_TEST_SUITE_P(
    RingedText, FocusRingRoomDialogTest,
    testing::Values(KeyboardRow{"HelpText", help, "helpDialog", {"helpText"}, {}},
                    KeyboardRow{"ExternalSourceLink", externalSources, "externalSourcesDialog",
                                {"externalSourceLink"}, {}}),
    [](const testing::TestParamInfo<KeyboardRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
