#include "support/test_loop.h"

namespace mivor::test {

// Installs the kernel on the virtual scheduler, with a fatal hook that records each failure's
// text.
TestLoop::TestLoop(core::UtcMicros start) : m_scheduler(start) {
    core::async::installKernel(m_io, m_scheduler,
                               [this](std::exception_ptr failure) { recordFatal(failure); });
}

void TestLoop::runUntilIdle() {
    for (;;) {
        // After reporting an escaped failure, the loop runs again; it returns only after a pass
        // ends without throwing.
        try {
            m_scheduler.runUntilIdle(m_io);
            return;
        } catch (...) {
            core::async::reportFatal(executor(), std::current_exception());
        }
    }
}

void TestLoop::recordFatal(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        m_fatalTexts.emplace_back(error.what());
    } catch (...) {
        // A failure that is not a std::exception is recorded with a fixed text.
        m_fatalTexts.emplace_back("(not a std::exception)");
    }
}

}  // namespace mivor::test
