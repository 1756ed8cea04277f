// Costs of the phrase selections on a large generated file: 100 000 phrases in
// one deck and 100 000 spread over 19 others, inserted in creation order,
// Latin and Cyrillic texts, 0 to 60 answers, 10 % deleted. The argument is the
// share of due phrases in percent (1 or 90); each share has its own file.
//
// Baseline (same run): counting the big deck's live phrases through
// idx_phrases_deck_created. The "Planner" variants run the same statements
// without the access paths the DAO names, to show what those paths save.
//
// BM_HeavyUserScreen: each screen's call on a heavy user's file
// (heavy_user_file.h: rows not stored in creation order), as the worker makes
// it, against the screen's plain statement written out, run bare on its
// own SQLite connection with the same 64 MiB page cache. Both run in each
// iteration, one after the other. Counters: workerMs, bareMs and their ratio
// with both caches holding the file; firstWorkerMs and firstBareMs, the first
// call on a freshly opened connection (its page cache still empty).

#include "application/usecases/deck_use_cases.h"
#include "bare_sqlite.h"
#include "bench_corpus.h"
#include "core/clock.h"
#include "core/randomness.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/settings_dao.h"
#include "database/stats_dao.h"
#include "database/uuid_converter.h"
#include "heavy_user_file.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mivor::core::UtcMicros;
using mivor::db::MivorDatabase;
using mivor::db::SqlValue;

// The big deck takes every even-numbered phrase of generate's loop, so it ends with exactly this
// many rows; the odd-numbered phrases, also this many, go to the other decks.
constexpr int kBigDeckPhrases = 100'000;
constexpr int kOtherPhrases = 100'000;
// Deck 0 is the big deck; decks 1 to 19 share kOtherPhrases between them.
constexpr int kDecks = 20;
// Each deck gets one monthly statistics row per month, January 2021 to December 2023.
constexpr int kMonths = 36;
constexpr UtcMicros kNow = 1'700'000'000'000'000;
constexpr UtcMicros kSecond = 1'000'000;
constexpr UtcMicros kDay = 86'400 * kSecond;
// Creation times are 400 s apart across all 200 000 phrases: 200 000 × 400 s = 80 000 000 s, about
// 926 days.
constexpr UtcMicros kStep = 400 * kSecond;
// The newest phrase, i = 199 999, is created at kFirstCreated + 199 999 × kStep = kNow − kStep −
// kDay, so every creation time lies more than a day before kNow.
constexpr UtcMicros kFirstCreated = kNow - (kBigDeckPhrases + kOtherPhrases) * kStep - kDay;

// Function-local static, built on first use and shared by generate and every database opened on
// these files, so they all see the same fixed now.
const mivor::bench::FixedClock& fixedClock() {
    static const mivor::bench::FixedClock clock(kNow);
    return clock;
}

using mivor::bench::deckUuid;
using mivor::bench::Words;

