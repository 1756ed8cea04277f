#pragma once

// The keyboard's focus, drawn one way by every control and shown by one
// rule.
//
// The look: a ring two pixels wide just inside the box it is given, in the
// palette's highlight colour or, where that stands less than 3:1 from the
// colours the ring lies on (a button filled with the highlight), in the
// palette colour that stands farthest from them. The button Return presses
// is marked by the style's one-pixel outline on the button's edge; the ring
// is twice as wide and set in from the edge, so the two never look alike.
// Colours are read from the palette at each paint, so a change of theme
// reaches the mark.
//
// The rule: a widget shows the mark while it has the focus and the user's
// last press in the program was a key. So a Tab stop shows the focus once
// the keyboard moved it there, a press of the mouse hides it, and a control
// the mouse focused shows it from the next key on. How and when the focus
// came (a window activated late by its window manager, a focus Qt handed
// on) does not matter. The state is kept in each window as Qt's own flag for
// it (Qt::WA_KeyboardFocusChange), which the style reads as
// State_KeyboardFocusChange, so the style's controls follow the same rule.
// FocusMarkRule keeps the flag; without one, Qt sets it as Tab moves the
// focus. Interface thread only.

#include <QColor>
#include <QObject>
#include <QRectF>

class QEvent;
class QPainter;
class QPalette;
class QWidget;

namespace mivor::ui {

// The least contrast between the mark and each colour it lies on.
inline constexpr double kFocusMarkLeastContrast = 3.0;

enum class FocusMarkShape { rounded, round };

// Whether `widget` shows that it has the keyboard's focus.
bool showsFocusMark(const QWidget& widget);

// Whether the focus shows in the window of `widget`: a widget that stands
// for the focus of another (the entry at a list's place) asks this.
bool focusMarksShowIn(const QWidget& widget);

// The mark's colour on `inside` (the control's fill under the ring) within
// `outside` (what lies around the ring).
QColor focusMarkColour(const QPalette& palette, const QColor& inside, const QColor& outside);

// Draws the mark just inside `box`.
void drawFocusMark(QPainter& painter, const QRectF& box, const QPalette& palette, const QColor& inside,
                   const QColor& outside, FocusMarkShape shape = FocusMarkShape::rounded, qreal radius = 3);

// Keeps the rule for the whole application while it lives: a key press
// puts every window in keyboard use, a mouse press takes every window out
// of it, and a window shown later starts as the others are. A window whose
// state changes repaints its focused widget. One is enough; the style
// installs it.
class FocusMarkRule final : public QObject {
public:
    FocusMarkRule();
    ~FocusMarkRule() override;
    FocusMarkRule(const FocusMarkRule&) = delete;
    FocusMarkRule& operator=(const FocusMarkRule&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboardInUse(bool inUse);

    bool m_keyboardInUse = false;
};

}  // namespace mivor::ui
