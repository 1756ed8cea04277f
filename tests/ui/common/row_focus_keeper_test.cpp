#include "ui/common/row_focus_keeper.h"

#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/selectable_text.h"
#include "ui/common/virtual_row_list.h"

#include "../support/settle.h"
#include "fake_primary_channel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr int kRowHeight = 40;

// A card as the lists have: its text in a selection area of its own, then
// two buttons ("a" and "b").
class KeyRow final : public QWidget {
public:
    KeyRow() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        text = new SelectableText;
        area = new PrimaryClipboardSelectionArea(new NewlineSelectionBlock(text, false, false));
        row->addWidget(area, 1);
        for (const char* name : {"a", "b"}) {
            auto* button = new QToolButton;
            button->setObjectName(QString::fromLatin1(name));
            button->setText(QString::fromLatin1(name));
            row->addWidget(button);
        }
    }

    SelectableText* text = nullptr;
    SelectionArea* area = nullptr;
};

class KeyRows final : public VirtualRowList::Delegate {
public:
    int measureRow(std::size_t /*index*/, int /*width*/) override { return kRowHeight; }
    QWidget* makeRowWidget() override { return new KeyRow; }
    void bindRowWidget(QWidget& widget, std::size_t index) override {
        static_cast<KeyRow&>(widget).text->setText(QStringLiteral("row %1 text").arg(index));
    }
};

// A heavy user's list in a scroll area, under a button and above another,
// as on a screen.
class RowFocusKeeperTest : public testing::Test {
protected:
    void SetUp() override {
        m_area.setObjectName(QStringLiteral("scroll"));
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        m_above = new QToolButton;
        m_above->setObjectName(QStringLiteral("above"));
        column->addWidget(m_above);
        m_list = new VirtualRowList(m_rows);
        std::vector<VirtualRowList::Row> rows;
        for (int i = 0; i < kRowCount; ++i) {
            rows.push_back({"k" + std::to_string(i), 1});
        }
        m_list->setRows(std::move(rows));
        column->addWidget(m_list);
        m_below = new QToolButton;
        m_below->setObjectName(QStringLiteral("below"));
        column->addWidget(m_below);
        m_area.setWidgetResizable(true);
        m_area.setWidget(page);
        m_area.resize(360, 400);
        m_area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_area));
        m_area.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_area));
        test::settle();
    }

    KeyRow* row(std::size_t index) const { return static_cast<KeyRow*>(m_list->widgetFor(index)); }

    // (row, button name) of the focused control; (-1, name) outside the
    // rows.
    std::pair<int, std::string> focused() const {
        QWidget* widget = QApplication::focusWidget();
        if (widget == nullptr) {
            return {-1, ""};
        }
        for (std::size_t i = 0; i < m_list->rowCount(); ++i) {
            if (QWidget* shown = m_list->widgetFor(i); shown != nullptr && shown->isAncestorOf(widget)) {
                return {static_cast<int>(i), widget->objectName().toStdString()};
            }
        }
        return {-1, widget == m_list ? "list" : widget->objectName().toStdString()};
    }

    // Whether the focused control lies wholly inside the scroll area's view.
    bool focusedInView() const {
        QWidget* widget = QApplication::focusWidget();
        const QRect box(widget->mapTo(m_area.viewport(), QPoint(0, 0)), widget->size());
        return m_area.viewport()->rect().contains(box);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    void scrollFar() {
        m_area.verticalScrollBar()->setValue(m_area.verticalScrollBar()->maximum());
        test::settle();
    }

    static constexpr int kRowCount = 3000;
    test::ScopedFakePrimaryChannel m_channel;
    KeyRows m_rows;
    QScrollArea m_area;
    QToolButton* m_above = nullptr;
    QToolButton* m_below = nullptr;
    VirtualRowList* m_list = nullptr;
};

