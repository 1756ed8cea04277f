// The deck dialog used from the keyboard alone, opened over a page of a
// navigator as the Decks screen opens it: the Tab stops in reading order,
// each showing that it has the focus; Space and Enter on each kind of stop;
// Return and keypad Enter on each button, its own and "Custom language:"'s;
// the language menu as one stop that Up, Down, Space and Enter work; where
// the focus is after each dialog over it ("Custom language:", "Done")
// closes, whichever way it closes; and a key held down on a control that
// opens a menu or a dialog, which opens it once and types nothing into it.
// Keys are pressed on the control that has the focus, as a user's keyboard
// sends them.

#include "ui/decks/deck_dialog.h"

#include "ui/common/one_shot.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"
#include "ui/decks/recalc_results_dialog.h"
#include "ui/foundation/app_navigator.h"

#include "../support/focus_chain.h"
#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <memory>
#include <tuple>
#include <utility>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
// Its own namespace: the test sources are compiled in batches.
namespace deck_dialog_keyboard {
namespace {

// A chip's delete button is named after its chip, so rows can tell them
// apart.
QString stopName(const QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("<nothing>");
    }
    if (widget->objectName() == QStringLiteral("chip_delete") && widget->parentWidget() != nullptr) {
        return widget->parentWidget()->objectName() + QStringLiteral("/chip_delete");
    }
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

std::string joined(const std::vector<QString>& names) {
    QStringList list(names.begin(), names.end());
    return list.join(QStringLiteral(", ")).toStdString();
}

QCoro::Task<DeckRefreshResults> awaitJobs(OneShot<DeckRefreshResults> jobs) {
    co_return co_await jobs;
}

QCoro::Task<void> runDeckDialog(QWidget* page, DeckDialogOptions options) {
    co_await showDeckDialog(page, std::move(options));
}

const QString kName = QStringLiteral("name_field");
const QString kSource = QStringLiteral("source_language_dropdown");
const QString kTarget = QStringLiteral("target_language_dropdown");
const QString kFraChip = QStringLiteral("target_language_chip_fra/chip_delete");
const QString kDeuChip = QStringLiteral("target_language_chip_deu/chip_delete");
const QString kEngChip = QStringLiteral("target_language_chip_eng/chip_delete");
const QString kLink = QStringLiteral("refresh_schedule_and_stats");
const QString kCancel = QStringLiteral("cancelButton");
const QString kConfirm = QStringLiteral("confirmButton");

class DeckDialogKeyRuleTest : public testing::Test {
protected:
    DeckDialogKeyRuleTest()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                                     [] { return new QWidget; });
              },
              nullptr) {
        m_navigator.setGeometry(40, 40, 700, 640);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    ~DeckDialogKeyRuleTest() override {
        if (!m_jobs.isCompleted()) {
            m_jobs.complete(DeckRefreshResults{});
            test::settle();
        }
        for (int round = 0; round < 3; ++round) {
            for (QDialog* dialog : m_navigator.findChildren<QDialog*>()) {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            }
            test::settle();
        }
    }

    // "New deck": no name, "eng" the only target.
    DeckDialog& openNew() {
        DeckDialogOptions options;
        options.title = QStringLiteral("New deck");
        options.confirmLabel = QStringLiteral("Create");
        return open(std::move(options));
    }

    // "Edit deck" of "German" with two targets (French, German by name)
    // and the refresh link.
    DeckDialog& openEdit() {
        DeckDialogOptions options;
        options.title = QStringLiteral("Edit deck");
        options.confirmLabel = QStringLiteral("Save");
        options.initialName = "German";
        options.initialTargetLanguages = {"deu", "fra"};
        options.onRefresh = [this]() -> QCoro::Task<DeckRefreshResults> {
            ++m_runs;
            return awaitJobs(m_jobs);
        };
        return open(std::move(options));
    }

    DeckDialog& open(DeckDialogOptions options) {
        m_running.emplace(runDeckDialog(m_navigator.currentRoute()->page(), std::move(options)));
        m_dialog = m_navigator.findChild<DeckDialog*>();
        EXPECT_NE(m_dialog, nullptr);
        EXPECT_TRUE(test::waitUntilActive(*m_dialog));
        test::settle();
        EXPECT_EQ(stopName(QApplication::focusWidget()), kName);
        return *m_dialog;
    }

    static QString focused() { return stopName(QApplication::focusWidget()); }

    // A key on the control that has the focus, else on the active window.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) {
            target = QApplication::activeWindow();
        }
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        test::settle();
    }

    static void type(const QString& text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, text);
        test::settle();
    }

    // Presses Tab until `name` has the focus.
    void tabTo(const QString& name) {
        for (int press = 0; press < 20 && focused() != name; ++press) {
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_dialog.data(),
                            Qt::Key_Tab);
            test::settle();
        }
        ASSERT_EQ(focused(), name);
    }

    // The stop the next Tab reaches.
    QString nextStop() {
        press(Qt::Key_Tab);
        return focused();
    }

    LanguageDropdown* picker(const QString& name) const {
        return name == kSource ? m_dialog->sourceDropdown() : m_dialog->targetDropdown();
    }

    std::vector<std::string> targetCodes() const {
        std::vector<std::string> codes;
        for (const TargetLanguageEntry& entry : m_dialog->targetEntries()) {
            codes.push_back(entry.code);
        }
        return codes;
    }

    // From the picker: Enter opens the menu, Tab goes into the list, Home
    // goes to "Custom...", Enter chooses it; "Custom language:" opens with
    // its field focused.
    CustomLanguageDialog* openCustomFrom(const QString& pickerName) {
        tabTo(pickerName);
        press(Qt::Key_Return);
        press(Qt::Key_Tab);
        press(Qt::Key_Home);
        press(Qt::Key_Return);
        auto* custom = m_dialog->findChild<CustomLanguageDialog*>();
        if (custom == nullptr) {
            ADD_FAILURE() << "no \"Custom language:\"";
            return nullptr;
        }
        EXPECT_TRUE(test::waitUntilActive(*custom));
        test::settle();
        EXPECT_EQ(QApplication::focusWidget(), custom->input());
        return custom;
    }

    AppNavigator m_navigator;
    OneShot<DeckRefreshResults> m_jobs;
    int m_runs = 0;
    std::optional<QCoro::Task<void>> m_running;
    QPointer<DeckDialog> m_dialog;
};

