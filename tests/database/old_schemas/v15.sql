-- Schema version 15 as the step table leaves it, with a few rows in every table.
-- Input history without device_uuid.

CREATE TABLE decks (deck_uuid BLOB NOT NULL, name TEXT NOT NULL, source_language TEXT NOT NULL, target_languages TEXT NOT NULL, created_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, deleted_at INTEGER NULL, updated_at INTEGER NULL, PRIMARY KEY (deck_uuid));
INSERT INTO decks VALUES
    (X'01890a5dac96774bbcceb302099a8057', 'Spanish', 'spa', '["eng","fra"]', 1000, 3, NULL, 1500),
    (X'01890a5dac96774bbcceb302099a8058', 'Old deck', 'eng', '["eng"]', 2000, 1, 5000, NULL);
CREATE TABLE phrases (phrase_uuid BLOB NOT NULL, deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, content TEXT NOT NULL, cue TEXT NOT NULL, content_mime_type INTEGER NOT NULL DEFAULT 0, cue_mime_type INTEGER NOT NULL DEFAULT 0, answers BLOB NOT NULL CHECK (LENGTH(answers) % 2 = 0), last_answered_at INTEGER NULL, next_repeat_at INTEGER NOT NULL, postpone_repeat_till INTEGER NOT NULL, created_at INTEGER NOT NULL, deleted_at INTEGER NULL, updated_at INTEGER NULL, version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (phrase_uuid));
CREATE INDEX idx_phrases_deck_created ON phrases(deck_uuid, created_at, next_repeat_at, postpone_repeat_till);
CREATE INDEX idx_phrases_deck_content ON phrases(deck_uuid, content);
CREATE INDEX idx_phrases_deck_cue ON phrases(deck_uuid, cue);
CREATE INDEX idx_phrases_deck_last_answered ON phrases(deck_uuid, last_answered_at);
INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, last_answered_at, next_repeat_at, postpone_repeat_till, created_at, deleted_at, updated_at, version) VALUES
    (X'01890a5dac96774bbcceb302099a8101', X'01890a5dac96774bbcceb302099a8057', 'hola', 'hello', X'3c00', 5000, 90000, 1000, 1000, NULL, 4000, 2),
    (X'01890a5dac96774bbcceb302099a8102', X'01890a5dac96774bbcceb302099a8057', 'adiós', '', X'', NULL, 3000, 1100, 1100, 6000, NULL, 1),
    (X'01890a5dac96774bbcceb302099a8103', X'01890a5dac96774bbcceb302099a8058', '', 'cue only', X'bc003c00', 7000, 4000, 1200, 1200, NULL, NULL, 5);
CREATE TABLE sync_locks (id INTEGER NOT NULL, holder_id TEXT NOT NULL, acquired_at INTEGER NOT NULL, PRIMARY KEY (id));
INSERT INTO sync_locks VALUES (1, 'holder-x', 7000);
CREATE TABLE sync_metadatas (id INTEGER NOT NULL, last_synced_at INTEGER NOT NULL, PRIMARY KEY (id), CHECK (id = 1));
INSERT INTO sync_metadatas VALUES (1, 8000);
CREATE TABLE outboxes (mutation_uuid BLOB NOT NULL, object_uuid BLOB NOT NULL, object_type TEXT NOT NULL, object_data TEXT NOT NULL, base_version INTEGER NOT NULL, queued_at INTEGER NOT NULL, retry_after INTEGER NULL, attempt_count INTEGER NOT NULL DEFAULT 0, last_attempt_status INTEGER NULL, last_attempt_message TEXT NULL, PRIMARY KEY (mutation_uuid), UNIQUE (object_uuid), CHECK (object_type IN ('deck', 'phrase', 'persisted_monthly_stat')), CHECK (last_attempt_status IS NULL OR (last_attempt_status >= 0 AND last_attempt_status <= 7)));
INSERT INTO outboxes VALUES
    (X'01890a5dac96774bbcceb302099a8201', X'01890a5dac96774bbcceb302099a8101', 'phrase', '{"content":"hola"}', 0, 9000, NULL, 0, NULL, NULL),
    (X'01890a5dac96774bbcceb302099a8202', X'01890a5dac96774bbcceb302099a8057', 'deck', '{}', 3, 9100, 9500, 2, 4, 'conflict');
CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key));
INSERT INTO settings VALUES ('apiBaseUrl', 'https://127.0.0.1:1/api'), ('email', '');
CREATE TABLE ephemeral_daily_stats (deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, day TEXT NOT NULL, n_new_phrases INTEGER NOT NULL DEFAULT 0, n_answers INTEGER NOT NULL DEFAULT 0, n_correct_answers INTEGER NOT NULL DEFAULT 0, session_duration_seconds INTEGER NULL, learned_phrase_quantity REAL NOT NULL DEFAULT 0.0, PRIMARY KEY (deck_uuid, day), CHECK (n_new_phrases >= 0), CHECK (n_answers >= 0), CHECK (n_correct_answers >= 0 AND n_correct_answers <= n_answers), CHECK (session_duration_seconds IS NULL OR session_duration_seconds >= 0));
CREATE TABLE ephemeral_monthly_stats (deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, month TEXT NOT NULL, n_new_phrases INTEGER NOT NULL DEFAULT 0, n_answers INTEGER NOT NULL DEFAULT 0, n_correct_answers INTEGER NOT NULL DEFAULT 0, learned_phrase_quantity REAL NOT NULL DEFAULT 0.0, PRIMARY KEY (deck_uuid, month), CHECK (n_new_phrases >= 0), CHECK (n_answers >= 0), CHECK (n_correct_answers >= 0 AND n_correct_answers <= n_answers));
CREATE TABLE persisted_monthly_stats (persisted_monthly_stat_uuid BLOB NOT NULL, deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, month TEXT NOT NULL, n_answers INTEGER NOT NULL DEFAULT 0, session_duration_seconds INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, updated_at INTEGER NULL, PRIMARY KEY (persisted_monthly_stat_uuid), UNIQUE (deck_uuid, month), CHECK (n_answers >= 0), CHECK (session_duration_seconds >= 0), CHECK (version >= 1));
INSERT INTO ephemeral_daily_stats VALUES (X'01890a5dac96774bbcceb302099a8057', '20240102', 1, 2, 1, NULL, 0.5);
INSERT INTO ephemeral_monthly_stats VALUES (X'01890a5dac96774bbcceb302099a8057', '202401', 1, 2, 1, -0.25);
INSERT INTO persisted_monthly_stats VALUES (X'01890a5dac96774bbcceb302099a8301', X'01890a5dac96774bbcceb302099a8057', '202401', 2, 60, 9000, 1, NULL);
INSERT INTO outboxes VALUES
    (X'01890a5dac96774bbcceb302099a8203', X'01890a5dac96774bbcceb302099a8301', 'persisted_monthly_stat', '{}', 0, 9200, NULL, 0, NULL, NULL);
CREATE TABLE dict_lookup_cache (dictionary_uuid TEXT NOT NULL, queried_word TEXT NOT NULL, serialised_articles BLOB NOT NULL, last_accessed_at INTEGER NOT NULL, PRIMARY KEY (dictionary_uuid, queried_word));
CREATE TABLE dict_article_cache (dictionary_uuid TEXT NOT NULL, article_uuid TEXT NOT NULL, title TEXT NOT NULL, compressed_body BLOB NOT NULL, uncompressed_size INTEGER NOT NULL, expires_at INTEGER NULL, last_accessed_at INTEGER NOT NULL, PRIMARY KEY (dictionary_uuid, article_uuid));
CREATE TABLE dict_grep_cache (dictionary_uuid TEXT NOT NULL, query TEXT NOT NULL, case_sensitive INTEGER NOT NULL, compressed_result BLOB NOT NULL, uncompressed_size INTEGER NOT NULL, expires_at INTEGER NOT NULL, last_accessed_at INTEGER NOT NULL, PRIMARY KEY (dictionary_uuid, query, case_sensitive));
CREATE INDEX idx_dict_lookup_cache_last_accessed_at ON dict_lookup_cache (last_accessed_at);
CREATE INDEX idx_dict_article_cache_last_accessed_at ON dict_article_cache (last_accessed_at);
CREATE INDEX idx_dict_article_cache_uncompressed_size ON dict_article_cache (uncompressed_size);
CREATE INDEX idx_dict_grep_cache_last_accessed_at ON dict_grep_cache (last_accessed_at);
CREATE INDEX idx_dict_grep_cache_uncompressed_size ON dict_grep_cache (uncompressed_size);
INSERT INTO dict_lookup_cache VALUES ('dict-1', 'hola', X'0a00', 100);
INSERT INTO dict_article_cache VALUES ('dict-1', 'art-1', 'Hola', X'28b52ffd', 5, NULL, 100);
INSERT INTO dict_grep_cache VALUES ('dict-1', 'ho', 0, X'28b52ffd', 4, 200, 100);
CREATE TABLE text_history_items (text_history_item_uuid BLOB NOT NULL, deck_uuid BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE, history_type TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', cue TEXT NOT NULL DEFAULT '', updated_at INTEGER NOT NULL, PRIMARY KEY (text_history_item_uuid), UNIQUE (deck_uuid, history_type, content, cue), CHECK (content != '' OR cue != ''), CHECK (length(content) <= 1000), CHECK (length(cue) <= 1000));
CREATE INDEX idx_text_history_items_deck_updated ON text_history_items(deck_uuid, updated_at DESC);
INSERT INTO text_history_items VALUES (X'7d2f0c3e9a1b4c5d8e6f0a1b2c3d4e5f', X'01890a5dac96774bbcceb302099a8057', 'HISTORY_TYPE_ADDED', 'hola', 'hello', 9300);
PRAGMA user_version = 15;
