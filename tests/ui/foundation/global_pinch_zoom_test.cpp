// The pinch zoom on a window: a touch pinch magnifies, and while magnified
// a tap and a middle-click paste reach the widget the user sees under the
// pointer, not the one that lies there unscaled. At scale 1 the same taps
// and pastes reach what lies under them, with nothing covering the frame.

#include "ui/foundation/global_pinch_zoom.h"

#include "ui/common/primary_clipboard.h"
#include "ui/common/primary_clipboard_auto_copy.h"

#include "../common/fake_primary_channel.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Where the test taps the buttons and the fields, in window coordinates.
constexpr QPoint kButtonTap(300, 160);
constexpr QPoint kFieldTap(300, 240);
// Where the pointer rests on the hover probes.
constexpr QPoint kProbeRest(100, 240);

// The content point a 2x pinch about (150, 100) shows at a window point:
// (point - (-150, -100)) / 2.
constexpr QPoint seenWhenZoomed(QPoint point) {
    return (point + QPoint(150, 100)) / 2;
}

QPointingDevice* zoomTouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A widget that follows the mouse as a hover look-up does: what it was told
// of the pointer without a button pressed.
class HoverProbe : public QWidget {
public:
    HoverProbe() { setMouseTracking(true); }

    int enters = 0;
    int leaves = 0;
    std::vector<QPoint> moves;

protected:
    void enterEvent(QEnterEvent*) override { ++enters; }
    void leaveEvent(QEvent*) override { ++leaves; }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() == Qt::NoButton) {
            moves.push_back(event->position().toPoint());
        }
    }
};

// A 400 x 300 window whose content has a button, a field and a hover probe
// under three points and another set where the zoomed view shows them.
class GlobalPinchZoomTest : public testing::Test {
protected:
    GlobalPinchZoomTest() {
        m_window.resize(400, 300);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_zoom = new GlobalPinchZoom;
        layout->addWidget(m_zoom);
        auto* content = new QWidget;
        m_plainButton = place(new QPushButton(QStringLiteral("plain")), content, kButtonTap);
        m_zoomedButton = place(new QPushButton(QStringLiteral("zoomed")), content, seenWhenZoomed(kButtonTap));
        m_plainField = place(new QLineEdit, content, kFieldTap);
        m_zoomedField = place(new QLineEdit, content, seenWhenZoomed(kFieldTap));
        m_plainProbe = place(new HoverProbe, content, kProbeRest);
        m_zoomedProbe = place(new HoverProbe, content, seenWhenZoomed(kProbeRest));
        m_plainButton->setToolTip(QStringLiteral("plain tip"));
        m_zoomedButton->setToolTip(QStringLiteral("zoomed tip"));
        m_zoom->setContent(content);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        connect(m_plainButton, "plain");
        connect(m_zoomedButton, "zoomed");
    }

    template <typename Widget>
    static Widget* place(Widget* widget, QWidget* parent, QPoint centre) {
        widget->setParent(parent);
        widget->setGeometry(QRect(centre - QPoint(20, 10), QSize(40, 20)));
        return widget;
    }

    void connect(QPushButton* button, const char* name) {
        QObject::connect(button, &QPushButton::clicked, [this, name] { m_clicked.push_back(name); });
    }

    // Spreads two fingers from 100 to 200 px apart about (150, 100).
    void pinchToTwice() {
        QTest::touchEvent(&m_window, zoomTouchScreen()).press(0, {100, 100}, &m_window).press(1, {200, 100}, &m_window);
        QTest::touchEvent(&m_window, zoomTouchScreen()).move(0, {50, 100}, &m_window).move(1, {250, 100}, &m_window);
        QTest::touchEvent(&m_window, zoomTouchScreen())
            .release(0, {50, 100}, &m_window)
            .release(1, {250, 100}, &m_window);
        test::settle();
    }

    void tap(QPoint at) {
        QTest::touchEvent(&m_window, zoomTouchScreen()).press(0, at, &m_window);
        QTest::touchEvent(&m_window, zoomTouchScreen()).release(0, at, &m_window);
        test::settle();
    }

    QWidget m_window;
    GlobalPinchZoom* m_zoom = nullptr;
    QPushButton* m_plainButton = nullptr;
    QPushButton* m_zoomedButton = nullptr;
    QLineEdit* m_plainField = nullptr;
    QLineEdit* m_zoomedField = nullptr;
    HoverProbe* m_plainProbe = nullptr;
    HoverProbe* m_zoomedProbe = nullptr;
    std::vector<std::string> m_clicked;
};

// The same at scale 1 (false) and at 2x (true).
class GlobalPinchZoomAtScaleTest : public GlobalPinchZoomTest, public testing::WithParamInterface<bool> {};

TEST_F(GlobalPinchZoomTest, ATouchPinchDoublesTheScaleAndShowsTheLens) {
    EXPECT_FALSE(m_zoom->lens()->isVisible());
    pinchToTwice();
    EXPECT_DOUBLE_EQ(m_zoom->model().scale(), 2.0);
    EXPECT_EQ(m_zoom->model().offset(), QPointF(-150, -100));
    EXPECT_TRUE(m_zoom->lens()->isVisible());
    EXPECT_TRUE(m_zoom->model().pointers().empty());
    // The pinch reached the content as well: nothing was clicked by it.
    EXPECT_TRUE(m_clicked.empty());
}