// --- The Tab stops ------------------------------------------------------------

struct TabOrderRow {
    const char* name;
    bool edit;
    bool backwards;
    // The stops reached from the name field, which comes last again.
    std::vector<QString> stops;
    friend void PrintTo(const TabOrderRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogTabOrderTest : public DeckDialogKeyRuleTest, public testing::WithParamInterface<TabOrderRow> {};

TEST_P(DeckDialogTabOrderTest, TabReachesEveryControlInReadingOrderAndEachShowsItsFocus) {
    const TabOrderRow& row = GetParam();
    DeckDialog& shown = row.edit ? openEdit() : openNew();
    const std::vector<test::FocusStop> stops = test::tabStops(&shown, row.backwards);
    std::vector<QString> names;
    for (const test::FocusStop& stop : stops) {
        names.push_back(stopName(stop.widget));
        EXPECT_TRUE(stop.shows) << stopName(stop.widget).toStdString() << " shows no focus";
    }
    EXPECT_EQ(names, row.stops) << joined(names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogTabOrderTest,
    testing::Values(TabOrderRow{"NewDeck", false, false, {kSource, kTarget, kEngChip, kCancel, kName}},
                    TabOrderRow{"NewDeckBackwards", false, true, {kCancel, kEngChip, kTarget, kSource, kName}},
                    TabOrderRow{"EditDeck",
                                true,
                                false,
                                {kSource, kTarget, kFraChip, kDeuChip, kLink, kCancel, kConfirm, kName}},
                    TabOrderRow{"EditDeckBackwards",
                                true,
                                true,
                                {kConfirm, kCancel, kLink, kDeuChip, kFraChip, kTarget, kSource, kName}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Space and Enter on each kind of stop -------------------------------------

enum class Outcome {
    // The menu opens and its filter has the focus.
    menuOpens,
    // The chip's language goes; the focus goes to the chip in its place,
    // else the last one.
    chipGoes,
    // The recalculation runs; the link keeps the focus while it is inert.
    refreshRuns,
    // The focus moves on to the next stop.
    focusMovesOn,
};

struct KeyRow {
    const char* name;
    QString stop;
    Qt::Key key;
    Outcome outcome;
    // chipGoes: the codes left and where the focus went; focusMovesOn: where.
    std::vector<std::string> codesLeft = {};
    QString focusAfter = {};
    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogStopKeysTest : public DeckDialogKeyRuleTest, public testing::WithParamInterface<KeyRow> {};

TEST_P(DeckDialogStopKeysTest, SpaceAndEnterDoWhatAPressDoes) {
    const KeyRow& row = GetParam();
    DeckDialog& shown = openEdit();
    tabTo(row.stop);
    press(row.key);
    switch (row.outcome) {
        case Outcome::menuOpens:
            EXPECT_TRUE(picker(row.stop)->isMenuOpen());
            EXPECT_EQ(QApplication::focusWidget(), picker(row.stop)->filterField());
            break;
        case Outcome::chipGoes:
            EXPECT_EQ(targetCodes(), row.codesLeft);
            EXPECT_EQ(focused(), row.focusAfter);
            EXPECT_TRUE(shown.isVisible());
            break;
        case Outcome::refreshRuns:
            EXPECT_EQ(m_runs, 1);
            EXPECT_TRUE(shown.busy());
            EXPECT_EQ(focused(), kLink);
            press(row.key);
            EXPECT_EQ(m_runs, 1);
            break;
        case Outcome::focusMovesOn:
            EXPECT_EQ(focused(), row.focusAfter);
            EXPECT_TRUE(shown.isVisible());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogStopKeysTest,
    testing::Values(KeyRow{"SourcePickerSpace", kSource, Qt::Key_Space, Outcome::menuOpens},
                    KeyRow{"SourcePickerEnter", kSource, Qt::Key_Return, Outcome::menuOpens},
                    KeyRow{"TargetPickerSpace", kTarget, Qt::Key_Space, Outcome::menuOpens},
                    KeyRow{"TargetPickerEnter", kTarget, Qt::Key_Enter, Outcome::menuOpens},
                    KeyRow{"FirstChipSpace", kFraChip, Qt::Key_Space, Outcome::chipGoes, {"deu"}, kDeuChip},
                    KeyRow{"LastChipEnter", kDeuChip, Qt::Key_Return, Outcome::chipGoes, {"fra"}, kFraChip},
                    KeyRow{"LinkSpace", kLink, Qt::Key_Space, Outcome::refreshRuns},
                    KeyRow{"LinkEnter", kLink, Qt::Key_Return, Outcome::refreshRuns},
                    KeyRow{"NameEnter", kName, Qt::Key_Return, Outcome::focusMovesOn, {}, kSource}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DeckDialogKeyRuleTest, RemovingEveryChipFromTheKeyboardLeavesTheFocusOnTheTargetPicker) {
    DeckDialog& shown = openEdit();
    tabTo(kFraChip);
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_TRUE(shown.targetEntries().empty());
    EXPECT_EQ(focused(), kTarget);
    EXPECT_FALSE(shown.confirmButton()->isEnabled());
}

// --- Return and keypad Enter on the buttons ---------------------------------------

enum class ButtonRowDialog { newDeck, editDeck, customLanguage };

struct ButtonRow {
    const char* name;
    ButtonRowDialog dialog;
    // The button Tab goes to, in the deck dialog or in "Custom language:".
    QString button;
    // The target languages afterwards.
    std::vector<std::string> targets;
    friend void PrintTo(const ButtonRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogReturnTest : public DeckDialogKeyRuleTest,
                             public testing::WithParamInterface<std::tuple<ButtonRow, Qt::Key>> {};

TEST_P(DeckDialogReturnTest, ReturnAndKeypadEnterOnAFocusedButtonDoWhatAClickDoes) {
    const auto& [row, key] = GetParam();
    QDialog* keys = nullptr;
    if (row.dialog == ButtonRowDialog::customLanguage) {
        openEdit();
        keys = openCustomFrom(kTarget);
        ASSERT_NE(keys, nullptr);
        type(QStringLiteral("xyz"));
    } else {
        keys = row.dialog == ButtonRowDialog::newDeck ? &openNew() : &openEdit();
        type(QStringLiteral("Reisen"));
    }
    QPointer<QDialog> shown = keys;
    auto* button = keys->findChild<QPushButton*>(row.button);
    ASSERT_NE(button, nullptr);
    for (int press = 0; press < 20 && QApplication::focusWidget() != button; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        test::settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(shown == nullptr || !shown->isVisible());
    if (row.dialog == ButtonRowDialog::customLanguage) {
        EXPECT_EQ(targetCodes(), row.targets);
        EXPECT_TRUE(m_dialog->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogReturnTest,
    testing::Combine(
        testing::Values(ButtonRow{"Create", ButtonRowDialog::newDeck, kConfirm, {}},
                        ButtonRow{"NewDeckCancel", ButtonRowDialog::newDeck, kCancel, {}},
                        ButtonRow{"Save", ButtonRowDialog::editDeck, kConfirm, {}},
                        ButtonRow{"EditDeckCancel", ButtonRowDialog::editDeck, kCancel, {}},
                        // Cancel adds no chip, Ok adds one.
                        ButtonRow{"CustomLanguageCancel", ButtonRowDialog::customLanguage, kCancel, {"fra", "deu"}},
                        ButtonRow{"CustomLanguageOk",
                                  ButtonRowDialog::customLanguage,
                                  QStringLiteral("okButton"),
                                  {"fra", "deu", "xyz"}}),
        testing::Values(Qt::Key_Return, Qt::Key_Enter)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) == Qt::Key_Return ? "_Return" : "_KeypadEnter");
    });

// --- The language menu --------------------------------------------------------

struct MenuRow {
    const char* name;
    QString picker;
    QString filter;
    // How the list is entered from the filter: Tab or Down.
    Qt::Key intoList;
    // Down presses in the list, then the key that ends.
    int downs;
    Qt::Key end;
    // What the dialog holds afterwards.
    std::string source;
    std::vector<std::string> targets;
    // Where the focus is (empty: where the closing left it) and the stop the
    // next Tab reaches.
    QString focusAfter;
    QString nextStop;
    friend void PrintTo(const MenuRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogMenuKeysTest : public DeckDialogKeyRuleTest, public testing::WithParamInterface<MenuRow> {};

TEST_P(DeckDialogMenuKeysTest, TheListIsOneStopThatUpDownSpaceAndEnterWork) {
    const MenuRow& row = GetParam();
    DeckDialog& shown = openEdit();
    LanguageDropdown* opened = picker(row.picker);
    tabTo(row.picker);
    press(Qt::Key_Space);
    ASSERT_TRUE(opened->isMenuOpen());
    ASSERT_EQ(QApplication::focusWidget(), opened->filterField());
    type(row.filter);
    press(row.intoList);
    QWidget* list = QApplication::focusWidget();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->objectName(), opened->objectName().section(QLatin1Char('_'), 0, 0) + "_language_list");
    EXPECT_TRUE(test::showsFocus(list));
    // The list is one stop: Tab leaves it for the filter.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), opened->filterField());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    for (int down = 0; down < row.downs; ++down) {
        press(Qt::Key_Down);
    }
    press(row.end);

    EXPECT_FALSE(opened->isMenuOpen());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.selectedSourceLanguage(), row.source);
    EXPECT_EQ(targetCodes(), row.targets);
    if (!row.focusAfter.isEmpty()) {
        EXPECT_EQ(focused(), row.focusAfter);
    }
    EXPECT_EQ(nextStop(), row.nextStop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogMenuKeysTest,
    testing::Values(
        // "Custom..." first, then Italian: one Down.
        MenuRow{"TargetChosenWithSpace", kTarget, "ital", Qt::Key_Tab, 1, Qt::Key_Space, "eng",
                {"fra", "deu", "ita"}, kTarget, kFraChip},
        MenuRow{"TargetChosenWithEnter", kTarget, "ital", Qt::Key_Down, 1, Qt::Key_Return, "eng",
                {"fra", "deu", "ita"}, kTarget, kFraChip},
        // A chosen language is where the list starts: Enter takes it away.
        MenuRow{"ChosenTargetTakenAway", kTarget, "fren", Qt::Key_Tab, 0, Qt::Key_Enter, "eng", {"deu"}, kTarget,
                kDeuChip},
        // "Custom...", then "cpf - Creoles and pidgins, French-based", then
        // French: two Downs.
        MenuRow{"SourceChosenWithEnter", kSource, "french", Qt::Key_Down, 2, Qt::Key_Return, "fra",
                {"fra", "deu"}, kSource, kTarget},
        // Escape closes the menu only, and gives the focus back to its
        // picker: the next Tab goes on from there.
        MenuRow{"EscapeInTheList", kTarget, "", Qt::Key_Tab, 3, Qt::Key_Escape, "eng", {"fra", "deu"}, kTarget,
                kFraChip},
        MenuRow{"EscapeInTheSourceList", kSource, "ger", Qt::Key_Down, 0, Qt::Key_Escape, "eng", {"fra", "deu"},
                kSource, kTarget}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DeckDialogKeyRuleTest, EscapeInTheFilterClosesTheMenuOnlyAndGivesThePickerTheFocus) {
    DeckDialog& shown = openEdit();
    tabTo(kTarget);
    press(Qt::Key_Return);
    ASSERT_TRUE(shown.targetDropdown()->isMenuOpen());
    press(Qt::Key_Escape);
    EXPECT_FALSE(shown.targetDropdown()->isMenuOpen());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(focused(), kTarget);
    EXPECT_EQ(nextStop(), kFraChip);
}

TEST_F(DeckDialogKeyRuleTest, ALetterTypedInTheListGoesToTheFilter) {
    DeckDialog& shown = openEdit();
    tabTo(kTarget);
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    type(QStringLiteral("it"));
    EXPECT_EQ(QApplication::focusWidget(), shown.targetDropdown()->filterField());
    EXPECT_EQ(shown.targetDropdown()->filterField()->text(), "it");
}

// --- The focus after a dialog over the deck dialog closes ----------------------

enum class Opener { sourceCustom, targetCustom, refreshLink };

enum class WayOut { okButton, enterInField, cancelButton, escape, windowClose };

struct NestedRow {
    const char* name;
    Opener opener;
    WayOut way;
    // The control that has the focus afterwards, and the next Tab's stop.
    QString focusAfter;
    QString nextStop;
    friend void PrintTo(const NestedRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogNestedFocusTest : public DeckDialogKeyRuleTest, public testing::WithParamInterface<NestedRow> {};

TEST_P(DeckDialogNestedFocusTest, TheFocusComesBackToTheControlThatOpenedIt) {
    const NestedRow& row = GetParam();
    DeckDialog& shown = openEdit();
    QPointer<QDialog> over;
    if (row.opener == Opener::refreshLink) {
        tabTo(kLink);
        press(Qt::Key_Return);
        ASSERT_TRUE(shown.busy());
        m_jobs.complete(DeckRefreshResults{});
        test::settle();
        over = shown.findChild<RecalcResultsDialog*>();
        ASSERT_NE(over, nullptr);
        ASSERT_TRUE(test::waitUntilActive(*over));
    } else {
        auto* custom = openCustomFrom(row.opener == Opener::sourceCustom ? kSource : kTarget);
        ASSERT_NE(custom, nullptr);
        type(QStringLiteral("xyz"));
        over = custom;
    }

    switch (row.way) {
        case WayOut::okButton:
            QTest::mouseClick(over->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
            break;
        case WayOut::enterInField:
            press(Qt::Key_Return);
            break;
        case WayOut::cancelButton:
            QTest::mouseClick(over->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
            break;
        case WayOut::escape:
            press(Qt::Key_Escape);
            break;
        case WayOut::windowClose:
            // As the window manager's close button asks.
            over->windowHandle()->close();
            break;
    }
    test::settle();
    ASSERT_TRUE(over == nullptr || !over->isVisible());
    ASSERT_TRUE(test::waitUntilActive(shown));
    test::settle();
    EXPECT_EQ(focused(), row.focusAfter);
    EXPECT_EQ(nextStop(), row.nextStop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogNestedFocusTest,
    testing::Values(
        NestedRow{"TargetCustomOk", Opener::targetCustom, WayOut::okButton, kTarget, kFraChip},
        NestedRow{"TargetCustomEnter", Opener::targetCustom, WayOut::enterInField, kTarget, kFraChip},
        NestedRow{"TargetCustomCancel", Opener::targetCustom, WayOut::cancelButton, kTarget, kFraChip},
        NestedRow{"TargetCustomEscape", Opener::targetCustom, WayOut::escape, kTarget, kFraChip},
        NestedRow{"TargetCustomWindowClose", Opener::targetCustom, WayOut::windowClose, kTarget, kFraChip},
        NestedRow{"SourceCustomOk", Opener::sourceCustom, WayOut::okButton, kSource, kTarget},
        NestedRow{"SourceCustomEscape", Opener::sourceCustom, WayOut::escape, kSource, kTarget},
        NestedRow{"SourceCustomWindowClose", Opener::sourceCustom, WayOut::windowClose, kSource, kTarget},
        // The name field, which the dialog names after "Done".
        NestedRow{"DoneOk", Opener::refreshLink, WayOut::okButton, kName, kSource},
        NestedRow{"DoneEscape", Opener::refreshLink, WayOut::escape, kName, kSource},
        NestedRow{"DoneWindowClose", Opener::refreshLink, WayOut::windowClose, kName, kSource}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DeckDialogKeyRuleTest, ACustomTargetAddedFromTheKeyboardIsAChipTabReaches) {
    DeckDialog& shown = openEdit();
    CustomLanguageDialog* custom = openCustomFrom(kTarget);
    ASSERT_NE(custom, nullptr);
    type(QStringLiteral("xyz"));
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntilActive(shown));
    test::settle();
    EXPECT_EQ(targetCodes(), (std::vector<std::string>{"fra", "deu", "xyz"}));
    EXPECT_EQ(focused(), kTarget);
    const std::vector<test::FocusStop> stops = test::tabStops(&shown);
    std::vector<QString> names;
    for (const test::FocusStop& stop : stops) {
        names.push_back(stopName(stop.widget));
    }
    EXPECT_EQ(names, (std::vector<QString>{kFraChip, kDeuChip, "target_language_chip_custom_2/chip_delete", kLink,
                                           kCancel, kConfirm, kName, kSource, kTarget}))
        << joined(names);
}

// --- Keys held down -------------------------------------------------------------

using namespace std::chrono_literals;

// The desktop's key repeat: after 660 ms, 25 a second; held 1.2 s beyond.
constexpr std::chrono::milliseconds kRepeatDelay = 660ms;
constexpr std::chrono::milliseconds kRepeatEvery = 40ms;
constexpr std::chrono::milliseconds kHeldFor = kRepeatDelay + 1200ms;

// How often a widget named `name` was shown while this lived.
class ShowCount final : public QObject {
public:
    explicit ShowCount(QString name) : m_name(std::move(name)) { qApp->installEventFilter(this); }
    ~ShowCount() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        shows += event->type() == QEvent::Show && watched->objectName() == m_name ? 1 : 0;
        return false;
    }

private:
    QString m_name;
};

class DeckDialogHeldKeyTest : public DeckDialogKeyRuleTest {
protected:
    // `key` held on the focused control as the window system sends it, the
    // dialogs working between its events, each dialog that opens taking the
    // keyboard as the window manager hands it over. Returns the presses.
    int hold(Qt::Key key, test::Repeats repeats) {
        int events = 0;
        test::holdKeyAt(
            key, 50'000, kHeldFor,
            [&events](ulong) {
                ++events;
                test::settle();
                if (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    top != nullptr && QGuiApplication::focusWindow() != top->windowHandle() &&
                    QApplication::activePopupWidget() == nullptr) {
                    EXPECT_TRUE(test::waitUntilActive(*top));
                    test::settle();
                }
            },
            repeats, kRepeatDelay, kRepeatEvery, test::Delivery::asWindowSystem);
        test::settle();
        // The hook ran before the release too.
        return events - 1;
    }

    test::ScopedHeldControlKeys m_heldKeys;
};

enum class HeldOn { sourcePicker, targetPicker, customEntry };

struct HeldRow {
    const char* name;
    HeldOn on;
    Qt::Key key;
    friend void PrintTo(const HeldRow& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogHeldOpenerTest : public DeckDialogHeldKeyTest,
                                 public testing::WithParamInterface<std::tuple<HeldRow, test::Repeats>> {};

TEST_P(DeckDialogHeldOpenerTest, AHeldKeyOpensItOnceAndTypesNothingIntoIt) {
    const auto& [row, repeats] = GetParam();
    DeckDialog& shown = openEdit();
    LanguageDropdown* opener = row.on == HeldOn::sourcePicker ? shown.sourceDropdown() : shown.targetDropdown();
    tabTo(row.on == HeldOn::sourcePicker ? kSource : kTarget);
    if (row.on == HeldOn::customEntry) {
        press(Qt::Key_Return);
        press(Qt::Key_Tab);
        press(Qt::Key_Home);
    }
    ShowCount menuShows(opener->objectName().section(QLatin1Char('_'), 0, 0) + QStringLiteral("_language_menu"));

    hold(row.key, repeats);

    EXPECT_EQ(opener->filterField()->text(), QString());
    EXPECT_EQ(targetCodes(), (std::vector<std::string>{"fra", "deu"}));
    EXPECT_EQ(shown.selectedSourceLanguage(), "eng");
    EXPECT_EQ(shown.nameField()->text(), QStringLiteral("German"));
    if (row.on == HeldOn::customEntry) {
        const QList<CustomLanguageDialog*> custom = shown.findChildren<CustomLanguageDialog*>();
        ASSERT_EQ(custom.size(), 1);
        EXPECT_TRUE(custom.front()->isVisible());
        EXPECT_EQ(custom.front()->input()->text(), QString());
        EXPECT_EQ(menuShows.shows, 0);
        return;
    }
    EXPECT_EQ(menuShows.shows, 1);
    EXPECT_TRUE(opener->isMenuOpen());
    EXPECT_EQ(QApplication::focusWidget(), opener->filterField());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeckDialogHeldOpenerTest,
    testing::Combine(testing::Values(HeldRow{"SourcePickerSpace", HeldOn::sourcePicker, Qt::Key_Space},
                                     HeldRow{"SourcePickerReturn", HeldOn::sourcePicker, Qt::Key_Return},
                                     HeldRow{"TargetPickerSpace", HeldOn::targetPicker, Qt::Key_Space},
                                     HeldRow{"TargetPickerEnter", HeldOn::targetPicker, Qt::Key_Enter},
                                     HeldRow{"CustomEntrySpace", HeldOn::customEntry, Qt::Key_Space},
                                     HeldRow{"CustomEntryReturn", HeldOn::customEntry, Qt::Key_Return}),
                     testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               "_" + std::string(test::repeatsName(std::get<1>(row.param)));
    });

class DeckDialogHeldMoveTest : public DeckDialogHeldKeyTest, public testing::WithParamInterface<test::Repeats> {};

// Down held from the filter enters the list and runs down it, one entry a
// repeat; Return then chooses where it stopped.
TEST_P(DeckDialogHeldMoveTest, AHeldDownRunsDownTheList) {
    DeckDialog& shown = openNew();
    LanguageDropdown* picker = shown.sourceDropdown();
    tabTo(kSource);
    press(Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), picker->filterField());
    const QStringList entries = picker->visibleOptionKeys();
    // The list starts on the chosen language.
    const auto first = entries.indexOf(QStringLiteral("source_language_option_eng"));
    ASSERT_GE(first, 0);

    const int presses = hold(Qt::Key_Down, GetParam());
    ASSERT_GT(presses, 20);
    EXPECT_NE(QApplication::focusWidget(), picker->filterField());
    press(Qt::Key_Return);

    // The first press enters the list; each repeat moves one entry down.
    const QString reached = entries.at(first + presses - 1);
    EXPECT_EQ("source_language_option_" + QString::fromStdString(shown.selectedSourceLanguage()), reached);
}

// Tab held goes round the stops, one a repeat.
TEST_P(DeckDialogHeldMoveTest, AHeldTabGoesRoundTheStops) {
    openEdit();
    const std::vector<QString> round{kSource, kTarget, kFraChip, kDeuChip, kLink, kCancel, kConfirm, kName};
    const int presses = hold(Qt::Key_Tab, GetParam());
    ASSERT_GT(presses, 20);
    EXPECT_EQ(focused(), round[static_cast<std::size_t>(presses - 1) % round.size()]);
}

INSTANTIATE_TEST_SUITE_P(MarkedAndUnmarked, DeckDialogHeldMoveTest,
                         testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone),
                         [](const auto& row) {
                             return std::string(test::repeatsName(row.param));
                         });

}  // namespace
}  // namespace deck_dialog_keyboard
}  // namespace mivor::ui
