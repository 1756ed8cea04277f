// A dialog the user drags, dragged as the window manager's title bar does
// it (from outside the program): every drag is handled as the first, also
// when each ends on the same pixel, and a window manager that keeps
// answering the fit with a place or a size of its own wins after a few
// tries instead of being fought for ever. The fit tells the two apart by
// time, on a clock the test moves: a user's next drag comes a second later,
// a window manager's answer at once. Places are read from the X server
// where there is one.

#include "ui/foundation/window_fit.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/dialog_route.h"

#include "../support/manual_monotonic_clock.h"
#include "../support/settle.h"
#include "../support/window_frames.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui::window_fit_test {
namespace {

// More fit moves or resizes than this after one drop is a fight.
constexpr int kFewTries = 5;
// A window manager scripted to answer the fit stops after this many
// answers, so a fit that fights ends too and the test can say so.
constexpr int kScriptedAnswers = 20;

// A window holding a navigator with one page, with room on the screen
// around it for drags past each of its edges, and a small dialog opened
// over it through the dialog route.
class WindowFitFixture {
protected:
    WindowFitFixture()
        : m_navigator(
              [](const RouteSettings& settings) -> std::unique_ptr<Route> {
                  return Route::page(RouteSettings{settings.name, NavDirection::forward}, NavDirection::forward,
                                     [] { return new QWidget; });
              },
              nullptr) {
        m_navigator.setGeometry(120, 120, 560, 360);
        m_navigator.show();
        EXPECT_TRUE(m_navigator.showInitialRoute("/decks"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_navigator, test::kUiWaitMs));
    }

    ~WindowFitFixture() {
        if (m_dialog != nullptr) {
            m_dialog->reject();
            test::settle();
        }
    }

    WindowFitFixture(const WindowFitFixture&) = delete;
    WindowFitFixture& operator=(const WindowFitFixture&) = delete;

    // Opens the dialog; the window system shows it later.
    void startOpening() {
        QWidget* page = m_navigator.currentRoute()->page();
        m_dialog = new QDialog(page);
        m_dialog->setObjectName(QStringLiteral("dragged"));
        m_dialog->setWindowTitle(QStringLiteral("Dragged"));
        auto* column = new QVBoxLayout(m_dialog);
        column->addWidget(new QLabel(QStringLiteral("Body"), m_dialog));
        m_dialog->resize(160, 80);
        setWindowFitClock(m_dialog, m_clock);
        m_opened = open(page, m_dialog, &m_code);
    }

    // Opens the dialog and waits until the window system shows it.
    ::testing::AssertionResult openDialog() {
        startOpening();
        return caughtUp();
    }

    // Waits until the window system has caught up with the window and the
    // dialog and `also` holds.
    ::testing::AssertionResult caughtUp(const std::function<bool()>& also = [] { return true; }) {
        if (test::waitForWindowSystem({&m_navigator, m_dialog}, also, test::kUiWaitMs)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the window system did not catch up: dialog at "
                                             << describe(test::windowPlace(*m_dialog).frame);
    }

    QRect windowFrame() const { return test::windowPlace(m_navigator).frame; }
    QRect dialogFrame() const { return test::windowPlace(*m_dialog).frame; }

    static std::string describe(const QRect& rect) {
        return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.x()) +
               "+" + std::to_string(rect.y());
    }

    // The time a user takes to start another drag.
    void userPause() { m_clock.advance(std::chrono::seconds(1)); }

    test::ManualMonotonicClock m_clock;
    AppNavigator m_navigator;
    QPointer<QDialog> m_dialog;

private:
    static QCoro::Task<void> open(QWidget* context, QDialog* dialog, std::optional<int>* code) {
        *code = co_await showDialogRoute(context, dialog, OutsideClick::ignored);
    }

    std::optional<int> m_code;
    QCoro::Task<void> m_opened;
};

// --- The first placement ----------------------------------------------------

// Where the window system shows a window the first time it is exposed,
// before the program has heard of its frame.
class FirstShownPlace final : public QObject {
public:
    explicit FirstShownPlace(QWidget& window) : m_window(&window) { window.windowHandle()->installEventFilter(this); }

