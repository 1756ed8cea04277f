#pragma once

// The interface thread's end of the channel to the worker, as the worker
// client sees it: start the worker with its start-up record, post messages to
// it, stop it. The implementation lives with the worker (WorkerHost); the
// interface holds only this interface, so it needs neither the database nor
// the network to talk to the worker.

#include "application/workers/dto/base_dto.h"

namespace mivor::app {

class WorkerChannel {
public:
    virtual ~WorkerChannel() = default;

    WorkerChannel() = default;
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // Starts the worker thread, which sends everything it has to say into
    // `init.sink`, on its own thread. Once only; throws StateError when
    // called again.
    virtual void start(BackendWorkerInit init) = 0;

    // Hands `message` to the worker. Safe from any thread once start() has
    // returned; messages are handled in the order they were posted, those
    // posted while the worker is still starting after it is ready. Dropped
    // once stop() was called.
    virtual void post(ToWorker message) = 0;

    // Ends the worker without waiting for its running work: when it returns,
    // the worker thread has ended and nothing reaches the sink any more.
    // Repeated calls do nothing. Not from within the sink.
    virtual void stop() = 0;
};

}  // namespace mivor::app
