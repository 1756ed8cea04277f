// The phrase results of a heavy user, as the hands meet them: the drag on
// the strip beside the cards, Tab through the rows, a text selected in a
// card while the list scrolls far, and the selection bar's width.

#include "ui/search/search_screen.h"

#include "ui/common/bulk_actions_panel.h"
#include "ui/common/drag_select_strip.h"
#include "ui/common/phrase_card.h"
#include "ui/common/row_focus_keeper.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/common/virtual_row_list.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/search/phrase_search_results.h"
#include "ui/shell/screen_shell.h"

#include "../support/settle.h"
#include "../support/window_manager.h"
#include "search_screen_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace mivor::ui::search_test {
namespace {

class SearchRowsTest : public SearchScreenTest {
protected:
    static constexpr int kRows = 3000;

    SearchScreen& openWithRows() {
        addCats(kRows);
        SearchScreen& shown = open();
        m_window->scope()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window->scope()));
        type("cat");
        while (shown.resultRows().size() < static_cast<std::size_t>(kRows) && shown.hasMore()) {
            shown.maybeLoadNextPage();
            settle();
        }
        EXPECT_EQ(shown.resultRows().size(), static_cast<std::size_t>(kRows));
        return shown;
    }

    QScrollBar* bar() const { return screen().shell()->scrollView()->verticalScrollBar(); }
    QWidget* page() const { return screen().shell()->scrollView()->widget(); }
    const std::string& uuidAt(int index) const {
        return screen().resultRows()[static_cast<std::size_t>(index)].phraseUuid;
    }
    // Scrolls the row's top to 100 px below the view's top.
    void scrollTo(int index) {
        bar()->setValue(screen().results()->rowBox(uuidAt(index), page()).value().top() - 100);
        settle();
    }
    void scrollFar() {
        bar()->setValue(bar()->maximum());
        settle();
    }
    // The middle of the row's box in the window.
    int windowY(int index) const {
        return screen().results()->rowBox(uuidAt(index), m_window->scope()).value().center().y();
    }

    // (row, control name) of the focused widget; (-1, its name) outside the
    // rows.
    std::pair<int, std::string> focused() const {
        QWidget* widget = QApplication::focusWidget();
        if (widget == nullptr) {
            return {-1, ""};
        }
        for (QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
            const QString name = current->objectName();
            if (name.startsWith(QStringLiteral("result_item_"))) {
                const auto at = screen().stableIdToIndex().find(name.mid(12).toStdString());
                return {at == screen().stableIdToIndex().end() ? -2 : at->second,
                        widget->objectName().toStdString()};
            }
        }
        return {-1, widget->objectName().toStdString()};
    }
    bool focusedInView() const {
        QWidget* widget = QApplication::focusWidget();
        QWidget* view = screen().shell()->scrollView()->viewport();
        return view->rect().contains(QRect(widget->mapTo(view, QPoint(0, 0)), widget->size()));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    }
};

// Beside a selected card far down the list, a press on the strip and a
// drag down over four more cards selects the five, through the window as
// from a real mouse.
TEST_F(SearchRowsTest, ADragOnTheStripSelectsTheRowsPassedOver) {
    SearchScreen& shown = openWithRows();
    scrollTo(1500);
    shown.onSelectPhrase(shown.resultRows()[1500]);
    settle();
    DragSelectStrip* strip = shown.dragSelectStrip();
    ASSERT_TRUE(strip->isVisible());
    QWindow* window = m_window->scope()->windowHandle();
    const int x = strip->mapTo(m_window->scope(), QPoint(DragSelectStrip::kWidth / 2, 0)).x();
    int y = windowY(1500);
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(x, y));
    const int end = windowY(1504);
    while (y < end) {
        y = std::min(end, y + 10);
        QTest::mouseMove(window, QPoint(x, y));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(x, y));
    settle();
    std::set<std::string> expected;
    for (int i = 1500; i <= 1504; ++i) {
        expected.insert(uuidAt(i));
    }
    EXPECT_EQ(shown.selectedUuids(), expected);
    EXPECT_TRUE(m_opened.empty());

    // A tap beside a card toggles it.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(x, windowY(1502)));
    settle();
    expected.erase(uuidAt(1502));
    EXPECT_EQ(shown.selectedUuids(), expected);

    // Without a selection the strip is gone and the cards take the press.
    shown.deselectAll();
    settle();
    EXPECT_FALSE(strip->isVisible());
}

