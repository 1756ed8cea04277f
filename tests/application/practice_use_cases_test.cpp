// The practice use cases' choice of phrases and their stored options, on a
// real database file. SQLite makes the random choices, so tests that need a
// phrase to come up repeat the draw; the number of phrases comes from an
// injected source.

#include "application/usecases/practice_use_cases.h"

#include "core/app_logger.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/phrase_dao.h"
#include "database/settings_dao.h"
#include "support/fake_clock.h"
#include "support/fixed_randomness.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using app::PracticeDrawMultiNextInput;
using app::PracticeResolveOnEntryInput;
using app::PracticeUseCases;
using testing::ElementsAre;
using testing::IsEmpty;

// Tests the practice use cases' phrase drawing, saved-phrase resolution and option storage on a
// database file in a temporary directory, with a fake clock fixed at kNow. The fixture builds two
// decks and adds phrases with chosen answer times, cues and decks. It also collects the warnings
// logged under "practice-usecases". The use cases are built once per test with a FixedRandomness
// source whose value picks how many phrases a draw returns. Which phrases come up is random, so
// tests repeat draws kRepeats times and compare the set of results. Eligibility is probed through
// soft deletes, empty cues and phrases placed in the other deck.
constexpr const char* kPracticeDeck = "01890a5d-ac96-774b-bcce-b302099a8001";
// Holds phrases that draws and fetches for kPracticeDeck must leave out.
constexpr const char* kPracticeOtherDeck = "01890a5d-ac96-774b-bcce-b302099a8002";
constexpr core::UtcMicros kNow = 1'746'273'600'000'000;
// One day in microseconds, the unit of core::UtcMicros.
constexpr std::int64_t kDay = 86'400'000'000;
// Number of repeated draws, used where a test needs every possible phrase to come up at least
// once.
constexpr int kRepeats = 64;

// Appends n as four lowercase hex digits to a fixed prefix. For example, 1 gives ...a0001 and 99
// gives ...a0063, which stay distinct from both deck UUIDs for the small n used here.
std::string practicePhraseUuid(int n) {
    return fmt::format("01890a5d-ac96-774b-bcce-b302099a{:04x}", n);
}

class PracticeUseCasesTest : public testing::Test {
public:
    // Members initialise in declaration order. m_dir and m_clock therefore exist before the
    // database opens, and m_mutex and m_warnings exist before the hook that writes them. Both
    // decks exist before any test body runs.
    PracticeUseCasesTest()
        : m_database(db::openMivorDatabaseConnection((m_dir.path() / "mivor.db").string()),
                     m_clock),
          m_hook([this](const core::LogRecord& record) {
              // Only records from the use cases' own logger are kept, so other loggers' output
              // cannot enter the warning checks.
              if (record.loggerName == "practice-usecases") {
                  const std::lock_guard lock(m_mutex);
                  m_warnings.push_back(record.message);
              }
          }) {
        createDeck(kPracticeDeck);
        createDeck(kPracticeOtherDeck);
    }

    // Builds the use cases on the first call only, and a later draw value is ignored. A test that
    // wants another randomness value must call this before draw() does.
    PracticeUseCases& useCases(double draw = 0.5) {
        if (!m_useCases) {
            m_useCases = std::make_unique<PracticeUseCases>(
                m_database, core::AppLogger::instance("practice-usecases"),
                std::make_unique<FixedRandomness>(draw));
        }
        return *m_useCases;
    }

    // Every deck has source language spa and a JSON array holding only eng as its target
    // languages.
    void createDeck(const std::string& uuid) {
        db::Deck deck;
        deck.deckUuid = uuid;
        deck.name = uuid;
        deck.sourceLanguage = "spa";
        deck.targetLanguages = R"(["eng"])";
        deck.createdAt = kNow;
        m_database.deckDao().createDeck(deck);
    }

    // A phrase answered a day ago whose next review lies `interval` after
    // that answer, or a phrase never answered.
    std::string addPhrase(int n, std::optional<std::int64_t> interval = std::nullopt,
                          const std::string& cue = "cue", const std::string& deck = kPracticeDeck) {
        db::Phrase phrase;
        phrase.phraseUuid = practicePhraseUuid(n);
        phrase.deckUuid = deck;
        phrase.content = "content " + std::to_string(n);
        phrase.cue = cue;
        // Created two days before kNow, so an answer one day before kNow falls after creation.
        phrase.createdAt = kNow - 2 * kDay;
        if (interval) {
            // Answer data is set only in the answered case; an unanswered phrase keeps no answer
            // time and no next review.
            phrase.answers = {0x3C, 0x00};
            phrase.lastAnsweredAt = kNow - kDay;
            // For example, an interval of kDay gives a nextRepeatAt equal to kNow.
            phrase.nextRepeatAt = *phrase.lastAnsweredAt + *interval;
        }
        // Written through the server upsert path. The UUID is returned so that tests can
        // soft-delete the phrase or compare against it.
        m_database.phraseDao().upsertFromServer(phrase);
        return phrase.phraseUuid;
    }

