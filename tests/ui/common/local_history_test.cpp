/*
 * Tests that LocalHistory::of finds a widget's history from that widget or any descendant, and
 * returns null elsewhere. It also tests that entries go away newest first, each running its
 * callback once.
 */
#include "ui/common/local_history.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

namespace mivor::ui {
namespace {

TEST(LocalHistoryTest, FoundFromAnyDescendantOfItsRoute) {
    QWidget route;
    auto* history = new LocalHistory(&route);
    auto* inner = new QWidget(new QWidget(&route));
    EXPECT_EQ(LocalHistory::of(inner), history);
    EXPECT_EQ(LocalHistory::of(&route), history);
    QWidget elsewhere;
    EXPECT_EQ(LocalHistory::of(&elsewhere), nullptr);
}

TEST(LocalHistoryTest, BackRemovesEntriesNewestFirst) {
    QWidget route;
    LocalHistory history(&route);
    std::vector<int> removed;
    const int first = history.addEntry([&removed] { removed.push_back(1); });
    history.addEntry([&removed] { removed.push_back(2); });
    EXPECT_TRUE(history.popEntry());
    // Removing by the id addEntry returned runs that entry's callback; a second removal does
    // nothing, and popEntry with no entries returns false.
    history.removeEntry(first);
    history.removeEntry(first);  // gone already: nothing
    EXPECT_FALSE(history.popEntry());
    EXPECT_EQ(removed, (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace mivor::ui
