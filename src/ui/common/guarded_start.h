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

}  // namespace mivor::ui
