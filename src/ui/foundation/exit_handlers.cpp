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
    const int id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void ExitHandlers::remove(int id) {
    m_handlers.erase(id);
}

QCoro::Task<void> ExitHandlers::runAll() {
    std::vector<Handler> handlers;
    for (const auto& entry : m_handlers) {
        handlers.push_back(entry.second);
    }
    for (const Handler& handler : handlers) {
        try {
            co_await handler();
        } catch (const std::exception& error) {
            core::AppLogger::instance("main").warning(std::string("Exit handler failed: ") + error.what());
        }
    }
}

}  // namespace mivor::ui
