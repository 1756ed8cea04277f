#pragma once

// The catalogue of worker requests and responses as types, without their
// definitions: forward declarations, the response type of each request, the
// two concepts that recognise catalogue messages, the handler groups, a
// table of names for checks and logs, and the validation of responses.
// Cheap to include; the message definitions live in the area headers and
// backend_dto.h gathers them all.

#include <array>
#include <string_view>

namespace mivor::app {

#define MIVOR_WORKER_REQUEST(Request, Response, group) struct Request;
#define MIVOR_WORKER_RESPONSE(Response) struct Response;
#include "application/workers/dto/worker_catalogue.def"

// The handler groups of the worker, one source file of handlers each.
enum class HandlerGroup {
    deckPhrase,
    settings,
    statsLoginLogs,
    practice,
    dict,
    inputHistory,
    searchHistory,
    account,
    info,
    tts,
};

namespace detail {

template <typename Request>
struct ResponseOfRequest;

template <typename T>
inline constexpr bool kIsWorkerRequest = false;

template <typename T>
inline constexpr bool kIsWorkerResponse = false;

#define MIVOR_WORKER_REQUEST(Request, Response, group) \
    template <>                                        \
    struct ResponseOfRequest<Request> {                \
        using type = Response;                         \
    };                                                 \
    template <>                                        \
    inline constexpr bool kIsWorkerRequest<Request> = true;
#define MIVOR_WORKER_RESPONSE(Response) \
    template <>                         \
    inline constexpr bool kIsWorkerResponse<Response> = true;
#include "application/workers/dto/worker_catalogue.def"

}  // namespace detail

// A request of the catalogue (not the wake-up, not a secret-store message).
template <typename T>
concept WorkerRequest = detail::kIsWorkerRequest<T>;

// A response of the catalogue.
template <typename T>
concept WorkerResponse = detail::kIsWorkerResponse<T>;

// The response type that answers `Request`.
template <WorkerRequest Request>
using ResponseOf = typename detail::ResponseOfRequest<Request>::type;

// One row of the catalogue by name.
struct CatalogueRow {
    std::string_view request;
    std::string_view response;
    HandlerGroup group;
};

// Every request with its response and group, in the catalogue's order.
inline constexpr std::array kCatalogueRows{
#define MIVOR_WORKER_REQUEST(Request, Response, group) \
    CatalogueRow{#Request, #Response, HandlerGroup::group},
#include "application/workers/dto/worker_catalogue.def"
};

// Every distinct response, each once.
inline constexpr std::array kResponseNames{
#define MIVOR_WORKER_RESPONSE(Response) std::string_view(#Response),
#include "application/workers/dto/worker_catalogue.def"
};

// Refuses a response that breaks the base rule ("Cannot have success=true
// with an error message") or, when successful, lacks a payload its type
// requires ("<field> must be non-null when success=true" and the few texts
// of their own). Throws ArgumentError with that text; returns otherwise.
#define MIVOR_WORKER_RESPONSE(Response) void validate(const Response& response);
#include "application/workers/dto/worker_catalogue.def"

}  // namespace mivor::app
