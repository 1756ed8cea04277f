#pragma once

// Runs a QCoro task to its end from a test: events are processed until it
// finishes (at most `limitMs`), then its value is returned or its exception
// rethrown. (QCoro 0.8's waitFor never returns when the task throws.)

#include "ui/support/settle.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace mivor::test {
namespace detail {

// Shared with the capturing coroutine, which may outlive a timed-out wait.
template <typename T>
struct TaskEnd {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    // Runs once the task has ended, in the same turn, told whether it
    // failed; empty: nothing.
    std::function<void(bool failed)> atEnd;
};

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<TaskEnd<T>> end) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            end->value.emplace(true);
        } else {
            end->value.emplace(co_await task);
        }
    } catch (...) {
        end->error = std::current_exception();
    }
    end->done = true;
    if (end->atEnd) {
        end->atEnd(end->error != nullptr);
    }
}

}  // namespace detail

// The limit only ends a run that failed to finish: a busy machine makes it
// slower, never a failure.
template <typename T>
T runTask(QCoro::Task<T> task, int limitMs = kUiWaitMs) {
    auto end = std::make_shared<detail::TaskEnd<T>>();
    detail::capture(std::move(task), end);
    const QDeadlineTimer deadline(limitMs);
    while (!end->done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!end->done) {
        throw std::runtime_error("task did not finish in time");
    }
    if (end->error) {
        std::rethrow_exception(end->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return *std::move(end->value);
    }
}

}  // namespace mivor::test
