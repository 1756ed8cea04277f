// The history pop-up gets the keyboard when its window manager gets round
// to it, so a picture of it taken a moment after it opened shows it with or
// without the keyboard. The entry at the list's place is marked by the
// focus mark's one rule: after a mouse press it looks the same either way
// (it took a mark whenever the list had the focus, so under openbox two
// openings pictured a moment apart differed by it); after a key it is
// marked while the window has the keyboard.

#include "ui/input_history/input_history_item_card.h"
#include "ui/input_history/input_history_popup.h"

#include "../common/scoped_app_style.h"
#include "../support/picture_difference.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace input_history_focus_mark {
namespace {

struct LastPressRow {
    const char* name;
    bool key;
    // Whether the entry at the list's place is marked while the window has
    // the keyboard.
    bool markedWithKeyboard;

    friend void PrintTo(const LastPressRow& row, std::ostream* out) { *out << row.name; }
};

class InputHistoryPopupFocusMarkTest : public testing::TestWithParam<LastPressRow> {
protected:
    test::ScopedAppStyle m_style;
};

QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_P(InputHistoryPopupFocusMarkTest, TheEntryLooksTheSameWhetherOrNotTheWindowHasTheKeyboardYet) {
    QWidget host;
    host.resize(800, 900);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(test::waitUntilActive(host));

    InputHistoryDialog dialog(std::nullopt, &host);
    dialog.show();
    ASSERT_TRUE(test::waitUntilActive(dialog));
    app::DisplayHistoryItem item;
    item.content = "der Hund, die Katze";
    item.cue = "the dog, the cat";
    dialog.setItems({item});
    test::settle();
    ASSERT_NE(dialog.card(0), nullptr);
    // The press on the entry's split button gives the list the focus, as
    // in the theme switch test.
    QTest::mouseClick(dialog.card(0)->splitButton(), Qt::LeftButton);
    if (GetParam().key) {
        QTest::keyClick(&dialog, Qt::Key_Shift);
    }
    test::settle();
    ASSERT_TRUE(dialog.list()->hasFocus());
    QWidget& card = *dialog.card(0);
    const QImage withKeyboard = picture(card);

    // The same pop-up while another window has the keyboard, as it is from
    // its opening until the window manager gives it the keyboard.
    QDialog other(&dialog);
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntilActive(other));
    test::settle();
    const QImage withoutKeyboard = picture(card);
    EXPECT_EQ(test::differingPixels(withKeyboard, withoutKeyboard) > 0, GetParam().markedWithKeyboard);
    dialog.reject();
    test::settle();
}

INSTANTIATE_TEST_SUITE_P(
    Popups, InputHistoryPopupFocusMarkTest,
    testing::Values(LastPressRow{"AfterAMousePress", false, false}, LastPressRow{"AfterAKey", true, true}),
    [](const testing::TestParamInfo<LastPressRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace input_history_focus_mark
}  // namespace mivor::ui