    // Draws from kPracticeDeck with the given counts and exclusions, and returns the UUIDs in the
    // order the use cases gave them.
    std::vector<std::string> draw(std::int64_t min, std::int64_t max,
                                  std::vector<std::string> excluded = {}) {
        return uuidsOf(
            useCases().drawMultiNext(PracticeDrawMultiNextInput{kPracticeDeck, excluded, min, max}));
    }

    static std::vector<std::string> uuidsOf(const app::PracticeSelectPhrasesOutput& output) {
        std::vector<std::string> uuids;
        for (const db::Phrase& phrase : output.phrases) {
            uuids.push_back(phrase.phraseUuid);
        }
        return uuids;
    }

    // Returns a copy taken under the lock, so callers never read the vector while the hook appends
    // to it.
    std::vector<std::string> warnings() {
        const std::lock_guard lock(m_mutex);
        return m_warnings;
    }

    db::MivorDatabase& database() { return m_database; }

private:
    // Declared first, so the directory holding the database file is destroyed only after the
    // database.
    TempDir m_dir;
    FakeClock m_clock{kNow};
    db::MivorDatabase m_database;
    std::mutex m_mutex;
    std::vector<std::string> m_warnings;
    // Declared after the vector and mutex it writes, so it is destroyed, and stops collecting,
    // before they are.
    core::ScopedLogRecordHook m_hook;
    std::unique_ptr<PracticeUseCases> m_useCases;
};

// --- Learnt phrases first -----------------------------------------------------------

struct IntervalCase {
    // Row name, used both as the test name suffix and by PrintTo.
    const char* name;
    // Time from the phrase's last answer to its next review.
    std::int64_t interval;
    bool learnt;
    friend void PrintTo(const IntervalCase& row, std::ostream* os) { *os << row.name; }
};

class LearntIntervalTest : public PracticeUseCasesTest,
                           public testing::WithParamInterface<IntervalCase> {};

// With one phrase per draw, a learnt answered phrase must win every draw; otherwise both phrases
// must appear over kRepeats draws.
TEST_P(LearntIntervalTest, LearntPhrasesAreDrawnBeforeOthers) {
    const std::string answered = addPhrase(1, GetParam().interval);
    const std::string unanswered = addPhrase(2);

    std::set<std::string> drawn;
    for (int i = 0; i < kRepeats; ++i) {
        const auto uuids = draw(1, 1);
        ASSERT_EQ(uuids.size(), 1u);
        drawn.insert(uuids[0]);
    }

    if (GetParam().learnt) {
        EXPECT_THAT(drawn, ElementsAre(answered));
    } else {
        EXPECT_EQ(drawn, (std::set<std::string>{answered, unanswered}));
    }
}

// The two rows bracket kRetentionThresholdMicros: an interval equal to it counts as learnt, and
// one microsecond less does not.
INSTANTIATE_TEST_SUITE_P(
    Table, LearntIntervalTest,
    testing::Values(
        IntervalCase{"ExactlyTheThreshold", PracticeUseCases::kRetentionThresholdMicros, true},
        IntervalCase{"OneMicrosecondLess", PracticeUseCases::kRetentionThresholdMicros - 1, false}),
    [](const testing::TestParamInfo<IntervalCase>& row) { return std::string(row.param.name); });

// --- How many phrases -----------------------------------------------------------------

struct CountCase {
    const char* name;
    std::int64_t min;
    std::int64_t max;
    // Value handed to FixedRandomness, which decides the draw count between min and max.
    double draw;
    // Largest count expected; a count of 0 still expects one phrase.
    std::size_t count;
    bool warned;
    friend void PrintTo(const CountCase& row, std::ostream* os) { *os << row.name; }
};

class DrawCountTest : public PracticeUseCasesTest, public testing::WithParamInterface<CountCase> {};

