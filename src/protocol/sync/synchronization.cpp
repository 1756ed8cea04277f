// The synchronisation run. Invariants: no network call inside a transaction;
// each pulled page and each removal is its own transaction; the results of
// one push response are handled in one transaction, each result in a
// savepoint of its own, so a failing result is undone alone while the ones
// handled before it stay, and a run stopped before the commit leaves every
// item of the response queued; a result's log lines and notifications are
// given only once the transaction holding its effects has committed; foreign keys are switched on again on every way out of a pull;
// a queued change the service never refused is not removed for its age; a
// result repeated within one push response is handled once; a change queued
// while the one before it was on its way is based on the version the service
// gave that one, so the device's own edits are never merged with each other.

#include "protocol/sync/synchronization.h"

#include "core/async/sleep.h"
#include "core/errors.h"
#include "core/utc_time.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/outbox_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"
#include "protocol/messages/json_text.h"
#include "protocol/messages/sync_messages.h"
#include "protocol/sync/conflict_resolution.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace mivor::protocol {

namespace {

namespace wire = mivor::sync::v1;

constexpr int kLockAttempts = 7;
constexpr int kMaxPullPages = 1000;
constexpr int kMaxPushRepetitions = 100;
constexpr core::UtcMicros kSecond = 1'000'000;
constexpr core::UtcMicros kReferenceRetryDelay = 60 * kSecond;
constexpr core::UtcMicros kConcurrencyRetryDelay = 10 * kSecond;
constexpr core::UtcMicros kStaleAge = 24 * 3600 * kSecond;

std::string textOf(const std::exception& error) { return error.what(); }

int priorityOf(const wire::SyncObject& object) {
    switch (object.object_case()) {
        case wire::SyncObject::kDeck:
            return 0;
        case wire::SyncObject::kPhrase:
        case wire::SyncObject::kPersistedMonthlyStat:
            return 1;
        default:
            return 2;
    }
}

std::string iso8601(core::UtcMicros instant) { return core::formatCivil(core::utcCivil(instant), 'T') + "Z"; }

}  // namespace

Synchronization::Synchronization(ApiClient& api, db::MivorDatabase& database, NotifyUser notifyUser,
                                 const core::Clock& clock)
    : m_api(api),
      m_database(database),
      m_notifyUser(std::move(notifyUser)),
      m_clock(clock),
      m_logger(core::AppLogger::instance("sync")),
      m_adapters(makeSyncAdapters(database, m_logger, clock)) {}

asio::awaitable<void> Synchronization::synchronize() {
    const HealthStatusResponse health = co_await m_api.checkHealth();
    switch (health.healthStatus) {
        case HealthStatusType::healthy:
            break;
        case HealthStatusType::deviceOffline:
            co_return;
        case HealthStatusType::serverTimedOut:
            throw ServerTimeoutException("Server timed out while checking health");
        case HealthStatusType::unauthorized:
            throw SyncNotAuthorizedException("Not authorized");
        case HealthStatusType::error:
            throw HealthCheckFailedException("Health check failed: " + health.message.value_or(""),
                                             health.statusCode);
    }

    co_await acquireLock();

    std::exception_ptr failure;
    try {
        std::vector<OperationResult> results;
        for (const char* step : {"pull", "push", "pull"}) {
            OperationResult result{step, true, std::nullopt};
            try {
                if (result.operation == "pull") {
                    co_await pull();
                } else {
                    co_await push();
                }
            } catch (const std::exception& error) {
                result.success = false;
                result.error = textOf(error);
            }
            results.push_back(std::move(result));
        }
        std::string failed;
        for (const OperationResult& result : results) {
            if (!result.success) {
                failed += (failed.empty() ? "" : "; ") + result.operation + ": " +
                          result.error.value_or("unknown error");
            }
        }
        if (!failed.empty()) {
            throw SyncFlowFailedException("Synchronization flow failed: " + failed);
        }
        removeStaleItems();
    } catch (...) {
        failure = std::current_exception();
    }
    releaseLock();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> Synchronization::acquireLock() {
    // A holder id still remembered is that of an earlier run whose release
    // failed (or whose acquisition was refused). Giving its lease up first
    // lets this run go on at once instead of waiting out the takeover age of
    // this worker's own lease; a lease taken over since is left alone, and a
    // release that fails again ends the run before any try.
    releaseLock();
    m_holderId = core::uuidV4();
    std::int64_t waitSeconds = 1;
    for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
        if (m_database.syncLockDao().acquireLock(*m_holderId)) {
            co_return;
        }
        if (attempt == kLockAttempts) {
            break;
        }
        co_await core::async::sleepFor(std::chrono::seconds(waitSeconds));
        waitSeconds *= 2;
    }
    throw SyncLockFailedException("Failed to acquire lock after " + std::to_string(kLockAttempts) +
                                  " attempts (~" + std::to_string(waitSeconds) + "s total backoff)");
}

