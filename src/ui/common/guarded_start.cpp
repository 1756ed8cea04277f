#include "ui/common/guarded_start.h"

#include "core/app_logger.h"

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

void logWarning(const std::string& loggerName, const std::string& text) noexcept {
    try {
        try {
            core::AppLogger::instance(loggerName).warning(text);
        } catch (const core::LoggerParametersException&) {
            // The logger exists with a documents folder (e.g. "main").
            core::AppLogger::logNamed(loggerName, core::LogLevel::warning, text);
        }
    } catch (...) {
        // Logging never fails the caller.
    }
}

QCoro::Task<void> runTaskGuarded(QCoro::Task<void> task, std::string loggerName, std::string what,
                                 std::function<void(const std::string&)> onFailure) {
    std::string failure;
    try {
        co_await task;
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (onFailure) {
        try {
            onFailure(failure);
        } catch (...) {
            // A failing report must not escape into the event loop.
        }
    } else {
        logWarning(loggerName, what + ": " + failure);
    }
}

}  // namespace

void startGuarded(QCoro::Task<void> task, std::string loggerName, std::string what,
                  std::function<void(const std::string&)> onFailure) {
    // The task already runs (QCoro tasks start at once); the wrapper awaits it
    // and ends by itself, its frame freed at its final suspension.
    runTaskGuarded(std::move(task), std::move(loggerName), std::move(what), std::move(onFailure));
}

void callGuarded(const std::function<void()>& callback, const std::string& loggerName,
                 const std::string& what) noexcept {
    if (!callback) {
        return;
    }
    try {
        callback();
    } catch (const std::exception& e) {
        logWarning(loggerName, what + ": " + e.what());
    } catch (...) {
        logWarning(loggerName, what + ": unknown failure");
    }
}

}  // namespace mivor::ui
