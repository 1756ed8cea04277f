#pragma once

// Keeps a dialog exactly as tall as its content asks, within the room it
// may take (its minimum and maximum height; the dialog route sets the
// maximum from the window below), as if it were opened fresh at every
// change: it shrinks with its window and grows back with it, and follows
// content that grows or shrinks. The width is left to the dialog and the
// route. It fits again, once the events now due have run (so the route has
// set the new room first), when the dialog shows, when its own layout asks
// again (its content changed) and when the window below it is resized or
// changes its state (maximised, restored). It never fits on the dialog's own
// resize, so a size a window manager insists on stands: no loop with it.
// Interface thread only.

#include "ui/common/queued_once.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;
class QEvent;

namespace mivor::ui {

class DialogContentFit final : public QObject {
public:
    // Attaches to `dialog` as its child (the dialog owns it). `beforeFit`,
    // when given, runs at the start of every fit with the dialog's layouts
    // current, to size what depends on the window (a list's height, say);
    // it must not throw.
    explicit DialogContentFit(QDialog* dialog, std::function<void()> beforeFit = {});

    // Fits the shown dialog now; does nothing while it is hidden.
    void fit();
    // Fits once the events now due have run; calls meanwhile make one fit.
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* m_dialog;
    std::function<void()> m_beforeFit;
    // The window below, watched for its resizes.
    QPointer<QWidget> m_window;
    QueuedOnce m_queued{this, [this] { fit(); }};
};

}  // namespace mivor::ui
