/*
 * Tests PrimaryClipboardSelectionArea, which lets a mouse drag select across several
 * SelectableText widgets wrapped in NewlineSelectionBlocks. The area sends the selection to the
 * primary selection as it grows and to the clipboard on Ctrl+C or the context menu. It also
 * reports an active selection through an ActiveSelectionNotifier installed on the window. A fake
 * primary channel records each text sent. Tests cover multi-block and partial drags, presses on
 * controls, focus loss, text changes, the context menu, and how a block joins inline texts.
 */
#include "ui/common/active_selection_notifier.h"
#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/selectable_text.h"

#include "fake_primary_channel.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace mivor::ui {
namespace {

// A window whose body is a PrimaryClipboardSelectionArea over a list of two
// blocks (inline off, trailing newline on), like a screen's list children,
// with a button between them and a text field below.
class SelectionAreaTest : public testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<QWidget>();
        // The installed notifier is kept so tests can ask whether a selection is active.
        m_notifier = ActiveSelectionScope::install(m_window.get(), new ActiveSelectionNotifier);
        auto* outer = new QVBoxLayout(m_window.get());
        outer->setContentsMargins(0, 0, 0, 0);

        auto* list = new QWidget;
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        m_first = new SelectableText(QStringLiteral("first"));
        m_second = new SelectableText(QStringLiteral("second"));
        m_button = new QPushButton(QStringLiteral("Press"));
        layout->addWidget(new NewlineSelectionBlock(m_first, false, true));
        layout->addWidget(m_button);
        layout->addWidget(new NewlineSelectionBlock(m_second, false, true));
        layout->addStretch();

        // The area wraps the whole list, so drags can run from one block across the button to the
        // other.
        m_area = new PrimaryClipboardSelectionArea(list);
        outer->addWidget(m_area);
        m_field = new QLineEdit;
        outer->addWidget(m_field);
        m_window->resize(300, 260);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    QWindow* handle() const { return m_window->windowHandle(); }
    QPoint at(QWidget* widget, QPoint local) const { return widget->mapTo(m_window.get(), local); }
    void press(QPoint p) { QTest::mousePress(handle(), Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(handle(), p); }
    void release(QPoint p) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, p); }
    // The midpoint move makes the press turn into a drag before the release.
    void drag(QPoint from, QPoint to) {
        press(from);
        move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        move(to);
        release(to);
    }

    // The fake records each text the area sends to the primary selection, in order.
    test::ScopedFakePrimaryChannel m_channel;
    std::unique_ptr<QWidget> m_window;
    ActiveSelectionNotifier* m_notifier = nullptr;
    PrimaryClipboardSelectionArea* m_area = nullptr;
    SelectableText* m_first = nullptr;
    SelectableText* m_second = nullptr;
    QPushButton* m_button = nullptr;
    QLineEdit* m_field = nullptr;
};

