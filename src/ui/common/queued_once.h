#pragma once

// One run of a piece of work once the events now due have run, however
// often it is asked for meanwhile: a widget that redoes its layout or size
// after each of several changes that come in one turn of the event loop
// (its content, the window below it) does so once, with all of them known.
// Interface thread only.

#include <functional>

class QObject;

namespace mivor::ui {

class QueuedOnce {
public:
    // `run` is called on `context`'s thread, and never once `context` is
    // gone; `context` owns this (it is a member of it, say).
    QueuedOnce(QObject* context, std::function<void()> run);

    QueuedOnce(const QueuedOnce&) = delete;
    QueuedOnce& operator=(const QueuedOnce&) = delete;

    // Asks for a run once the events now due have run; a run already asked
    // for stands for this one too.
    void schedule();
    // Drops the run asked for, for an owner that does the work now.
    void cancel() { m_pending = false; }

private:
    QObject* m_context;
    std::function<void()> m_run;
    bool m_pending = false;
};

}  // namespace mivor::ui
