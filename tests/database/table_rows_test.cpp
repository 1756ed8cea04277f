// The tables' constraints and the typed layer's conversions on a real file.

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database/typed_rows.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace mivor::test {
namespace {

using db::SqlValue;

class TableRowsTest : public DatabaseFileTest {
protected:
    // Runs the write and returns SQLite's message if it throws SqliteException, or "accepted" if
    // it completes; other exception types pass out of the helper.
    std::string sqliteFailure(const std::function<void()>& write) {
        try {
            write();
        } catch (const db::SqliteException& error) {
            return error.what();
        }
        return "accepted";
    }
};

TEST_F(TableRowsTest, PhraseNeedsAnExistingDeck) {
    // Foreign keys are enforced on this connection: a phrase naming a missing deck is refused, and
    // the same insert passes once the deck exists.
    EXPECT_EQ(sqliteFailure([&] { insertPhrase(kPhraseA, kDeckA); }),
              "FOREIGN KEY constraint failed");
    insertDeck(kDeckA);
    EXPECT_EQ(sqliteFailure([&] { insertPhrase(kPhraseA, kDeckA); }), "accepted");
}

TEST_F(TableRowsTest, DeletingADeckRowCascadesToEveryDependentTable) {
    insertDeck(kDeckA);
    insertDeck(kDeckB);
    insertPhrase(kPhraseA, kDeckA);
    insertPhrase(kPhraseB, kDeckB);
    // Each deck gets one row in every dependent table, so after deck A is deleted each table
    // should keep exactly deck B's row.
    for (const char* deck : {kDeckA, kDeckB}) {
        db::insertRow(connection(), db::EphemeralDailyStatsCompanion::insert(deck, "20250101"));
        db::insertRow(connection(), db::EphemeralMonthlyStatsCompanion::insert(deck, "202501"));
        // The stat's own UUID is the deck's with its first character replaced by 'f', a distinct
        // key for each deck.
        db::insertRow(connection(), db::PersistedMonthlyStatsCompanion::insert(
                                        std::string(deck).replace(0, 1, "f"), deck, "202501", 1));
        connection().execute(
            "INSERT INTO search_history_records (deck_uuid, query, source, result_signature, "
            "last_used_at) VALUES (?, 'q', 'deck', 's', 1)",
            {SqlValue::uuid(deck)});
        // The item UUID is derived the same way with 'e', so it differs from both the deck's and
        // the stat's.
        connection().execute(
            "INSERT INTO text_history_items (text_history_item_uuid, deck_uuid, history_type, "
            "content, updated_at) VALUES (?, ?, 'HISTORY_TYPE_ADDED', 'c', 1)",
            {SqlValue::uuid(std::string(deck).replace(0, 1, "e")), SqlValue::uuid(deck)});
    }
    // Only deck A goes; the cascade must remove A's rows from all six tables and leave B's.
    connection().execute("DELETE FROM decks WHERE deck_uuid = ?", {SqlValue::uuid(kDeckA)});
    for (const char* table :
         {"phrases", "ephemeral_daily_stats", "ephemeral_monthly_stats", "persisted_monthly_stats",
          "search_history_records", "text_history_items"}) {
        // Streaming the table name labels whichever count fails.
        EXPECT_EQ(count(table), 1) << table;
    }
}

TEST_F(TableRowsTest, AbsentColumnsReadBackWithTheirDefaults) {
    insertDeck(kDeckA);
    insertPhrase(kPhraseA, kDeckA);
    db::insertRow(connection(),
                  db::OutboxesCompanion::insert("01890a5d-0000-7000-8000-000000000001", kPhraseA,
                                                "phrase", "{}", 0, 5));
    db::insertRow(connection(), db::EphemeralDailyStatsCompanion::insert(kDeckA, "20250101"));
    db::insertRow(connection(),
                  db::PersistedMonthlyStatsCompanion::insert(kPhraseB, kDeckA, "202501", 9));

    // Columns the companions left out read back with the schema defaults: a deck starts at version
    // 1 with no deletion time.
    const db::Deck deck = db::readDeck(connection().select("SELECT * FROM decks").at(0));
    EXPECT_EQ(deck.version, 1);
    EXPECT_EQ(deck.deletedAt, std::nullopt);

    const db::Phrase phrase = db::readPhrase(connection().select("SELECT * FROM phrases").at(0));
    // Both MIME columns default to text/plain, the phrase's version to 1, and the answers to an
    // empty blob.
    EXPECT_EQ(phrase.contentMimeType, db::MimeType::textPlain);
    EXPECT_EQ(phrase.cueMimeType, db::MimeType::textPlain);
    EXPECT_EQ(phrase.version, 1);
    EXPECT_TRUE(phrase.answers.empty());

    const db::OutboxItem item =
        db::readOutboxItem(connection().select("SELECT * FROM outboxes").at(0));
    // A fresh outbox item has no attempts yet, so its retry time and last attempt status and
    // message are absent.
    EXPECT_EQ(item.attemptCount, 0);
    EXPECT_EQ(item.retryAfter, std::nullopt);
    EXPECT_EQ(item.lastAttemptStatus, std::nullopt);
    EXPECT_EQ(item.lastAttemptMessage, std::nullopt);

    const auto daily = db::readEphemeralDailyStat(
        connection().select("SELECT * FROM ephemeral_daily_stats").at(0));
    // An unspecified daily stat reads back as zero counters, one absent field and 0.0.
    EXPECT_EQ(daily, (db::EphemeralDailyStat{kDeckA, "20250101", 0, 0, 0, std::nullopt, 0.0}));

    const auto persisted = db::readPersistedMonthlyStat(
        connection().select("SELECT * FROM persisted_monthly_stats").at(0));
    // The 9 passed to insert comes back in its place, and version takes its default of 1.
    EXPECT_EQ(persisted,
              (db::PersistedMonthlyStat{kPhraseB, kDeckA, "202501", 0, 0, 9, 1, std::nullopt}));
}

TEST_F(TableRowsTest, RowsRoundTripThroughTheirValueSets) {
    insertDeck(kDeckA);
    // The values differ from the defaults, so a conversion that drops or alters a field breaks
    // equality; the four-byte answers blob has the even length the phrases CHECK requires.
    const db::Phrase phrase{kPhraseA,
                            kDeckA,
                            "hola",
                            "",
                            db::MimeType::textPlain,
                            db::MimeType::textPlain,
                            db::Bytes{0x3c, 0x00, 0xbc, 0x00},
                            77,
                            100,
                            50,
                            1,
                            std::nullopt,
                            3,
                            4};
    db::insertRow(connection(), phrase.toCompanion());
    EXPECT_EQ(db::readPhrase(connection().select("SELECT * FROM phrases").at(0)), phrase);

    // The negative fractional last field checks that the float column keeps sign and fraction
    // through the round trip.
    const db::EphemeralMonthlyStat monthly{kDeckA, "202501", 1, 3, 2, -1.5};
    db::insertRow(connection(), monthly.toCompanion());
    EXPECT_EQ(db::readEphemeralMonthlyStat(
                  connection().select("SELECT * FROM ephemeral_monthly_stats").at(0)),
              monthly);
}

TEST_F(TableRowsTest, JoinedRowsReadUnderATablePrefix) {
    insertDeck(kDeckA);
    insertPhrase(kPhraseA, kDeckA);
    // The deck's columns are aliased under a "d." prefix, while p.* keeps the phrase's plain
    // column names in the same row.
    const auto row = connection()
                         .select(
                             "SELECT d.deck_uuid AS \"d.deck_uuid\", d.name AS \"d.name\", "
                             "p.* FROM decks d JOIN phrases p ON p.deck_uuid = d.deck_uuid")
                         .at(0);
    EXPECT_EQ(row.uuid("d.deck_uuid"), kDeckA);
    // Without a prefix, readPhrase reads the unprefixed columns even though deck columns share the
    // row.
    EXPECT_EQ(db::readPhrase(row).phraseUuid, kPhraseA);
    // With prefix "d", readDeck looks for d.<column>, so a required column the query did not
    // select throws StateError.
    EXPECT_THROW(db::readDeck(row, "d"), core::StateError) << "d.created_at is not selected";
}

// One constraint case: a test name, a raw statement that bypasses the typed layer, and SQLite's
// exact failure message.
struct ConstraintRow {
    const char* name;
    const char* sql;
    const char* failure;
};

// Lets gtest show a case by its name instead of dumping the struct's bytes.
void PrintTo(const ConstraintRow& row, std::ostream* out) {
    *out << row.name;
}

class TableConstraintTest : public TableRowsTest,
                            public testing::WithParamInterface<ConstraintRow> {};

TEST_P(TableConstraintTest, RefusedWithSqlitesMessage) {
    // Every case starts from a deck that satisfies the foreign keys and a persisted stat for
    // 202501, which SecondRecordOfAMonth collides with.
    insertDeck(kDeckA);
    db::insertRow(connection(), db::PersistedMonthlyStatsCompanion::insert(
                                    "01890a5d-0000-7000-8000-0000000000aa", kDeckA, "202501", 1));
    const std::string sql = GetParam().sql;
    // The deck UUID is bound only when the statement has a placeholder; MetadataIdTwo has none.
    const db::SqlParams params = sql.find('?') == std::string::npos
                                     ? db::SqlParams{}
                                     : db::SqlParams{SqlValue::uuid(kDeckA)};
    EXPECT_EQ(sqliteFailure([&] { connection().execute(sql, params); }), GetParam().failure);
}

// Each case breaks one rule: OddAnswers stores a three-byte answers blob, MoreCorrectThanAnswers
// claims 2 correct out of 1, PersistedVersionZero has version 0 below 1, SecondRecordOfAMonth
// repeats deck and month, OutboxStatusEight is one past 7, OutboxTypeIsCaseSensitive writes
// 'Deck', and MetadataIdTwo uses id 2. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Database, TableConstraintTest,
    testing::Values(
        ConstraintRow{"OddAnswers",
                      "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, "
                      "next_repeat_at, postpone_repeat_till, created_at) VALUES (X'01', ?, '', '', "
                      "X'000000', 1, 1, 1)",
                      "CHECK constraint failed: LENGTH(answers) % 2 = 0"},
        ConstraintRow{"MoreCorrectThanAnswers",
                      "INSERT INTO ephemeral_daily_stats (deck_uuid, day, n_answers, "
                      "n_correct_answers) VALUES (?, '20250101', 1, 2)",
                      "CHECK constraint failed: n_correct_answers >= 0 AND n_correct_answers <= "
                      "n_answers"},
        ConstraintRow{
            "PersistedVersionZero",
            "INSERT INTO persisted_monthly_stats (persisted_monthly_stat_uuid, deck_uuid, "
            "month, created_at, version) VALUES (X'02', ?, '202502', 1, 0)",
            "CHECK constraint failed: version >= 1"},
        ConstraintRow{
            "SecondRecordOfAMonth",
            "INSERT INTO persisted_monthly_stats (persisted_monthly_stat_uuid, deck_uuid, "
            "month, created_at) VALUES (X'03', ?, '202501', 1)",
            "UNIQUE constraint failed: persisted_monthly_stats.deck_uuid, "
            "persisted_monthly_stats.month"},
        ConstraintRow{
            "OutboxStatusEight",
            "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
            "base_version, queued_at, last_attempt_status) VALUES (X'04', ?, 'deck', '{}', "
            "0, 1, 8)",
            "CHECK constraint failed: last_attempt_status IS NULL OR (last_attempt_status "
            ">= 0 AND last_attempt_status <= 7)"},
        ConstraintRow{"OutboxTypeIsCaseSensitive",
                      "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
                      "base_version, queued_at) VALUES (X'05', ?, 'Deck', '{}', 0, 1)",
                      "CHECK constraint failed: object_type IN ('deck', 'phrase', "
                      "'persisted_monthly_stat')"},
        ConstraintRow{"MetadataIdTwo",
                      "INSERT INTO sync_metadatas (id, last_synced_at) VALUES (2, 1)",
                      "CHECK constraint failed: id = 1"}),
    [](const testing::TestParamInfo<ConstraintRow>& row) { return std::string(row.param.name); });

TEST_F(TableRowsTest, StoredMimeCodeOtherThanZeroFailsTheWholeRow) {
    insertDeck(kDeckA);
    insertPhrase(kPhraseA, kDeckA);
    // Writes code 1 straight into the column, past the typed layer, so only the read can catch it.
    connection().execute("UPDATE phrases SET content_mime_type = 1");
    try {
        // The read throws ArgumentError for the whole row instead of returning a phrase with a bad
        // field.
        db::readPhrase(connection().select("SELECT * FROM phrases").at(0));
        FAIL();
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Invalid MIME type code: 1");
    }
}

TEST_F(TableRowsTest, UuidsAndTimesAreStoredAsDeclared) {
    // An uppercase UUID without hyphens is accepted and stored as a 16-byte blob, which renders as
    // lowercase hex; created_at is stored as an integer.
    db::insertRow(connection(), db::DecksCompanion::insert("01890A5DAC96774BBCCEB302099A8057", "D",
                                                           "eng", "[]", 1));
    EXPECT_EQ(renderRows(connection(), "SELECT deck_uuid, created_at FROM decks"),
              (std::vector<RawRow>{{"x:01890a5dac96774bbcceb302099a8057", "i:1"}}));
    // Reading turns the blob back into kDeckA's string form.
    EXPECT_EQ(db::readDeck(connection().select("SELECT * FROM decks").at(0)).deckUuid, kDeckA);

    try {
        // A value that is not a UUID is refused with ArgumentError, and the message names the
        // value.
        db::insertRow(connection(), db::DecksCompanion::insert("abc", "D", "eng", "[]", 1));
        FAIL();
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "Invalid UUID format: abc");
    }

    // The blob written here is 15 bytes, one short, so reading the row fails the 16-byte check.
    connection().execute("UPDATE decks SET deck_uuid = X'0102030405060708090a0b0c0d0e0f'");
    try {
        db::readDeck(connection().select("SELECT * FROM decks").at(0));
        FAIL();
    } catch (const core::ArgumentError& error) {
        EXPECT_EQ(error.message(), "UUID must be exactly 16 bytes");
    }
}