TEST_P(GlobalPinchZoomAtScaleTest, ATapClicksTheButtonTheUserSees) {
    const bool zoomed = GetParam();
    if (zoomed) {
        pinchToTwice();
    }
    tap(kButtonTap);
    EXPECT_EQ(m_clicked, std::vector<std::string>{zoomed ? "zoomed" : "plain"});
}

TEST_P(GlobalPinchZoomAtScaleTest, AMouseClickClicksTheButtonTheUserSeesAndMovesTheFocus) {
    const bool zoomed = GetParam();
    if (zoomed) {
        pinchToTwice();
    }
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, kButtonTap);
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, kFieldTap);
    test::settle();
    EXPECT_EQ(m_clicked, std::vector<std::string>{zoomed ? "zoomed" : "plain"});
    EXPECT_TRUE((zoomed ? m_zoomedField : m_plainField)->hasFocus());
}

TEST_P(GlobalPinchZoomAtScaleTest, AMiddlePressPastesIntoTheFieldTheUserSees) {
    const bool zoomed = GetParam();
    const bool wasInstalled = PrimaryClipboardAutoCopy::isInstalled();
    PrimaryClipboardAutoCopy::install();
    test::ScopedFakePrimaryChannel channel;
    channel->primary = QStringLiteral("Zz");
    if (zoomed) {
        pinchToTwice();
    }
    QTest::mousePress(m_window.windowHandle(), Qt::MiddleButton, {}, kFieldTap);
    QTest::mouseRelease(m_window.windowHandle(), Qt::MiddleButton, {}, kFieldTap);
    test::settle();
    EXPECT_EQ((zoomed ? m_zoomedField : m_plainField)->text(), QStringLiteral("Zz"));
    EXPECT_EQ((zoomed ? m_plainField : m_zoomedField)->text(), QString());
    if (!wasInstalled) {
        PrimaryClipboardAutoCopy::uninstall();
    }
}

// Resting the pointer without a button: the widget the user sees is under
// the mouse (hover look), shows its tool tip and hears the moves at the
// point seen; moving on leaves it.
TEST_P(GlobalPinchZoomAtScaleTest, AMoveWithoutButtonsHoversTheWidgetTheUserSees) {
    const bool zoomed = GetParam();
    if (zoomed) {
        pinchToTwice();
    }
    QPushButton* seenButton = zoomed ? m_zoomedButton : m_plainButton;
    QPushButton* hiddenButton = zoomed ? m_plainButton : m_zoomedButton;
    HoverProbe* seenProbe = zoomed ? m_zoomedProbe : m_plainProbe;
    HoverProbe* hiddenProbe = zoomed ? m_plainProbe : m_zoomedProbe;
    QWindow* handle = m_window.windowHandle();

    QTest::mouseMove(handle, kButtonTap);
    test::settle();
    EXPECT_TRUE(seenButton->underMouse());
    EXPECT_FALSE(hiddenButton->underMouse());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, test::kUiWaitMs));
    EXPECT_EQ(QToolTip::text(), seenButton->toolTip());

    QTest::mouseMove(handle, kProbeRest);
    QTest::mouseMove(handle, kProbeRest + QPoint(2, 0));
    test::settle();
    EXPECT_FALSE(seenButton->underMouse());
    EXPECT_EQ(seenProbe->enters, 1);
    ASSERT_EQ(seenProbe->moves.size(), 2U);
    // The probe's middle (placed 20, 10 from its corner), then a step
    // right: one pixel of the content at 2x.
    EXPECT_EQ(seenProbe->moves[0], QPoint(20, 10));
    EXPECT_EQ(seenProbe->moves[1] - seenProbe->moves[0], QPoint(zoomed ? 1 : 2, 0));
    EXPECT_EQ(hiddenProbe->enters, 0);
    EXPECT_TRUE(hiddenProbe->moves.empty());

    QTest::mouseMove(handle, kFieldTap);
    test::settle();
    EXPECT_EQ(seenProbe->leaves, 1);
    EXPECT_FALSE(seenProbe->underMouse());
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(Scales, GlobalPinchZoomAtScaleTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Zoomed" : "Unzoomed");
                         });

TEST_F(GlobalPinchZoomTest, AMouseDragPansWhenZoomedAndAlsoReachesTheContent) {
    pinchToTwice();
    const QPointF start = m_zoom->model().offset();
    QWindow* handle = m_window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, {200, 150});
    QTest::mouseMove(handle, {190, 145});
    EXPECT_EQ(m_zoom->model().offset(), start + QPointF(-10, -5));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, {190, 145});
    test::settle();
    EXPECT_TRUE(m_zoom->model().pointers().empty());
}

TEST_F(GlobalPinchZoomTest, AMoveWithoutButtonsIsNoPointer) {
    QTest::mouseMove(m_window.windowHandle(), {120, 120});
    test::settle();
    EXPECT_TRUE(m_zoom->model().pointers().empty());
}

}  // namespace
}  // namespace mivor::ui
