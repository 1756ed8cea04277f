#pragma once

// The two message types of the channel between the interface thread and the
// worker, generated from the catalogue, and the concept a worker handler set
// satisfies. Including this header pulls in every message definition: code
// that handles one area includes that area's header instead, and other
// headers declare ToWorker and FromWorker ahead (base_dto.h does).
//
// Both types are generated unions (message_union.inc) with std::variant's
// way of use: m.index(), m.holds<T>(), m.get<T>(), m.getIf<T>() and
// visit(visitor, m). A type holds each alternative once, so get<T> is never
// ambiguous.

#include "application/workers/dto/account_info_tts_dto.h"
#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/dto/dict_dto.h"
#include "application/workers/dto/history_dto.h"
#include "application/workers/dto/practice_dto.h"
#include "application/workers/dto/secret_store_messages.h"
#include "application/workers/dto/settings_dto.h"
#include "application/workers/dto/stats_login_logs_dto.h"
#include "application/workers/dto/worker_catalogue.h"

#include <concepts>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

namespace mivor::app {

// Everything the interface thread sends to the worker: the wake-up, the
// answers to the worker's secret-store requests, and the requests.
#define MIVOR_MESSAGE_UNION ToWorker
#define MIVOR_MESSAGE_LIST "application/workers/dto/to_worker.def"
#include "application/workers/dto/message_union.inc"

// Everything that reaches the interface thread from the worker's side: the
// worker's notifications, its secret-store requests and its responses, and
// the host's reports that the worker thread failed or ended.
#define MIVOR_MESSAGE_UNION FromWorker
#define MIVOR_MESSAGE_LIST "application/workers/dto/from_worker.def"
#include "application/workers/dto/message_union.inc"

// A handler set with one `void handle(Request)` for every request of the
// catalogue (taking it by value, or by const reference). A set that misses
// one fails this concept, and the compiler names the request.
template <typename Handlers>
concept HandlesEveryRequest = true
#define MIVOR_WORKER_REQUEST(Request, Response, group)                 \
    &&requires(Handlers & handlers, Request request) {                 \
        { handlers.handle(std::move(request)) } -> std::same_as<void>; \
    }
#include "application/workers/dto/worker_catalogue.def"
    ;

}  // namespace mivor::app
