// The history pop-up's list takes the focus when its entries arrive, which
// is before or after its window has the keyboard, as soon as the window
// manager gets round to it. The entry at the list's place is marked by the
// focus mark's one rule: only after a key, and only once the window has
// the keyboard, the same whichever came first. After a mouse press the
// entry looks the same before and after the window is activated (it once
// took the mark as the window got the keyboard, so two openings
// photographed a moment apart differed).

#include "ui/input_history/input_history_item_card.h"
#include "ui/input_history/input_history_popup.h"

#include "../common/scoped_app_style.h"
#include "../support/picture_difference.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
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
    // Whether the entry at the list's place is marked once the window has
    // the keyboard.
    bool markedWhenActive;

    friend void PrintTo(const LastPressRow& row, std::ostream* out) { *out << row.name; }
};

class InputHistoryPopupFocusMarkTest : public testing::TestWithParam<LastPressRow> {
protected:
    test::ScopedAppStyle m_style;
};

QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The entries, the row's last press (a mouse press on the entry's split
// button, as in the theme switch test, where two openings once differed by
// the mark, or a key), and the list with the focus, as it takes it when its
// entries arrive.
void fill(InputHistoryDialog& dialog, bool key) {
    app::DisplayHistoryItem item;
    item.content = "der Hund, die Katze";
    item.cue = "the dog, the cat";
    dialog.setItems({item});
    ASSERT_NE(dialog.card(0), nullptr);
    if (key) {
        QTest::keyClick(&dialog, Qt::Key_Shift);
    } else {
        QTest::mouseClick(dialog.card(0)->splitButton(), Qt::LeftButton);
    }
    dialog.list()->setFocus(Qt::OtherFocusReason);
}

QImage cardPicture(InputHistoryDialog& dialog, QSize size) {
    QWidget& card = *dialog.card(0);
    card.resize(size);
    return picture(card);
}

TEST_P(InputHistoryPopupFocusMarkTest, TheEntryIsMarkedTheSameWhicheverCameFirst) {
    QWidget host;
    host.resize(800, 900);
    host.show();
    ASSERT_TRUE(test::waitUntilActive(host));

    // The list's focus taken before the window has the keyboard: no event
    // has been handled since it was shown.
    InputHistoryDialog early(std::nullopt, &host);
    early.show();
    ASSERT_NO_FATAL_FAILURE(fill(early, GetParam().key));
    ASSERT_NE(QApplication::focusWindow(), early.windowHandle());
    const QSize size = early.card(0)->sizeHint();
    const QImage beforeActive = cardPicture(early, size);
    ASSERT_TRUE(test::waitUntilActive(early));
    test::settle();
    ASSERT_TRUE(early.list()->hasFocus());
    const QImage active = cardPicture(early, size);
    EXPECT_EQ(test::differingPixels(beforeActive, active) > 0, GetParam().markedWhenActive);
    early.reject();
    test::settle();

    // The list's focus taken once the window has the keyboard.
    InputHistoryDialog late(std::nullopt, &host);
    late.show();
    ASSERT_TRUE(test::waitUntilActive(late));
    ASSERT_NO_FATAL_FAILURE(fill(late, GetParam().key));
    test::settle();
    ASSERT_TRUE(late.list()->hasFocus());
    EXPECT_EQ(test::differingPixels(cardPicture(late, size), active), 0);
    late.reject();
    test::settle();
}

INSTANTIATE_TEST_SUITE_P(
    Popups, InputHistoryPopupFocusMarkTest,
    testing::Values(LastPressRow{"AfterAMousePress", false, false}, LastPressRow{"AfterAKey", true, true}),
    [](const testing::TestParamInfo<LastPressRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace input_history_focus_mark
}  // namespace mivor::ui
