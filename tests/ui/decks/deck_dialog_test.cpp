// The deck dialog and its language pickers on their own, without a screen:
// validity as the user types and taps, the busy recalculation, and the
// picker's filter, labels and focus.

#include "ui/decks/deck_dialog.h"

#include "core/languages.h"
#include "ui/common/one_shot.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"
#include "ui/decks/recalc_results_dialog.h"

#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Lets onRefresh hand the dialog a task that finishes only once the test completes the OneShot,
// holding the dialog busy until then.
QCoro::Task<DeckRefreshResults> awaitJobs(OneShot<DeckRefreshResults> jobs) {
    co_return co_await jobs;
}

// Opens a single DeckDialog as a child of a 600×800 host widget and drives it with real clicks and
// keys.
class DeckDialogTest : public testing::Test {
protected:
    DeckDialogTest() { m_host.resize(600, 800); }

    // The dialog is deleted before m_host goes, and delete of nullptr does nothing when a test
    // opened no dialog; settling afterwards lets the deletion's queued events run before the next
    // test.
    ~DeckDialogTest() override {
        delete m_dialog;
        test::settle();
    }

    // The host is shown first so the dialog opens over a visible parent; QDialog::open shows it
    // window-modal and returns at once, and settling lets layout and focus happen before the test
    // reads them. m_dialog holds the one dialog the destructor deletes.
    DeckDialog& open(DeckDialogOptions options) {
        m_dialog = new DeckDialog(std::move(options), &m_host);
        m_host.show();
        m_dialog->open();
        test::settle();
        return *m_dialog;
    }

    // With no initial name or targets the dialog starts with an empty name and a single "eng"
    // target chip, as the tests below rely on.
    DeckDialog& openNew() {
        DeckDialogOptions options;
        options.title = QStringLiteral("New deck");
        options.confirmLabel = QStringLiteral("Create");
        return open(std::move(options));
    }

    // Finds a chip by object name under the chips area; null when none has that name.
    QWidget* chip(const QString& key) const { return m_dialog->chipsArea()->findChild<QWidget*>(key); }

    // Keys follow the chips' naming: custom entries by their index in targetEntries, standard ones
    // by code, so removing an earlier entry renames a custom chip, custom_1 becoming custom_0. An
    // unmatched key records a failure and returns false.
    bool chipInvalid(const QString& key) const {
        // The chip's red border is drawn; its state is read back through
        // the dialog's rules for the entry at that place.
        const auto& entries = m_dialog->targetEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QString entryKey = entries[i].isCustom
                                         ? QStringLiteral("target_language_chip_custom_%1").arg(i)
                                         : QStringLiteral("target_language_chip_") + QString::fromStdString(entries[i].code);
            if (entryKey == key) {
                return customTargetIsInvalid(entries, i);
            }
        }
        ADD_FAILURE() << "no entry " << key.toStdString();
        return false;
    }

    // ASSERT_NE in a void helper returns only from the helper; the calling test carries on.
    void removeChip(const QString& key) {
        QWidget* shown = chip(key);
        ASSERT_NE(shown, nullptr) << key.toStdString();
        QTest::mouseClick(shown->findChild<QAbstractButton*>(QStringLiteral("chip_delete")), Qt::LeftButton);
        test::settle();
    }

    // Takes the user's path: opens the target menu, taps the custom option, which opens a
    // CustomLanguageDialog under the deck dialog, checks its input holds focus both within that
    // dialog and application-wide, then types the code and accepts with Return.
    void addCustomTarget(const QString& code) {
        m_dialog->targetDropdown()->openMenu();
        test::settle();
        QTest::mouseClick(
            m_dialog->targetDropdown()->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_custom")),
            Qt::LeftButton);
        test::settle();
        auto* custom = m_dialog->findChild<CustomLanguageDialog*>();
        ASSERT_NE(custom, nullptr);
        EXPECT_TRUE(test::waitUntilActive(*custom));
        EXPECT_EQ(custom->focusWidget(), custom->input());
        EXPECT_EQ(QApplication::focusWidget(), custom->input());
        custom->input()->setText(code);
        QTest::keyClick(custom->input(), Qt::Key_Return);
        test::settle();
    }

    QWidget m_host;
    DeckDialog* m_dialog = nullptr;
};