// A reused card keeps the place in Qt's focus chain of the row it first
// showed; Tab follows the rows, scrolling each into view.
TEST_F(SearchRowsTest, TabFromRowZeroReachesRowFortyAfterAFarScrollAndShiftTabComesBack) {
    SearchScreen& shown = openWithRows();
    scrollFar();
    bar()->setValue(0);
    settle();
    auto* eye = shown.results()->row(uuidAt(0))->findChild<QToolButton*>(QStringLiteral("quick_view_button"));
    ASSERT_NE(eye, nullptr);
    eye->setFocus(Qt::TabFocusReason);
    scrollFar();
    EXPECT_EQ(shown.results()->rowList()->focusKeeper().parkedRow(), uuidAt(0));

    // Each row: its card (a tap opens the phrase, so Space and Return do),
    // the eye, the menu.
    const auto after = [](const std::pair<int, std::string>& stop) {
        if (stop.second == "phraseCardFrame") {
            return std::make_pair(stop.first, std::string("quick_view_button"));
        }
        if (stop.second == "quick_view_button") {
            return std::make_pair(stop.first, std::string("options_button"));
        }
        return std::make_pair(stop.first + 1, std::string("phraseCardFrame"));
    };
    const auto before = [](const std::pair<int, std::string>& stop) {
        if (stop.second == "options_button") {
            return std::make_pair(stop.first, std::string("quick_view_button"));
        }
        if (stop.second == "quick_view_button") {
            return std::make_pair(stop.first, std::string("phraseCardFrame"));
        }
        return std::make_pair(stop.first - 1, std::string("options_button"));
    };
    std::pair<int, std::string> expected{0, "quick_view_button"};
    for (int step = 0; step < 121; ++step) {
        press(Qt::Key_Tab);
        expected = after(expected);
        ASSERT_EQ(focused(), expected) << "Tab " << step;
        ASSERT_TRUE(focusedInView()) << "Tab " << step;
    }
    EXPECT_EQ(expected.first, 40);
    for (int step = 0; step < 121; ++step) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        expected = before(expected);
        ASSERT_EQ(focused(), expected) << "Shift+Tab " << step;
        ASSERT_TRUE(focusedInView()) << "Shift+Tab " << step;
    }
    EXPECT_EQ(expected, std::make_pair(0, std::string("quick_view_button")));
    EXPECT_TRUE(m_opened.empty());
}

// Selected in a card, a text outlives the card's widget going to a row far
// below: Ctrl+C copies it meanwhile, and back in sight the card shows it and
// copies it again.
TEST_F(SearchRowsTest, ATextSelectedInACardSurvivesAFarScrollAndCtrlCCopiesIt) {
    SearchScreen& shown = openWithRows();
    scrollTo(3);
    auto* card = qobject_cast<PhraseCard*>(shown.results()->row(uuidAt(3)));
    ASSERT_NE(card, nullptr);
    SelectableText* content = card->contentText();
    QWindow* window = m_window->scope()->windowHandle();
    const int middle = content->height() / 2;
    // From the first letter to the end of the content, further than a tap.
    const QPoint from = content->mapTo(m_window->scope(), QPoint(0, middle));
    const QPoint to = content->mapTo(m_window->scope(), QPoint(content->width() - 1, middle));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, QPoint((from.x() + to.x()) / 2, from.y()));
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    settle();
    const std::optional<QString> selected = card->selectionArea()->selectedContent();
    ASSERT_TRUE(selected.has_value());
    ASSERT_TRUE(selected->startsWith(QStringLiteral("cat 3"))) << selected->toStdString();

    scrollFar();
    EXPECT_EQ(shown.results()->row(uuidAt(3)), nullptr);
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), *selected);

    scrollTo(3);
    auto* back = qobject_cast<PhraseCard*>(shown.results()->row(uuidAt(3)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->selectionArea()->selectedContent(), selected);
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), *selected);
    EXPECT_TRUE(m_opened.empty());
}

// The selection bar takes the width the floating buttons leave, as the
// added-phrases list's does; the cards' disabled option buttons look it.
TEST_F(SearchRowsTest, TheSelectionBarFillsTheFreeWidthAndDisabledOptionsLookDisabled) {
    SearchScreen& shown = open();
    type("cat");
    shown.onSelectPhrase(shown.resultRows()[1]);
    settle();
    BulkActionsPanel* panel = shown.bulkActionsPanel();
    ASSERT_NE(panel, nullptr);
    QWidget* row = panel->parentWidget();
    int others = 0;
    int shownCount = 0;
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            ++shownCount;
            others += child == panel ? 0 : child->width();
        }
    }
    const int spacing = row->layout()->spacing();
    EXPECT_GE(panel->width(), row->width() - others - spacing * (shownCount - 1) - 1);

    auto* more = shown.results()->row(uuidAt(1))->findChild<QToolButton*>(QStringLiteral("options_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isEnabled());
    const auto opacity = [&more](QIcon::Mode mode) {
        const QImage image = more->icon().pixmap(QSize(24, 24), mode).toImage();
        int most = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                most = std::max(most, qAlpha(image.pixel(x, y)));
            }
        }
        return most;
    };
    EXPECT_LT(opacity(QIcon::Disabled), opacity(QIcon::Normal) / 2);
}

