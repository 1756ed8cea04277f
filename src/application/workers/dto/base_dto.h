#pragma once

// What every message between the interface thread and the worker is built
// from: the head fields of requests and responses, the notifications the
// worker sends on its own (among them the two signs of progress the
// interface counts a request's limit by), the wake-up, the two reports of the worker
// thread's end, and the worker's start-up record.
//
// Messages are plain values: copied or moved whole at send, never shared.
// Every field has a default member initialiser, so designated initialisers
// may leave any of them out.
//
// A request begins with
//     std::string requestId = newRequestId();
//     std::int64_t timeoutMs = kDefaultTimeoutMs;
// so each request built gets a fresh id and copies keep it. A response
// begins with
//     std::string requestId{};  bool success = false;
//     std::optional<std::string> error{};
// and its payload fields default to what an error response carries.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivor::app {

// The two message unions of the channel (backend_dto.h).
class ToWorker;
class FromWorker;

// A request's worker-side time budget when its sender names none. A budget
// below 1 means no limit.
inline constexpr std::int64_t kDefaultTimeoutMs = 60000;

// A new request id: a version 7 UUID of the system clock's time, canonical
// 36-character text. Any thread. Throws PlainException when the system's
// random source fails.
std::string newRequestId();

// The rule every response keeps: a successful one carries no error text.
// Throws ArgumentError "Cannot have success=true with an error message".
void checkResponseBase(bool success, const std::optional<std::string>& error);

// The worker has finished starting; sent once.
struct BackendReadyNotification {
    bool operator==(const BackendReadyNotification&) const = default;
};

// A failure text for the user.
struct BackendErrorNotification {
    std::string message{};

    bool operator==(const BackendErrorNotification&) const = default;
};

// An information text for the user.
struct BackendInfoNotification {
    std::string message{};

    bool operator==(const BackendInfoNotification&) const = default;
};

// The worker has begun the work of request `requestId` itself: the request
// no longer waits its turn behind the worker's other work. Sent once per
// request, before its response, by every request whose work runs after the
// dispatcher returned. Carries the id only, so it may be logged.
struct RequestStartedNotification {
    std::string requestId{};

    bool operator==(const RequestStartedNotification&) const = default;
};

// The worker's thread is waiting for another connection's lock on the
// database file: a bounded wait, not a stuck worker. Sent about once a
// second while the wait lasts.
struct DatabaseLockWaitNotification {
    bool operator==(const DatabaseLockWaitNotification&) const = default;
};

// Asks the worker to synchronise soon. No id, no response.
struct WakeUpRequest {
    bool operator==(const WakeUpRequest&) const = default;
};

// The worker thread has ended. Reported by the thread's host, not by the
// worker, after its last message.
struct WorkerExited {
    bool operator==(const WorkerExited&) const = default;
};

// A failure escaped the worker thread itself; `text` is its text form.
// Reported by the thread's host.
struct WorkerFailed {
    std::string text{};

    bool operator==(const WorkerFailed&) const = default;
};

// The worker's start-up record, read once when the worker starts.
struct BackendWorkerInit {
    // Receives everything the worker sends, in order, on the worker thread.
    // It must not block for long and must not throw.
    std::function<void(FromWorker)> sink{};
    // Full path of the database file.
    std::string databasePath{};
    // Folder of the log files.
    std::string documentsPath{};
    // Prefix of the log and export file names.
    std::string appPrefix{};
    // Where the log export writes; absent: "$HOME/Downloads".
    std::optional<std::string> downloadsPath{};
    // Carried, never read by the worker.
    std::optional<std::string> temporaryPath{};
    // Holds the speech cache; absent: the worker offers no speech.
    std::optional<std::string> applicationSupportPath{};
};

}  // namespace mivor::app
