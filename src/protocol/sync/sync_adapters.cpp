// The three synchronisation adapters. Invariant kept here: a row whose change
// is still queued is never overwritten by a pulled object without merging,
// otherwise the queued change would later be merged with the overwritten row
// and the offline edit would be lost.

#include "protocol/sync/sync_adapters.h"

#include "core/errors.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/search_history_dao.h"
#include "database/stats_dao.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_text.h"
#include "protocol/messages/json_writer.h"
#include "protocol/messages/sync_messages.h"
#include "protocol/outbox_payloads.h"
#include "protocol/sync/conflict_resolution.h"

#include <utility>

namespace mivor::protocol {

namespace {

namespace wire = mivor::sync::v1;

// Stored as an outbox item's objectType. It is the same tag each adapter reports from
// objectType().
constexpr const char* kDeckType = "deck";
constexpr const char* kPhraseType = "phrase";
constexpr const char* kStatType = "persisted_monthly_stat";

// Turns proto presence into an optional: a field never set becomes nullopt, not 0.
std::optional<core::UtcMicros> optionalTime(bool present, std::int64_t value) {
    return present ? std::optional<core::UtcMicros>(value) : std::nullopt;
}

// Reads an already parsed JSON value as the given message. The object data of every push goes
// through this.
template <class Message>
Message readObject(const nlohmann::ordered_json& data) {
    return proto::readJsonValue<Message>(data);
}

// Read and written through the message, as the deck and phrase payloads are
// written, so the text keeps the form the serializers give it.
template <class Message>
std::string messageWithVersion(const std::string& objectData, std::int64_t version) {
    // Every other field passes through the message unchanged; only version is replaced.
    Message message = proto::readJson<Message>(objectData);
    message.set_version(version);
    return proto::writeJson(message);
}

// Copies only the outbox metadata. Each buildPushItem fills the one-of object afterwards.
wire::PushItem pushItemOf(const db::OutboxItem& item) {
    wire::PushItem push;
    push.set_mutation_uuid(item.mutationUuid);
    push.set_base_version(item.baseVersion);
    push.set_queued_at(item.queuedAt);
    return push;
}

// Builds a new change for the merged row: a fresh uuidV7 from the clock as mutation id, the
// attempt count back to 0, and the given base version. Callers pass the merged row's version,
// which is the server's. queuedAt is passed in, so the new change keeps the time of the change it
// replaces.
db::OutboxItem requeued(const core::Clock& clock, std::string objectUuid, const char* type,
                        std::string objectData, std::int64_t baseVersion, core::UtcMicros queuedAt) {
    db::OutboxItem item;
    item.mutationUuid = core::uuidV7(clock);
    item.objectUuid = std::move(objectUuid);
    item.objectType = type;
    item.objectData = std::move(objectData);
    item.baseVersion = baseVersion;
    item.queuedAt = queuedAt;
    item.attemptCount = 0;
    return item;
}

std::string olderWarning(std::int64_t serverVersion, std::int64_t localVersion, const std::string& kind,
                         const std::string& id) {
    return "Server version (" + std::to_string(serverVersion) + ") is older than local version (" +
           std::to_string(localVersion) + ") for " + kind + " " + id + ". Skipping.";
}

// Converts the server deck to a local row. An empty language list is stored as ["eng"] with a
// warning. The list is kept as JSON array text, the form that targetLanguageList and the deck
// merge read.
db::Deck deckFromWire(const wire::Deck& server, core::AppLogger& logger) {
    db::Deck deck;
    deck.deckUuid = server.deck_uuid();
    deck.name = server.name();
    deck.sourceLanguage = server.source_language();
    std::vector<std::string> targets(server.target_languages().begin(), server.target_languages().end());
    if (targets.empty()) {
        logger.warning("Empty targetLanguages from server for deck " + deck.deckUuid +
                       "; falling back to [\"eng\"]");
        targets.push_back("eng");
    }
    deck.targetLanguages = nlohmann::json(targets).dump();
    deck.createdAt = server.created_at();
    deck.version = server.version();
    deck.deletedAt = optionalTime(server.has_deleted_at(), server.deleted_at());
    deck.updatedAt = optionalTime(server.has_updated_at(), server.updated_at());
    return deck;
}

// Plain text is the only local MIME type. Any other server value throws ArgumentError, which stops
// the pull of that phrase before anything is written.
db::MimeType localMimeType(wire::MimeType type) {
    if (type != wire::MIME_TYPE_TEXT_PLAIN) {
        throw core::ArgumentError("Unrecognised proto MimeType: " + wire::MimeType_Name(type));
    }
    return db::MimeType::textPlain;
}

// The answers bytes are copied as they are. Deletion, update and last-answered times are copied
// only when the server set them.
db::Phrase phraseFromWire(const wire::Phrase& server) {
    db::Phrase phrase;
    phrase.phraseUuid = server.phrase_uuid();
    phrase.deckUuid = server.deck_uuid();
    phrase.content = server.content();
    phrase.cue = server.cue();
    phrase.contentMimeType = localMimeType(server.content_mime_type());
    phrase.cueMimeType = localMimeType(server.cue_mime_type());
    phrase.answers.assign(server.answers().begin(), server.answers().end());
    phrase.lastAnsweredAt = optionalTime(server.has_last_answered_at(), server.last_answered_at());
    phrase.deletedAt = optionalTime(server.has_deleted_at(), server.deleted_at());
    phrase.updatedAt = optionalTime(server.has_updated_at(), server.updated_at());
    phrase.nextRepeatAt = server.next_repeat_at();
    phrase.postponeRepeatTill = server.postpone_repeat_till();
    phrase.createdAt = server.created_at();
    phrase.version = server.version();
    return phrase;
}

// Counts are copied as the message holds them; updatedAt is copied only when set.
db::PersistedMonthlyStat statFromWire(const wire::PersistedMonthlyStat& server) {
    db::PersistedMonthlyStat stat;
    stat.persistedMonthlyStatUuid = server.persisted_monthly_stat_uuid();
    stat.deckUuid = server.deck_uuid();
    stat.month = server.month();
    stat.nAnswers = server.n_answers();
    stat.sessionDurationSeconds = server.session_duration_seconds();
    stat.createdAt = server.created_at();
    stat.version = server.version();
    stat.updatedAt = optionalTime(server.has_updated_at(), server.updated_at());
    return stat;
}

}  // namespace

// ---- decks ----

DeckSyncAdapter::DeckSyncAdapter(db::MivorDatabase& database, core::AppLogger& logger,
                                 const core::Clock& clock)
    : m_database(database), m_logger(logger), m_clock(clock) {}

std::string DeckSyncAdapter::objectType() const { return kDeckType; }

// True when the object's one-of holds a deck.
bool DeckSyncAdapter::canApply(const wire::SyncObject& object) const { return object.has_deck(); }

// data is the queued change's object data, already parsed as JSON, and it must read as a Deck.
wire::PushItem DeckSyncAdapter::buildPushItem(const db::OutboxItem& item,
                                              const nlohmann::ordered_json& data) const {
    wire::PushItem push = pushItemOf(item);
    *push.mutable_deck() = readObject<wire::Deck>(data);
    return push;
}

std::string DeckSyncAdapter::withVersion(const std::string& objectData,
                                         std::int64_t version) const {
    return messageWithVersion<wire::Deck>(objectData, version);
}

// The checks run in order. A matching version is already applied and is ignored. An older server
// version is logged and skipped. Otherwise the server object is applied, and it is merged first
// when the local row has a change still queued. With no local row the outbox is not consulted, so
// the server deck is stored as is.
void DeckSyncAdapter::onPullResponseOne(const wire::SyncObject& object) {
    const wire::Deck& server = object.deck();
    const std::optional<db::Deck> local = m_database.deckDao().getDeckByUuidIncludingDeleted(server.deck_uuid());
    if (local && local->version == server.version()) {
        return;
    }
    if (local && local->version > server.version()) {
        m_logger.warning(olderWarning(server.version(), local->version, "deck", local->deckUuid));
        return;
    }
    const std::optional<db::OutboxItem> queued =
        local ? m_database.outboxDao().getByObjectUuid(local->deckUuid) : std::nullopt;
    if (queued) {
        // The merged row is stored, and its change is queued again against the server's version
        // with the original queuedAt. The offline edit is then pushed on top of the server state.
        const db::Deck merged = mergeDeckConflict(*local, server);
        m_database.deckDao().upsertFromServer(merged);
        db::insertOrReplace(m_database, requeued(m_clock, merged.deckUuid, kDeckType,
                                                 serializeDeckToProto3Json(merged), merged.version,
                                                 queued->queuedAt));
    } else {
        m_database.deckDao().upsertFromServer(deckFromWire(server, m_logger));
    }
    // Search history is cleared only when this pull deletes a deck that was live locally. A deck
    // already deleted locally, or not known locally, leaves the history alone.
    if (local && !local->deletedAt && server.has_deleted_at()) {
        m_database.searchHistoryDao().clearDeck(local->deckUuid);
    }
}

// A missing row is only logged. Version and update time come from the result, and an update time
// absent from the result clears the row's.
void DeckSyncAdapter::onPushAcceptedOne(const wire::PushResultItem& result, const db::OutboxItem& item) {
    std::optional<db::Deck> local = m_database.deckDao().getDeckByUuidIncludingDeleted(item.objectUuid);
    if (!local) {
        m_logger.warning("Deck " + item.objectUuid + " not found locally for ACCEPTED mutation " +
                         item.mutationUuid);
        return;
    }
    local->version = result.version();
    local->updatedAt = optionalTime(result.has_updated_at(), result.updated_at());
    m_database.deckDao().upsertFromServer(*local);
}

// Unlike ACCEPTED, a missing row throws StateError, since there is no local side to merge. The
// requeued change keeps the pushed item's queuedAt.
void DeckSyncAdapter::onPushConflictOne(const db::OutboxItem& item, const wire::SyncObject& serverObject) {
    const std::optional<db::Deck> local = m_database.deckDao().getDeckByUuidIncludingDeleted(item.objectUuid);
    if (!local) {
        throw core::StateError("Local deck " + item.objectUuid + " not found for conflict resolution");
    }
    const db::Deck merged = mergeDeckConflict(*local, serverObject.deck());
    m_database.deckDao().upsertFromServer(merged);
    db::insertOrReplace(m_database, requeued(m_clock, merged.deckUuid, kDeckType,
                                             serializeDeckToProto3Json(merged), merged.version,
                                             item.queuedAt));
}

// ---- phrases ----

PhraseSyncAdapter::PhraseSyncAdapter(db::MivorDatabase& database, core::AppLogger& logger,
                                     const core::Clock& clock)
    : m_database(database), m_logger(logger), m_clock(clock) {}

std::string PhraseSyncAdapter::objectType() const { return kPhraseType; }

bool PhraseSyncAdapter::canApply(const wire::SyncObject& object) const { return object.has_phrase(); }

wire::PushItem PhraseSyncAdapter::buildPushItem(const db::OutboxItem& item,
                                                const nlohmann::ordered_json& data) const {
    wire::PushItem push = pushItemOf(item);
    *push.mutable_phrase() = readObject<wire::Phrase>(data);
    return push;
}

std::string PhraseSyncAdapter::withVersion(const std::string& objectData,
                                           std::int64_t version) const {
    return messageWithVersion<wire::Phrase>(objectData, version);
}

// Applies the same version checks as for decks.
void PhraseSyncAdapter::onPullResponseOne(const wire::SyncObject& object) {
    const wire::Phrase& server = object.phrase();
    const std::optional<db::Phrase> local =
        m_database.phraseDao().getPhraseByUuidIncludingDeleted(server.phrase_uuid());
    if (local && local->version == server.version()) {
        return;
    }
    if (local && local->version > server.version()) {
        m_logger.warning(olderWarning(server.version(), local->version, "phrase", local->phraseUuid));
        return;
    }
    // Converting first checks the MIME types on both paths.
    db::Phrase converted = phraseFromWire(server);
    const std::optional<db::OutboxItem> queued =
        local ? m_database.outboxDao().getByObjectUuid(local->phraseUuid) : std::nullopt;
    // Without a queued change, the converted server phrase replaces the local row.
    if (!queued) {
        m_database.phraseDao().upsertFromServer(converted);
        return;
    }
    // The merge reads the server message itself, not the converted row. If it throws
    // UnresolvableConflictException or an answer-history failure, nothing has been written yet.
    const db::Phrase merged = mergePhraseConflict(*local, server);
    m_database.phraseDao().upsertFromServer(merged);
    db::insertOrReplace(m_database, requeued(m_clock, merged.phraseUuid, kPhraseType,
                                             serializePhraseToProto3Json(merged), merged.version,
                                             queued->queuedAt));
}

void PhraseSyncAdapter::onPushAcceptedOne(const wire::PushResultItem& result, const db::OutboxItem& item) {
    const std::optional<db::Phrase> local =
        m_database.phraseDao().getPhraseByUuidIncludingDeleted(item.objectUuid);
    if (!local) {
        m_logger.warning("Phrase " + item.objectUuid + " not found locally for ACCEPTED mutation " +
                         item.mutationUuid);
        return;
    }
    // Writing the whole row back would rewrite every phrase index for two
    // columns none of them holds; the row is still checked as that write did.
    db::PhraseDao::validateAnswerConsistency(*local);
    // Only the version and update time change. An update time absent from the result clears the
    // stored one.
    m_database.phraseDao().setServerVersion(local->phraseUuid, result.version(),
                                            optionalTime(result.has_updated_at(), result.updated_at()));
}

// Works as for decks: StateError for a missing row, then merge, store, and requeue with the pushed
// item's queuedAt.
void PhraseSyncAdapter::onPushConflictOne(const db::OutboxItem& item, const wire::SyncObject& serverObject) {
    const std::optional<db::Phrase> local =
        m_database.phraseDao().getPhraseByUuidIncludingDeleted(item.objectUuid);
    if (!local) {
        throw core::StateError("Local phrase " + item.objectUuid + " not found for conflict resolution");
    }
    const db::Phrase merged = mergePhraseConflict(*local, serverObject.phrase());
    m_database.phraseDao().upsertFromServer(merged);
    db::insertOrReplace(m_database, requeued(m_clock, merged.phraseUuid, kPhraseType,
                                             serializePhraseToProto3Json(merged), merged.version,
                                             item.queuedAt));
}

// ---- monthly statistics ----

PersistedMonthlyStatsSyncAdapter::PersistedMonthlyStatsSyncAdapter(db::MivorDatabase& database,
                                                                   core::AppLogger& logger,
                                                                   const core::Clock& clock)
    : m_database(database), m_logger(logger), m_clock(clock) {}

std::string PersistedMonthlyStatsSyncAdapter::objectType() const { return kStatType; }

bool PersistedMonthlyStatsSyncAdapter::canApply(const wire::SyncObject& object) const {
    return object.has_persisted_monthly_stat();
}

wire::PushItem PersistedMonthlyStatsSyncAdapter::buildPushItem(const db::OutboxItem& item,
                                                               const nlohmann::ordered_json& data) const {
    wire::PushItem push = pushItemOf(item);
    *push.mutable_persisted_monthly_stat() = readObject<wire::PersistedMonthlyStat>(data);
    return push;
}

std::string PersistedMonthlyStatsSyncAdapter::withVersion(const std::string& objectData,
                                                          std::int64_t version) const {
    // Checked against the message, as a push reads it, but rewritten member
    // by member: the payload's counts are written wider than the message's
    // int32 fields (see serializePersistedMonthlyStatToProto3Json).
    nlohmann::ordered_json payload = proto::parseJsonText(objectData);
    // The read result is discarded. It only makes a payload that does not fit the message fail
    // here, instead of at buildPushItem.
    readObject<wire::PersistedMonthlyStat>(payload);
    // Written as decimal text, as the serializer writes the version.
    payload["version"] = std::to_string(version);
    // Uses the serializer's dump: compact output, with invalid UTF-8 replaced instead of thrown.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The version checks only see a row found by uuid; a row found by deck and month is merged or
// overwritten without them. Example: local row A and server row B share a deck and month. If a
// change is queued for A, mergeAndRequeue moves it to B; otherwise the server row is upserted onto
// A's deck and month.
void PersistedMonthlyStatsSyncAdapter::onPullResponseOne(const wire::SyncObject& object) {
    const wire::PersistedMonthlyStat& server = object.persisted_monthly_stat();
    db::StatsDao& stats = m_database.statsDao();
    std::optional<db::PersistedMonthlyStat> local =
        stats.getPersistedMonthlyStatByUuid(server.persisted_monthly_stat_uuid());
    if (local && local->version == server.version()) {
        return;
    }
    if (local && local->version > server.version()) {
        m_logger.warning(
            olderWarning(server.version(), local->version, "persisted monthly stat", local->persistedMonthlyStatUuid));
        return;
    }
    if (!local) {
        // The upsert below lands on the row of the same deck and month, so
        // that row is the one whose queued change must survive.
        local = stats.getPersistedMonthlyStatByDeckAndMonth(server.deck_uuid(), server.month());
    }
    const std::optional<db::OutboxItem> queued =
        local ? m_database.outboxDao().getByObjectUuid(local->persistedMonthlyStatUuid) : std::nullopt;
    if (queued) {
        mergeAndRequeue(*local, *queued, server);
        return;
    }
    stats.upsertPersistedMonthlyStat(statFromWire(server));
}

// Uses the plain update rather than the server upsert. A missing row is only logged.
void PersistedMonthlyStatsSyncAdapter::onPushAcceptedOne(const wire::PushResultItem& result,
                                                         const db::OutboxItem& item) {
    std::optional<db::PersistedMonthlyStat> local =
        m_database.statsDao().getPersistedMonthlyStatByUuid(item.objectUuid);
    if (!local) {
        m_logger.warning("PersistedMonthlyStat " + item.objectUuid + " not found locally for ACCEPTED mutation " +
                         item.mutationUuid);
        return;
    }
    local->version = result.version();
    local->updatedAt = optionalTime(result.has_updated_at(), result.updated_at());
    m_database.statsDao().updatePersistedMonthlyStat(*local);
}

// A missing row throws StateError. The pushed item is the queued change that mergeAndRequeue
// replaces.
void PersistedMonthlyStatsSyncAdapter::onPushConflictOne(const db::OutboxItem& item,
                                                         const wire::SyncObject& serverObject) {
    const std::optional<db::PersistedMonthlyStat> local =
        m_database.statsDao().getPersistedMonthlyStatByUuid(item.objectUuid);
    if (!local) {
        throw core::StateError("Local persisted monthly stat " + item.objectUuid +
                               " not found for conflict resolution");
    }
    mergeAndRequeue(*local, item, serverObject.persisted_monthly_stat());
}

// Merges the local row with the server's and queues the merged change under the id the service
// uses. queued supplies the queuedAt: the pulled outbox item on a pull, or the pushed item on a
// conflict.
void PersistedMonthlyStatsSyncAdapter::mergeAndRequeue(const db::PersistedMonthlyStat& local,
                                                       const db::OutboxItem& queued,
                                                       const wire::PersistedMonthlyStat& server) {
    db::StatsDao& stats = m_database.statsDao();
    db::OutboxDao& outbox = m_database.outboxDao();
    const std::string& serverId = server.persisted_monthly_stat_uuid();
    // With the same id, the row is updated in place, the change currently queued for it is
    // removed, and the merged payload is queued against the server's version.
    if (serverId == local.persistedMonthlyStatUuid) {
        const db::PersistedMonthlyStat merged =
            mergePersistedMonthlyStatConflict(local, server, local.persistedMonthlyStatUuid);
        stats.updatePersistedMonthlyStat(merged);
        if (const std::optional<db::OutboxItem> current = outbox.getByObjectUuid(merged.persistedMonthlyStatUuid)) {
            outbox.deleteByMutationUuid(current->mutationUuid);
        }
        outbox.insert(requeued(m_clock, merged.persistedMonthlyStatUuid, kStatType,
                               serializePersistedMonthlyStatToProto3Json(merged), merged.version,
                               queued.queuedAt));
        return;
    }
    // The service holds another row for this deck and month: adopt its id.
    const db::PersistedMonthlyStat merged = mergePersistedMonthlyStatConflict(local, server, serverId);
    // The local row is deleted first, so the upsert that follows does not land on it through the
    // same deck and month. The merged row is stored under the server's id instead.
    stats.deletePersistedMonthlyStatByUuid(local.persistedMonthlyStatUuid);
    stats.upsertPersistedMonthlyStat(merged);
    // Changes queued under the old id are dropped, because that id no longer has a local row.
    outbox.deleteByObjectUuid(local.persistedMonthlyStatUuid);
    core::UtcMicros queuedAt = queued.queuedAt;
    // If the server id already has a change queued, its queuedAt is kept and the merged change
    // takes its place.
    if (const std::optional<db::OutboxItem> forServerId = outbox.getByObjectUuid(serverId)) {
        queuedAt = forServerId->queuedAt;
        outbox.deleteByMutationUuid(forServerId->mutationUuid);
    }
    outbox.insert(requeued(m_clock, serverId, kStatType, serializePersistedMonthlyStatToProto3Json(merged),
                           merged.version, queuedAt));
}

// Creates one adapter per synchronised object type: deck, phrase and monthly statistic, in that
// order. All are built over the same database, logger and clock.
std::vector<std::unique_ptr<SyncAdapter>> makeSyncAdapters(db::MivorDatabase& database, core::AppLogger& logger,
                                                           const core::Clock& clock) {
    std::vector<std::unique_ptr<SyncAdapter>> adapters;
    adapters.push_back(std::make_unique<DeckSyncAdapter>(database, logger, clock));
    adapters.push_back(std::make_unique<PhraseSyncAdapter>(database, logger, clock));
    adapters.push_back(std::make_unique<PersistedMonthlyStatsSyncAdapter>(database, logger, clock));
    return adapters;
}

}  // namespace mivor::protocol
