// The toggles of the program as its screens show them, in its own style and
// both themes: the label of every chosen segment reads on its fill ("Search
// options" drew white on a pale fill), and pictures of them for looking at.

#include "ui/controllers/search_controller.h"
#include "ui/dictionary/dict_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/search/search_options_dialog.h"

#include "../add_phrase/add_phrase_test_world.h"
#include "../common/scoped_app_style.h"
#include "../support/label_contrast.h"
#include "../support/sample_dialogs.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// The three toggles under test; each value picks the screen ShownToggle builds, the snake_case
// name from toggleName and the CamelCase test name.
enum class SegmentToggle { searchOptions, dictionaryMode, addFilter };

// Gives the snake_case name used in PrintTo and in the screenshot file names; the return after the
// switch only keeps the function returning for a value outside the three cases.
const char* toggleName(SegmentToggle toggle) {
    switch (toggle) {
        case SegmentToggle::searchOptions:
            return "search_options";
        case SegmentToggle::dictionaryMode:
            return "dictionary_mode";
        case SegmentToggle::addFilter:
            return "add_filter";
    }
    return "";
}

// One toggle on its screen or dialog, shown in the theme set before.
class ShownToggle {
public:
    // Builds the toggle's window and shows it, then waits until it is exposed and settles, so that
    // segments() reads the final state. In each case m_shown only points at the window, while
    // m_owner, m_owner's child list or m_add owns it.
    explicit ShownToggle(SegmentToggle toggle) {
        switch (toggle) {
            case SegmentToggle::searchOptions: {
                // The options dialog gets no dictionaries and empty handlers. m_names stays empty,
                // so segments() finds this dialog's segments as its checkable buttons.
                auto dialog = std::make_unique<SearchOptionsDialog>(
                    defaultSearchOptions(), std::vector<dict::v1::Dictionary>{}, SearchOptionsDialogHandlers{});
                m_shown = dialog.get();
                m_owner = std::move(dialog);
                break;
            }
            case SegmentToggle::dictionaryMode: {
                // The parent window is sized and shown before the dictionary dialog is made as its
                // child.
                m_owner = std::make_unique<QWidget>();
                m_owner->resize(1000, 800);
                m_owner->show();
                DictDialogConfig config = test::sampleDictConfig();
                // Owned by the window under it.
                m_shown = new DictDialog(std::move(config), nullptr, m_owner.get());
                m_names = {QStringLiteral("dictWordSegment"), QStringLiteral("dictPhraseSegment")};
                break;
            }
            case SegmentToggle::addFilter:
                // The add-phrase world opens and owns its window; m_shown only borrows it.
                m_add = std::make_unique<add_phrase_test::AddPhraseWorld>();
                m_add->open();
                m_shown = m_add->window();
                m_names = {QStringLiteral("filter_unanswered"), QStringLiteral("filter_all")};
                break;
        }
        m_shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_shown));
        test::settle();
    }

    ShownToggle(const ShownToggle&) = delete;
    ShownToggle& operator=(const ShownToggle&) = delete;

    QWidget* shown() const { return m_shown; }

    // Every segment of the toggle (all of the options dialog's), chosen or
    // not.
    std::vector<QToolButton*> segments() const {
        std::vector<QToolButton*> found;
        if (m_names.empty()) {
            for (QToolButton* button : m_shown->findChildren<QToolButton*>()) {
                if (button->isCheckable()) {
                    found.push_back(button);
                }
            }
            return found;
        }
        for (const QString& name : m_names) {
            if (auto* button = m_shown->findChild<QToolButton*>(name)) {
                found.push_back(button);
            }
        }
        return found;
    }

private:
    std::unique_ptr<add_phrase_test::AddPhraseWorld> m_add;
    std::unique_ptr<QWidget> m_owner;
    // A raw pointer that never owns; what it points at lives only as long as m_add, m_owner or
    // m_owner's children.
    QWidget* m_shown = nullptr;
    std::vector<QString> m_names;
};

struct ToggleContrastRow {
    SegmentToggle toggle;
    ThemeMode mode;
    // How many segments the toggle has.
    std::size_t segments;
};

// Names a row in test output by its toggle and theme, e.g. "add_filter dark".
void PrintTo(const ToggleContrastRow& row, std::ostream* out) {
    *out << toggleName(row.toggle) << " " << (row.mode == ThemeMode::dark ? "dark" : "light");
}

