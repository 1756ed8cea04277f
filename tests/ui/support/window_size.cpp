#include "window_size.h"

#include "settle.h"

#include <QTest>
#include <QWidget>

namespace mivor::test {

::testing::AssertionResult setWindowSize(QWidget& window, const WindowSize& size) {
    const QSize before = window.size();
    if (size.maximised) {
        window.showMaximized();
    } else {
        window.showNormal();
        window.resize(size.size);
    }
    const bool answered = QTest::qWaitFor(
        [&window, &size, before] {
            return size.maximised ? window.isMaximized() && window.size() != before : window.size() == size.size;
        },
        kUiWaitMs);
    settle();
    if (!answered) {
        return ::testing::AssertionFailure() << "asked for " << ::testing::PrintToString(size) << ", the window is "
                                             << window.width() << "x" << window.height();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace mivor::test
