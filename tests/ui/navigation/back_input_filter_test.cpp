// The browser-like back gestures: they undo a page's local history first,
// then pop the page, and leave a dialog over the page alone.

#include "ui/navigation/back_input_filter.h"

#include "ui/common/local_history.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"

#include "../common/run_task.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

struct Gesture {
    const char* name;
    std::function<void(QWidget*)> send;

    friend void PrintTo(const Gesture& row, std::ostream* os) { *os << row.name; }
};

class BackInputFilterTest : public testing::TestWithParam<Gesture> {
protected:
    BackInputFilterTest() {
        m_navigator.resize(400, 300);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/a"));
        m_navigator.pushNamed("/b");
        m_navigator.finishTransition();
        test::settle();
    }

    QWidget* top() const { return m_navigator.currentRoute()->page(); }

    AppNavigator m_navigator{
        [](const RouteSettings& settings) -> std::unique_ptr<Route> {
            return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward, [] {
                auto* page = new QWidget;
                page->setFocusPolicy(Qt::StrongFocus);
                return page;
            });
        },
        nullptr};
    BackInputFilter m_filter{&m_navigator};
};

TEST_P(BackInputFilterTest, UndoesLocalHistoryThenPopsThePage) {
    bool deselected = false;
    (new LocalHistory(top()))->addEntry([&] { deselected = true; });

    GetParam().send(top());
    EXPECT_TRUE(deselected);
    EXPECT_EQ(m_navigator.depth(), 2U);

    GetParam().send(top());
    m_navigator.finishTransition();
    EXPECT_EQ(m_navigator.depth(), 1U);
    // The first page is the only one left: nothing more to go back to.
    GetParam().send(top());
    EXPECT_EQ(m_navigator.depth(), 1U);
}

TEST_P(BackInputFilterTest, ADialogOverThePageKeepsTheGesture) {
    auto* dialog = new QDialog(top());
    auto shown = m_navigator.showDialog(dialog);
    ASSERT_EQ(m_navigator.depth(), 3U);
    GetParam().send(dialog);
    EXPECT_EQ(m_navigator.depth(), 3U);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    test::runTask(std::move(shown));
    test::settle();
    EXPECT_EQ(m_navigator.depth(), 2U);
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, BackInputFilterTest,
    testing::Values(Gesture{"AltLeft", [](QWidget* target) { QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier); }},
                    // A click, not a bare press: QTest keeps a pressed button down for every later
                    // test of the binary, whose presses then carry it too.
                    Gesture{"MouseBack",
                            [](QWidget* target) { QTest::mouseClick(target, Qt::BackButton, {}, QPoint(5, 5)); }}),
    [](const testing::TestParamInfo<Gesture>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