// Fills a new file with decks, monthly statistics and phrases in one transaction. The generator is
// seeded with the due share, so each share's file is the same from run to run; the order of the
// random() calls fixes the content, so adding, removing or reordering a draw changes every row
// after it.
void generate(const fs::path& file, int duePercent) {
    MivorDatabase database(mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
    auto& connection = database.connection();
    std::mt19937_64 random(duePercent);
    Words words(random);
    connection.transaction([&] {
        for (int deck = 0; deck < kDecks; ++deck) {
            connection.execute(
                "INSERT INTO decks (deck_uuid, name, source_language, target_languages, "
                "created_at) VALUES (?, ?, 'eng', '[\"rus\"]', ?)",
                {SqlValue::uuid(deckUuid(deck)), "Deck " + std::to_string(deck), kFirstCreated});
            // Month 0 gives "202101" and month 35 gives "202312"; learned_phrase_quantity rises by
            // 0.5 a month, the value sumLearnedPhraseQuantityByDeckUuids adds up.
            for (int month = 0; month < kMonths; ++month) {
                connection.execute(
                    "INSERT INTO ephemeral_monthly_stats (deck_uuid, month, n_new_phrases, "
                    "n_answers, n_correct_answers, learned_phrase_quantity) VALUES (?, ?, 1, 2, "
                    "1, ?)",
                    {SqlValue::uuid(deckUuid(deck)),
                     fmt::format("{:04}{:02}", 2021 + month / 12, 1 + month % 12), 0.5 * month});
            }
        }
        const int total = kBigDeckPhrases + kOtherPhrases;
        for (int i = 0; i < total; ++i) {
            // Even i goes to deck 0; odd i cycles through decks 1 to 19: i = 1 gives deck 1, i = 3
            // deck 2, i = 37 deck 19, i = 39 deck 1 again.
            const int deck = i % 2 == 0 ? 0 : 1 + (i / 2) % (kDecks - 1);
            // Rows are inserted in creation order, so a walk along the creation index reads the
            // table in its stored order.
            const UtcMicros created = kFirstCreated + i * kStep;
            // 0 to 60 answers; a phrase with none has no last answer, and the others were last
            // answered within a day of creation.
            const int answerCount = static_cast<int>(random() % 61);
            const std::optional<UtcMicros> lastAnswered =
                answerCount == 0
                    ? std::nullopt
                    : std::optional<UtcMicros>(created + static_cast<UtcMicros>(random() % kDay));
            // Roughly duePercent of the phrases are due: their next_repeat_at lies 1 µs to 100
            // days before kNow, the others' as far after.
            const bool due = static_cast<int>(random() % 100) < duePercent;
            const UtcMicros offset = 1 + static_cast<UtcMicros>(random() % (100 * kDay));
            // About one phrase in ten is deleted a day before kNow, so live counts must filter on
            // deleted_at.
            const std::optional<UtcMicros> deleted =
                random() % 10 == 0 ? std::optional<UtcMicros>(kNow - kDay) : std::nullopt;
            // postpone_repeat_till is the creation time, always before kNow, so it never keeps a
            // due phrase out of the due selections; the answers blob has two bytes per answer.
            connection.execute(
                "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, "
                "last_answered_at, next_repeat_at, postpone_repeat_till, created_at, "
                "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {SqlValue::uuid(mivor::core::uuidV7At(created)), SqlValue::uuid(deckUuid(deck)),
                 words.words(1 + static_cast<int>(random() % 4)), words.word(),
                 mivor::db::Bytes(static_cast<std::size_t>(2 * answerCount), 0x11), lastAnswered,
                 due ? kNow - offset : kNow + offset, created, created, deleted});
        }
        // The big deck's newest live phrase is due and was answered last, so
        // the review list takes its NOT EXISTS branch.
        connection.execute(
            "UPDATE phrases SET answers = X'1111', last_answered_at = ?, next_repeat_at = ? "
            "WHERE rowid = (SELECT rowid FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL "
            "ORDER BY created_at DESC LIMIT 1)",
            {kNow - 1, kNow - 1, SqlValue::uuid(deckUuid(0))});
    });
    // A TRUNCATE checkpoint copies the write-ahead log into the main file and empties the log, so
    // the benchmarks start with no log left over from generation.
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The generated files, one per due share, removed at exit.
class Workspace {
public:
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the directory,
    // so the buffer must be writable, which data() gives.
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "mivor_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern;
    }
    ~Workspace() {
        // The databases close first, so no connection holds a file while the directory is removed;
        // removal errors are ignored in the destructor.
        m_open.clear();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // The database on the file with that due share, generated at first use.
    MivorDatabase& database(int duePercent) {
        // operator[] inserts an empty pointer for a new share, which marks its file as not yet
        // generated.
        auto& open = m_open[duePercent];
        if (!open) {
            const fs::path file = m_dir / fmt::format("due{}.db", duePercent);
            // generate's own database closes when it returns, so this connection opens on a
            // complete, checkpointed file.
            generate(file, duePercent);
            open = std::make_unique<MivorDatabase>(
                mivor::db::openMivorDatabaseConnection(file.string()), fixedClock());
        }
        return *open;
    }

private:
    // Temporary directory holding one due<share>.db file per share asked for.
    fs::path m_dir;
    // Open databases keyed by due share; only shares that a benchmark asked for get a file.
    std::map<int, std::unique_ptr<MivorDatabase>> m_open;
};

// Shared by every benchmark, so each share's file is generated once, by the first benchmark that
// asks, before its timed loop; the static's destructor removes the files at exit.
Workspace& workspace() {
    static Workspace shared;
    return shared;
}

// The benchmark argument is the due share, 1 or 90, set by dueShares.
MivorDatabase& databaseFor(const benchmark::State& state) {
    return workspace().database(static_cast<int>(state.range(0)));
}

// Cached so each iteration reuses one string instead of rebuilding the deck's UUID.
const std::string& bigDeck() {
    static const std::string uuid = deckUuid(0);
    return uuid;
}

// All twenty deck UUIDs, for the calls that take a list of decks.
std::vector<std::string> allDecks() {
    std::vector<std::string> decks;
    for (int deck = 0; deck < kDecks; ++deck) {
        decks.push_back(deckUuid(deck));
    }
    return decks;
}

// Runs a raw statement with the big deck bound `deckParams` times.
void runRaw(benchmark::State& state, const char* sql, int deckParams = 1) {
    auto& connection = databaseFor(state).connection();
    // Every parameter is the big deck's UUID, repeated for statements that name the deck more than
    // once; the grouped statements pass 0 and bind nothing.
    const mivor::db::SqlParams params(static_cast<std::size_t>(deckParams),
                                      SqlValue::uuid(bigDeck()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(connection.select(sql, params));
    }
}

// INDEXED BY makes SQLite use idx_phrases_deck_created and fail the statement if that index cannot
// be used, so the baseline always takes the same path.
void BM_Baseline(benchmark::State& state) {
    runRaw(state,
           "SELECT COUNT(*) FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? "
           "AND deleted_at IS NULL");
}

// Both the due list and its count fall in each iteration's time.
void BM_DueListPlusCount(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.getPhrasesDueForReview(bigDeck()));
        benchmark::DoNotOptimize(phrases.getNumberOfPhrasesDueForReview(bigDeck()));
    }
}

