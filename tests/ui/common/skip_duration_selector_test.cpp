/*
 * Drives SkipDurationSelector, which wraps a control in an 800 × 600 window, through real window
 * input. A press on the control opens a dial overlay that covers the window. Dragging picks a ray
 * and a value, and a release delivers the hours to the callback once. The tests cover theme
 * changes while open, short drags, Escape, disabling, the direction the dial opens, centring, the
 * touch hold and use inside a SelectionArea. The fixture records each delivered value so the tests
 * can count deliveries.
 */
#include "ui/common/skip_duration_selector.h"

#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/support/picture_difference.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

namespace mivor::ui {
namespace {

// Counts the Escape presses a widget receives.
class EscapeCounter : public QObject {
public:
    int count = 0;

protected:
    // Only counts; it returns false so every event, Escape included, still reaches the watched
    // widget.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            ++count;
        }
        return false;
    }
};

// An 800 × 600 window with a text field at the top and a "SKIP" button in a
// selector. Pointer input goes through the window, as from a real mouse, so
// the implicit grab of the pressed button is what carries the drag.
class SkipDurationSelectorTest : public testing::Test {
protected:
    void build(QRect controlGeometry, bool centreHorizontally = false) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_field = new QLineEdit(m_window.get());
        m_field->setGeometry(10, 10, 200, 30);
        m_button = new QPushButton(QStringLiteral("SKIP"));
        m_button->setToolTip(QStringLiteral("Tap and hold"));
        // Each delivery is appended, so the tests can check for none, exactly one or its value.
        m_selector = new SkipDurationSelector(
            m_button, [this](double hours) { m_selected.push_back(hours); }, centreHorizontally,
            48, m_window.get());
        m_selector->setGeometry(controlGeometry);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QWindow* handle() const { return m_window->windowHandle(); }
    void press(QPoint at) { QTest::mousePress(handle(), Qt::LeftButton, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(handle(), at); }
    void release(QPoint at) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, at); }
    // A straight drag in steps of at most 10 px.
    void dragTo(QPoint from, QPoint to) {
        // About one step per 10 px, with at least one; at i == steps the point is exactly `to`,
        // e.g. 144 px gives 14 steps ending on the target.
        const int steps = std::max(1, static_cast<int>(QLineF(from, to).length() / 10));
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + (to - from) * i / steps);
        }
    }

    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_field = nullptr;
    QPushButton* m_button = nullptr;
    SkipDurationSelector* m_selector = nullptr;
    std::vector<double> m_selected;
};

// The control sits in the lower half, so the dial opens upward. 144 px straight up selects ray 1
// and gives (144 − 48) / 192 × 720 = 360 hours.
TEST_F(SkipDurationSelectorTest, DragStraightUpFromALowControlDeliversOnceOnRelease) {
    build(QRect(350, 500, 100, 40));
    const QPoint centre(400, 520);
    int clicks = 0;
    QObject::connect(m_button, &QPushButton::clicked, [&clicks] { ++clicks; });

    press(centre);
    ASSERT_TRUE(m_selector->isActive());
    ASSERT_NE(m_selector->overlay(), nullptr);
    // The overlay spans the whole window, not just the control.
    EXPECT_EQ(m_selector->overlay()->geometry(), m_window->rect());
    EXPECT_EQ(m_selector->origin(), QPointF(400, 520));
    EXPECT_TRUE(m_selector->isUpward());

    dragTo(centre, centre - QPoint(0, 144));
    EXPECT_EQ(m_selector->activeScale(), 1);
    // Painting the open dial at this point must work.
    EXPECT_FALSE(m_selector->overlay()->grab().isNull());
    // Nothing is delivered before the release.
    EXPECT_TRUE(m_selected.empty());

    release(centre - QPoint(0, 144));
    ASSERT_EQ(m_selected.size(), 1U);
    EXPECT_NEAR(m_selected.front(), 360, 0.5);
    EXPECT_FALSE(m_selector->isActive());
    EXPECT_EQ(m_selector->overlay(), nullptr);
    // The press and release went to the dial, so the wrapped button never emits clicked.
    EXPECT_EQ(clicks, 0);
}

