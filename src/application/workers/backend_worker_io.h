#pragma once

// The worker thread's start sequence and its fatal-error handler: what runs
// from the thread's first instruction until the worker is ready, and what
// becomes of every failure nothing else handles. The thread itself, its loop
// and its end belong to WorkerHost.

#include "application/workers/backend_worker.h"
#include "application/workers/bridge_token_storage.h"
#include "application/workers/dto/base_dto.h"
#include "application/workers/pending_response_map.h"

#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mivor::app {

// Sends a message to the interface thread.
using SendToMain = std::function<void(FromWorker)>;

// What the start sequence makes and the worker thread keeps until its end,
// outside the loop: the loop's pending work refers to these, so they must be
// destroyed after the loop's io_context (worker first, map last).
struct BackendWorkerObjects {
    std::unique_ptr<PendingResponseMap> pendingResponses;
    std::unique_ptr<BridgeTokenStorage> tokenBridge;
    std::unique_ptr<BackendWorker> worker;
};

// The start sequence, run on the worker's loop (with the kernel): installs
// the compression back end, gets the "backend" logger (documentsPath and
// appPrefix of `init`) and logs "Backend isolate started", makes the
// pending-response map (the tuning's bridge time-out) and the token bridge,
// builds the worker, starts its processes, calls `subscribe` (which must
// begin delivering the interface thread's messages, later than now) and
// sends BackendReadyNotification. `init.sink` is not used: everything goes
// through `send`. Throws what a step throws; nothing is sent then.
asio::awaitable<void> runBackend(BackendWorkerInit init, SendToMain send, BackendWorkerTuning tuning,
                                 std::shared_ptr<BackendWorkerObjects> objects,
                                 std::function<void(BackendWorker&)> subscribe);

// Whether a failure that reached the worker's fatal hook is a failed write to
// the standard output or error stream: a file-system failure without a path.
bool isIgnorableFatalFailure(const std::exception_ptr& failure) noexcept;

// The text of a failure in logs and notifications: what() of an exception,
// "unknown error" otherwise.
std::string fatalFailureText(const std::exception_ptr& failure);

// The worker's fatal-error handler. An ignorable failure is only logged as
// the warning "Ignored stdout/stderr write failure: <failure>"; any other is
// logged at severe level as "Backend isolate uncaught error: <failure>\n
// <stack trace>" and sent as a BackendErrorNotification with the failure's
// text. Logs on the calling thread's "backend" logger (made as the start
// sequence makes it). Never throws: failures while logging or sending are
// swallowed.
void reportFatalIsolateError(const BackendWorkerInit& init, const SendToMain& send,
                             const std::exception_ptr& failure,
                             std::string_view stackTrace = {}) noexcept;

}  // namespace mivor::app
