/*
 * Tests the bulk-actions panel inside a route widget that holds a LocalHistory. The fixture builds
 * a panel for three selected cards with one Copy action and a callback that counts deselections.
 * The tests check the panel's height, its "3 selected" label and its close button. They also check
 * that the panel holds one history entry whose pop deselects once, that the close button deselects
 * and empties the history, and that deleting the panel calls nothing. A last test shows that a
 * panel outside any route has no entry but still deselects.
 */
#include "ui/common/bulk_actions_panel.h"

#include "ui/common/local_history.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace mivor::ui {
namespace {

// A route with its local history and a panel for three selected cards.
class BulkActionsPanelTest : public testing::Test {
protected:
    void SetUp() override {
        m_route = std::make_unique<QWidget>();
        m_history = new LocalHistory(m_route.get());
        auto* layout = new QVBoxLayout(m_route.get());
        auto* copy = new QPushButton(QStringLiteral("Copy"));
        // The lambda captures this, so each deselection the panel reports raises m_deselections; 3
        // is the count that the label shows as "3 selected".
        m_panel = new BulkActionsPanel({copy}, [this] { ++m_deselections; }, 3);
        layout->addWidget(m_panel);
        m_route->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_route.get()));
    }

    QToolButton* closeButton() const {
        return m_panel->findChild<QToolButton*>(QStringLiteral("deselectAll"));
    }

    std::unique_ptr<QWidget> m_route;
    LocalHistory* m_history = nullptr;
    BulkActionsPanel* m_panel = nullptr;
    int m_deselections = 0;
};

TEST_F(BulkActionsPanelTest, ShowsTheCountActionsAndCloseButton) {
    EXPECT_EQ(m_panel->height(), BulkActionsPanel::kHeight);
    EXPECT_EQ(m_panel->findChild<QLabel*>(QStringLiteral("selectedCount"))->text(), "3 selected");
    ASSERT_NE(closeButton(), nullptr);
    EXPECT_EQ(closeButton()->toolTip(), "Deselect all");
    EXPECT_NE(m_panel->findChild<QPushButton*>(), nullptr);
}

TEST_F(BulkActionsPanelTest, FirstBackDeselectsAndKeepsTheScreenSecondLeaves) {
    ASSERT_TRUE(m_panel->hasHistoryEntry());
    EXPECT_TRUE(m_history->popEntry());
    EXPECT_EQ(m_deselections, 1);
    EXPECT_FALSE(m_panel->hasHistoryEntry());
    // With the entry gone, popEntry returns false and the callback does not run again, so the
    // count stays at one.
    EXPECT_FALSE(m_history->popEntry());
    EXPECT_EQ(m_deselections, 1);
}

TEST_F(BulkActionsPanelTest, CloseButtonDeselectsOnceAndDropsTheEntry) {
    QTest::mouseClick(closeButton(), Qt::LeftButton);
    EXPECT_EQ(m_deselections, 1);
    EXPECT_TRUE(m_history->isEmpty());
}

TEST_F(BulkActionsPanelTest, DestroyingThePanelCallsNothing) {
    // Deleting the panel drops its entry without running the deselection callback.
    delete m_panel;
    EXPECT_TRUE(m_history->isEmpty());
    EXPECT_EQ(m_deselections, 0);
}

TEST(BulkActionsPanelWithoutRouteTest, CloseButtonStillDeselects) {
    int deselections = 0;
    BulkActionsPanel panel({}, [&deselections] { ++deselections; }, 1);
    panel.show();
    EXPECT_FALSE(panel.hasHistoryEntry());
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("deselectAll")), Qt::LeftButton);
    EXPECT_EQ(deselections, 1);
}

}  // namespace
}  // namespace mivor::ui
