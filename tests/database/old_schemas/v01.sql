-- Schema version 1 as the step table leaves it, with a few rows in every table.
-- Only decks, in their first form.

CREATE TABLE decks (deck_uuid BLOB NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, deleted_at INTEGER NULL, PRIMARY KEY (deck_uuid));
INSERT INTO decks (deck_uuid, name, created_at, version, deleted_at) VALUES
    (X'01890a5dac96774bbcceb302099a8057', 'Spanish', 1000, 3, NULL),
    (X'01890a5dac96774bbcceb302099a8058', 'Old deck', 2000, 1, 5000);
PRAGMA user_version = 1;
