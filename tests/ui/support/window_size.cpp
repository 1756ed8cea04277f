#include "window_size.h"

#include "settle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace mivor::test {

bool canMaximise(QWidget& window) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return true;
    }
    return QTest::qWaitForWindowExposed(&window, kUiWaitMs) && window.windowHandle() != nullptr &&
           !window.windowHandle()->frameMargins().isNull();
}

namespace {

// The sizes the window system reports for a window, from now on. Qt gives
// the widget the size it asks for at once; the window system's answer comes
// later as a spontaneous resize of the widget's QWindow (always, even when
// it only confirms the size asked for). Waiting for that answer, not for the
// widget's size, keeps a late answer to an older request from changing the
// size after the test looked.
class ReportedSizes final : public QObject {
public:
    explicit ReportedSizes(QWindow* window) : m_window(window) {
        if (m_window != nullptr) {
            m_window->installEventFilter(this);
        }
    }
    ~ReportedSizes() override {
        if (m_window != nullptr) {
            m_window->removeEventFilter(this);
        }
    }

    ReportedSizes(const ReportedSizes&) = delete;
    ReportedSizes& operator=(const ReportedSizes&) = delete;

    const std::vector<QSize>& sizes() const { return m_sizes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize && event->spontaneous()) {
            m_sizes.push_back(static_cast<const QResizeEvent*>(event)->size());
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    std::vector<QSize> m_sizes;
};

}  // namespace

::testing::AssertionResult setWindowSize(QWidget& window, const WindowSize& size) {
    const QSize before = window.size();
    if (!size.maximised && !window.isMaximized() && before == size.size) {
        settle();
        return ::testing::AssertionSuccess();
    }
    const ReportedSizes reported(window.windowHandle());
    if (size.maximised) {
        window.showMaximized();
    } else {
        window.showNormal();
        window.resize(size.size);
    }
    const auto answered = [&window, &size, &reported, before] {
        if (window.windowHandle() == nullptr) {
            return true;  // not made yet: nothing will answer
        }
        for (const QSize shown : reported.sizes()) {
            if (size.maximised ? shown != before && window.isMaximized() : shown == size.size) {
                return true;
            }
        }
        return false;
    };
    const bool done = QTest::qWaitFor(answered, kUiWaitMs);
    settle();
    if (!done) {
        return ::testing::AssertionFailure() << "asked for " << ::testing::PrintToString(size) << ", the window is "
                                             << window.width() << "x" << window.height();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsOnScreen(QWidget& widget) {
    const auto onScreen = [&widget] {
        const QPoint at = widget.mapToGlobal(QPoint(0, 0));
        const QImage shown =
            widget.screen()->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage();
        const QImage own = widget.grab().toImage();
        return shown.convertToFormat(QImage::Format_RGB32) == own.convertToFormat(QImage::Format_RGB32);
    };
    if (!QTest::qWaitFor(onScreen, kUiWaitMs)) {
        return ::testing::AssertionFailure() << "the screen does not show the window as it is";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace mivor::test