TEST_P(DrawCountTest, DrawsUpToTheCountOfDistinctPhrases) {
    for (int n = 1; n <= 8; ++n) {
        addPhrase(n);
    }
    // Builds the use cases with the row's value before draw() could build them with the default
    // 0.5.
    useCases(GetParam().draw);

    std::size_t largest = 0;
    for (int i = 0; i < kRepeats; ++i) {
        const auto uuids = draw(GetParam().min, GetParam().max);
        ASSERT_GE(uuids.size(), 1u);
        // The max with 1 covers ZeroStillGivesOne, whose count of 0 still yields one phrase.
        ASSERT_LE(uuids.size(), std::max<std::size_t>(GetParam().count, 1));
        // No phrase may appear twice within one result.
        ASSERT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), uuids.size());
        largest = std::max(largest, uuids.size());
    }

    EXPECT_EQ(largest, std::max<std::size_t>(GetParam().count, 1));
    if (GetParam().warned) {
        // One warning is logged per drawMultiNext call whose min is above max, hence kRepeats of
        // them.
        EXPECT_EQ(warnings().size(), static_cast<std::size_t>(kRepeats));
        EXPECT_EQ(warnings().front(),
                  fmt::format("drawMultiNext: min={} > max={} for deck {}, clamping draw count "
                              "to minPhraseCount",
                              GetParam().min, GetParam().max, kPracticeDeck));
    } else {
        EXPECT_THAT(warnings(), IsEmpty());
    }
}

// With min 1 and max 3, the values 0.0, 0.5 and 0.999999 give counts 1, 2 and 3. Min 3 above max 1
// draws 3 and warns. Eight phrases leave room for every count.
INSTANTIATE_TEST_SUITE_P(Table, DrawCountTest,
                         testing::Values(CountCase{"MinEqualsMax", 2, 2, 0.5, 2, false},
                                         CountCase{"LowestDraw", 1, 3, 0.0, 1, false},
                                         CountCase{"MiddleDraw", 1, 3, 0.5, 2, false},
                                         CountCase{"HighestDraw", 1, 3, 0.999999, 3, false},
                                         CountCase{"MaxBelowMin", 3, 1, 0.5, 3, true},
                                         CountCase{"ZeroStillGivesOne", 0, 0, 0.5, 0, false}),
                         [](const testing::TestParamInfo<CountCase>& row) {
                             return std::string(row.param.name);
                         });

// --- Exclusions -----------------------------------------------------------------------

TEST_F(PracticeUseCasesTest, OnlyEligiblePhraseIsAnsweredEvenWhenExcluded) {
    // Phrase 1 is the only eligible phrase, because phrase 2 has an empty cue and phrase 3 is
    // soft-deleted.
    const std::string only = addPhrase(1);
    addPhrase(2, std::nullopt, "");
    database().phraseDao().softDeletePhrase(addPhrase(3));

    // Although it is excluded and fewer than the two asked for, it is still returned, alone.
    EXPECT_THAT(draw(2, 2, {only}), ElementsAre(only));
}

TEST_F(PracticeUseCasesTest, FirstDrawAvoidsOnlyTheFirstExcludedPhrase) {
    const std::string first = addPhrase(1);
    const std::string second = addPhrase(2);
    // Never inserted, so excluding it removes no candidate.
    const std::string elsewhere = practicePhraseUuid(99);

    std::set<std::string> leading;
    for (int i = 0; i < kRepeats; ++i) {
        // Only the first exclusion steers the first pick, so the second phrase may still lead.
        const auto uuids = draw(2, 2, {elsewhere, second});
        ASSERT_FALSE(uuids.empty());
        leading.insert(uuids[0]);
        // A later draw of any excluded phrase ends the drawing.
        for (std::size_t k = 1; k < uuids.size(); ++k) {
            EXPECT_NE(uuids[k], second);
        }
    }
    EXPECT_EQ(leading, (std::set<std::string>{first, second}));
}

TEST_F(PracticeUseCasesTest, DeckWithoutEligiblePhrasesAnswersNothing) {
    // Each phrase is ineligible for kPracticeDeck in a different way: an empty cue, a soft delete,
    // or the other deck.
    addPhrase(1, std::nullopt, "");
    database().phraseDao().softDeletePhrase(addPhrase(2));
    addPhrase(3, std::nullopt, "cue", kPracticeOtherDeck);

    EXPECT_THAT(draw(1, 3), IsEmpty());
    // resolveOnEntry with no saved phrases falls back to a draw, which is empty as well.
    EXPECT_THAT(uuidsOf(useCases().resolveOnEntry(PracticeResolveOnEntryInput{kPracticeDeck, {}, 1, 3})),
                IsEmpty());
}

