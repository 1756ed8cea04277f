/*
 * Draws the keyboard focus ring in a colour chosen for contrast, and keeps each top-level window's
 * Qt::WA_KeyboardFocusChange flag in step with whether the last press was a key. FocusMarkRule
 * filters every application event: key presses set keyboard use and mouse or touch presses clear
 * it. Each change is written to all top-level windows through markWindow, which repaints the
 * focused widget. A window shown later gets the current state as it appears, and showsFocusMark
 * and focusMarksShowIn read the flag back.
 */
#include "ui/common/focus_mark.h"

#include "ui/common/colour_contrast.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace mivor::ui {
namespace {

constexpr qreal kMarkWidth = 2.0;

// Acts only on a change, so repeated presses of one kind repaint nothing; the focused widget is
// repainted because its mark depends on this flag.
void markWindow(QWidget& window, bool inUse) {
    if (window.testAttribute(Qt::WA_KeyboardFocusChange) == inUse) {
        return;
    }
    window.setAttribute(Qt::WA_KeyboardFocusChange, inUse);
    if (QWidget* focused = window.focusWidget(); focused != nullptr && focused->isVisible()) {
        focused->update();
    }
}

}  // namespace

bool showsFocusMark(const QWidget& widget) {
    return widget.hasFocus() && focusMarksShowIn(widget);
}

bool focusMarksShowIn(const QWidget& widget) {
    return widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor focusMarkColour(const QPalette& palette, const QColor& inside, const QColor& outside) {
    const std::array<QColor, 4> candidates = {
        palette.color(QPalette::Active, QPalette::Highlight),
        palette.color(QPalette::Active, QPalette::HighlightedText),
        palette.color(QPalette::Active, QPalette::WindowText),
        palette.color(QPalette::Active, QPalette::Window),
    };
    const auto least = [&](const QColor& colour) {
        return std::min(contrastRatio(colour, inside), contrastRatio(colour, outside));
    };
    // With room to spare: a face the style shades stands a little off the
    // colour it is given.
    constexpr double kWithRoom = kFocusMarkLeastContrast + 0.5;
    // Candidates are tried in order, and the first whose weaker contrast reaches 3.5 wins. A
    // highlight-filled button fails with the highlight itself, so highlighted text is tried next.
    for (const QColor& colour : candidates) {
        if (least(colour) >= kWithRoom) {
            return colour;
        }
    }
    // No candidate clears the margin: the one whose weaker contrast is highest is used, and the
    // earliest wins on a tie.
    return *std::max_element(candidates.begin(), candidates.end(),
                             [&](const QColor& a, const QColor& b) { return least(a) < least(b); });
}

void drawFocusMark(QPainter& painter, const QRectF& box, const QPalette& palette, const QColor& inside,
                   const QColor& outside, FocusMarkShape shape, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(focusMarkColour(palette, inside, outside), kMarkWidth));
    painter.setBrush(Qt::NoBrush);
    // Set in by half the pen width, so the stroke, centred on the path, lies wholly inside box.
    const qreal inset = kMarkWidth / 2;
    const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
    if (shape == FocusMarkShape::round) {
        painter.drawEllipse(ring);
    } else {
        painter.drawRoundedRect(ring, radius, radius);
    }
    painter.restore();
}

FocusMarkRule::FocusMarkRule() {
    // Starts in keyboard use if any existing window already carries the flag, e.g. one set earlier
    // by Qt's own Tab handling.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        m_keyboardInUse = m_keyboardInUse || window->testAttribute(Qt::WA_KeyboardFocusChange);
    }
    // A filter on the application instance sees events sent to every object.
    QCoreApplication::instance()->installEventFilter(this);
}

FocusMarkRule::~FocusMarkRule() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool FocusMarkRule::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        // ShortcutOverride arrives before a key is offered to shortcuts, so keys a shortcut
        // consumes still count.
        case QEvent::ShortcutOverride:
            setKeyboardInUse(true);
            break;
        // no key: a press only hides the marks, which the next key shows.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            setKeyboardInUse(false);
            break;
        case QEvent::Show:
            // A window starts as the others are, whenever its window manager
            // gets round to activating it.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                markWindow(*static_cast<QWidget*>(watched), m_keyboardInUse);
            }
            break;
        default:
            break;
    }
    // Never consumes an event: every event still reaches its target.
    return false;
}

void FocusMarkRule::setKeyboardInUse(bool inUse) {
    // Windows are walked only when the state actually flips.
    if (m_keyboardInUse == inUse) {
        return;
    }
    m_keyboardInUse = inUse;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        markWindow(*window, inUse);
    }
}

}  // namespace mivor::ui
