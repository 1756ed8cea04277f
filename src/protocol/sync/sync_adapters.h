#pragma once

// The synchronisation adapters: one per synchronised object kind (deck,
// phrase, persisted monthly statistic), between the local tables and the
// synchronisation engine. Every operation is a plain synchronous call made on
// the worker thread inside a transaction the engine opened; failures are
// raised to the engine, which rolls that transaction back.

#include "core/app_logger.h"
#include "core/clock.h"
#include "database/mivor_database.h"
#include "database/rows/outbox_item.h"
#include "database/rows/persisted_monthly_stat.h"
#include "protocol/messages/sync.pb.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mivor::protocol {

class SyncAdapter {
public:
    virtual ~SyncAdapter() = default;

    // The outbox object type served: "deck", "phrase" or "persisted_monthly_stat".
    virtual std::string objectType() const = 0;

    // Whether the server object is of this adapter's kind.
    virtual bool canApply(const mivor::sync::v1::SyncObject& object) const = 0;

    // The push item of a queued change whose objectData was decoded to `data`.
    // Throws FormatException when `data` is not a valid message of the kind.
    virtual mivor::sync::v1::PushItem buildPushItem(const db::OutboxItem& item,
                                                    const nlohmann::ordered_json& data) const = 0;

    // `objectData` of a queued change of this kind with its version set to
    // `version`, written as the outbox payloads are. Throws FormatException
    // when `objectData` is not a valid message of the kind.
    virtual std::string withVersion(const std::string& objectData, std::int64_t version) const = 0;

    // Applies one pulled object: stored when it is new or newer than the local
    // row; a newer object that meets a change still queued locally is merged
    // with the local row and the merge queued in place of the change.
    virtual void onPullResponseOne(const mivor::sync::v1::SyncObject& object) = 0;

    // Writes the accepted version and update time into the local row (a
    // missing row is only logged). The engine deletes the item afterwards.
    virtual void onPushAcceptedOne(const mivor::sync::v1::PushResultItem& result,
                                   const db::OutboxItem& item) = 0;

    // Merges the local row with the server's current object, stores the merge
    // and queues it in place of `item`. Throws StateError when the local row is
    // missing and UnresolvableConflictException when the phrase merge refuses.
    virtual void onPushConflictOne(const db::OutboxItem& item,
                                   const mivor::sync::v1::SyncObject& serverObject) = 0;
};

// Decks. Uses `database`, `logger` and `clock` (for new mutation ids) for its
// whole life; all three must outlive it.
class DeckSyncAdapter : public SyncAdapter {
public:
    DeckSyncAdapter(db::MivorDatabase& database, core::AppLogger& logger, const core::Clock& clock);
    std::string objectType() const override;
    bool canApply(const mivor::sync::v1::SyncObject& object) const override;
    mivor::sync::v1::PushItem buildPushItem(const db::OutboxItem& item,
                                            const nlohmann::ordered_json& data) const override;
    std::string withVersion(const std::string& objectData, std::int64_t version) const override;
    void onPullResponseOne(const mivor::sync::v1::SyncObject& object) override;
    void onPushAcceptedOne(const mivor::sync::v1::PushResultItem& result,
                           const db::OutboxItem& item) override;
    void onPushConflictOne(const db::OutboxItem& item,
                           const mivor::sync::v1::SyncObject& serverObject) override;

private:
    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    const core::Clock& m_clock;
};

class PhraseSyncAdapter : public SyncAdapter {
public:
    PhraseSyncAdapter(db::MivorDatabase& database, core::AppLogger& logger, const core::Clock& clock);
    std::string objectType() const override;
    bool canApply(const mivor::sync::v1::SyncObject& object) const override;
    mivor::sync::v1::PushItem buildPushItem(const db::OutboxItem& item,
                                            const nlohmann::ordered_json& data) const override;
    std::string withVersion(const std::string& objectData, std::int64_t version) const override;
    void onPullResponseOne(const mivor::sync::v1::SyncObject& object) override;
    void onPushAcceptedOne(const mivor::sync::v1::PushResultItem& result,
                           const db::OutboxItem& item) override;
    void onPushConflictOne(const db::OutboxItem& item,
                           const mivor::sync::v1::SyncObject& serverObject) override;

private:
    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    const core::Clock& m_clock;
};

class PersistedMonthlyStatsSyncAdapter : public SyncAdapter {
public:
    PersistedMonthlyStatsSyncAdapter(db::MivorDatabase& database, core::AppLogger& logger,
                                     const core::Clock& clock);
    std::string objectType() const override;
    bool canApply(const mivor::sync::v1::SyncObject& object) const override;
    mivor::sync::v1::PushItem buildPushItem(const db::OutboxItem& item,
                                            const nlohmann::ordered_json& data) const override;
    std::string withVersion(const std::string& objectData, std::int64_t version) const override;
    void onPullResponseOne(const mivor::sync::v1::SyncObject& object) override;
    void onPushAcceptedOne(const mivor::sync::v1::PushResultItem& result,
                           const db::OutboxItem& item) override;
    void onPushConflictOne(const db::OutboxItem& item,
                           const mivor::sync::v1::SyncObject& serverObject) override;

private:
    // Replaces the local row and its queued item (`queued`) by the merge
    // with `server`; adopts the server's id when it differs from the local one.
    void mergeAndRequeue(const db::PersistedMonthlyStat& local, const db::OutboxItem& queued,
                         const mivor::sync::v1::PersistedMonthlyStat& server);

    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    const core::Clock& m_clock;
};

// The three adapters in lookup order: deck, phrase, monthly statistic.
std::vector<std::unique_ptr<SyncAdapter>> makeSyncAdapters(db::MivorDatabase& database,
                                                           core::AppLogger& logger,
                                                           const core::Clock& clock);

}  // namespace mivor::protocol