// The program's style and the row's theme, put back afterwards.
class ToggleLooks {
public:
    // The restorer and the style members are built before this body runs, so what they put back is
    // the state from before the theme mode and palette are set here.
    explicit ToggleLooks(ThemeMode mode) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
    }

private:
    const test::ThemeRestorer m_restorer;
    const test::ScopedAppStyle m_style;
};

class ToggleContrastTest : public testing::TestWithParam<ToggleContrastRow> {};

TEST_P(ToggleContrastTest, EveryChosenSegmentsLabelReadsOnItsFill) {
    const ToggleContrastRow& row = GetParam();
    // The looks are made before the toggle, so the window is built in the row's theme and style,
    // and the toggle is destroyed first when the test ends.
    const ToggleLooks looks(row.mode);
    const ShownToggle shown(row.toggle);
    const std::vector<QToolButton*> segments = shown.segments();
    ASSERT_EQ(segments.size(), row.segments);

    std::string figures;
    // Counts the checked segments; the check after the loop needs at least one, since a toggle
    // with none chosen would pass the loop without reading anything.
    int chosen = 0;
    for (QToolButton* segment : segments) {
        if (!segment->isChecked()) {
            continue;
        }
        ++chosen;
        ASSERT_TRUE(segment->isVisible()) << segment->objectName().toStdString();
        // Inside the outline, and clear of the focus ring's pixels.
        const test::LabelContrast read =
            test::labelContrast(segment->grab().toImage(), segment->rect().adjusted(3, 3, -3, -3));
        figures += segment->text().toStdString() + " " + testing::PrintToString(read) + "; ";
        // Each chosen label must reach a contrast ratio of at least 4.5 against its fill.
        EXPECT_GE(read.ratio, 4.5) << segment->objectName().toStdString() << ": "
                                   << testing::PrintToString(read);
    }
    EXPECT_GE(chosen, 1);
    // Writes each chosen segment's text and figures to the test report as one string, e.g. "Word
    // <figures>; ".
    RecordProperty("contrast", figures);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeTogglesInBothThemes, ToggleContrastTest,
    testing::Values(ToggleContrastRow{SegmentToggle::searchOptions, ThemeMode::light, 15},
                    ToggleContrastRow{SegmentToggle::searchOptions, ThemeMode::dark, 15},
                    ToggleContrastRow{SegmentToggle::dictionaryMode, ThemeMode::light, 2},
                    ToggleContrastRow{SegmentToggle::dictionaryMode, ThemeMode::dark, 2},
                    ToggleContrastRow{SegmentToggle::addFilter, ThemeMode::light, 2},
                    ToggleContrastRow{SegmentToggle::addFilter, ThemeMode::dark, 2}),
    [](const testing::TestParamInfo<ToggleContrastRow>& row) {
        // The test name joins the toggle and the theme, e.g. "DictionaryModeLight" for the
        // dictionary toggle in the light theme.
        std::string name = row.param.toggle == SegmentToggle::searchOptions    ? "SearchOptions"
                           : row.param.toggle == SegmentToggle::dictionaryMode ? "DictionaryMode"
                                                                               : "AddFilter";
        return name + (row.param.mode == ThemeMode::dark ? "Dark" : "Light");
    });

class ToggleScreenshotTest : public test::ScreenshotTest {};

TEST_F(ToggleScreenshotTest, TheThreeTogglesInTheProgramsStyleInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        for (const SegmentToggle toggle :
             {SegmentToggle::searchOptions, SegmentToggle::dictionaryMode, SegmentToggle::addFilter}) {
            // The looks and the toggle are made anew for each picture, so every window is built in
            // its own theme and torn down before the next. Each file is saved in m_folder as
            // toggle_<name>_<theme>.png, e.g. toggle_search_options_dark.png.
            const ToggleLooks looks(mode);
            const ShownToggle shown(toggle);
            const QString file = QStringLiteral("%1/toggle_%2_%3.png")
                                     .arg(m_folder, QString::fromUtf8(toggleName(toggle)),
                                          mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(shown.shown()->grab().save(file));
        }
    }
}

}  // namespace
}  // namespace mivor::ui
