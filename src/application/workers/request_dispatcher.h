#pragma once

// The worker's dispatcher: each message from the interface thread goes to the
// one handler of its type. ToWorker is a closed set, so there is no unknown
// message to refuse: a type without a handler is a compile error instead.
//
// Each instantiation calls every handler once; keep it to one source file.

#include "application/workers/dto/backend_dto.h"

#include <concepts>
#include <utility>

namespace mivor::app {

// A handler set for everything ToWorker carries: every request, the wake-up,
// and the three secret-store responses (three overloads, or one taking
// SecureStorageResponse).
template <typename Target>
concept WorkerMessageTarget = HandlesEveryRequest<Target> &&
    requires(Target& target, WakeUpRequest wakeUp, SecureStorageGetResponse get,
             SecureStorageSetResponse set, SecureStorageClearResponse clear) {
    { target.handle(std::move(wakeUp)) } -> std::same_as<void>;
    { target.handle(std::move(get)) } -> std::same_as<void>;
    { target.handle(std::move(set)) } -> std::same_as<void>;
    { target.handle(std::move(clear)) } -> std::same_as<void>;
};

// Calls `target.handle` with the message's alternative, moved out, and
// returns when it returns. Handlers return at once: they start their work
// and never wait for it. What a handler throws propagates to the caller.
template <WorkerMessageTarget Target>
void dispatchToWorker(Target& target, ToWorker message) {
    auto deliver = [&target](auto&& alternative) {
        target.handle(std::forward<decltype(alternative)>(alternative));
    };
    visit(deliver, std::move(message));
}

}  // namespace mivor::app