TEST_F(TableRowsTest, NullInANotNullColumnFailsTheRead) {
    // A NULL cell makes text() throw StateError, while optionalText() maps it to nullopt.
    const auto row = connection().select("SELECT NULL AS name").at(0);
    EXPECT_THROW(row.text("name"), core::StateError);
    EXPECT_EQ(row.optionalText("name"), std::nullopt);
}

TEST_F(TableRowsTest, MissingRequiredColumnFailsBeforeAnyStatement) {
    TraceRecorder trace(database());
    auto deck = db::DecksCompanion::insert(kDeckA, "D", "eng", "[]", 1);
    // Emptying targetLanguages leaves a required column without a value.
    deck.targetLanguages = {};
    EXPECT_THROW(db::insertRow(connection(), deck), core::ArgumentError);
    // insertRow fails while building the statement, so the trace shows no INSERT reached SQLite.
    EXPECT_TRUE(trace.startingWith({"INSERT"}).empty());
}

TEST_F(TableRowsTest, EmptyBlobAndEmptyTextAreNotNull) {
    // An empty value and a phrase's empty answers must be stored as empty values of their types,
    // not as NULL.
    db::insertRow(connection(), db::SettingsCompanion::insert("email", ""));
    insertDeck(kDeckA);
    insertPhrase(kPhraseA, kDeckA);
    EXPECT_EQ(renderRows(connection(), "SELECT value FROM settings"),
              (std::vector<RawRow>{{"t:"}}));
    // typeof gives blob and length gives 0 for the answers, so the column holds an empty blob
    // rather than NULL.
    EXPECT_EQ(renderRows(connection(), "SELECT typeof(answers), length(answers) FROM phrases"),
              (std::vector<RawRow>{{"t:blob", "i:0"}}));
}

}  // namespace
}  // namespace mivor::test