void BM_DrawRandomPhrase(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    // A UUID built from the earliest creation time is passed as the phrase to leave out, so the
    // draw is timed with an exclusion given.
    const std::optional<std::string> exclude = mivor::core::uuidV7At(kFirstCreated);
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.drawRandomPhrase(bigDeck(), exclude));
    }
}

void BM_DrawRandomLearntPhrase(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    // Unseeded randomness, so draws differ between runs; kDay is the learnt threshold and {}
    // leaves nothing out.
    mivor::core::DefaultRandomness chance;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.drawRandomLearntPhrase(bigDeck(), kDay, {}, chance));
    }
}

// One third of the deck's creation range, as the scheduling check samples it.
void BM_SampleOneThird(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    // value() throws std::bad_optional_access if the deck has no live phrase; the big deck keeps
    // about 90 000.
    const auto bounds = phrases.getCreatedAtBounds(bigDeck()).value();
    // Integer third of the span; the sample is the middle third, from min + third to min + 2 ×
    // third.
    const UtcMicros third = (bounds.maxCreatedAt - bounds.minCreatedAt) / 3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.samplePhrasesInCreatedAtRange(
            bigDeck(), bounds.minCreatedAt + third, bounds.minCreatedAt + 2 * third, false));
    }
}

void BM_CreatedAtBounds(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.getCreatedAtBounds(bigDeck()));
    }
}

// All twenty decks in one call, set against BM_PlannerGroupedCount's single GROUP BY over the
// whole table.
void BM_CountPhrasesByDeckUuids(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    const std::vector<std::string> decks = allDecks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.countPhrasesByDeckUuids(decks));
    }
}

// Reads the 36 statistics rows of each of the twenty decks written by generate.
void BM_SumLearnedPhraseQuantity(benchmark::State& state) {
    auto& stats = databaseFor(state).statsDao();
    const std::vector<std::string> decks = allDecks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stats.sumLearnedPhraseQuantityByDeckUuids(decks));
    }
}

// Going by the screens below, false asks for all live phrases rather than only never-answered ones
// and true adds the total; 100 is the page, where the screens ask for page 0.
void BM_PageWithTotal(benchmark::State& state) {
    auto& phrases = databaseFor(state).phraseDao();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phrases.getPhrasesByDeckPaged(bigDeck(), false, 100, true));
    }
}