// The dial is open while the theme changes: it dims and draws in the new
// theme, as one opened in it does.
TEST_F(SkipDurationSelectorTest, AnOpenDialTakesTheNewTheme) {
    // The first picture is taken in the light theme, the second after switching to dark while the
    // dial is open. The third comes from a dial opened fresh in dark.
    appThemeMode().set(ThemeMode::light);
    const ThemeApplier applier(nullptr);
    const QPoint centre(400, 520);
    const QPoint chosen = centre - QPoint(0, 144);
    const auto openDial = [&] {
        build(QRect(350, 500, 100, 40));
        press(centre);
        dragTo(centre, chosen);
    };
    const auto picture = [this] {
        return m_selector->overlay()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    openDial();
    ASSERT_NE(m_selector->overlay(), nullptr);
    const QImage light = picture();
    appThemeMode().set(ThemeMode::dark);
    // Lets the theme change reach the overlay and repaint it before the picture is taken.
    test::settle();
    const QImage switched = picture();
    // The first dial is closed before openDial builds a new window for the second.
    release(chosen);

    openDial();
    ASSERT_NE(m_selector->overlay(), nullptr);
    const QImage fresh = picture();
    release(chosen);
    // The light theme is restored before the asserts, so a failing check cannot leave the dark
    // theme to later tests.
    appThemeMode().set(ThemeMode::light);
    // Light and dark must differ, or the equality below would prove nothing.
    ASSERT_GT(test::differingPixels(light, fresh), 0);
    EXPECT_EQ(test::differingPixels(switched, fresh), 0);
}

// A press and release at the same point deliver nothing and close the overlay.
TEST_F(SkipDurationSelectorTest, PressWithoutDragDeliversNothing) {
    build(QRect(350, 500, 100, 40));
    press(QPoint(400, 520));
    release(QPoint(400, 520));
    EXPECT_TRUE(m_selected.empty());
    EXPECT_EQ(m_selector->overlay(), nullptr);
}

// With the dial centred, the origin is at x 400 while the press is at x 70, already 330 px away,
// so a value shows at once. The 9 px move is still too short a path to deliver.
TEST_F(SkipDurationSelectorTest, ShortPathDeliversNothingEvenWithAValueShown) {
    // Centred at x 400: pressing the control at x 70 is already far out.
    build(QRect(20, 500, 100, 40), true);
    press(QPoint(70, 520));
    EXPECT_EQ(m_selector->origin(), QPointF(400, 520));
    moveTo(QPoint(70, 511));
    ASSERT_TRUE(m_selector->value());
    EXPECT_GT(*m_selector->value(), 0);
    release(QPoint(70, 511));
    EXPECT_TRUE(m_selected.empty());
}

// Escape closes an open dial and is taken before the focused field sees it, while other keys such
// as "a" still reach the field.
TEST_F(SkipDurationSelectorTest, EscapeClosesTheDialAndNeverReachesTheFocusedField) {
    build(QRect(350, 500, 100, 40));
    m_field->setFocus();
    EscapeCounter escapes;
    m_field->installEventFilter(&escapes);

    press(QPoint(400, 520));
    dragTo(QPoint(400, 520), QPoint(400, 376));
    QTest::keyClick(m_field, Qt::Key_A);  // other keys pass through
    QTest::keyClick(m_field, Qt::Key_Escape);
    EXPECT_FALSE(m_selector->isActive());
    EXPECT_EQ(m_selector->overlay(), nullptr);
    EXPECT_EQ(escapes.count, 0);
    EXPECT_EQ(m_field->text(), "a");

    // After the dial was closed by Escape, releasing the button delivers nothing.
    release(QPoint(400, 376));
    EXPECT_TRUE(m_selected.empty());
    // Closed, the dial no longer takes Escape.
    QTest::keyClick(m_field, Qt::Key_Escape);
    EXPECT_EQ(escapes.count, 1);
}

// A press on a disabled control opens no dial, and disabling the control mid-drag closes the dial
// so the release delivers nothing.
TEST_F(SkipDurationSelectorTest, DisabledControlOpensNothingAndDisablingCancelsADrag) {
    build(QRect(350, 500, 100, 40));
    m_selector->setEnabled(false);
    press(QPoint(400, 520));
    EXPECT_EQ(m_selector->overlay(), nullptr);
    release(QPoint(400, 520));

    m_selector->setEnabled(true);
    press(QPoint(400, 520));
    dragTo(QPoint(400, 520), QPoint(400, 376));
    ASSERT_NE(m_selector->overlay(), nullptr);
    m_selector->setEnabled(false);
    EXPECT_EQ(m_selector->overlay(), nullptr);
    release(QPoint(400, 376));
    EXPECT_TRUE(m_selected.empty());
}

// A control in the upper half opens the dial downward, and the same 144 px gives the same 360
// hours.
TEST_F(SkipDurationSelectorTest, ControlInTheUpperHalfOpensDownwards) {
    build(QRect(350, 60, 100, 40));
    press(QPoint(400, 80));
    EXPECT_FALSE(m_selector->isUpward());
    dragTo(QPoint(400, 80), QPoint(400, 80 + 144));
    release(QPoint(400, 80 + 144));
    ASSERT_EQ(m_selected.size(), 1U);
    EXPECT_NEAR(m_selected.front(), 360, 0.5);
}

// A centred dial takes its x from the window's middle (400) and its y from the press on the
// control (520).
TEST_F(SkipDurationSelectorTest, CentredDialOpensAtTheWindowsMiddleAtTheControlsHeight) {
    build(QRect(600, 500, 100, 40), true);
    press(QPoint(650, 520));
    EXPECT_EQ(m_selector->origin(), QPointF(m_window->width() / 2.0, 520));
    release(QPoint(650, 520));
}

TEST_F(SkipDurationSelectorTest, TouchOpensAfterAHoldAndDrivesTheDial) {
    build(QRect(350, 500, 100, 40));
    // The test owns the touch device, which is freed when the test ends.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touchscreen = device.get();
    const QPoint centre(400, 520);

    // Lifted before the hold ends: nothing opens.
    QTest::touchEvent(m_window.get(), touchscreen).press(0, centre, m_window.get());
    QTest::touchEvent(m_window.get(), touchscreen).release(0, centre, m_window.get());
    // The wait goes past the hold time, so a timer that should not have run would have fired by
    // now.
    QTest::qWait(SkipDurationSelector::kTouchHoldMs + 50);
    EXPECT_FALSE(m_selector->isActive());

    QTest::touchEvent(m_window.get(), touchscreen).press(0, centre, m_window.get());
    // Held this time, the touch opens the dial once the hold ends. Twelve 12 px moves then reach
    // 144 px, giving 360 hours as with the mouse.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_selector->isActive(); }, test::kUiWaitMs));
    for (int dy = 12; dy <= 144; dy += 12) {
        QTest::touchEvent(m_window.get(), touchscreen).move(0, centre - QPoint(0, dy), m_window.get());
    }
    QTest::touchEvent(m_window.get(), touchscreen)
        .release(0, centre - QPoint(0, 144), m_window.get());
    ASSERT_EQ(m_selected.size(), 1U);
    EXPECT_NEAR(m_selected.front(), 360, 0.5);
}

// A label, unlike a button, leaves its presses to the enclosing area: only
// the dial claiming the press keeps the area from starting a new selection.
TEST(SkipDurationSelectorInSelectionTest, ThePressThatOpensTheDialLeavesTheSelectionAlone) {
    // The body widget is handed to the SelectionArea, which lays it out inside an 800 × 600
    // window.
    auto* body = new QWidget;
    auto* text = new SelectableText(QStringLiteral("some selectable words"), body);
    text->setGeometry(10, 300, 300, 30);
    std::vector<double> selected;
    auto* selector = new SkipDurationSelector(
        new QLabel(QStringLiteral("SKIP")), [&selected](double hours) { selected.push_back(hours); },
        false, 48, body);
    selector->setGeometry(350, 500, 100, 40);
    SelectionArea area(body);
    area.resize(800, 600);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Everything is selected first, so a new selection started by the press would change the
    // selected content.
    area.selectAll();
    ASSERT_EQ(area.selectedContent(), QStringLiteral("some selectable words"));

    QWindow* handle = area.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(400, 520));
    for (int y = 510; y >= 370; y -= 10) {
        QTest::mouseMove(handle, QPoint(400, y));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(400, 370));
    EXPECT_EQ(area.selectedContent(), QStringLiteral("some selectable words"));
    // The 150 px drag still delivers exactly once inside the area.
    EXPECT_EQ(selected.size(), 1U);
}

}  // namespace
}  // namespace mivor::ui
