-- Schema version 6 as the step table leaves it, with a few rows in every table.
-- Phrases before answer histories (updated_at appended by step 4), the phrase index of step 2, outboxes before step 12.

CREATE TABLE decks (deck_uuid BLOB NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, deleted_at INTEGER NULL, PRIMARY KEY (deck_uuid));
INSERT INTO decks (deck_uuid, name, created_at, version, deleted_at) VALUES
    (X'01890a5dac96774bbcceb302099a8057', 'Spanish', 1000, 3, NULL),
    (X'01890a5dac96774bbcceb302099a8058', 'Old deck', 2000, 1, 5000);
CREATE TABLE phrases (phrase_uuid BLOB NOT NULL, deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, content TEXT NOT NULL, cue TEXT NOT NULL, content_mime_type INTEGER NOT NULL DEFAULT 0, cue_mime_type INTEGER NOT NULL DEFAULT 0, next_repeat_at INTEGER NOT NULL, postpone_repeat_till INTEGER NOT NULL, created_at INTEGER NOT NULL, deleted_at INTEGER NULL, version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (phrase_uuid));
CREATE INDEX idx_phrases_deck_uuid ON phrases(deck_uuid);
CREATE TABLE sync_locks (id INTEGER NOT NULL, holder_id TEXT NOT NULL, acquired_at INTEGER NOT NULL, PRIMARY KEY (id));
INSERT INTO sync_locks VALUES (1, 'holder-x', 7000);
CREATE TABLE sync_metadatas (id INTEGER NOT NULL, last_synced_at INTEGER NOT NULL, PRIMARY KEY (id), CHECK (id = 1));
INSERT INTO sync_metadatas VALUES (1, 8000);
ALTER TABLE decks ADD COLUMN updated_at INTEGER NULL;
ALTER TABLE phrases ADD COLUMN updated_at INTEGER NULL;
UPDATE decks SET updated_at = 1500 WHERE name = 'Spanish';
INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, next_repeat_at, postpone_repeat_till, created_at, deleted_at, version) VALUES
    (X'01890a5dac96774bbcceb302099a8101', X'01890a5dac96774bbcceb302099a8057', 'hola', 'hello', 90000, 1000, 1000, NULL, 2),
    (X'01890a5dac96774bbcceb302099a8102', X'01890a5dac96774bbcceb302099a8057', 'adiós', '', 3000, 1100, 1100, 6000, 1),
    (X'01890a5dac96774bbcceb302099a8103', X'01890a5dac96774bbcceb302099a8058', '', 'cue only', 4000, 1200, 1200, NULL, 5);
UPDATE phrases SET updated_at = 4000 WHERE content = 'hola';
CREATE TABLE outboxes (mutation_uuid BLOB NOT NULL, object_uuid BLOB NOT NULL, object_type TEXT NOT NULL, object_data TEXT NOT NULL, base_version INTEGER NOT NULL, queued_at INTEGER NOT NULL, retry_after INTEGER NULL, attempt_count INTEGER NOT NULL DEFAULT 0, last_attempt_status INTEGER NULL, last_attempt_message TEXT NULL, PRIMARY KEY (mutation_uuid), UNIQUE (object_uuid), CHECK (object_type IN ('deck', 'phrase')), CHECK (last_attempt_status IS NULL OR (last_attempt_status >= 0 AND last_attempt_status <= 7)));
INSERT INTO outboxes VALUES
    (X'01890a5dac96774bbcceb302099a8201', X'01890a5dac96774bbcceb302099a8101', 'phrase', '{"content":"hola"}', 0, 9000, NULL, 0, NULL, NULL),
    (X'01890a5dac96774bbcceb302099a8202', X'01890a5dac96774bbcceb302099a8057', 'deck', '{}', 3, 9100, 9500, 2, 4, 'conflict');
CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key));
INSERT INTO settings VALUES ('apiBaseUrl', 'https://127.0.0.1:1/api'), ('email', '');
PRAGMA user_version = 6;