// --- The same statements on SQLite's own choice of index --------------------------

void BM_PlannerDueCount(benchmark::State& state) {
    auto& connection = databaseFor(state).connection();
    // The deck, then kNow for both next_repeat_at and postpone_repeat_till.
    const mivor::db::SqlParams params{SqlValue::uuid(bigDeck()), kNow, kNow};
    for (auto _ : state) {
        benchmark::DoNotOptimize(connection.select(
            "SELECT COUNT(*) AS cnt FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
            "next_repeat_at <= ? AND postpone_repeat_till <= ? AND cue <> '' AND content <> ''",
            params));
    }
}

void BM_PlannerDraw(benchmark::State& state) {
    runRaw(state,
           "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND content != '' "
           "AND cue != '' ORDER BY RANDOM() LIMIT 1");
}

void BM_PlannerBounds(benchmark::State& state) {
    runRaw(state,
           "SELECT MIN(created_at) AS min_created_at, MAX(created_at) AS max_created_at FROM "
           "phrases WHERE deck_uuid = ? AND deleted_at IS NULL");
}

// The statement of BM_PlannerBounds pinned to the creation index, to set against the planner's own
// choice.
void BM_PlannerBoundsOnCreationIndex(benchmark::State& state) {
    runRaw(state,
           "SELECT MIN(created_at) AS min_created_at, MAX(created_at) AS max_created_at FROM "
           "phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND deleted_at IS "
           "NULL");
}

// No deck filter, so runRaw binds no parameter and every deck is counted in one pass.
void BM_PlannerGroupedCount(benchmark::State& state) {
    runRaw(state,
           "SELECT deck_uuid, COUNT(*) AS cnt FROM phrases WHERE deleted_at IS NULL GROUP BY "
           "deck_uuid",
           0);
}

void BM_GroupedCountOnCreationIndex(benchmark::State& state) {
    runRaw(state,
           "SELECT deck_uuid, COUNT(*) AS cnt FROM phrases INDEXED BY idx_phrases_deck_created "
           "WHERE deleted_at IS NULL GROUP BY deck_uuid",
           0);
}

void BM_PlannerDeckCount(benchmark::State& state) {
    runRaw(state, "SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL");
}

// --- A heavy user's screens: the worker's call against its bare statement ----------

using HeavyUser = mivor::bench::HeavyUserFile;
using Param = mivor::bench::BareSqlite::Param;

// Bound both in the worker's learnt draw and in the bare statement as the least gap between last
// answer and next repeat, so both sides select the same phrases.
constexpr std::int64_t kLearntInterval = 5'259'492'000'000;  // the practice's threshold

// Fixed at the heavy file's own now, so the due and answered-today shares built around it hold for
// the worker.
const mivor::bench::FixedClock& heavyUserClock() {
    static const mivor::bench::FixedClock clock(HeavyUser::kNow);
    return clock;
}

// The heavy user's file, generated once, and the worker's database and the bare
// connection on it.
class HeavyUserWorkspace {
public:
    // m_dir is declared first and so built before the body calls file(); the file is generated
    // before either connection opens on it.
    HeavyUserWorkspace() : m_dir("mivor_heavy_user") {
        HeavyUser::generate(file(), heavyUserClock());
        // Members are destroyed in reverse order, so the bare connection and the database close
        // before m_dir is destroyed.
        m_database = openDatabase();
        m_bare = std::make_unique<mivor::bench::BareSqlite>(file().string());
    }

    fs::path file() const { return m_dir.path() / "heavy.db"; }
    MivorDatabase& database() { return *m_database; }
    mivor::bench::BareSqlite& bare() { return *m_bare; }

    // A database on the file, opened (its first statement ran) but with an
    // empty page cache.
    std::unique_ptr<MivorDatabase> openDatabase() const {
        auto opened = std::make_unique<MivorDatabase>(
            mivor::db::openMivorDatabaseConnection(file().string()), heavyUserClock());
        // Running one statement finishes opening the connection, so a first timed call pays for
        // reading pages rather than for the open.
        opened->connection().select("SELECT 1");
        return opened;
    }

private:
    mivor::bench::ScratchDir m_dir;
    std::unique_ptr<MivorDatabase> m_database;
    std::unique_ptr<mivor::bench::BareSqlite> m_bare;
};

