#include "core/async/worker_loop.h"

#include <exception>
#include <utility>

namespace mivor::core::async {

WorkerLoop::WorkerLoop(Scheduler& scheduler, FatalHook hook)
    : m_scheduler(scheduler), m_work(asio::make_work_guard(m_io)) {
    installKernel(m_io, scheduler, std::move(hook));
    m_thread = std::thread([this] { run(); });
}

WorkerLoop::~WorkerLoop() {
    m_work.reset();
    m_io.stop();
    m_thread.join();
}

void WorkerLoop::run() {
    m_loopThreadId.store(std::this_thread::get_id());
    // An exception leaves io_context::run() with the loop intact; entering
    // again resumes with the next handler.
    for (;;) {
        try {
            m_scheduler.runLoop(m_io);
            return;
        } catch (...) {
            reportFatal(m_io.get_executor(), std::current_exception());
        }
    }
}

}  // namespace mivor::core::async