// One row: the custom code to add and whether confirm should end up enabled.
struct CustomTargetCase {
    const char* name;
    std::string code;
    bool confirmEnabled;
    friend void PrintTo(const CustomTargetCase& row, std::ostream* os) { *os << row.name; }
};

class DeckDialogCustomTarget : public DeckDialogTest, public testing::WithParamInterface<CustomTargetCase> {};

// The name is set and the default "eng" chip removed first, so the custom code is the only target,
// at index 0, and the confirm button depends on its byte length alone; the chip's red state must
// match the button.
TEST_P(DeckDialogCustomTarget, EnablesConfirmOnlyForThreeToSixtyFourUtf8Bytes) {
    DeckDialog& shown = openNew();
    shown.nameField()->setText(QStringLiteral("Deck"));
    removeChip(QStringLiteral("target_language_chip_eng"));
    addCustomTarget(QString::fromStdString(GetParam().code));
    ASSERT_NE(chip(QStringLiteral("target_language_chip_custom_0")), nullptr);
    EXPECT_EQ(shown.confirmButton()->isEnabled(), GetParam().confirmEnabled);
    EXPECT_EQ(chipInvalid(QStringLiteral("target_language_chip_custom_0")), !GetParam().confirmEnabled);
}

// Same as repeated in the rules test: `unit` concatenated `count` times.
std::string times(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// The same 3 to 64 byte boundaries, now reached through the picker and the custom dialog.
INSTANTIATE_TEST_SUITE_P(Table, DeckDialogCustomTarget,
                         testing::Values(CustomTargetCase{"TwoBytes", "ab", false},
                                         CustomTargetCase{"ThreeBytes", "abc", true},
                                         CustomTargetCase{"SixtyFourBytes", times("a", 64), true},
                                         CustomTargetCase{"SixtyFiveBytes", times("a", 65), false},
                                         CustomTargetCase{"SixtyThreeBytesOfEuros", times("\u20AC", 21), true},
                                         CustomTargetCase{"SixtySixBytesOfEuros", times("\u20AC", 22), false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The custom "deu" is appended at index 1, after the standard "deu", so it is the later duplicate
// and turns red, disabling Save; once the standard one is removed the custom entry moves to index
// 0, custom_1 disappears and Save comes back.
TEST_F(DeckDialogTest, ACustomDuplicateOfAChosenLanguageIsRedUntilTheEarlierOneGoes) {
    DeckDialogOptions options;
    options.title = QStringLiteral("Edit deck");
    options.confirmLabel = QStringLiteral("Save");
    options.initialName = "German";
    options.initialSourceLanguage = "eng";
    options.initialTargetLanguages = {"deu"};
    DeckDialog& shown = open(std::move(options));
    ASSERT_TRUE(shown.confirmButton()->isEnabled());

    addCustomTarget(QStringLiteral("deu"));
    EXPECT_TRUE(chipInvalid(QStringLiteral("target_language_chip_custom_1")));
    EXPECT_FALSE(shown.confirmButton()->isEnabled());

    removeChip(QStringLiteral("target_language_chip_deu"));
    ASSERT_NE(chip(QStringLiteral("target_language_chip_custom_0")), nullptr);
    EXPECT_EQ(chip(QStringLiteral("target_language_chip_custom_1")), nullptr);
    EXPECT_FALSE(chipInvalid(QStringLiteral("target_language_chip_custom_0")));
    EXPECT_TRUE(shown.confirmButton()->isEnabled());
}

// Focus starts in the name field. The name is judged trimmed, so three spaces count as blank while
// " Deck " passes; removing the only target disables Create again despite the name.
TEST_F(DeckDialogTest, CreateNeedsANameThatIsNotBlankAndAtLeastOneTarget) {
    DeckDialog& shown = openNew();
    EXPECT_TRUE(test::waitUntilActive(shown));
    EXPECT_EQ(shown.focusWidget(), shown.nameField());
    EXPECT_EQ(QApplication::focusWidget(), shown.nameField());
    EXPECT_FALSE(shown.confirmButton()->isEnabled());
    shown.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(shown.confirmButton()->isEnabled());
    shown.nameField()->setText(QStringLiteral(" Deck "));
    EXPECT_TRUE(shown.confirmButton()->isEnabled());
    removeChip(QStringLiteral("target_language_chip_eng"));
    EXPECT_FALSE(shown.confirmButton()->isEnabled());
}

// Entries open as French, German, then the unknown "my-lang"; the custom chip is named by its
// index 2 and shows the bare code, while a standard chip shows "code - Name".
TEST_F(DeckDialogTest, TargetsOpenSortedByNameWithUnknownCodesAsCustomChips) {
    DeckDialogOptions options;
    options.title = QStringLiteral("Edit deck");
    options.confirmLabel = QStringLiteral("Save");
    options.initialName = "Mixed";
    options.initialTargetLanguages = {"fra", "my-lang", "deu"};
    DeckDialog& shown = open(std::move(options));
    std::vector<QString> keys;
    for (const TargetLanguageEntry& entry : shown.targetEntries()) {
        keys.push_back(QString::fromStdString(entry.code));
    }
    EXPECT_EQ(keys, (std::vector<QString>{"fra", "deu", "my-lang"}));
    ASSERT_NE(chip(QStringLiteral("target_language_chip_custom_2")), nullptr);
    EXPECT_EQ(chip(QStringLiteral("target_language_chip_custom_2"))->findChild<QLabel*>()->text(), "my-lang");
    EXPECT_EQ(chip(QStringLiteral("target_language_chip_fra"))->findChild<QLabel*>()->text(), "fra - French");
}

// runs counts calls of onRefresh, each returning a task that waits on `jobs`. While it waits,
// Escape, a second click on the link, reject() and close() must all leave the dialog open and
// onRefresh called once.
TEST_F(DeckDialogTest, WhileRecalculatingNothingClosesOrConfirmsThenDoneReportsBothAndTheNameGetsTheFocus) {
    OneShot<DeckRefreshResults> jobs;
    int runs = 0;
    DeckDialogOptions options;
    options.title = QStringLiteral("Edit deck");
    options.confirmLabel = QStringLiteral("Save");
    options.initialName = "German";
    options.onRefresh = [jobs, &runs]() -> QCoro::Task<DeckRefreshResults> {
        ++runs;
        return awaitJobs(jobs);
    };
    DeckDialog& shown = open(std::move(options));
    shown.nameField()->setText(QStringLiteral("Deutsch"));

    QTest::mouseClick(shown.refreshLink(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(shown.busy());
    EXPECT_FALSE(shown.refreshLink()->isActive());
    EXPECT_FALSE(shown.cancelButton()->isEnabled());
    EXPECT_FALSE(shown.confirmButton()->isEnabled());
    QTest::keyClick(shown.nameField(), Qt::Key_Escape);
    QTest::mouseClick(shown.refreshLink(), Qt::LeftButton);
    shown.reject();
    shown.close();
    test::settle();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(runs, 1);

    DeckRefreshResults results;
    // First field is the error text, second whether the job succeeded: the schedule fails with a
    // message, the stats succeed with none.
    results.schedule = RecalculationResult{std::string("Timed out"), false};
    results.stats = RecalculationResult{std::nullopt, true};
    jobs.complete(results);
    test::settle();
    EXPECT_FALSE(shown.busy());
    // The Done dialog shows an outcome per job and an error label only for the failed one.
    auto* done = shown.findChild<RecalcResultsDialog*>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->windowTitle(), "Done");
    EXPECT_EQ(done->scheduleOutcome()->text(), "failure");
    ASSERT_NE(done->scheduleError(), nullptr);
    EXPECT_EQ(done->scheduleError()->text(), "Timed out");
    EXPECT_EQ(done->statsOutcome()->text(), "success");
    EXPECT_EQ(done->statsError(), nullptr);

    // Closing Done returns focus to the name field and leaves the deck dialog open with its
    // unsaved edit.
    QTest::mouseClick(done->okButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shown.focusWidget(), shown.nameField());
    // The edits survive; nothing was returned.
    EXPECT_EQ(shown.nameField()->text(), "Deutsch");
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(shown.result());
}

// Even with a valid name, Escape closes the dialog and result() stays empty.
TEST_F(DeckDialogTest, EscapeClosesWithoutAResult) {
    DeckDialog& shown = openNew();
    shown.nameField()->setText(QStringLiteral("Deck"));
    QTest::keyClick(shown.nameField(), Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(shown.result());
}

// The custom dialog's OK needs only non-blank input: "  " keeps it off, " xx " turns it on and is
// stored trimmed as "xx". At 2 bytes the code is below the 3-byte minimum, so the deck dialog
// marks the source field and disables Create; the selection becomes kCustomLanguageChoice with the
// code kept apart.
TEST_F(DeckDialogTest, ACustomSourceIsChosenThroughCustomAndMarkedWhenTooShort) {
    DeckDialog& shown = openNew();
    shown.nameField()->setText(QStringLiteral("Deck"));
    shown.sourceDropdown()->openMenu();
    test::settle();
    QTest::mouseClick(
        shown.sourceDropdown()->menu()->findChild<QWidget*>(QStringLiteral("source_language_option_custom")),
        Qt::LeftButton);
    test::settle();
    auto* custom = shown.findChild<CustomLanguageDialog*>();
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->okButton()->isEnabled());
    custom->input()->setText(QStringLiteral("  "));
    EXPECT_FALSE(custom->okButton()->isEnabled());
    custom->input()->setText(QStringLiteral(" xx "));
    ASSERT_TRUE(custom->okButton()->isEnabled());
    QTest::mouseClick(custom->okButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shown.selectedSourceLanguage(), kCustomLanguageChoice);
    EXPECT_EQ(shown.customSourceCode(), "xx");
    EXPECT_EQ(shown.sourceDropdown()->displayLabel(), "xx");
    EXPECT_TRUE(shown.sourceDropdown()->fields().hasError);
    EXPECT_FALSE(shown.confirmButton()->isEnabled());

    // Picking French replaces the custom source, clearing the error and enabling Create.
    shown.sourceDropdown()->openMenu();
    test::settle();
    QTest::mouseClick(shown.sourceDropdown()->menu()->findChild<QWidget*>(QStringLiteral("source_language_option_fra")),
                      Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shown.sourceDropdown()->displayLabel(), "fra - French");
    ASSERT_TRUE(shown.confirmButton()->isEnabled());
    QTest::mouseClick(shown.confirmButton(), Qt::LeftButton);
    // Read right after the click with no settling, so accepting sets result() within the click
    // itself.
    ASSERT_TRUE(shown.result());
    EXPECT_EQ(shown.result()->sourceLanguage, "fra");
}

// A 260 px host makes the form overflow so the scroll bar has range; opening the picker must
// scroll until the dropdown's top, in the scrolled widget's coordinates, is at the top, or as far
// as the bar's maximum allows. The menu is closed before the fixture deletes the dialog.
TEST_F(DeckDialogTest, OpeningAPickerScrollsTheDialogSoTheFieldStandsAtTheTop) {
    m_host.resize(600, 260);
    DeckDialog& shown = openNew();
    QScrollBar* bar = shown.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    shown.sourceDropdown()->openMenu();
    test::settle();
    const int top = shown.sourceDropdown()->mapTo(shown.scrollArea()->widget(), QPoint(0, 0)).y();
    EXPECT_EQ(bar->value(), std::min(top, bar->maximum()));
    EXPECT_GT(bar->value(), 0);
    shown.sourceDropdown()->closeMenu();
}

// --- The picker alone -----------------------------------------------------------

class LanguageDropdownTest : public testing::Test {
protected:
    // A multi-select picker keyed "target", which prefixes its option names, with "eng" selected,
    // placed 360 px wide at (10, 10).
    LanguageDropdownTest() {
        m_host.resize(400, 300);
        m_dropdown = new LanguageDropdown(QStringLiteral("target"), fields(), &m_host);
        m_dropdown->setGeometry(10, 10, 360, 40);
        m_host.show();
        test::settle();
    }

    static LanguageDropdownFields fields() {
        LanguageDropdownFields multi;
        multi.multiSelect = true;
        multi.selectedCodes = {"eng"};
        return multi;
    }

    // Opens the menu, sets the filter and reads the visible option keys at once, with no settling
    // in between.
    QStringList filtered(const QString& text) {
        m_dropdown->openMenu();
        test::settle();
        m_dropdown->filterField()->setText(text);
        return m_dropdown->visibleOptionKeys();
    }

    QWidget m_host;
    LanguageDropdown* m_dropdown = nullptr;
};

// The custom option comes first, then one option per entry of core::languageTable(); opening
// focuses the filter, and the menu takes the picker's 360 px width.
TEST_F(LanguageDropdownTest, AnEmptyFilterListsCustomAndEveryLanguage) {
    const QStringList keys = filtered(QString());
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(core::languageTable().size() + 1));
    EXPECT_EQ(keys.front(), "target_language_option_custom");
    EXPECT_EQ(QApplication::focusWidget(), m_dropdown->filterField());
    EXPECT_EQ(m_dropdown->filterField()->placeholderText(), "Start typing a language name or code");
    EXPECT_EQ(m_dropdown->menu()->width(), 360);
}

TEST_F(LanguageDropdownTest, TheFilterIsLowerCasedButNotTrimmedAndSurvivesReopening) {
    // Code or name matches each count; the order is not code order, and the custom option stays
    // listed whatever the filter.
    EXPECT_EQ(filtered(QStringLiteral("ENG")),
              (QStringList{"target_language_option_custom", "target_language_option_ben", "target_language_option_cpe",
                           "target_language_option_eng", "target_language_option_enm",
                           "target_language_option_ang"}));
    EXPECT_EQ(filtered(QStringLiteral("eng ")), QStringList{"target_language_option_custom"});

    // Escape closes the menu and gives focus back to the picker; the filter text "eng " is kept,
    // so reopening shows the same single option.
    QTest::keyClick(m_dropdown->filterField(), Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(m_dropdown->isMenuOpen());
    // Closed by Escape without an entry: the focus comes back to the picker.
    EXPECT_EQ(QApplication::focusWidget(), m_dropdown);
    m_dropdown->openMenu();
    test::settle();
    EXPECT_EQ(m_dropdown->filterField()->text(), "eng ");
    EXPECT_EQ(m_dropdown->visibleOptionKeys(), QStringList{"target_language_option_custom"});
}

// A tap reports the tapped code through onToggle and closes the menu; the label stays the
// multi-select prompt with "eng" selected.
TEST_F(LanguageDropdownTest, ATapOnALanguageClosesTheMenuAndReportsAToggle) {
    std::vector<std::string> toggled;
    LanguageDropdownFields multi = fields();
    multi.onToggle = [&toggled](const std::string& code) { toggled.push_back(code); };
    m_dropdown->setFields(multi);
    filtered(QStringLiteral("eng"));
    QTest::mouseClick(m_dropdown->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_eng")),
                      Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(m_dropdown->isMenuOpen());
    EXPECT_EQ(toggled, std::vector<std::string>{"eng"});
    EXPECT_EQ(m_dropdown->displayLabel(), "Select one or more languages");
}

// One row: the single-mode selection, the stored custom code and the expected label.
struct LabelCase {
    const char* name;
    std::optional<std::string> selected;
    std::string customCode;
    const char* label;
    friend void PrintTo(const LabelCase& row, std::ostream* os) { *os << row.name; }
};

class LanguageDropdownLabel : public testing::TestWithParam<LabelCase> {};

// displayLabel is static and reads the fields alone: a known code shows "code - Name", an unknown
// one the bare code, the custom choice its code or "Custom..." when empty, and no selection also
// "Custom...".
TEST_P(LanguageDropdownLabel, SingleModeShowsTheChoice) {
    LanguageDropdownFields single;
    single.selected = GetParam().selected;
    single.customCode = GetParam().customCode;
    EXPECT_EQ(LanguageDropdown::displayLabel(single), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanguageDropdownLabel,
    testing::Values(LabelCase{"Standard", "eng", "", "eng - English"},
                    LabelCase{"UnnamedCode", "qqq", "", "qqq"},
                    LabelCase{"CustomEmpty", kCustomLanguageChoice, "", "Custom..."},
                    LabelCase{"CustomCode", kCustomLanguageChoice, "my-lang", "my-lang"},
                    LabelCase{"NoneChosen", std::nullopt, "", "Custom..."}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