// --- Saved phrases --------------------------------------------------------------------

struct SavedCase {
    const char* name;
    // Makes the second saved phrase; returns its UUID.
    std::string (*make)(PracticeUseCasesTest&);
    // Whether a saved list holding this phrase may be returned as it stands.
    bool usable;
    friend void PrintTo(const SavedCase& row, std::ostream* os) { *os << row.name; }
};

class SavedPhrasesTest : public PracticeUseCasesTest,
                         public testing::WithParamInterface<SavedCase> {};

TEST_P(SavedPhrasesTest, AreAnsweredAllOrNothing) {
    const std::string first = addPhrase(1);
    addPhrase(2);
    // The row makes phrase 5; phrase 2 serves only as a fallback candidate.
    const std::string second = GetParam().make(*this);
    // Listed out of insertion order to show that the saved order is kept.
    const std::vector<std::string> saved{second, first};

    const auto resolved =
        uuidsOf(useCases().resolveOnEntry(PracticeResolveOnEntryInput{kPracticeDeck, saved, 1, 1}));
    // fetchByUuids returns nothing when any saved phrase is unusable.
    const auto fetched = uuidsOf(useCases().fetchByUuids(kPracticeDeck, saved));

    if (GetParam().usable) {
        EXPECT_EQ(resolved, saved);
        EXPECT_EQ(fetched, saved);
    } else {
        // A fresh draw of one of the deck's eligible phrases.
        ASSERT_EQ(resolved.size(), 1u);
        // In the unusable rows phrase 5 never qualifies, so the fallback draw can only give phrase
        // 1 or phrase 2.
        EXPECT_TRUE(resolved[0] == first || resolved[0] == practicePhraseUuid(2)) << resolved[0];
        EXPECT_THAT(fetched, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedPhrasesTest,
    testing::Values(
        SavedCase{"Usable", [](PracticeUseCasesTest& test) { return test.addPhrase(5); }, true},
        SavedCase{"Deleted",
                  [](PracticeUseCasesTest& test) {
                      const std::string uuid = test.addPhrase(5);
                      // Soft-deleted after insertion, so the UUID exists but is no longer usable.
                      test.database().phraseDao().softDeletePhrase(uuid);
                      return uuid;
                  },
                  false},
        SavedCase{"InAnotherDeck",
                  [](PracticeUseCasesTest& test) {
                      // Eligible in its own deck but not in kPracticeDeck.
                      return test.addPhrase(5, std::nullopt, "cue", kPracticeOtherDeck);
                  },
                  false},
        SavedCase{"EmptyCue",
                  [](PracticeUseCasesTest& test) { return test.addPhrase(5, std::nullopt, ""); },
                  false},
        SavedCase{"Unknown", [](PracticeUseCasesTest&) { return practicePhraseUuid(77); }, false}),
    [](const testing::TestParamInfo<SavedCase>& row) { return std::string(row.param.name); });

// The upper-cased deck UUID still matches the lower-case one that was stored, and an empty saved
// list gives an empty result.
TEST_F(PracticeUseCasesTest, SavedListMatchesTheDeckWrittenInAnyForm) {
    const std::string saved = addPhrase(1);
    std::string upperDeck = kPracticeDeck;
    for (char& c : upperDeck) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }

    EXPECT_THAT(uuidsOf(useCases().fetchByUuids(upperDeck, {saved})), ElementsAre(saved));
    EXPECT_THAT(uuidsOf(useCases().fetchByUuids(kPracticeDeck, {})), IsEmpty());
}

// --- Options --------------------------------------------------------------------------

TEST_F(PracticeUseCasesTest, OptionsAreStoredAsJsonAndUnreadableTextReadsAsNone) {
    // Nothing is stored before the first save.
    EXPECT_EQ(useCases().loadOptions().options, std::nullopt);

    // Stored as JSON text under practiceOptions; the check reads it straight from the settings
    // table.
    useCases().saveOptions({db::PracticeOptions{true}});
    EXPECT_EQ(database().settingsDao().getSetting(db::SettingKey::practiceOptions),
              R"({"showInput":true})");
    EXPECT_EQ(useCases().loadOptions().options, db::PracticeOptions{true});

    // A number where a boolean belongs makes the text unreadable, and loading then gives none
    // instead of failing.
    database().settingsDao().upsertSetting(db::SettingKey::practiceOptions, R"({"showInput":1})");
    EXPECT_EQ(useCases().loadOptions().options, std::nullopt);
}

}  // namespace
}  // namespace mivor::test
