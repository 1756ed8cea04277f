/*
 * Walks a window's Tab chain with synthesized key presses and judges each stop by comparing grabs
 * of its area with and without the focus. tabStops calls showsFocus on every stop. showsFocus
 * moves the focus away and back, so the next press starts from the same widget. settle() follows
 * every focus change so the window has repainted before a grab or before the focus is read again.
 */
#include "focus_chain.h"

#include "settle.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTest>

namespace mivor::test {
namespace {

// Room around a widget for a focus frame that a style draws just outside it.
constexpr int kFrameRoom = 3;

// Unnamed widgets fall back to their class name.
QString nameOf(const QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("<nothing>");
    }
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The area is padded by kFrameRoom on each side and then clipped to the window, so the grab never
// asks for pixels outside it.
QImage areaOf(QWidget* widget) {
    QWidget* window = widget->window();
    const QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())
                           .adjusted(-kFrameRoom, -kFrameRoom, kFrameRoom, kFrameRoom)
                           .intersected(window->rect());
    return window->grab(area).toImage();
}

}  // namespace

std::vector<FocusStop> tabStops(QWidget* window, bool backwards, int limit) {
    std::vector<FocusStop> stops;
    // The start is taken before any press, so the walk can stop when the focus returns there.
    QWidget* const start = QApplication::focusWidget();
    for (int press = 0; press < limit; ++press) {
        QWidget* from = QApplication::focusWidget();
        // With no focus widget, the key goes to the window itself.
        QTest::keyClick(from != nullptr ? from : window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        QWidget* now = QApplication::focusWidget();
        // Focus that vanishes or moves to another window ends the walk with a null stop.
        if (now == nullptr || now->window() != window) {
            stops.push_back({nullptr, nameOf(nullptr), false});
            break;
        }
        // This is computed before the push, so it matches only an earlier first stop. It ends
        // walks whose start Tab never reaches again.
        const bool roundAgain = !stops.empty() && stops.front().widget == now;
        stops.push_back({now, nameOf(now), showsFocus(now)});
        if (now == start || roundAgain) {
            break;
        }
    }
    return stops;
}

bool showsFocus(QWidget* widget) {
    if (widget == nullptr || !widget->hasFocus()) {
        return false;
    }
    settle();
    const QImage focused = areaOf(widget);
    widget->clearFocus();
    settle();
    const QImage unfocused = areaOf(widget);
    // The focus comes back with the Tab reason, as a keyboard user would bring it.
    widget->setFocus(Qt::TabFocusReason);
    settle();
    return focused != unfocused;
}

std::vector<QString> stopNames(const std::vector<FocusStop>& stops) {
    std::vector<QString> names;
    names.reserve(stops.size());
    for (const FocusStop& stop : stops) {
        names.push_back(stop.name);
    }
    return names;
}

}  // namespace mivor::test
