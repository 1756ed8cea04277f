/*
 * Keeps one scheduler and one fatal hook per io_context as an asio service, so any executor on
 * that context reaches them by querying its execution context. installKernel must run once before
 * schedulerOf or reportFatal: a second install throws StateError, and so does a lookup on a
 * context where nothing was installed.
 */
#include "core/async/kernel.h"

#include "core/errors.h"

#include <asio/execution_context.hpp>
#include <asio/query.hpp>

#include <utility>

namespace mivor::core::async {

namespace {

class KernelService final : public asio::execution_context::service {
public:
    // Identifies this service type in the execution context's service registry.
    static asio::execution_context::id id;

    explicit KernelService(asio::execution_context& context)
        : asio::execution_context::service(context) {}

    bool installed() const { return m_scheduler != nullptr; }

    void install(Scheduler& scheduler, FatalHook hook) {
        m_scheduler = &scheduler;
        m_hook = std::move(hook);
    }

    Scheduler& scheduler() const { return *m_scheduler; }

    void report(std::exception_ptr failure) const {
        if (!m_hook) {
            return;
        }
        try {
            m_hook(std::move(failure));
        } catch (...) {
            // The hook is the last resort; nothing is left to tell.
        }
    }

private:
    void shutdown() override {}

    Scheduler* m_scheduler = nullptr;
    FatalHook m_hook;
};

asio::execution_context::id KernelService::id;

KernelService& kernelOf(const asio::any_io_executor& executor) {
    auto& context = asio::query(executor, asio::execution::context);
    // Testing has_service first means a lookup on a context without a kernel throws without
    // creating an empty service there.
    if (!asio::has_service<KernelService>(context) ||
        !asio::use_service<KernelService>(context).installed()) {
        throw StateError("No event loop kernel is installed on this executor's context");
    }
    return asio::use_service<KernelService>(context);
}

}  // namespace

void installKernel(asio::io_context& io, Scheduler& scheduler, FatalHook hook) {
    // Creates the service on first use; it exists but is not installed until install() sets the
    // scheduler.
    auto& kernel = asio::use_service<KernelService>(io);
    if (kernel.installed()) {
        throw StateError("An event loop kernel is already installed on this context");
    }
    kernel.install(scheduler, std::move(hook));
}

Scheduler& schedulerOf(const asio::any_io_executor& executor) {
    return kernelOf(executor).scheduler();
}

void reportFatal(const asio::any_io_executor& executor, std::exception_ptr failure) {
    kernelOf(executor).report(std::move(failure));
}

}  // namespace mivor::core::async
