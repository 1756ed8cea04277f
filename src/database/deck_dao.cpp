/*
 * Reads and writes the decks table through one borrowed connection and turns rows into Deck with
 * readDeck. Local writes normalise white space in the name and source language, and soft deletion
 * is stamped with the injected clock. Server upserts store values as received and may overwrite
 * every column. Plain lookups hide soft-deleted decks; the including-deleted lookup still finds
 * them by UUID.
 */
#include "database/deck_dao.h"

#include "core/errors.h"
#include "core/white_space.h"
#include "database/database_connection.h"
#include "database/typed_rows.h"

namespace mivor::db {

namespace {

std::vector<Deck> readDecks(const std::vector<ResultRow>& rows) {
    std::vector<Deck> decks;
    decks.reserve(rows.size());
    for (const ResultRow& row : rows) {
        decks.push_back(readDeck(row));
    }
    return decks;
}

std::optional<Deck> firstDeck(const std::optional<ResultRow>& row) {
    if (!row) {
        return std::nullopt;
    }
    return readDeck(*row);
}

}  // namespace

DeckDao::DeckDao(DatabaseConnection& connection, const core::Clock& clock)
    : m_connection(connection), m_clock(clock) {}

std::vector<Deck> DeckDao::getAllDecks() {
    return readDecks(m_connection.select("SELECT * FROM decks WHERE deleted_at IS NULL"));
}

std::optional<Deck> DeckDao::getDeckByUuid(std::string_view deckUuid) {
    return firstDeck(
        m_connection.selectFirst("SELECT * FROM decks WHERE deck_uuid = ? AND deleted_at IS NULL",
                                 {SqlValue::uuid(deckUuid)}));
}

std::optional<Deck> DeckDao::getDeckByUuidIncludingDeleted(std::string_view deckUuid) {
    return firstDeck(m_connection.selectFirst("SELECT * FROM decks WHERE deck_uuid = ?",
                                              {SqlValue::uuid(deckUuid)}));
}

// Only name and sourceLanguage are normalised; targetLanguages and the other fields pass through
// unchanged.
void DeckDao::createDeck(const Deck& deck) {
    Deck normalised = deck;
    normalised.name = normalizeText(deck.name);
    normalised.sourceLanguage = normalizeText(deck.sourceLanguage);
    insertRow(m_connection, normalised.toCompanion());
}

void DeckDao::updateDeck(const Deck& deck) {
    // The caller supplies version and updatedAt rather than the clock, and the WHERE ignores
    // deleted_at, so updating a soft-deleted deck still succeeds.
    const std::int64_t changed = m_connection.execute(
        "UPDATE decks SET name = ?, source_language = ?, target_languages = ?, version = ?, "
        "updated_at = ? WHERE deck_uuid = ?",
        {normalizeText(deck.name), normalizeText(deck.sourceLanguage), deck.targetLanguages,
         deck.version, deck.updatedAt, SqlValue::uuid(deck.deckUuid)});
    // Zero changed rows means no row has this UUID, deleted or not.
    if (changed == 0) {
        throw core::StateError("Deck with UUID " + deck.deckUuid + " does not exist");
    }
}

// No existence check: an unknown UUID changes nothing and does not throw, and deleting an
// already-deleted deck again gives it a new timestamp.
void DeckDao::softDeleteDeck(std::string_view deckUuid) {
    m_connection.execute("UPDATE decks SET deleted_at = ? WHERE deck_uuid = ?",
                         {m_clock.now(), SqlValue::uuid(deckUuid)});
}

// On conflict every column except deck_uuid is replaced, including created_at and deleted_at, so a
// server row whose deletedAt binds as NULL makes a soft-deleted deck visible again; name is stored
// without normalising.
void DeckDao::upsertFromServer(const Deck& deck) {
    m_connection.execute(
        "INSERT INTO decks (deck_uuid, name, source_language, target_languages, created_at, "
        "updated_at, deleted_at, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(deck_uuid) "
        "DO UPDATE SET name = excluded.name, source_language = excluded.source_language, "
        "target_languages = excluded.target_languages, created_at = excluded.created_at, "
        "updated_at = excluded.updated_at, deleted_at = excluded.deleted_at, version = "
        "excluded.version",
        {SqlValue::uuid(deck.deckUuid), deck.name, deck.sourceLanguage, deck.targetLanguages,
         deck.createdAt, deck.updatedAt, deck.deletedAt, deck.version});
}

std::string DeckDao::normalizeText(std::string_view text) {
    return core::normalizeWhiteSpace(text);
}

}  // namespace mivor::db