TEST_F(SelectionAreaTest, DragOverTwoBlocksCopiesEachOnItsOwnLine) {
    // The drag runs from the left edge of the first text to the bottom-right corner of the second,
    // so both blocks are wholly selected and each adds its text plus a newline.
    drag(at(m_first, QPoint(0, 2)), at(m_second, QPoint(m_second->width() - 1, m_second->height() - 1)));
    ASSERT_EQ(m_area->selectedContent(), QStringLiteral("first\nsecond\n"));
    EXPECT_TRUE(m_notifier->hasActive());
    // The selection went to the primary selection as it grew.
    ASSERT_FALSE(m_channel->sent.empty());
    EXPECT_EQ(m_channel->sent.back(), QStringLiteral("first\nsecond\n"));

    // Both outputs are emptied so that what Ctrl+C produces is seen alone. The check below shows
    // Ctrl+C also resends to the primary selection.
    QApplication::clipboard()->clear();
    m_channel->sent.clear();
    QTest::keyClick(handle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n"));
    EXPECT_EQ(m_channel->sent, std::vector<QString>{QStringLiteral("first\nsecond\n")});
}

TEST_F(SelectionAreaTest, PartialDragInsideOneTextHasNoTrailingNewline) {
    const QFontMetrics metrics(m_first->font());
    // The drag ends at the x just after "fir", so the first text selects offsets 0 to 3, end
    // exclusive.
    const int afterFir = metrics.horizontalAdvance(QStringLiteral("fir"));
    drag(at(m_first, QPoint(0, 2)), at(m_first, QPoint(afterFir, 2)));
    EXPECT_EQ(m_area->selectedContent(), QStringLiteral("fir"));
    EXPECT_EQ(m_first->selectionRange(), std::make_pair(0, 3));
    EXPECT_FALSE(m_second->selectionRange().has_value());
}

TEST_F(SelectionAreaTest, PressOnAControlStartsNoSelection) {
    int clicks = 0;
    QObject::connect(m_button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The drag starts on the button, so no selection forms even though it ends over the second
    // text.
    drag(at(m_button, QPoint(5, 5)), at(m_second, QPoint(m_second->width() - 1, 5)));
    EXPECT_EQ(m_area->selectedContent(), std::nullopt);
    EXPECT_TRUE(m_channel->sent.empty());
    EXPECT_FALSE(m_notifier->hasActive());
}

TEST_F(SelectionAreaTest, FocusMovingToAFieldDropsTheSelection) {
    m_area->selectAll();
    ASSERT_EQ(m_area->selectedContent(), QStringLiteral("first\nsecond\n"));
    ASSERT_TRUE(m_notifier->hasActive());
    // Focus goes to the area first, so the move to the field is focus leaving the area.
    m_area->setFocus(Qt::MouseFocusReason);
    m_field->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(m_area->selectedContent(), std::nullopt);
    EXPECT_FALSE(m_notifier->hasActive());
}

TEST_F(SelectionAreaTest, ClickWithoutDragClearsAndATextChangeDropsItsPart) {
    m_area->selectAll();
    // Changing the second text drops its part, leaving the first block's text with its newline.
    m_second->setText(QStringLiteral("changed"));
    EXPECT_EQ(m_area->selectedContent(), QStringLiteral("first\n"));

    const QPoint inFirst = at(m_first, QPoint(2, 2));
    // A press and release at one point with no move between them clears the selection.
    press(inFirst);
    release(inFirst);
    EXPECT_EQ(m_area->selectedContent(), std::nullopt);
}

TEST_F(SelectionAreaTest, ContextMenuOffersCopyOfTheSelection) {
    m_area->selectAll();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_area->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_area, &event);
    QMenu* menu = m_area->contextMenu();
    ASSERT_NE(menu, nullptr);
    // The test expects two actions, the first of which copies the selection.
    ASSERT_EQ(menu->actions().size(), 2);
    QApplication::clipboard()->clear();
    menu->actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n"));
    // The menu is closed so it does not stay open past the test.
    menu->close();
}

TEST(NewlineSelectionTest, InlineBlockGluesItsTextsTogether) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new SelectableText(QStringLiteral("Hund"));
    auto* right = new SelectableText(QStringLiteral("e"));
    layout->addWidget(left);
    layout->addWidget(right);
    layout->addStretch();
    // Inline on and trailing newline off are passed, so the row's two texts join with nothing
    // between them.
    NewlineSelectionBlock block(row, true, false);
    block.resize(200, 30);
    block.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&block));
    left->setSelection(0, 4);
    right->setSelection(0, 1);
    EXPECT_EQ(block.selectedContent(), QStringLiteral("Hunde"));
    block.setInline(false);
    // With inline off the same texts are joined by a space, and there is still no trailing
    // newline.
    EXPECT_EQ(block.selectedContent(), QStringLiteral("Hund e"));
    EXPECT_FALSE(block.hasTrailingNewline());
}

}  // namespace
}  // namespace mivor::ui
