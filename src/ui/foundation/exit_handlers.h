#pragma once

// What must finish before the application lets its worker client go: the
// screens that hold unsaved state register a handler while they live, and
// the shut-down awaits every handler (each bounds its own wait) before it
// disposes the client. Interface thread only.

#include <QCoro/QCoroTask>

#include <functional>
#include <map>

namespace mivor::ui {

class ExitHandlers {
public:
    using Handler = std::function<QCoro::Task<void>()>;

    static ExitHandlers& instance();

    // Returns the handler's id for remove().
    int add(Handler handler);
    void remove(int id);
    std::size_t size() const { return m_handlers.size(); }

    // Runs the handlers registered now, one after the other; a failing one
    // is logged and the others still run.
    QCoro::Task<void> runAll();

private:
    std::map<int, Handler> m_handlers;
    int m_nextId = 1;
};

}  // namespace mivor::ui