void Synchronization::releaseLock() {
    if (!m_holderId) {
        return;
    }
    try {
        m_database.syncLockDao().releaseLock(*m_holderId);
    } catch (const std::exception& error) {
        throw SyncLockFailedException("Failed to release lock", textOf(error));
    }
    m_holderId.reset();
}

asio::awaitable<void> Synchronization::pull() {
    db::ForeignKeysOffScope foreignKeysOff(m_database.connection());
    try {
        int pages = 0;
        while (true) {
            const std::optional<core::UtcMicros> cursor = m_database.syncMetadataDao().getLastSyncedAt();
            const wire::PullResponse page = co_await m_api.pull(cursor);
            if (++pages > kMaxPullPages) {
                throw core::StateError("Exceeded maximum page limit (1000) during pull");
            }
            m_database.transaction([&] { applyPage(page); });
            if (!page.has_next()) {
                break;
            }
        }
        m_lastPulledAt = m_clock.now();
        m_pullsFailingSince.reset();
    } catch (const std::exception& error) {
        if (!m_pullsFailingSince) {
            m_pullsFailingSince = m_lastPulledAt.value_or(m_clock.now());
        }
        // C++ exceptions carry no stack trace; the failure's text is all there is.
        m_logger.severe("Error during pull: " + textOf(error) + "\n<no stack trace>");
        throw;
    }
}

void Synchronization::applyPage(const wire::PullResponse& page) {
    std::vector<const wire::SyncObject*> ordered;
    ordered.reserve(static_cast<std::size_t>(page.objects_size()));
    for (const wire::SyncObject& object : page.objects()) {
        ordered.push_back(&object);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const wire::SyncObject* a, const wire::SyncObject* b) {
        return priorityOf(*a) < priorityOf(*b);
    });
    for (const wire::SyncObject* object : ordered) {
        SyncAdapter* adapter = adapterFor(*object);
        if (adapter == nullptr) {
            throw core::StateError("Unknown SyncObject type: " + proto::objectCaseText(*object));
        }
        try {
            adapter->onPullResponseOne(*object);
        } catch (const std::exception& error) {
            throw core::PlainException("Failed to apply " + adapter->objectType() + ": " + textOf(error));
        }
    }
    if (page.has_next_updated_after()) {
        m_database.syncMetadataDao().upsertLastSyncedAt(page.next_updated_after());
    }
}

asio::awaitable<void> Synchronization::push() {
    m_pushLeftItemsUnsent = false;
    for (const db::OutboxItem& item : m_database.outboxDao().deleteExceededAttempts()) {
        m_logger.severe("Outbox item mutation=" + item.mutationUuid + " exceeded max attempts (" +
                        std::to_string(db::OutboxDao::kMaxAttempts) + "). Deleting.");
        notify("Failed to sync mutation " + item.mutationUuid + " after " +
               std::to_string(db::OutboxDao::kMaxAttempts) + " attempts");
    }

    for (int repetition = 0; repetition < kMaxPushRepetitions; ++repetition) {
        const std::vector<db::OutboxItem> items = m_database.outboxDao().getItemsToSend(m_clock.now());
        if (items.empty()) {
            co_return;
        }
        wire::PushRequest request;
        std::map<std::string, db::OutboxItem> sent;
        for (const db::OutboxItem& item : items) {
            std::string failure;
            try {
                const nlohmann::ordered_json data = proto::parseJsonText(item.objectData);
                if (!data.is_object()) {
                    throw core::FormatException("objectData is not a JSON object");
                }
                SyncAdapter* adapter = adapterForType(item.objectType);
                if (adapter == nullptr) {
                    throw core::StateError("Unknown object type: " + item.objectType);
                }
                *request.add_items() = adapter->buildPushItem(item, data);
                sent.emplace(item.mutationUuid, item);
                continue;
            } catch (const core::StateError&) {
                throw;
            } catch (const std::exception& error) {
                failure = textOf(error);
            }
            m_logger.severe("Outbox item mutation=" + item.mutationUuid +
                            " has unparseable object_data. Deleting. Error: " + failure);
            notify("Failed to parse outbox item " + item.mutationUuid + ": " + failure);
            m_database.outboxDao().deleteByMutationUuid(item.mutationUuid);
        }
        if (sent.empty()) {
            m_logger.severe("All items in push batch were unparseable. Continuing to next batch.");
            continue;
        }

        const wire::PushResponse response = co_await m_api.push(std::move(request));

        // Only the first result of a mutation is handled: handling a repeated
        // CONFLICT would merge the already merged row with the server's
        // object again and repeat the server's texts in it, and a repeated
        // refusal would be reported twice.
        std::set<std::string> seen;
        std::vector<const wire::PushResultItem*> firstResults;
        for (const wire::PushResultItem& result : response.results()) {
            if (seen.insert(result.mutation_uuid()).second) {
                firstResults.push_back(&result);
            } else {
                m_logger.warning("Duplicate mutation_uuid in response: " + result.mutation_uuid());
            }
            if (!sent.contains(result.mutation_uuid())) {
                m_logger.warning("Unexpected mutation_uuid in response: " + result.mutation_uuid());
            }
        }
        if (static_cast<std::size_t>(response.results_size()) < sent.size()) {
            m_logger.warning("Received fewer results (" + std::to_string(response.results_size()) +
                             ") than items sent (" + std::to_string(sent.size()) + ")");
        }
        handleResults(firstResults, sent);
    }
    m_pushLeftItemsUnsent = !m_database.outboxDao().getItemsToSend(m_clock.now()).empty();
}

