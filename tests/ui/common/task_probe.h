#pragma once

// Starts a QCoro task from a test and lets the test look at it between
// steps: pump() runs the events already due (queued calls, zero-time
// timers), so virtual timers can be advanced while the task waits.

#include "run_task.h"

#include <QCoreApplication>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace mivor::test {

// Runs the events that are due now, including those they post.
inline void pumpEvents() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

template <typename T>
class TaskProbe {
public:
    explicit TaskProbe(QCoro::Task<T> task) : m_end(std::make_shared<detail::TaskEnd<T>>()) {
        detail::capture(std::move(task), m_end);
    }

    // As above; `atEnd` runs in the turn the task ends, told whether it
    // failed, as soon as its outcome reaches the interface thread and before
    // any later event is handled: what a screen shows then, it showed when
    // that outcome came.
    TaskProbe(QCoro::Task<T> task, std::function<void(bool failed)> atEnd) : m_end(std::make_shared<detail::TaskEnd<T>>()) {
        m_end->atEnd = std::move(atEnd);
        detail::capture(std::move(task), m_end);
    }

    bool done() const { return m_end->done; }
    bool failed() const { return m_end->done && m_end->error != nullptr; }

    // The failure's text (what()); throws when the task did not fail.
    std::string errorText() const {
        if (!failed()) {
            throw std::logic_error(done() ? "the task succeeded" : "the task is still running");
        }
        try {
            std::rethrow_exception(m_end->error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "non-standard exception";
        }
    }

    // The failure itself, for checks of its kind; null when none.
    std::exception_ptr error() const { return m_end->error; }

    // The value; throws when the task has not succeeded.
    decltype(auto) value() const {
        if (!done() || failed()) {
            throw std::logic_error(done() ? "the task failed: " + errorText() : "the task is still running");
        }
        if constexpr (!std::is_void_v<T>) {
            return (*m_end->value);
        }
    }

private:
    std::shared_ptr<detail::TaskEnd<T>> m_end;
};

}  // namespace mivor::test