// A move of the selection confirmed by keypad Enter: the bar and its
// "Move" go, and the card that takes the moved row's place has the focus.
TEST_F(SearchRowsTest, AMoveByKeyLeavesTheFocusOnTheCardThatTakesTheMovedRowsPlace) {
    SearchScreen& shown = open();
    type("cat");
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    const std::string after = uuidAt(3);
    shown.onSelectPhrase(shown.resultRows()[2]);
    settle();
    ASSERT_NE(shown.bulkActionsPanel(), nullptr);
    auto* move = shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button"));
    ASSERT_NE(move, nullptr);
    move->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(move, Qt::Key_Space);
    settle();
    auto* dialog = m_window->scope()->findChild<MovePhrasesDeckDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    dialog->selectDeck(kD2);
    dialog->moveButton()->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(dialog->moveButton(), Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    ASSERT_EQ(shown.resultRows().size(), 9U);
    ASSERT_EQ(shown.resultRows()[2].phraseUuid, after);
    auto* card = qobject_cast<PhraseCard*>(shown.results()->row(after));
    ASSERT_NE(card, nullptr);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, card->tabStop()) << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

// "Select" chosen by key from a row's menu starts the selection on that row
// and leaves the keyboard on its card, so that Tab goes on into the rows,
// not back to the top of the window.
TEST_F(SearchRowsTest, SelectChosenByKeyFromARowsMenuLeavesTheFocusOnThatRowsCard) {
    SearchScreen& shown = open();
    type("cat");
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    const std::string chosen = uuidAt(2);
    auto* card = qobject_cast<PhraseCard*>(shown.results()->row(chosen));
    ASSERT_NE(card, nullptr);
    auto* more = card->findChild<QToolButton*>(QStringLiteral("options_button"));
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::TabFocusReason);
    settle();
    // The menu runs its own loop from the press: its keys come from a timer
    // that waits for it to show.
    QTimer picker;
    picker.setInterval(0);
    QObject::connect(&picker, &QTimer::timeout, [&picker] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) {
            return;
        }
        picker.stop();
        QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_NE(menu->activeAction(), nullptr);
        ASSERT_EQ(menu->activeAction()->data().toString(), QStringLiteral("select"));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    picker.start();
    QTest::keyClick(more, Qt::Key_Space);
    picker.stop();
    // A window manager gives the keyboard back to the window a closed menu
    // came from; the offscreen platform leaves it to the test.
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    settle();
    ASSERT_EQ(shown.selectedUuids(), std::set<std::string>{chosen});
    card = qobject_cast<PhraseCard*>(shown.results()->row(chosen));
    ASSERT_NE(card, nullptr);
    const QWidget* focusedWidget = QApplication::focusWidget();
    ASSERT_EQ(focusedWidget, card->tabStop())
        << (focusedWidget != nullptr ? focusedWidget->objectName().toStdString() : "nothing");

    // Tab goes on through the card's eye to the next card, where Space
    // selects that row as well.
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), std::make_pair(2, std::string("quick_view_button")));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), std::make_pair(3, std::string("phraseCardFrame")));
    press(Qt::Key_Space);
    EXPECT_EQ(shown.selectedUuids(), (std::set<std::string>{chosen, uuidAt(3)}));
}

// "Deselect all" pressed by key goes with the bar: the card of the first
// row that was selected has the focus.
TEST_F(SearchRowsTest, DeselectAllByKeyLeavesTheFocusOnTheFirstSelectedCard) {
    SearchScreen& shown = open();
    type("cat");
    m_window->scope()->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window->scope()));
    const std::string first = uuidAt(2);
    shown.onSelectPhrase(shown.resultRows()[4]);
    shown.onTogglePhraseSelection(shown.resultRows()[2]);
    settle();
    ASSERT_NE(shown.bulkActionsPanel(), nullptr);
    auto* deselect = shown.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("deselectAll"));
    ASSERT_NE(deselect, nullptr);
    deselect->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(deselect, Qt::Key_Space);
    settle();
    ASSERT_EQ(shown.bulkActionsPanel(), nullptr);
    auto* card = qobject_cast<PhraseCard*>(shown.results()->row(first));
    ASSERT_NE(card, nullptr);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, card->tabStop()) << (focused != nullptr ? focused->objectName().toStdString() : "nothing");
}

}  // namespace
}  // namespace mivor::ui::search_test
