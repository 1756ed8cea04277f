#pragma once

// The 48-px strip along a list's left edge through which cards are selected
// by dragging (or toggled by a tap). It only turns pointer input into the
// five gesture calls of DragSelectMixin; the selection logic lives there.
// Interface thread.

#include <QPointF>
#include <QWidget>

#include <functional>

namespace mivor::ui {

class DragSelectStrip : public QWidget {
    Q_OBJECT

public:
    // Positions are global. dragStart receives where the drag was recognised.
    struct Handlers {
        std::function<void(QPointF)> pointerDown;
        std::function<void(QPointF)> dragStart;
        std::function<void(QPointF)> dragUpdate;
        std::function<void()> dragEnd;
        std::function<void(QPointF)> tapUp;
    };

    static constexpr int kWidth = 48;

    // The strip stays at the left edge of parent over its whole height, above
    // its siblings, and takes every pointer that lands on it.
    DragSelectStrip(Handlers handlers, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followParent();

    Handlers m_handlers;
    bool m_pressed = false;
    bool m_dragging = false;
    // False once the pointer strayed too far for the press to be a tap.
    bool m_tapPossible = false;
    QPointF m_pressGlobal;
};

}  // namespace mivor::ui
