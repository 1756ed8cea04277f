-- Schema version 7 as the step table leaves it, with a few rows in every table.
-- Phrases rebuilt with answers and last_answered_at but without the answers CHECK; some histories inconsistent.

CREATE TABLE decks (deck_uuid BLOB NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, deleted_at INTEGER NULL, PRIMARY KEY (deck_uuid));
INSERT INTO decks (deck_uuid, name, created_at, version, deleted_at) VALUES
    (X'01890a5dac96774bbcceb302099a8057', 'Spanish', 1000, 3, NULL),
    (X'01890a5dac96774bbcceb302099a8058', 'Old deck', 2000, 1, 5000);
ALTER TABLE decks ADD COLUMN updated_at INTEGER NULL;
CREATE TABLE phrases (phrase_uuid BLOB NOT NULL, deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, content TEXT NOT NULL, cue TEXT NOT NULL, content_mime_type INTEGER NOT NULL DEFAULT 0, cue_mime_type INTEGER NOT NULL DEFAULT 0, answers BLOB NOT NULL, last_answered_at INTEGER NULL, next_repeat_at INTEGER NOT NULL, postpone_repeat_till INTEGER NOT NULL, created_at INTEGER NOT NULL, deleted_at INTEGER NULL, updated_at INTEGER NULL, version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (phrase_uuid));
CREATE INDEX idx_phrases_deck_uuid ON phrases(deck_uuid);
CREATE TABLE sync_locks (id INTEGER NOT NULL, holder_id TEXT NOT NULL, acquired_at INTEGER NOT NULL, PRIMARY KEY (id));
INSERT INTO sync_locks VALUES (1, 'holder-x', 7000);
CREATE TABLE sync_metadatas (id INTEGER NOT NULL, last_synced_at INTEGER NOT NULL, PRIMARY KEY (id), CHECK (id = 1));
INSERT INTO sync_metadatas VALUES (1, 8000);
INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, last_answered_at, next_repeat_at, postpone_repeat_till, created_at, deleted_at, updated_at, version) VALUES
    (X'01890a5dac96774bbcceb302099a8101', X'01890a5dac96774bbcceb302099a8057', 'consistent', 'keeps its history', X'3c00bc00', 5000, 90000, 1000, 1000, NULL, 4000, 2),
    (X'01890a5dac96774bbcceb302099a8102', X'01890a5dac96774bbcceb302099a8057', 'odd length', '', X'3c0000', 5100, 3000, 1100, 1100, NULL, NULL, 1),
    (X'01890a5dac96774bbcceb302099a8103', X'01890a5dac96774bbcceb302099a8058', 'empty with time', '', X'', 5200, 4000, 1200, 1200, NULL, NULL, 1),
    (X'01890a5dac96774bbcceb302099a8104', X'01890a5dac96774bbcceb302099a8058', 'answers without time', '', X'3c00', NULL, 4000, 1300, 1300, NULL, NULL, 1),
    (X'01890a5dac96774bbcceb302099a8105', X'01890a5dac96774bbcceb302099a8058', 'never answered', '', X'', NULL, 4000, 1400, 1400, NULL, NULL, 1);
CREATE TABLE outboxes (mutation_uuid BLOB NOT NULL, object_uuid BLOB NOT NULL, object_type TEXT NOT NULL, object_data TEXT NOT NULL, base_version INTEGER NOT NULL, queued_at INTEGER NOT NULL, retry_after INTEGER NULL, attempt_count INTEGER NOT NULL DEFAULT 0, last_attempt_status INTEGER NULL, last_attempt_message TEXT NULL, PRIMARY KEY (mutation_uuid), UNIQUE (object_uuid), CHECK (object_type IN ('deck', 'phrase')), CHECK (last_attempt_status IS NULL OR (last_attempt_status >= 0 AND last_attempt_status <= 7)));
INSERT INTO outboxes VALUES
    (X'01890a5dac96774bbcceb302099a8201', X'01890a5dac96774bbcceb302099a8101', 'phrase', '{"content":"hola"}', 0, 9000, NULL, 0, NULL, NULL),
    (X'01890a5dac96774bbcceb302099a8202', X'01890a5dac96774bbcceb302099a8057', 'deck', '{}', 3, 9100, 9500, 2, 4, 'conflict');
CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key));
INSERT INTO settings VALUES ('apiBaseUrl', 'https://127.0.0.1:1/api'), ('email', '');
PRAGMA user_version = 7;
