#pragma once

// A heavy user's file, shaped as one measured in use: one deck of 100 000
// phrases (30 000 of them answered, with 20 to 60 answers each; 32 500 due;
// 1 % deleted) beside a deck of 30, Latin and Cyrillic texts. The rows are
// stored in no particular order of creation, as a file filled by
// synchronisation is: a walk along idx_phrases_deck_created reads the table
// at random, which a file generated in creation order never shows.
//
// Answered phrases were last answered 1 to 400 days before their next review
// but at least a day before now (so most count as learnt for practice),
// except about 455 (by default; one answered phrase in a number given)
// answered once within the two hours before now, 32 days after their
// previous answer, as on a day of review; due phrases' next
// review lies 1 to 100 days before now, the others' as far after.

#include "bench_corpus.h"
#include "core/clock.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mivor::bench {

struct HeavyUserFile {
    static constexpr int kBigDeck = 0;
    static constexpr int kSmallDeck = 1;
    static constexpr int kBigDeckPhrases = 100'000;
    static constexpr int kSmallDeckPhrases = 30;
    static constexpr int kAnswered = 30'000;
    static constexpr int kDue = 32'500;
    static constexpr core::UtcMicros kNow = 1'700'000'000'000'000;
    static constexpr core::UtcMicros kSecond = 1'000'000;
    static constexpr core::UtcMicros kDay = 86'400 * kSecond;
    // Five years of creation times.
    static constexpr core::UtcMicros kStep = 5 * 365 * kDay / kBigDeckPhrases;
    static constexpr core::UtcMicros kFirstCreated = kNow - kBigDeckPhrases * kStep - kDay;
    // One answered phrase in this many was answered today.
    static constexpr int kAnsweredTodayOneIn = 66;

    // `answers` entries a minute apart; with `today` the newest alone is
    // today's, 32 days after the others.
    static db::Bytes historyOf(int answers, bool today) {
        db::Bytes history(static_cast<std::size_t>(2 * answers), 0x11);
        if (today) {
            for (std::size_t i = 0; i + 2 < history.size(); i += 2) {
                history[i] = 0x50;  // 32.0 days as binary16: 0x5000
                history[i + 1] = 0x00;
            }
            history[history.size() - 2] = 0x00;
            history[history.size() - 1] = 0x00;
        }
        return history;
    }

    // Writes the file at `file` (which must not exist) and checkpoints it;
    // one answered phrase in `answeredTodayOneIn` was answered today.
    static void generate(const std::filesystem::path& file, const core::Clock& clock,
                         int answeredTodayOneIn = kAnsweredTodayOneIn) {
        db::MivorDatabase database(db::openMivorDatabaseConnection(file.string()), clock);
        auto& connection = database.connection();
        std::mt19937_64 random(44);
        Words words(random);
        // Phrase i of the big deck, or -1 - j for phrase j of the small one,
        // in the order they are stored.
        std::vector<int> order(kBigDeckPhrases);
        std::iota(order.begin(), order.end(), 0);
        for (int j = 0; j < kSmallDeckPhrases; ++j) {
            order.push_back(-1 - j);
        }
        std::shuffle(order.begin(), order.end(), random);
        connection.transaction([&] {
            for (const int deck : {kBigDeck, kSmallDeck}) {
                connection.execute(
                    "INSERT INTO decks (deck_uuid, name, source_language, target_languages, "
                    "created_at) VALUES (?, ?, 'eng', '[\"rus\"]', ?)",
                    {db::SqlValue::uuid(deckUuid(deck)), "Deck " + std::to_string(deck),
                     kFirstCreated});
            }
            for (const int i : order) {
                const bool small = i < 0;
                const int n = small ? -1 - i : i;
                // Bijections of 0..99 999, so the shares are exact.
                const bool answered =
                    !small &&
                    (static_cast<std::int64_t>(n) * 104'729) % kBigDeckPhrases < kAnswered;
                const bool due =
                    small || (static_cast<std::int64_t>(n) * 7'919) % kBigDeckPhrases < kDue;
                const core::UtcMicros created =
                    small ? kNow - (n + 1) * kStep : kFirstCreated + n * kStep;
                const core::UtcMicros offset =
                    kDay + static_cast<core::UtcMicros>(random() % (99 * kDay));
                const core::UtcMicros next = due ? kNow - offset : kNow + offset;
                const int answers = answered ? 20 + static_cast<int>(random() % 41) : 0;
                const bool answeredToday = answered && n % answeredTodayOneIn == 0;
                const std::optional<core::UtcMicros> lastAnswered =
                    !answered ? std::nullopt
                    : answeredToday
                        ? std::optional<core::UtcMicros>(
                              kNow - static_cast<core::UtcMicros>(random() % (7'200 * kSecond)))
                        : std::optional<core::UtcMicros>(std::min(
                              next - kDay - static_cast<core::UtcMicros>(random() % (399 * kDay)),
                              kNow - kDay));
                const std::optional<core::UtcMicros> deleted =
                    !small && random() % 100 == 0 ? std::optional<core::UtcMicros>(kNow - kDay)
                                                  : std::nullopt;
                connection.execute(
                    "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, "
                    "last_answered_at, next_repeat_at, postpone_repeat_till, created_at, "
                    "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {db::SqlValue::uuid(core::uuidV7At(created)),
                     db::SqlValue::uuid(deckUuid(small ? kSmallDeck : kBigDeck)),
                     words.words(1 + static_cast<int>(random() % 4)), words.word(),
                     historyOf(answers, answeredToday), lastAnswered, next, created, created,
                     deleted});
            }
        });
        connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
};

}  // namespace mivor::bench
