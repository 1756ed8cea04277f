#pragma once

// The synchronisation engine: one run brings the local database and the
// service to the same state for decks, phrases and persisted monthly
// statistics (health check, cross-run lock, pull, push, pull, clean-up of
// refused stale items, release). Everything kind-specific is delegated to
// the adapters.

#include "core/app_logger.h"
#include "core/clock.h"
#include "core/utc_time.h"
#include "database/mivor_database.h"
#include "protocol/api_client.h"
#include "protocol/sync/sync_adapters.h"
#include "protocol/sync/sync_exceptions.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::protocol {

// The outcome of one step of a run.
struct OperationResult {
    std::string operation;  // "pull" or "push"
    bool success = false;
    std::optional<std::string> error;
};

// Half a day: the age of the oldest queued change from which the worker's
// loop tells the user that data stays unsynchronised.
inline constexpr std::chrono::seconds kPersistentSyncWarningThreshold{86400 / 2};

class Synchronization {
public:
    using NotifyUser = std::function<void(const std::string&)>;

    // Build on the worker thread (the "sync" logger is the thread's). `api`,
    // `database` and `clock` must outlive the engine.
    Synchronization(ApiClient& api, db::MivorDatabase& database, NotifyUser notifyUser,
                    const core::Clock& clock = core::systemClock());

    Synchronization(const Synchronization&) = delete;
    Synchronization& operator=(const Synchronization&) = delete;

    // One whole run on the worker loop; never two at a time. Returns quietly
    // when the device is offline. Throws ServerTimeoutException,
    // SyncNotAuthorizedException, HealthCheckFailedException,
    // SyncLockFailedException, SyncFlowFailedException, or a database failure
    // of the stale clean-up. Per-item problems go to notifyUser instead.
    asio::awaitable<void> synchronize();

    // The pull step: pages of remote changes, each applied in one
    // transaction with its cursor, foreign keys off meanwhile. Throws the
    // first failure after logging it.
    asio::awaitable<void> pull();

    // The push step: the outbox in batches of at most 100, at most 100
    // batches. Throws the failure that ended the step.
    asio::awaitable<void> push();

    // Since when no pull has succeeded, while pulls fail: the time of the
    // last successful pull before the failures, or of the first failed pull
    // when none has succeeded since the engine was made. Absent while the
    // latest pull succeeded, and before any pull failed.
    std::optional<core::UtcMicros> pullsFailingSince() const noexcept {
        return m_pullsFailingSince;
    }

private:
    asio::awaitable<void> acquireLock();
    void releaseLock();
    void removeStaleItems();
    void applyPage(const mivor::sync::v1::PullResponse& page);
    SyncAdapter* adapterForType(const std::string& objectType);
    SyncAdapter* adapterFor(const mivor::sync::v1::SyncObject& object);
    // A log line, and maybe a notification, of a handled result, given once
    // the result's effects are committed.
    struct PendingReport {
        bool severe = false;
        std::string log;
        std::optional<std::string> notification;
    };
    void handleResults(const std::vector<const mivor::sync::v1::PushResultItem*>& results,
                       const std::map<std::string, db::OutboxItem>& sent);
    void handleResult(const mivor::sync::v1::PushResultItem& result,
                      const std::map<std::string, db::OutboxItem>& sent,
                      std::vector<PendingReport>& reports);
    void rebaseSuccessorOf(const SyncAdapter& adapter, const db::OutboxItem& accepted,
                           const mivor::sync::v1::PushResultItem& result);
    void notify(const std::string& text);

    ApiClient& m_api;
    db::MivorDatabase& m_database;
    NotifyUser m_notifyUser;
    const core::Clock& m_clock;
    core::AppLogger& m_logger;
    std::vector<std::unique_ptr<SyncAdapter>> m_adapters;
    // The holder id of the run's lease; kept after a failed release (and
    // after a refused acquisition, when it holds nothing), so that the next
    // run gives that lease up before it asks for its own.
    std::optional<std::string> m_holderId;
    // Set by a push that used every repetition while items were still due:
    // the clean-up must then leave the unsent items alone.
    bool m_pushLeftItemsUnsent = false;
    std::optional<core::UtcMicros> m_lastPulledAt;
    std::optional<core::UtcMicros> m_pullsFailingSince;
};

}  // namespace mivor::protocol