void Synchronization::handleResults(const std::vector<const wire::PushResultItem*>& results,
                                    const std::map<std::string, db::OutboxItem>& sent) {
    std::vector<PendingReport> reports;
    std::exception_ptr failure;
    try {
        m_database.transaction([&] {
            for (const wire::PushResultItem* result : results) {
                try {
                    m_database.transaction([&] { handleResult(*result, sent, reports); });
                } catch (...) {
                    // Its savepoint is undone; the results before it stay and
                    // the ones after it stay queued, as when each result
                    // committed on its own.
                    failure = std::current_exception();
                    return;
                }
            }
        });
    } catch (...) {
        // Some failures (a full disk, an I/O error) undo the whole
        // transaction, so the commit fails too; the result's own failure is
        // the one to tell, and nothing was kept to report.
        if (failure) {
            std::rethrow_exception(failure);
        }
        throw;
    }
    for (const PendingReport& report : reports) {
        if (report.severe) {
            m_logger.severe(report.log);
        } else {
            m_logger.warning(report.log);
        }
        if (report.notification) {
            notify(*report.notification);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Synchronization::handleResult(const wire::PushResultItem& result,
                                   const std::map<std::string, db::OutboxItem>& sent,
                                   std::vector<PendingReport>& reports) {
    const std::string& id = result.mutation_uuid();
    const auto found = sent.find(id);
    const db::OutboxItem* item = found == sent.end() ? nullptr : &found->second;
    const int status = static_cast<int>(result.status());

    auto warn = [&](std::string text) { reports.push_back({false, std::move(text), std::nullopt}); };
    auto deleteAndReport = [&](const std::string& logText, const std::string& notifyText) {
        m_database.outboxDao().deleteByMutationUuid(id);
        reports.push_back({true, logText, notifyText});
    };
    auto retryLater = [&](const char* name, core::UtcMicros delay) {
        if (item == nullptr) {
            warn("Mutation " + id + " was squashed (" + name + "). Skipping retry update.");
            return;
        }
        const core::UtcMicros now = m_clock.now();
        m_database.outboxDao().updateAttemptInfo(id, now + delay, item->attemptCount + 1, status,
                                                 result.error_message());
    };

    switch (status) {
        case wire::PUSH_ITEM_STATUS_ACCEPTED: {
            if (item == nullptr) {
                warn("Mutation " + id +
                     " was squashed (ACCEPTED), cannot update local DB without knowing entity "
                     "type. Skipping.");
                return;
            }
            SyncAdapter* adapter = adapterForType(item->objectType);
            if (adapter == nullptr) {
                throw core::StateError("Unknown object type: " + item->objectType);
            }
            adapter->onPushAcceptedOne(result, *item);
            m_database.outboxDao().deleteByMutationUuid(id);
            rebaseSuccessorOf(*adapter, *item, result);
            return;
        }
        case wire::PUSH_ITEM_STATUS_CONFLICT: {
            if (item == nullptr) {
                warn("Mutation " + id + " was squashed (CONFLICT). Skipping conflict resolution.");
                return;
            }
            if (!result.has_current_server_object()) {
                throw core::StateError(
                    "CONFLICT status requires current_server_object, but it is missing for "
                    "mutation " +
                    id);
            }
            SyncAdapter* adapter = adapterFor(result.current_server_object());
            if (adapter == nullptr) {
                throw core::StateError("Unknown SyncObject type in conflict: " +
                                       proto::objectCaseText(result.current_server_object()));
            }
            try {
                adapter->onPushConflictOne(*item, result.current_server_object());
            } catch (const UnresolvableConflictException& error) {
                m_database.outboxDao().deleteByMutationUuid(id);
                const std::string text =
                    "Unresolvable conflict for mutation " + id + ": " + error.message();
                reports.push_back({true, text, text});
            }
            return;
        }
        case wire::PUSH_ITEM_STATUS_REFERENCE_ERROR:
            retryLater("REFERENCE_ERROR", kReferenceRetryDelay);
            return;
        case wire::PUSH_ITEM_STATUS_CONCURRENCY_ERROR:
            retryLater("CONCURRENCY_ERROR", kConcurrencyRetryDelay);
            return;
        case wire::PUSH_ITEM_STATUS_FORBIDDEN:
            deleteAndReport("FORBIDDEN for mutation " + id + ": " + result.error_message(),
                            "Permission denied for mutation " + id + ": " + result.error_message());
            return;
        case wire::PUSH_ITEM_STATUS_VALIDATION_ERROR:
            deleteAndReport("VALIDATION_ERROR for mutation " + id + ": " + result.error_message(),
                            "Validation error for mutation " + id + ": " + result.error_message());
            return;
        case wire::PUSH_ITEM_STATUS_ERROR:
            deleteAndReport("ERROR for mutation " + id + ": " + result.error_message(),
                            "Server error for mutation " + id + ": " + result.error_message());
            return;
        case wire::PUSH_ITEM_STATUS_UNSPECIFIED: {
            const std::string text = "Server returned UNSPECIFIED status for mutation " + id;
            deleteAndReport(text, text);
            return;
        }
        default: {
            const std::string text = "Unknown PushItemStatus: " + std::to_string(status);
            reports.push_back({true, text, std::nullopt});
            throw core::StateError(text);
        }
    }
}

void Synchronization::rebaseSuccessorOf(const SyncAdapter& adapter, const db::OutboxItem& accepted,
                                        const wire::PushResultItem& result) {
    // A later edit of the object replaced the accepted item while it was on
    // its way and kept its base version. That edit was made on the very
    // state the service now holds under the accepted version, so it is a
    // change of that version; left on the old one it would conflict with the
    // device's own edit and be merged with it ("second | first"). A base
    // that differs means the queued item came from elsewhere (a merge on the
    // server's version) and is left as it is.
    if (!result.has_version() || result.version() <= accepted.baseVersion) {
        return;
    }
    db::OutboxDao& outbox = m_database.outboxDao();
    const std::optional<db::OutboxItem> successor = outbox.getByObjectUuid(accepted.objectUuid);
    if (!successor || successor->baseVersion != accepted.baseVersion) {
        return;
    }
    std::string objectData;
    try {
        objectData = adapter.withVersion(successor->objectData, result.version());
    } catch (const core::FormatException&) {
        // Unreadable, it is deleted and reported when its turn to be sent
        // comes; the accepted result must still be recorded.
        return;
    }
    outbox.rebase(successor->mutationUuid, result.version(), objectData);
}

void Synchronization::removeStaleItems() {
    if (m_pushLeftItemsUnsent) {
        return;
    }
    const std::vector<db::OutboxItem> removed =
        m_database.outboxDao().deleteStaleRefusedItems(m_clock.now() - kStaleAge);
    if (removed.empty()) {
        return;
    }
    std::vector<std::pair<std::string, int>> counts;
    for (const db::OutboxItem& item : removed) {
        m_logger.warning("Deleting stale outbox item: mutationUuid=" + item.mutationUuid + ", objectType=" +
                         item.objectType + ", objectUuid=" + item.objectUuid + ", queuedAt=" +
                         iso8601(item.queuedAt) + ", attemptCount=" + std::to_string(item.attemptCount));
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.first == item.objectType; });
        if (it == counts.end()) {
            counts.emplace_back(item.objectType, 1);
        } else {
            ++it->second;
        }
    }
    std::string parts;
    for (const auto& [type, count] : counts) {
        parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + type + "(s)";
    }
    notify("Warning: " + std::to_string(removed.size()) + " stale unsynced item(s) were removed (" + parts + ")");
}

SyncAdapter* Synchronization::adapterForType(const std::string& objectType) {
    for (const std::unique_ptr<SyncAdapter>& adapter : m_adapters) {
        if (adapter->objectType() == objectType) {
            return adapter.get();
        }
    }
    return nullptr;
}

SyncAdapter* Synchronization::adapterFor(const wire::SyncObject& object) {
    for (const std::unique_ptr<SyncAdapter>& adapter : m_adapters) {
        if (adapter->canApply(object)) {
            return adapter.get();
        }
    }
    return nullptr;
}

void Synchronization::notify(const std::string& text) {
    if (m_notifyUser) {
        m_notifyUser(text);
    }
}

}  // namespace mivor::protocol
