#pragma once

// Access to the decks table: the live decks, reads by identity, create,
// update, soft deletion and the upsert of a deck received from the service.
// Runs on the worker thread, on the caller's transaction when there is one.
// Deck UUIDs are texts in any case, with or without hyphens; rows read back
// carry the lower-case hyphenated form.

#include "core/clock.h"
#include "database/rows/deck.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

class DeckDao {
public:
    // `clock` gives the deletion time; it must outlive the object.
    DeckDao(DatabaseConnection& connection, const core::Clock& clock);

    // Every deck that is not deleted, in no defined order.
    std::vector<Deck> getAllDecks();

    // The deck if it exists and is not deleted.
    std::optional<Deck> getDeckByUuid(std::string_view deckUuid);

    // The deck, deleted or not.
    std::optional<Deck> getDeckByUuidIncludingDeleted(std::string_view deckUuid);

    // Inserts all eight columns with name and source language normalised (see
    // normalizeText); the target languages are stored as given, an empty name
    // too. Throws SqliteException when the UUID is taken.
    void createDeck(const Deck& deck);

    // Rewrites name and source language (normalised), target languages,
    // version and update time of the deck, deleted or not; creation and
    // deletion times stay. Throws StateError
    // "Deck with UUID <uuid> does not exist" when no row has that UUID.
    void updateDeck(const Deck& deck);

    // Sets the deletion time to now, also on a deck already deleted; an
    // unknown deck changes nothing.
    void softDeleteDeck(std::string_view deckUuid);

    // Inserts the deck, or overwrites every column of the stored one but the
    // UUID, exactly as received (no normalisation).
    void upsertFromServer(const Deck& deck);

    // The one normalisation of user-entered text (deck names, languages,
    // phrase texts, speech keys): trims white space (U+0085 included) at both
    // ends and turns every inner run of white space into one blank, leaving
    // an inner U+0085 as it is. Never throws.
    static std::string normalizeText(std::string_view text);

private:
    DatabaseConnection& m_connection;
    const core::Clock& m_clock;
};

}  // namespace mivor::db
