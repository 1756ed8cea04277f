/*
 * Keeps a process-wide registry of exit handlers under increasing ids and, at shut-down, awaits
 * each one in id order, logging any exception instead of stopping.
 */
#include "ui/foundation/exit_handlers.h"

#include "core/app_logger.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {

ExitHandlers& ExitHandlers::instance() {
    static ExitHandlers handlers;
    return handlers;
}

int ExitHandlers::add(Handler handler) {
    // Ids start at 1 and only grow, so an id is never reused and remove() of an old id erases
    // nothing else.
    const int id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void ExitHandlers::remove(int id) {
    m_handlers.erase(id);
}

QCoro::Task<void> ExitHandlers::runAll() {
    // A copy, so a handler that adds or removes handlers while awaited leaves this run's list and
    // iteration unchanged.
    std::vector<Handler> handlers;
    for (const auto& entry : m_handlers) {
        handlers.push_back(entry.second);
    }
    for (const Handler& handler : handlers) {
        std::string failure;
        try {
            // Skips the log line below; only a thrown handler reaches it.
            co_await handler();
            continue;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown failure";
        }
        // By name: the logger belongs to main, made with its folder; logging
        // never throws, so the next handler runs.
        core::AppLogger::logNamed("main", core::LogLevel::warning, "Exit handler failed: " + failure);
    }
}

}  // namespace mivor::ui