    const std::optional<test::WindowPlace>& place() const { return m_place; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !m_place && m_window != nullptr &&
            watched == m_window->windowHandle() && m_window->windowHandle()->isExposed()) {
            m_place = test::windowPlace(*m_window);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::optional<test::WindowPlace> m_place;
};

class WindowFitPlacementTest : public WindowFitFixture, public testing::Test {};

// Until the window manager frames it, the dialog is placed by a frame like
// the one around the window below: placed by its client area alone, its
// frame would first show half a title bar higher, and only then move.
TEST_F(WindowFitPlacementTest, ADialogFirstShowsItsFrameCentredOnTheWindowBelow) {
    startOpening();
    ASSERT_NE(m_dialog->windowHandle(), nullptr);
    // Installed after the fit's own watch, so it sees the first exposure
    // before the fit acts on it.
    const FirstShownPlace first(*m_dialog);
    ASSERT_TRUE(caughtUp([&] { return first.place().has_value(); }));
    const QRect window = windowFrame();
    const QPoint off = first.place()->frame.center() - window.center();
    EXPECT_LE(std::abs(off.x()), 2) << "first shown at " << describe(first.place()->frame) << " over "
                                    << describe(window);
    EXPECT_LE(std::abs(off.y()), 2) << "first shown at " << describe(first.place()->frame) << " over "
                                    << describe(window);
}

// --- Drags -----------------------------------------------------------------

enum class Drop { inside, pastLeft, pastRight, pastTop, pastBottom };

struct DragRow {
    const char* name;
    int drags;
    Drop drop;
    // Every drag ends on the pixel the first one ended on, as it does when
    // the pointer is pushed against the screen's edge.
    bool onePixel = false;
    friend void PrintTo(const DragRow& row, std::ostream* os) { *os << row.name; }
};

// Where the `index`th drag drops a frame now at `frame` over a window whose
// frame is `window`: inside, a little way from where it is (each drop
// elsewhere), or past the edge by more each time, and moved a little along
// it.
QRect dropped(const DragRow& row, int index, const QRect& frame, const QRect& window) {
    const int sign = index % 2 == 0 ? 1 : -1;
    const int past = 20 + 8 * index;
    const int along = sign * 6;
    QRect to = frame;
    switch (row.drop) {
        case Drop::inside:
            to.translate(sign * (20 + 3 * index), sign * (10 + index));
            break;
        case Drop::pastLeft:
            to.moveLeft(window.left() - past);
            to.translate(0, along);
            break;
        case Drop::pastRight:
            to.moveRight(window.right() + past);
            to.translate(0, along);
            break;
        case Drop::pastTop:
            to.moveTop(window.top() - past);
            to.translate(along, 0);
            break;
        case Drop::pastBottom:
            to.moveBottom(window.bottom() + past);
            to.translate(along, 0);
            break;
    }
    return to;
}

// Where the rule puts a frame dropped at `drop`: there while it lies inside
// the window, else moved no further than keeps it inside.
QRect keptInside(QRect drop, const QRect& window) {
    drop.moveLeft(std::max(window.left(), std::min(drop.left(), window.right() + 1 - drop.width())));
    drop.moveTop(std::max(window.top(), std::min(drop.top(), window.bottom() + 1 - drop.height())));
    return drop;
}

class WindowFitDragTest : public WindowFitFixture, public testing::TestWithParam<DragRow> {};

// Sees the dialog's client area come to a place from outside the program.
class ArrivalWatch final : public QObject {
public:
    explicit ArrivalWatch(QDialog& dialog) : m_dialog(&dialog) { dialog.installEventFilter(this); }