// The widgets change hands as the list scrolls, so their places in Qt's
// chain are those of whatever rows they showed first; the walk follows the
// rows, scrolling each into view.
TEST_F(RowFocusKeeperTest, TabWalksTheRowsInOrderAfterAFarScrollAndShiftTabWalksBack) {
    scrollFar();
    m_area.verticalScrollBar()->setValue(0);
    test::settle();
    row(0)->findChild<QToolButton*>(QStringLiteral("a"))->setFocus(Qt::TabFocusReason);
    // Row 0 leaves the band of widgets while focused: the focus waits on
    // the list, and the next Tab goes on from row 0.
    scrollFar();
    EXPECT_EQ(focused(), std::make_pair(-1, std::string("list")));
    EXPECT_EQ(m_list->focusKeeper().parkedRow(), "k0");

    std::pair<int, std::string> expected{0, "a"};
    for (int step = 0; step < 81; ++step) {
        press(Qt::Key_Tab);
        expected = expected.second == "a" ? std::make_pair(expected.first, std::string("b"))
                                          : std::make_pair(expected.first + 1, std::string("a"));
        ASSERT_EQ(focused(), expected) << "Tab " << step;
        ASSERT_TRUE(focusedInView()) << "Tab " << step;
    }
    EXPECT_EQ(expected, std::make_pair(40, std::string("b")));
    for (int step = 0; step < 81; ++step) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        expected = expected.second == "b" ? std::make_pair(expected.first, std::string("a"))
                                          : std::make_pair(expected.first - 1, std::string("b"));
        ASSERT_EQ(focused(), expected) << "Shift+Tab " << step;
        ASSERT_TRUE(focusedInView()) << "Shift+Tab " << step;
    }
    EXPECT_EQ(expected, std::make_pair(0, std::string("a")));
    // Before the first row the walk leaves the list.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), m_above);
}

TEST_F(RowFocusKeeperTest, ATabFromAboveEntersAtTheFirstRowAndTheLastRowLeavesBelow) {
    scrollFar();
    m_area.verticalScrollBar()->setValue(0);
    test::settle();
    m_above->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), std::make_pair(0, std::string("a")));

    m_list->setRows({{"k0", 1}, {"k1", 1}});
    test::settle();
    row(1)->findChild<QToolButton*>(QStringLiteral("b"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_below);
}

// A text selected in a card is its row's: the card's widget going to
// another row keeps it for the row, Ctrl+C copies it meanwhile, and the row
// back in sight shows it again.
TEST_F(RowFocusKeeperTest, ASelectionSurvivesItsCardsWidgetGoingToAnotherRowAndCopies) {
    KeyRow* card = row(2);
    ASSERT_NE(card, nullptr);
    // A double click on the first word, as a user picks a word.
    const QPoint word = card->text->mapTo(&m_area, QPoint(4, card->text->height() / 2));
    QTest::mouseDClick(m_area.windowHandle(), Qt::LeftButton, {}, word);
    ASSERT_TRUE(card->area->hasFocus());
    ASSERT_EQ(card->area->selectedContent(), QStringLiteral("row"));

    scrollFar();
    EXPECT_EQ(m_list->widgetFor(2), nullptr);
    EXPECT_NE(card->text->text(), QStringLiteral("row 2 text"));  // the widget shows another row
    EXPECT_EQ(m_list->focusKeeper().parkedText(), QStringLiteral("row"));
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("row"));

    m_area.verticalScrollBar()->setValue(0);
    test::settle();
    KeyRow* back = row(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->area->selectedContent(), QStringLiteral("row"));
    EXPECT_TRUE(back->area->hasFocus());
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("row"));

    // The focus going elsewhere drops it, as it drops a card's own.
    scrollFar();
    m_above->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(m_list->focusKeeper().parkedText().has_value());
    m_area.verticalScrollBar()->setValue(0);
    test::settle();
    EXPECT_FALSE(row(2)->area->selectedContent().has_value());
}

}  // namespace
}  // namespace mivor::ui
