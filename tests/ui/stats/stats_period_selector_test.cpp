// The period selector's overlay: closing without applying, Ok, the refused
// pick's one-second red border on virtual time, the pickers' year, and the
// card's Tab stops.

#include "ui/stats/stats_period_selector.h"

#include "support/fake_clock.h"

#include "../common/manual_ui_timers.h"
#include "../common/scoped_app_style.h"
#include "../common/scoped_time_zone.h"
#include "../support/focus_chain.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using Month = std::optional<std::string>;

// Tests the period selector overlay on a shown 800 by 600 window, with a fixed Berlin zone, a fake
// clock at noon Berlin on 15 March 2024 and manual timers. open() builds the overlay with
// callbacks that record applied ranges and count closes, and the close callback dismisses the
// overlay and schedules its deletion. After settle(), a null m_overlay shows that the overlay
// really went. The tests cover closing without applying, Ok, the refused pick's timed red border,
// the pickers' year, Tab stops and focus handling, and the landscape and portrait layouts.
class StatsPeriodSelectorTest : public testing::Test {
protected:
    StatsPeriodSelectorTest() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
    }

    // Each call replaces m_overlay. The previous overlay must already be closed, because only the
    // newest one is tracked.
    StatsPeriodSelectorOverlay& open(StatsPeriod period = {}) {
        m_overlay = new StatsPeriodSelectorOverlay(
            m_window.get(), std::move(period),
            [this](Month from, Month to) { m_applied.push_back(StatsPeriod{std::move(from), std::move(to)}); },
            [this] {
                ++m_closed;
                m_overlay->dismiss();
                m_overlay->deleteLater();
            },
            60, m_clock, &m_timers);
        settle();
        return *m_overlay;
    }

    // Runs what is due, the overlay's deferred deletion included.
    static void settle() {
        test::settle();
        // Objects passed to deleteLater are only deleted when their posted event is delivered.
        // Sending it here lets the QPointer turn null within the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // EXPECT_NE records a missing button but still returns null, so callers that click it need
    // their own check.
    static QPushButton* button(QWidget* parent, const char* name) {
        auto* found = parent->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::ScopedTimeZone m_zone{"Europe/Berlin"};
    test::FakeClock m_clock{core::fromUtcCivil(core::CivilDateTime{2024, 3, 15, 11, 0, 0, 0})};
    test::ManualUiTimers m_timers;
    std::unique_ptr<QWidget> m_window;
    // QPointer becomes null once the overlay is deleted, which is how the tests see that it
    // closed.
    QPointer<StatsPeriodSelectorOverlay> m_overlay;
    std::vector<StatsPeriod> m_applied;
    int m_closed = 0;
};

TEST_F(StatsPeriodSelectorTest, EscapeCancelAndAPressOutsideCloseWithoutApplying) {
    // The pending To is dropped by Escape, so m_applied stays empty at the end.
    open({"202401", {}}).setTo("202402");
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(m_closed, 1);
    EXPECT_EQ(m_overlay, nullptr);

    open();
    QTest::mouseClick(button(m_overlay, "stats_period_cancel_button"), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_closed, 2);

    StatsPeriodSelectorOverlay& overlay = open();
    // A press on the card itself does nothing.
    QTest::mouseClick(overlay.card(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(m_closed, 2);
    // (2, 2) of the overlay lies outside the card, so it counts as a press outside.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_EQ(m_closed, 3);
    EXPECT_TRUE(m_applied.empty());
    // Once closed, Escape is nobody's.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_EQ(m_closed, 3);
}

TEST_F(StatsPeriodSelectorTest, OkAppliesThePendingRangeAndCloses) {
    StatsPeriodSelectorOverlay& overlay = open();
    overlay.setFrom("202403");
    overlay.setTo("202403");
    QTest::mouseClick(button(m_overlay, "stats_period_ok_button"), Qt::LeftButton);
    settle();
    ASSERT_EQ(m_applied.size(), 1u);
    EXPECT_EQ(m_applied[0], (StatsPeriod{"202403", "202403"}));
    EXPECT_EQ(m_closed, 1);
}

TEST_F(StatsPeriodSelectorTest, ARefusedPickFlashesTheBorderForOneSecond) {
    StatsPeriodSelectorOverlay& overlay = open({"202405", {}});
    // A To before the From is refused: the border flashes and the pending range stays as it was.
    overlay.setTo("202403");
    EXPECT_TRUE(overlay.errorFlash());
    EXPECT_EQ(overlay.pending(), (StatsPeriod{"202405", {}}));
    // The flash runs on the manual timers, still on at 999 ms and off at exactly 1 s.
    m_timers.advance(999ms);
    EXPECT_TRUE(overlay.errorFlash());
    m_timers.advance(1ms);
    EXPECT_FALSE(overlay.errorFlash());

    // A refused pick, then closing: the second ends on nothing.
    overlay.setFrom("202406");
    overlay.setTo("202401");
    EXPECT_TRUE(overlay.errorFlash());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(m_overlay, nullptr);
    // Closing stops the flash timer, so no timer is left to fire on the deleted overlay when time
    // is advanced.
    EXPECT_EQ(m_timers.activeCount(), 0);
    m_timers.advance(2s);
    EXPECT_EQ(m_closed, 1);
    EXPECT_TRUE(m_applied.empty());
}

TEST_F(StatsPeriodSelectorTest, ThePickersYearFollowsAChosenMonthAndClearKeepsIt) {
    StatsPeriodSelectorOverlay& overlay = open();
    MonthYearPickerWidget* from = overlay.fromPicker();
    // The fake clock is in 2024, so an empty From opens on that year with nothing marked.
    EXPECT_EQ(from->displayYear(), 2024);
    EXPECT_EQ(from->markedMonth(), std::nullopt);

    // Next year, then January, sets From to "202501" and marks index 0 in 2025.
    QTest::mouseClick(from->findChild<QToolButton*>(QStringLiteral("stats_picker_next_year")), Qt::LeftButton);
    QTest::mouseClick(button(from, "stats_month_btn_Jan"), Qt::LeftButton);
    EXPECT_EQ(overlay.pending().from, "202501");
    EXPECT_EQ(from->displayYear(), 2025);
    EXPECT_EQ(from->markedMonth(), 0);

    QTest::mouseClick(from->findChild<QToolButton*>(QStringLiteral("stats_picker_prev_year")), Qt::LeftButton);
    EXPECT_EQ(from->markedMonth(), std::nullopt) << "marked only in its own year";
    // Clear empties From and leaves the picker's year where it was.
    QTest::mouseClick(button(from, "stats_picker_clear"), Qt::LeftButton);
    EXPECT_EQ(overlay.pending().from, std::nullopt);
    EXPECT_EQ(from->displayYear(), 2024);

    // A chosen month again opens that end.
    overlay.setTo("202403");
    // The second pick of the same month clears To, and the To picker keeps showing 2024.
    overlay.setTo("202403");
    EXPECT_EQ(overlay.pending().to, std::nullopt);
    EXPECT_EQ(overlay.toPicker()->displayYear(), 2024);
}

// Tab walks the card's controls, each showing the focus mark: its scroll
// area, which would show nothing, is no stop.
TEST_F(StatsPeriodSelectorTest, EveryTabStopOfTheCardIsAControlThatShowsTheFocus) {
    test::ScopedAppStyle style;
    m_window->activateWindow();
    // Focus and the Tab chain need the window active, so the test stops here if it never becomes
    // active.
    ASSERT_TRUE(test::waitUntilActive(*m_window));
    StatsPeriodSelectorOverlay& overlay = open();
    // The keyboard is in use.
    QTest::keyClick(m_window.get(), Qt::Key_Shift);
    QWidget* first = button(overlay.fromPicker(), "stats_picker_clear");
    ASSERT_NE(first, nullptr);
    // The Tab focus reason lets the focused control draw its focus mark from the start.
    first->setFocus(Qt::TabFocusReason);
    settle();
    for (const bool backwards : {false, true}) {
        const std::vector<test::FocusStop> stops = test::tabStops(m_window.get(), backwards, 60);
        // More than ten stops, checked both ways, shows the walk went through the card and not
        // onto one widget.
        ASSERT_GT(stops.size(), 10U);
        for (const test::FocusStop& stop : stops) {
            ASSERT_NE(stop.widget, nullptr);
            EXPECT_TRUE(overlay.card()->isAncestorOf(stop.widget)) << stop.name.toStdString();
            EXPECT_NE(qobject_cast<QAbstractButton*>(stop.widget.data()), nullptr)
                << stop.name.toStdString() << " is a stop and no control";
            EXPECT_TRUE(stop.shows) << stop.name.toStdString() << " shows no focus";
        }
    }
}

// The keyboard goes with the card as into a dialog: it takes the focus as
// it opens, Tab and Shift+Tab go round its controls alone (not those the
// overlay covers), and as it closes, by Escape, Cancel or Ok, the focus is
// back on the control that had it.
TEST_F(StatsPeriodSelectorTest, TheCardKeepsTheKeyboardAndGivesItBackAsItCloses) {
    // The second button sits where the overlay covers it, so a Tab reaching it would mean the card
    // let the keyboard out.
    auto* field = new QPushButton(QStringLiteral("Period"), m_window.get());
    auto* behind = new QPushButton(QStringLiteral("Behind"), m_window.get());
    behind->move(0, 200);
    field->show();
    behind->show();
    m_window->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*m_window));
    for (const char* way : {"Escape", "stats_period_cancel_button", "stats_period_ok_button"}) {
        SCOPED_TRACE(way);
        // The field holds focus before each opening, so it is the control that must get focus
        // back.
        field->setFocus(Qt::TabFocusReason);
        settle();
        StatsPeriodSelectorOverlay& overlay = open();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(overlay.card()->isAncestorOf(QApplication::focusWidget()));
        for (const bool backwards : {false, true}) {
            // Each of the 40 presses each way must leave focus inside the card.
            for (int tab = 0; tab < 40; ++tab) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                backwards ? Qt::ShiftModifier : Qt::NoModifier);
                ASSERT_NE(QApplication::focusWidget(), nullptr);
                ASSERT_TRUE(overlay.card()->isAncestorOf(QApplication::focusWidget()))
                    << QApplication::focusWidget()->objectName().toStdString() << " after " << tab << " Tabs";
            }
        }
        if (std::string(way) == "Escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QPushButton* close = button(&overlay, way);
            ASSERT_NE(close, nullptr);
            close->setFocus(Qt::TabFocusReason);
            // Space presses the focused push button, which closes the overlay by Cancel or Ok.
            QTest::keyClick(close, Qt::Key_Space);
        }
        settle();
        ASSERT_EQ(m_overlay, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}

TEST_F(StatsPeriodSelectorTest, LandscapeSetsThePickersSideBySide) {
    StatsPeriodSelectorOverlay& wide = open();
    // 800 by 600 is wider than tall, so the pickers sit in a row and the card sits at least 68
    // pixels down.
    EXPECT_TRUE(wide.compact());
    EXPECT_NE(wide.findChild<QWidget*>(QStringLiteral("stats_period_pickers_row")), nullptr);
    EXPECT_GE(wide.card()->y(), 68);
    wide.ok();
    settle();

    // 420 by 800 is taller than wide, so the pickers stack in a column and the overlay fills the
    // whole window.
    m_window->resize(420, 800);
    StatsPeriodSelectorOverlay& tall = open();
    EXPECT_FALSE(tall.compact());
    EXPECT_NE(tall.findChild<QWidget*>(QStringLiteral("stats_period_pickers_column")), nullptr);
    EXPECT_EQ(tall.geometry(), m_window->rect());
}

}  // namespace
}  // namespace mivor::ui
