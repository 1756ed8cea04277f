#pragma once

// A fixture over a real database file in a temporary directory, with the
// statistics writer and the phrase use cases wired as the worker wires them,
// time from the test loop's virtual clock and a fixed time zone (EET-2, two
// hours ahead of UTC all year). Hooks are drained through whenIdle() on the
// test loop, never by sleeping.

#include "application/stats/stats_writer.h"
#include "application/usecases/phrase_use_cases.h"
#include "core/app_logger.h"
#include "database/mivor_database.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

// Sets TZ for its lifetime and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_saved;
};

inline constexpr const char* kDeckA = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr const char* kDeckB = "01890a5d-ac96-774b-bcce-b302099a8058";
inline constexpr const char* kMissingPhrase = "01890a5d-ac96-774b-bcce-b302099a81ff";

// 2025-03-10 10:00:00 UTC, 12:00 local: local day 20250310, UTC month 202503.
inline constexpr core::UtcMicros kStart = 1'741'600'800'000'000;
inline constexpr std::int64_t kSecond = 1'000'000;
inline constexpr std::int64_t kMinute = 60 * kSecond;
inline constexpr std::int64_t kHour = 60 * kMinute;
inline constexpr std::int64_t kDay = 24 * kHour;

class PhraseStatsTest : public testing::Test {
protected:
    PhraseStatsTest();
    ~PhraseStatsTest() override;

    db::MivorDatabase& database() { return *m_database; }
    app::StatsWriter& writer() { return *m_writer; }
    app::PhraseUseCases& useCases() { return *m_useCases; }
    TestLoop& loop() { return m_loop; }

    core::UtcMicros now() const { return m_loop.now(); }
    void setNow(core::UtcMicros instant) { m_loop.scheduler().fakeClock().set(instant); }
    void advance(std::int64_t micros) { m_loop.scheduler().fakeClock().advance(micros); }

    // Runs the loop until every hook has finished.
    void drain() { m_loop.run(m_writer->whenIdle()); }

    // Data-changed callbacks so far, and the writer's pending hooks seen at each.
    std::size_t callbacks() const { return m_pendingAtCallback.size(); }
    const std::vector<std::size_t>& pendingAtCallback() const { return m_pendingAtCallback; }

    void createDeck(const std::string& deckUuid);
    // A phrase created through the use cases, hooks drained.
    db::Phrase createPhrase(const std::string& deckUuid = kDeckA,
                            const std::string& content = "content");
    void answer(const std::string& phraseUuid, core::UtcMicros at, bool correct = true);

    // Rows as stored; a missing row is none.
    std::optional<db::EphemeralDailyStat> daily(const std::string& deckUuid,
                                                const std::string& day);
    std::optional<db::EphemeralMonthlyStat> monthly(const std::string& deckUuid,
                                                    const std::string& month);
    std::optional<db::PersistedMonthlyStat> persisted(const std::string& deckUuid,
                                                      const std::string& month);
    db::Phrase storedPhrase(const std::string& phraseUuid);
    std::vector<core::Answer> storedHistory(const std::string& phraseUuid);
    std::optional<db::OutboxItem> queued(const std::string& objectUuid);
    std::int64_t count(const std::string& table);

    // Every row of the tables (by default the phrase, outbox and statistics
    // tables), as text.
    std::vector<std::string> snapshot(const std::vector<std::string>& tables = kChangedTables);
    static const std::vector<std::string> kChangedTables;
    static const std::vector<std::string> kStatsTables;

private:
    ScopedTimeZone m_zone{"EET-2"};
    TestLoop m_loop{kStart};
    TempDir m_dir;
    std::unique_ptr<db::MivorDatabase> m_database;
    std::unique_ptr<app::StatsWriter> m_writer;
    std::unique_ptr<app::PhraseUseCases> m_useCases;
    std::vector<std::size_t> m_pendingAtCallback;
};

}  // namespace mivor::test
