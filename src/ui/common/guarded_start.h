#pragma once

// Starting a coroutine nobody awaits. A QCoro task that fails with nobody
// awaiting it loses its failure silently; these starts report it instead.

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

namespace mivor::ui {

// Runs `task` to its end without awaiting it. A failure (any exception) is
// passed to `onFailure` with its text, or, when that is empty, logged as a
// warning on the logger named `loggerName` with the text "<what>: <failure>".
// Never throws. Interface thread only.
void startGuarded(QCoro::Task<void> task, std::string loggerName, std::string what,
                  std::function<void(const std::string&)> onFailure = {});

// Calls `callback` (when set) and keeps any exception from leaving: it is
// logged as a warning "<what>: <failure>" on the logger `loggerName`. For
// callbacks called from Qt slots and event handlers.
void callGuarded(const std::function<void()>& callback, const std::string& loggerName,
                 const std::string& what) noexcept;

// Calls a host's handler from a widget's event handler: nothing when it is
// not set. A copy runs, since the host may replace the widget's handlers
// from inside it; what it throws is logged on "main" as "<owner>: <name>
// failed: <failure>".
template <typename Callback, typename... Args>
void invokeHost(const char* owner, const char* name, const Callback& callback, Args... args) {
    if (!callback) {
        return;
    }
    const Callback copy = callback;
    callGuarded([&copy, &args...] { copy(args...); }, "main", std::string(owner) + ": " + name + " failed");
}

}  // namespace mivor::ui
