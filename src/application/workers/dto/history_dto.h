#pragma once

// Worker messages for the per-deck input history (what the user typed or
// answered, exchanged with the service) and the per-deck search history
// (kept locally so the search screen can come back to the same place).
// A search source is named by its stable id: "deck", "grep:<dictionary>" or
// "lookup:<dictionary>". The two blobs are JSON texts of the search screens,
// stored as they come. A response's payload defaults are what its error
// response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "core/utc_time.h"
#include "protocol/messages/input_history.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// One input-history entry as the history pop-ups show it: a content and cue
// pair of a deck with the time it was last used.
struct DisplayHistoryItem {
    std::string deckUuid{};
    // May be empty.
    std::string content{};
    // May be empty.
    std::string cue{};
    core::UtcMicros time = 0;

    friend bool operator==(const DisplayHistoryItem&, const DisplayHistoryItem&) = default;
};

// --- Input history -------------------------------------------------------------

struct FetchLocalHistoryItemsRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct FetchLocalHistoryItemsResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Newest first.
    std::vector<DisplayHistoryItem> items{};
};

struct RecordHistoryItemRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    input_history::v1::HistoryType historyType = input_history::v1::HISTORY_TYPE_UNSPECIFIED;
    std::string content{};
    std::optional<std::string> cue{};
    // When the entry was made.
    core::UtcMicros time = 0;
};

struct RecordHistoryItemResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SyncInputHistoryRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Exchange now instead of after the debounce delay.
    bool immediate = false;
    // Only when the deck has an exchange pending.
    bool onlyIfPending = false;
};

struct SyncInputHistoryResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct FlushAllPendingHistorySyncRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct FlushAllPendingHistorySyncResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct GetLatestSearchQueryRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

// The deck's newest search query; empty texts when there is none.
struct GetLatestSearchQueryResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    std::string content{};
    std::string cue{};
};

// --- Search history --------------------------------------------------------------

struct SearchHistoryLookupRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::string query{};
    // Absent: the most recently used source of the query.
    std::optional<std::string> source{};
    // Mark the entry as just used.
    bool touch = false;
    // The current time in microseconds since the epoch, despite the name.
    std::int64_t nowMs = 0;
};

// The entry's fields when `found`; otherwise nothing else.
struct SearchHistoryLookupResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    bool found = false;
    std::optional<std::string> resultSignature{};
    std::optional<std::string> sourceStableId{};
    std::optional<std::string> scrollBlob{};
    std::optional<std::string> grepAuxBlob{};
};

struct SearchHistoryRecordRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::string query{};
    std::string source{};
    std::string resultSignature{};
    std::optional<std::string> scrollBlob{};
    std::optional<std::string> grepAuxBlob{};
    // Microseconds since the epoch, despite the name.
    std::int64_t nowMs = 0;
};

struct SearchHistoryRecordResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SearchHistoryUpdateScrollRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::string query{};
    std::string source{};
    std::optional<std::string> scrollBlob{};
};

struct SearchHistoryUpdateScrollResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SearchHistoryLookupLatestRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

// The deck's most recently used entry when `found`; otherwise nothing else.
struct SearchHistoryLookupLatestResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    bool found = false;
    std::optional<std::string> query{};
    std::optional<std::string> resultSignature{};
    std::optional<std::string> sourceStableId{};
    std::optional<std::string> scrollBlob{};
    std::optional<std::string> grepAuxBlob{};
};

}  // namespace mivor::app