// Built on first call, from screens() or BM_HeavyUserScreen, so the heavy file is generated once
// per process.
HeavyUserWorkspace& heavyUser() {
    static HeavyUserWorkspace shared;
    return shared;
}

// One screen: its worker call and its bare statements.
struct Screen {
    // Label shown for the benchmark run.
    const char* name;
    // The worker's call for the screen, through a DAO or use case.
    std::function<void(MivorDatabase&)> worker;
    // The same selection written out as plain statements on the bare connection.
    std::function<void(mivor::bench::BareSqlite&)> bare;
};

const std::vector<Screen>& screens() {
    // Built once; each screen's worker and bare sides share the deck, times and excluded phrase
    // captured here, so they select the same rows.
    static const std::vector<Screen> all = [] {
        const std::string deck = deckUuid(HeavyUser::kBigDeck);
        const auto deckBytes = mivor::db::UuidConverter::toBytes(deck);
        // The bare side binds the UUID as the raw bytes UuidConverter gives, where the worker's
        // calls take the text form.
        const Param deckParam = std::vector<std::uint8_t>(deckBytes.begin(), deckBytes.end());
        // The heavy file has only these two decks, so the bare GROUP BY over the whole table
        // counts the same decks the worker is given.
        const std::vector<std::string> decks = {deck, deckUuid(HeavyUser::kSmallDeck)};
        // A learnt phrase to leave out, as the practice screen leaves out the last one shown.
        static mivor::core::DefaultRandomness chance;
        // Drawn once through the worker's own DAO; value() throws if no learnt phrase exists, and
        // this phrase is left out on both sides of the practice screen.
        const std::string excluded = heavyUser()
                                         .database()
                                         .phraseDao()
                                         .drawRandomLearntPhrase(deck, kLearntInterval, {}, chance)
                                         .value()
                                         .phraseUuid;
        const auto excludedBytes = mivor::db::UuidConverter::toBytes(excluded);
        const Param excludedParam =
            std::vector<std::uint8_t>(excludedBytes.begin(), excludedBytes.end());
        const std::int64_t now = HeavyUser::kNow;
        // Bound on both sides of the three answered-today screens as the lower limit of
        // last_answered_at.
        const std::int64_t midnight = mivor::core::localMidnight(now);
        return std::vector<Screen>{
            {"add phrase: all, page 0 + count",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(
                     db.phraseDao().getPhrasesByDeckPaged(deck, false, 0, true));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 // Page 0 written out as the 50 newest live phrases, followed by the separate
                 // count that the worker's true flag adds.
                 bare.run(
                     "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL ORDER "
                     "BY created_at DESC LIMIT 50 OFFSET 0",
                     {deckParam});
                 bare.run("SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL",
                          {deckParam});
             }},
            {"add phrase: never answered, page 0 + count",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(
                     db.phraseDao().getPhrasesByDeckPaged(deck, true, 0, true));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 // The same page and count restricted to phrases never answered, for the worker's
                 // true filter flag.
                 bare.run(
                     "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
                     "last_answered_at IS NULL ORDER BY created_at DESC LIMIT 50 OFFSET 0",
                     {deckParam});
                 bare.run(
                     "SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL "
                     "AND last_answered_at IS NULL",
                     {deckParam});
             }},
            {"decks: phrase counts",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(db.phraseDao().countPhrasesByDeckUuids(decks));
             },
             [](mivor::bench::BareSqlite& bare) {
                 // Groups the whole table with no deck list; on this two-deck file that yields the
                 // decks the worker is asked about.
                 bare.run(
                     "SELECT deck_uuid, COUNT(*) AS cnt FROM phrases WHERE deleted_at IS NULL "
                     "GROUP BY deck_uuid");
             }},
            {"review: due count",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(db.phraseDao().getNumberOfPhrasesDueForReview(deck));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 // now is bound twice, for next_repeat_at and for postpone_repeat_till.
                 bare.run(
                     "SELECT COUNT(*) FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL "
                     "AND next_repeat_at <= ? AND postpone_repeat_till <= ? AND cue <> '' AND "
                     "content <> ''",
                     {deckParam, now, now});
             }},
            {"review: answered today",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(db.phraseDao().getPhrasesAnsweredSince(deck, midnight));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
                     "last_answered_at >= ?",
                     {deckParam, midnight});
             }},
            {"review: today's histories",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(db.phraseDao().getAnswerHistoriesSince(deck, midnight));
             },
             // Its own statement bare, the same text the worker runs (also
             // the same plan without INDEXED BY), so the ratio is what
             // reading the rows adds.
             [=](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT answers, last_answered_at FROM phrases INDEXED BY "
                     "idx_phrases_live_deck_answered WHERE deck_uuid = ? AND deleted_at IS NULL "
                     "AND last_answered_at >= ?",
                     {deckParam, midnight});
             }},
            // The header's figures as the worker answers them on a return to
            // the review: the due count, then today's answers counted in
            // their histories. Bare, the worker's own two statements (the
            // histories read as two columns, as the worker reads them), so
            // the ratio is what the worker adds to them: binding, copying
            // the rows out and counting today's answers in the histories.
            {"review: quick statistics",
             [=](MivorDatabase& db) {
                 // The use case is built inside the timed call, with two empty callbacks, so its
                 // construction counts in workerMs.
                 mivor::app::DeckUseCases useCases(
                     db, [] {}, [] {}, db.settingsDao());
                 benchmark::DoNotOptimize(
                     useCases.getQuickStats(mivor::app::GetQuickStatsInput{deck}));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 bare.run(
                     "SELECT COUNT(*) AS cnt FROM phrases INDEXED BY "
                     "idx_phrases_reviewable_deck_due WHERE deck_uuid = ? AND deleted_at IS NULL "
                     "AND next_repeat_at <= ? AND postpone_repeat_till <= ? AND cue <> '' AND "
                     "content <> ''",
                     {deckParam, now, now});
                 bare.run(
                     "SELECT answers, last_answered_at FROM phrases INDEXED BY "
                     "idx_phrases_live_deck_answered WHERE deck_uuid = ? AND deleted_at IS NULL "
                     "AND last_answered_at >= ?",
                     {deckParam, midnight});
             }},
            {"practice: learnt draw",
             [=](MivorDatabase& db) {
                 benchmark::DoNotOptimize(db.phraseDao().drawRandomLearntPhrase(
                     deck, kLearntInterval, excluded, chance));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 // The excluded phrase is bound as bytes; ORDER BY RANDOM() LIMIT 1 gives every
                 // matching row a random key before keeping one.
                 bare.run(
                     "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
                     "content != '' AND cue != '' AND (next_repeat_at - last_answered_at) >= ? "
                     "AND phrase_uuid != ? ORDER BY RANDOM() LIMIT 1",
                     {deckParam, kLearntInterval, excludedParam});
             }},
            // What the start-up maintenance's rescheduling check holds the
            // worker for, per deck: three samples, each of a third of the
            // deck's creation times.
            {"start-up: the three samples of a deck",
             [=](MivorDatabase& db) {
                 auto& phrases = db.phraseDao();
                 // Bounds are read through the DAO inside the timed call; value() throws if the
                 // deck has no live phrase.
                 const auto bounds = phrases.getCreatedAtBounds(deck).value();
                 const std::int64_t third = (bounds.maxCreatedAt - bounds.minCreatedAt) / 3;
                 const std::int64_t a = bounds.minCreatedAt + third;
                 const std::int64_t b = bounds.minCreatedAt + 2 * third;
                 benchmark::DoNotOptimize(
                     phrases.samplePhrasesInCreatedAtRange(deck, bounds.minCreatedAt, a, false));
                 benchmark::DoNotOptimize(phrases.samplePhrasesInCreatedAtRange(deck, a, b, false));
                 // Only the last sample passes true, the other two false; the three ranges meet at
                 // a and b.
                 benchmark::DoNotOptimize(
                     phrases.samplePhrasesInCreatedAtRange(deck, b, bounds.maxCreatedAt, true));
             },
             [=](mivor::bench::BareSqlite& bare) {
                 // The bare side takes its bounds from the generator's constants instead of
                 // reading them, so only the three samples are timed: kStep is 1 576 800 000 µs,
                 // so third = 99 999 × 1 576 800 000 / 3 = 52 559 474 400 000 µs.
                 const std::int64_t first = HeavyUser::kFirstCreated;
                 const std::int64_t third =
                     (HeavyUser::kFirstCreated +
                      (HeavyUser::kBigDeckPhrases - 1) * HeavyUser::kStep - first) /
                     3;
                 for (int part = 0; part < 3; ++part) {
                     // Each part is half-open, created_at from its start up to but not including
                     // its end, and keeps 33 random rows.
                     bare.run(
                         "SELECT * FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND "
                         "created_at >= ? AND created_at < ? ORDER BY RANDOM() LIMIT 33",
                         {deckParam, first + part * third, first + (part + 1) * third});
                 }
             }},
        };
    }();
    return all;
}

