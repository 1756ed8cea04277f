// The validation of every response, the out-of-line members of the two
// message unions, and the compile-time checks that keep the catalogue's
// messages plain values. All expand the catalogue list, so a message added
// there is covered here.

#include "application/workers/dto/backend_dto.h"

#include "core/errors.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace mivor::app {

namespace {

// The compile-time rule for every channel message: copyable, and movable without throwing. Moving
// a message into the channel or a union therefore cannot throw.
template <typename T>
concept PlainMessage = std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T> &&
    std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

// Each catalogue entry expands here to one static_assert on its request. The Response and group
// arguments are ignored, because responses get their own entry through the next macro.
#define MIVOR_WORKER_REQUEST(Request, Response, group) \
    static_assert(PlainMessage<Request>, #Request " must be copyable and nothrow-movable");
#define MIVOR_WORKER_RESPONSE(Response) \
    static_assert(PlainMessage<Response>, #Response " must be copyable and nothrow-movable");
#include "application/workers/dto/worker_catalogue.def"

// Messages outside the catalogue, and the two unions themselves, are checked one by one here.
static_assert(PlainMessage<BackendReadyNotification>);
static_assert(PlainMessage<BackendErrorNotification>);
static_assert(PlainMessage<BackendInfoNotification>);
static_assert(PlainMessage<RequestStartedNotification>);
static_assert(PlainMessage<DatabaseLockWaitNotification>);
static_assert(PlainMessage<WakeUpRequest>);
static_assert(PlainMessage<WorkerExited>);
static_assert(PlainMessage<WorkerFailed>);
static_assert(PlainMessage<ToWorker>);
static_assert(PlainMessage<FromWorker>);

// Throws ArgumentError with the given text when a required payload field is absent. It does
// nothing when present is true.
void requirePayload(bool present, const char* message) {
    if (!present) {
        throw core::ArgumentError(message);
    }
}

// What a successful response must carry. Responses without an overload here
// carry nothing required.
template <typename Response>
void checkPayload(const Response& /*response*/) {}

// These exact non-template overloads win overload resolution over the catch-all template above.
// Only the responses listed here get a payload check.
void checkPayload(const TtsPlayResponse& response) {
    requirePayload(response.filePath.has_value(), "filePath must be non-null when success=true");
}

void checkPayload(const GetDictionaryOrderResponse& response) {
    requirePayload(response.order.has_value(), "order must be non-null when success=true");
}

void checkPayload(const DictLookupResponse& response) {
    requirePayload(response.articles.has_value(), "articles must be non-null when success=true");
}

void checkPayload(const DictLookupByUuidResponse& response) {
    requirePayload(response.articles.has_value(), "articles must be non-null when success=true");
}

void checkPayload(const DictPhraseCheckCacheResponse& response) {
    requirePayload(response.articles.has_value(), "articles must be non-null when success=true");
}

void checkPayload(const DictGrepResponse& response) {
    // All three grep fields must be present. A success missing any one of them fails with the
    // single combined message.
    requirePayload(response.grepResponse.has_value() && response.matchGroups.has_value() &&
                       response.sortedGrepArticles.has_value(),
                   "grepResponse, matchGroups, and sortedGrepArticles must be non-null when "
                   "success=true");
}

void checkPayload(const GetCachedDictionariesResponse& response) {
    requirePayload(response.dictionaries.has_value(),
                   "dictionaries must be non-null when success=true");
}

void checkPayload(const RefreshAndGetDictionariesResponse& response) {
    requirePayload(response.dictionaries.has_value(),
                   "dictionaries must be non-null when success=true");
}

void checkPayload(const PracticeEvaluateAnswerResponse& response) {
    // Both fields are required together. A success with a score but no analysis throws.
    requirePayload(response.score.has_value() && response.analysis.has_value(),
                   "score and analysis must be non-null when success=true");
}

void checkPayload(const PracticeGenerateTaskResponse& response) {
    requirePayload(response.task.has_value(), "task must be non-null when success=true");
}

void checkPayload(const StatsDetectDiscrepancyResponse& response) {
    requirePayload(response.discrepancyDetected.has_value(),
                   "discrepancyDetected must be non-null when success=true");
}

void checkPayload(const StatsGetAllResponse& response) {
    requirePayload(response.sections.has_value(), "sections must be non-null when success=true");
}

void checkPayload(const SearchPhrasesResponse& response) {
    requirePayload(response.phrases.has_value(), "phrases must be non-null when success=true");
}

void checkPayload(const SettingsGetOrientationLockModeResponse& response) {
    requirePayload(response.mode.has_value(), "mode must be non-null when success=true");
}

void checkPayload(const SettingsLoadConfigResponse& response) {
    requirePayload(response.config.has_value(), "Config must be non-null when success=true");
}

// The export names the web form too, but only the saved path is carried.
void checkPayload(const LogsExportResponse& response) {
    requirePayload(
        response.savedPath.has_value(),
        "On success, either savedPath (native) or zipBytes+archiveName (web) must be set");
}

}  // namespace

// Each union's out-of-line members are produced by the same implementation file, parameterised by
// the union's name and its list of alternatives.
#define MIVOR_MESSAGE_UNION ToWorker
#define MIVOR_MESSAGE_LIST "application/workers/dto/to_worker.def"
#include "application/workers/dto/message_union_impl.inc"

#define MIVOR_MESSAGE_UNION FromWorker
#define MIVOR_MESSAGE_LIST "application/workers/dto/from_worker.def"
#include "application/workers/dto/message_union_impl.inc"

// Defines validate for every response in the catalogue. The base rule runs first, so a success
// that has error text throws before the payload is inspected. An error response skips the payload
// check, because its payload defaults are what an error carries. Example: a TtsPlayResponse with
// success=true, no error and no filePath throws "filePath must be non-null when success=true".
#define MIVOR_WORKER_RESPONSE(Response)                      \
    void validate(const Response& response) {                \
        checkResponseBase(response.success, response.error); \
        if (response.success) {                              \
            checkPayload(response);                          \
        }                                                    \
    }
#include "application/workers/dto/worker_catalogue.def"

}  // namespace mivor::app