    // Forgets what it saw and watches for `client`.
    void expect(QPoint client) {
        m_client = client;
        m_seen = false;
    }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::Move && event->spontaneous() &&
            m_dialog->geometry().topLeft() == m_client) {
            m_seen = true;
        }
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
    QPoint m_client;
    bool m_seen = false;
};

TEST_P(WindowFitDragTest, EveryDragIsHandledAsTheFirst) {
    ASSERT_TRUE(openDialog());
    const QRect window = windowFrame();
    const QRect first = dialogFrame();
    ArrivalWatch arrival(*m_dialog);
    for (int index = 0; index < GetParam().drags; ++index) {
        const QRect before = dialogFrame();
        const QRect drop = GetParam().onePixel ? dropped(GetParam(), 0, first, window)
                                               : dropped(GetParam(), index, before, window);
        userPause();
        arrival.expect(test::windowPlace(*m_dialog).client.topLeft() + (drop.topLeft() - before.topLeft()));
        test::moveFromOutside(*m_dialog, drop.topLeft() - before.topLeft());
        // The program has seen the drop, and where the fit keeps it the
        // window system shows it.
        ASSERT_TRUE(caughtUp([&] { return arrival.seen(); })) << "drag " << index + 1;
        ASSERT_EQ(dialogFrame(), keptInside(drop, window))
            << "drag " << index + 1 << " dropped at " << describe(drop) << ", window " << describe(window);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, WindowFitDragTest,
    testing::Values(DragRow{"OneDragInside", 1, Drop::inside}, DragRow{"FourDragsInside", 4, Drop::inside},
                    DragRow{"TenDragsInside", 10, Drop::inside}, DragRow{"OneDragPastTheLeftEdge", 1, Drop::pastLeft},
                    DragRow{"FourDragsPastTheLeftEdge", 4, Drop::pastLeft},
                    DragRow{"TenDragsPastTheLeftEdge", 10, Drop::pastLeft},
                    DragRow{"OneDragPastTheRightEdge", 1, Drop::pastRight},
                    DragRow{"FourDragsPastTheRightEdge", 4, Drop::pastRight},
                    DragRow{"TenDragsPastTheRightEdge", 10, Drop::pastRight},
                    DragRow{"OneDragPastTheTopEdge", 1, Drop::pastTop},
                    DragRow{"FourDragsPastTheTopEdge", 4, Drop::pastTop},
                    DragRow{"TenDragsPastTheTopEdge", 10, Drop::pastTop},
                    DragRow{"OneDragPastTheBottomEdge", 1, Drop::pastBottom},
                    DragRow{"FourDragsPastTheBottomEdge", 4, Drop::pastBottom},
                    DragRow{"TenDragsPastTheBottomEdge", 10, Drop::pastBottom},
                    DragRow{"TenDragsOnOnePixelPastTheLeftEdge", 10, Drop::pastLeft, true},
                    DragRow{"TenDragsOnOnePixelPastTheRightEdge", 10, Drop::pastRight, true},
                    DragRow{"TenDragsOnOnePixelPastTheTopEdge", 10, Drop::pastTop, true},
                    DragRow{"TenDragsOnOnePixelPastTheBottomEdge", 10, Drop::pastBottom, true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- A window manager that insists ------------------------------------------

// A window manager scripted to answer each of the program's own moves (or
// resizes) of the dialog with a place (or size) of its own, as one that
// keeps a window where the user put it does; it stops answering after
// kScriptedAnswers, so that a fit that fights it ends too.
class InsistingWindowManager final : public QObject {
public:
    InsistingWindowManager(QDialog& dialog, QEvent::Type answered, std::function<void()> answer)
        : m_dialog(&dialog), m_answered(answered), m_answer(std::move(answer)) {
        dialog.installEventFilter(this);
    }

    int answers() const { return m_answers; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == m_answered && !event->spontaneous() &&
            m_answers < kScriptedAnswers) {
            ++m_answers;
            // Answered as a window manager does, after the request.
            QMetaObject::invokeMethod(this, [this] { m_answer(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
    QEvent::Type m_answered;
    std::function<void()> m_answer;
    int m_answers = 0;
};

class WindowFitInsistenceTest : public WindowFitFixture, public testing::Test {
protected:
    // Waits until the fit and `manager` have stopped: once `started` holds
    // or the manager has answered, the X server shows the same over a round
    // trip, in which the manager answered no more. Not caughtUp: Qt may
    // keep the geometry the fit last asked for when the window manager
    // answers with one Qt heard of before, as Qt then tells nobody.
    ::testing::AssertionResult stopped(const InsistingWindowManager& manager, const std::function<bool()>& started) {
        const auto still = [&] {
            const int answers = manager.answers();
            const QRect shown = dialogFrame();
            test::settle();
            return test::handledEverythingSent(*m_dialog, test::kUiWaitMs) && (answers > 0 || started()) &&
                   manager.answers() == answers && dialogFrame() == shown;
        };
        if (QTest::qWaitFor(still, test::kUiWaitMs)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "still changing at " << describe(dialogFrame());
    }
};

TEST_F(WindowFitInsistenceTest, AWindowManagerKeepingTheDialogWhereTheUserDroppedItWinsAfterAFewTries) {
    ASSERT_TRUE(openDialog());
    const QRect before = dialogFrame();
    const QRect drop = dropped(DragRow{"", 1, Drop::pastRight}, 0, before, windowFrame());
    const QPoint droppedClient = test::windowPlace(*m_dialog).client.topLeft() + (drop.topLeft() - before.topLeft());
    InsistingWindowManager manager(*m_dialog, QEvent::Move,
                                   [this, droppedClient] { test::moveFromOutsideTo(*m_dialog, droppedClient); });
    // The user drops it once; the window manager's answers come at once,
    // on a clock that does not move.
    userPause();
    test::moveFromOutside(*m_dialog, drop.topLeft() - before.topLeft());
    ASSERT_TRUE(stopped(manager, [&] { return dialogFrame() != before; }));

    EXPECT_LE(manager.answers(), kFewTries) << "the fit moved the dialog again and again";
    EXPECT_EQ(dialogFrame(), drop) << "the window manager's place stands";
}

TEST_F(WindowFitInsistenceTest, AWindowManagerInsistingOnASizeWinsAfterAFewTries) {
    ASSERT_TRUE(openDialog());
    // Taller than the window: larger than the fit lets the dialog be.
    const QSize insisted(m_dialog->width(), m_navigator.height() + 60);
    InsistingWindowManager manager(*m_dialog, QEvent::Resize,
                                   [this, insisted] { test::resizeFromOutside(*m_dialog, insisted); });
    test::resizeFromOutside(*m_dialog, insisted);
    // A window manager that keeps to the dialog's limits changes nothing.
    ASSERT_TRUE(stopped(manager, [] { return true; }));

    EXPECT_LE(manager.answers(), kFewTries) << "the fit resized the dialog again and again";
}

}  // namespace
}  // namespace mivor::ui::window_fit_test