// Wall time of one call on the steady clock, which clock adjustments do not move.
double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HeavyUserScreen(benchmark::State& state) {
    // The argument indexes screens(); at() throws for an index past the ninth screen.
    const Screen& screen = screens().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(screen.name);
    HeavyUserWorkspace& workspace = heavyUser();
    double firstWorker = 0;
    double firstBare = 0;
    {
        // A new worker database and a new bare connection, each timed once before the loop; the
        // block closes both before the shared connections are used.
        const auto fresh = workspace.openDatabase();
        firstWorker = secondsOf([&] { screen.worker(*fresh); });
        mivor::bench::BareSqlite bare(workspace.file().string());
        firstBare = secondsOf([&] { screen.bare(bare); });
    }
    double worker = 0;
    double bare = 0;
    // Worker then bare in each iteration, on the long-lived shared connections whose caches fill
    // from the first iteration on; the benchmark's own reported time covers both.
    for (auto _ : state) {
        worker += secondsOf([&] { screen.worker(workspace.database()); });
        bare += secondsOf([&] { screen.bare(workspace.bare()); });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["workerMs"] = 1000 * worker / n;
    state.counters["bareMs"] = 1000 * bare / n;
    // Above 1 when the worker's call costs more than its bare statements.
    state.counters["ratio"] = worker / bare;
    // Single measurements, not averaged over iterations.
    state.counters["firstWorkerMs"] = 1000 * firstWorker;
    state.counters["firstBareMs"] = 1000 * firstBare;
}

// Each benchmark it is applied to runs once at 1 % and once at 90 % due, each on its own generated
// file.
void dueShares(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(90)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Baseline)->Apply(dueShares);
BENCHMARK(BM_DueListPlusCount)->Apply(dueShares);
BENCHMARK(BM_DrawRandomPhrase)->Apply(dueShares);
BENCHMARK(BM_DrawRandomLearntPhrase)->Apply(dueShares);
BENCHMARK(BM_SampleOneThird)->Apply(dueShares);
BENCHMARK(BM_CreatedAtBounds)->Apply(dueShares);
BENCHMARK(BM_CountPhrasesByDeckUuids)->Apply(dueShares);
BENCHMARK(BM_SumLearnedPhraseQuantity)->Apply(dueShares);
BENCHMARK(BM_PageWithTotal)->Apply(dueShares);
BENCHMARK(BM_PlannerDueCount)->Apply(dueShares);
BENCHMARK(BM_PlannerDraw)->Apply(dueShares);
BENCHMARK(BM_PlannerBounds)->Apply(dueShares);
BENCHMARK(BM_PlannerBoundsOnCreationIndex)->Apply(dueShares);
BENCHMARK(BM_PlannerGroupedCount)->Apply(dueShares);
BENCHMARK(BM_GroupedCountOnCreationIndex)->Apply(dueShares);
BENCHMARK(BM_PlannerDeckCount)->Apply(dueShares);
// Indices 0 to 8 cover the nine screens built in screens().
BENCHMARK(BM_HeavyUserScreen)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
