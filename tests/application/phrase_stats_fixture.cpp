/*
 * Wires a real database file in a temporary directory to a statistics writer and the phrase use
 * cases, all driven by the test loop's fake clock and executor, and creates two decks to work in.
 * The helpers that write through the use cases drain the writer's hooks afterwards, so later reads
 * see finished statistics rows. The read helpers go straight to the DAOs or the raw connection,
 * and snapshot renders whole tables as text so a test can compare states before and after an
 * operation. Members are built in declaration order, so TZ is already set when the loop, the
 * directory and the database are created.
 */
#include "phrase_stats_fixture.h"

#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/stats_dao.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <variant>

namespace mivor::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // getenv gives null when TZ is unset; m_saved then stays empty, and the destructor unsets TZ
    // instead of restoring a value.
    if (const char* saved = std::getenv("TZ")) {
        m_saved = saved;
    }
    // tzset makes the C library reread TZ, so local-time conversions use the new zone at once.
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_saved) {
        setenv("TZ", m_saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

PhraseStatsTest::PhraseStatsTest() {
    // The database and the UUIDv7 generator share this clock, so stored timestamps and new UUIDs
    // follow setNow and advance.
    const core::Clock& clock = m_loop.scheduler().clock();
    m_database = std::make_unique<db::MivorDatabase>(
        db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()), clock);
    auto newUuid = [&clock] { return core::uuidV7(clock); };
    m_writer = std::make_unique<app::StatsWriter>(*m_database, newUuid, m_loop.executor());
    // The lambda reads m_writer when it is called, so it sees the writer built above; each
    // recorded count lets a test check that a hook had already started when the callback ran.
    auto onDataChanged = [this] { m_pendingAtCallback.push_back(m_writer->pendingHooks()); };
    m_useCases = std::make_unique<app::PhraseUseCases>(
        *m_database, newUuid, onDataChanged, *m_writer, core::AppLogger::instance("backend"));
    // Decks are written through the DAO, so they start no hooks and no data-changed callbacks.
    createDeck(kDeckA);
    createDeck(kDeckB);
}

PhraseStatsTest::~PhraseStatsTest() {
    // Hooks a failing test left behind run before the writer goes.
    m_loop.runUntilIdle();
}

void PhraseStatsTest::createDeck(const std::string& deckUuid) {
    db::Deck deck;
    deck.deckUuid = deckUuid;
    // substr(34) keeps the last two characters of a 36-character UUID, giving the two decks
    // distinct names; it throws for a UUID shorter than 34 characters.
    deck.name = "Deck " + deckUuid.substr(34);
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["deu"])";
    // The deck is dated 100 days before kStart, well before any answer the tests record.
    deck.createdAt = kStart - 100 * kDay;
    database().deckDao().createDeck(deck);
}

db::Phrase PhraseStatsTest::createPhrase(const std::string& deckUuid, const std::string& content) {
    // Unlike calling useCases().create directly, the hooks are drained before the phrase is
    // returned.
    db::Phrase phrase = useCases().create(app::CreatePhraseInput{deckUuid, content, "cue"});
    drain();
    return phrase;
}

void PhraseStatsTest::answer(const std::string& phraseUuid, core::UtcMicros at, bool correct) {
    useCases().recordAnswer(app::RecordAnswerInput{phraseUuid, at, correct});
    drain();
}

std::optional<db::EphemeralDailyStat> PhraseStatsTest::daily(const std::string& deckUuid,
                                                             const std::string& day) {
    auto rows = database().statsDao().getEphemeralDailyStatsByRange(deckUuid, day, day);
    // The range runs from the key to itself, so at most the first matching row is returned.
    return rows.empty() ? std::nullopt : std::optional(rows.front());
}

std::optional<db::EphemeralMonthlyStat> PhraseStatsTest::monthly(const std::string& deckUuid,
                                                                 const std::string& month) {
    auto rows = database().statsDao().getEphemeralMonthlyStatsByRange(deckUuid, month, month);
    return rows.empty() ? std::nullopt : std::optional(rows.front());
}

std::optional<db::PersistedMonthlyStat> PhraseStatsTest::persisted(const std::string& deckUuid,
                                                                   const std::string& month) {
    return database().statsDao().getPersistedMonthlyStatByDeckAndMonth(deckUuid, month);
}

db::Phrase PhraseStatsTest::storedPhrase(const std::string& phraseUuid) {
    std::optional<db::Phrase> row =
        database().phraseDao().getPhraseByUuidIncludingDeleted(phraseUuid);
    // ADD_FAILURE does not stop the test, and a default phrase is returned so the caller can go
    // on.
    if (!row) {
        ADD_FAILURE() << "no phrase " << phraseUuid;
        return {};
    }
    return *row;
}

std::vector<core::Answer> PhraseStatsTest::storedHistory(const std::string& phraseUuid) {
    const db::Phrase row = storedPhrase(phraseUuid);
    // The answers blob is decoded together with lastAnsweredAt from the same row.
    return core::decodeAnswerHistory(row.answers, row.lastAnsweredAt);
}

std::optional<db::OutboxItem> PhraseStatsTest::queued(const std::string& objectUuid) {
    return database().outboxDao().getByObjectUuid(objectUuid);
}

std::int64_t PhraseStatsTest::count(const std::string& table) {
    // The argument is pasted into the SQL, so callers may append a WHERE clause to the table name;
    // COUNT(*) always yields one row, so the result can be dereferenced.
    return database().connection().selectFirst("SELECT COUNT(*) AS n FROM " + table)->integer("n");
}

const std::vector<std::string> PhraseStatsTest::kChangedTables = {
    "phrases", "outboxes", "ephemeral_daily_stats", "ephemeral_monthly_stats",
    "persisted_monthly_stats"};
const std::vector<std::string> PhraseStatsTest::kStatsTables = {
    "ephemeral_daily_stats", "ephemeral_monthly_stats", "persisted_monthly_stats"};

std::vector<std::string> PhraseStatsTest::snapshot(const std::vector<std::string>& tables) {
    std::vector<std::string> lines;
    for (const std::string& table : tables) {
        for (const db::ResultRow& row :
             database().connection().select("SELECT * FROM " + table + " ORDER BY rowid")) {
            std::string line = table;
            for (std::size_t i = 0; i < row.size(); ++i) {
                line += std::visit(
                    [](const auto& value) -> std::string {
                        using T = std::decay_t<decltype(value)>;
                        // Each column becomes "|" plus its text: NULL as "|null", bytes as "|x"
                        // plus hex digits, for example {0x01, 0xab} as "|x01ab", and any other
                        // value as fmt formats it.
                        if constexpr (std::is_same_v<T, std::monostate>) {
                            return "|null";
                        } else if constexpr (std::is_same_v<T, db::Bytes>) {
                            return fmt::format("|x{:02x}", fmt::join(value, ""));
                        } else {
                            return fmt::format("|{}", value);
                        }
                    },
                    row.at(i).storage());
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace mivor::test
