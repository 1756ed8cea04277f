/*
 * Spawns run() on the first start() only, passes wake-ups to its inbox once it is started, and
 * closes that inbox on stop().
 */
#include "application/workers/process.h"

#include "core/async/spawn_guarded.h"

namespace mivor::app {

void Process::start(const asio::any_io_executor& executor) {
    if (m_started) {
        return;
    }
    core::async::spawnGuarded(executor, run(m_inbox));
    m_started = true;
}

void Process::deliver(WakeUpMessage message) {
    if (m_started) {
        m_inbox.add(message);
    }
}

void Process::stop() {
    m_inbox.close();
}

}  // namespace mivor::app
