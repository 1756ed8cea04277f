// The "Search options" dialog's size on the search screen: as tall as its
// options whenever the window has the room, within the window otherwise,
// and after every change of the window's size as if opened fresh at it.

#include "ui/search/search_options_dialog.h"

#include "search_screen_fixture.h"

#include "../support/settle.h"
#include "../support/window_size.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

using test::kMaximised;
using test::WindowSize;

struct OptionsFitRow {
    const char* name;
    int dictionaries;
    WindowSize opened;
    std::vector<WindowSize> then;
    friend void PrintTo(const OptionsFitRow& row, std::ostream* os) { *os << row.name; }
};

class SearchOptionsDialogFit : public SearchScreenTest, public testing::WithParamInterface<OptionsFitRow> {
protected:
    SearchOptionsDialogFit() {
        for (int i = 0; i < GetParam().dictionaries; ++i) {
            m_world.dictionaries.push_back(
                Model::makeDictionary("dict-" + std::to_string(i), "Dictionary " + std::to_string(i)));
        }
    }

    void setWindow(const WindowSize& size) { ASSERT_TRUE(test::setWindowSize(*m_window->scope(), size)); }

    SearchOptionsDialog* openDialog(SearchScreen& shown) {
        shown.openSearchOptionsDialog();
        settle();
        return shown.optionsDialog();
    }

    // The blank between the last of the options and the bottom of the
    // options' view; the view's own margin when the dialog fits its
    // options.
    static int blankBelowTheOptions(const SearchOptionsDialog& dialog) {
        const auto* body = dialog.findChild<QScrollArea*>();
        const QWidget* view = body->viewport();
        const auto* last = body->widget()->findChild<QWidget*>(QStringLiteral("reset_dictionary_order"));
        if (last == nullptr) {
            last = body->widget()->findChild<QWidget*>(QStringLiteral("no_dictionaries"));
        }
        return view->height() - (last->mapTo(view, QPoint(0, 0)).y() + last->height());
    }

    static bool scrolls(const SearchOptionsDialog& dialog) {
        return dialog.findChild<QScrollArea*>()->verticalScrollBar()->isVisible();
    }
};

// The dialog asks for its options' height: no blank at its bottom, no
// scroll bar while the window has the room, and never taller than the
// window. After the window's changes it is the dialog opened fresh there.
TEST_P(SearchOptionsDialogFit, AsTallAsItsOptionsWithinTheWindow) {
    const OptionsFitRow& row = GetParam();
    SearchScreen& shown = open();
    ASSERT_NO_FATAL_FAILURE(setWindow(row.opened));
    SearchOptionsDialog* dialog = openDialog(shown);
    ASSERT_NE(dialog, nullptr);
    for (const WindowSize& size : row.then) {
        if (size.maximised && !test::canMaximise(*m_window->scope())) {
            GTEST_SKIP() << "nothing here maximises a window";
        }
        ASSERT_NO_FATAL_FAILURE(setWindow(size));
    }
    const QSize after = dialog->size();
    const bool scrolledAfter = scrolls(*dialog);
    const int window = m_window->scope()->height();
    EXPECT_LE(after.height(), window);
    if (scrolledAfter) {
        // Only a window manager's frame may take some of the window's room.
        EXPECT_GE(after.height(), window - 40) << "scrolls while the window has room";
    } else {
        EXPECT_LE(blankBelowTheOptions(*dialog), 24) << "blank below the options";
    }
    dialog->closeButton()->click();
    settle();

    SearchOptionsDialog* fresh = openDialog(shown);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(after, fresh->size());
    EXPECT_EQ(scrolledAfter, scrolls(*fresh));
    fresh->closeButton()->click();
    settle();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchOptionsDialogFit,
    testing::Values(OptionsFitRow{"NoDictionariesAt900x640", 0, {QSize(900, 640)}, {}},
                    OptionsFitRow{"TwoDictionariesAt900x640", 2, {QSize(900, 640)}, {}},
                    OptionsFitRow{"TwoDictionariesAt640x480", 2, {QSize(640, 480)}, {}},
                    OptionsFitRow{"TwoDictionariesShrinkTo640x480", 2, {QSize(900, 640)}, {{QSize(640, 480)}}},
                    OptionsFitRow{"TwoDictionariesGrowBackTo900x640",
                                  2,
                                  {QSize(640, 480)},
                                  {{QSize(640, 300)}, {QSize(900, 640)}}},
                    OptionsFitRow{"TwoDictionariesMaximised", 2, {QSize(640, 480)}, {kMaximised}},
                    OptionsFitRow{"FortyDictionariesScrollAt640x480", 40, {QSize(640, 480)}, {}}),
    [](const testing::TestParamInfo<OptionsFitRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::search_test
