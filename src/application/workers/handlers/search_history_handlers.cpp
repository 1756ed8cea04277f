// The handlers of the per-deck search history, answered by its data access
// directly. The requests' `nowMs` carries microseconds, the unit of the
// history's use stamps.

#include "application/workers/backend_worker.h"

#include "database/mivor_database.h"
#include "database/search_history_dao.h"

#include <optional>
#include <string>
#include <utility>

namespace mivor::app {

// The touch flag and nowMs go to the DAO with the query and source; a missing row leaves found and
// every payload field at the response's defaults.
void BackendWorker::handle(SearchHistoryLookupRequest request) {
    db::MivorDatabase& db = database();
    runner().run(
        std::move(request),
        [&db](const SearchHistoryLookupRequest& current) {
            return db.searchHistoryDao().lookup(current.deckUuid, current.nowMs, current.query,
                                                current.source, current.touch);
        },
        [](SearchHistoryLookupResponse& response, std::optional<db::SearchHistoryRow> row) {
            // No row means no entry: the response is sent with found still false.
            if (!row) {
                return;
            }
            response.found = true;
            response.resultSignature = std::move(row->resultSignature);
            // The row's source field is what the response calls the source's stable id.
            response.sourceStableId = std::move(row->source);
            response.scrollBlob = std::move(row->scrollBlob);
            response.grepAuxBlob = std::move(row->grepAuxBlob);
        });
}

// nowMs is passed last, after the result signature and both blobs, as the entry's use stamp.
void BackendWorker::handle(SearchHistoryRecordRequest request) {
    db::MivorDatabase& db = database();
    runner().run(std::move(request), [&db](const SearchHistoryRecordRequest& current) {
        db.searchHistoryDao().record(current.deckUuid, current.query, current.source,
                                     current.resultSignature, current.scrollBlob,
                                     current.grepAuxBlob, current.nowMs);
    });
}

// Only the scroll blob is written, and no stamp is passed, so this call gives the DAO no time with
// which to renew the entry's use.
void BackendWorker::handle(SearchHistoryUpdateScrollRequest request) {
    db::MivorDatabase& db = database();
    runner().run(std::move(request), [&db](const SearchHistoryUpdateScrollRequest& current) {
        db.searchHistoryDao().updateScrollBlob(current.deckUuid, current.query, current.scrollBlob,
                                               current.source);
    });
}

// The DAO answers with the deck's latest row paired with its query text, or nothing when the deck
// has no history.
void BackendWorker::handle(SearchHistoryLookupLatestRequest request) {
    db::MivorDatabase& db = database();
    runner().run(
        std::move(request),
        [&db](const SearchHistoryLookupLatestRequest& current) {
            return db.searchHistoryDao().lookupLatestRow(current.deckUuid);
        },
        [](SearchHistoryLookupLatestResponse& response,
           std::optional<std::pair<std::string, db::SearchHistoryRow>> latest) {
            if (!latest) {
                return;
            }
            response.found = true;
            // The pair's first element is the query; the row itself holds no query field here.
            response.query = std::move(latest->first);
            response.resultSignature = std::move(latest->second.resultSignature);
            response.sourceStableId = std::move(latest->second.source);
            response.scrollBlob = std::move(latest->second.scrollBlob);
            response.grepAuxBlob = std::move(latest->second.grepAuxBlob);
        });
}

}  // namespace mivor::app
