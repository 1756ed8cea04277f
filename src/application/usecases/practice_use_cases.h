#pragma once

// The practice screen's stored options and its choice of the phrases a task
// is built around. A phrase is eligible when it is live and has both content
// and cue; it counts as learnt when its current review interval
// (next review − last answer) is at least kRetentionThresholdMicros, and
// learnt phrases are drawn first. Draws are random choices of SQLite, one
// statement each and not atomic together. Runs on the thread that owns the
// database; never suspends. Database failures propagate unchanged; a phrase
// that is missing or incomplete is no failure.

#include "application/usecases/practice_inputs.h"
#include "core/app_logger.h"
#include "core/randomness.h"
#include "database/mivor_database.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

class PracticeUseCases {
public:
    // 5.259492e12 µs (60.87 days).
    static constexpr std::int64_t kRetentionThresholdMicros = 5'259'492'000'000;

    // `database` and `logger` (the "practice-usecases" logger) must outlive
    // the object. `randomness` draws the number of phrases; without one, a
    // pseudo-random generator seeded from the system.
    PracticeUseCases(db::MivorDatabase& database, core::AppLogger& logger,
                     std::unique_ptr<core::Randomness> randomness = {});

    PracticeOptionsLoadOutput loadOptions();
    // Inserts or replaces the setting "practiceOptions" ({"showInput":bool}).
    void saveOptions(const PracticeOptionsSaveInput& input);

    // Draws count = min + a uniform integer in [0, max − min] phrases (count
    // = min when max ≤ min; max < min also logs a warning). The first draw
    // avoids only the first excluded UUID; each later one stops the drawing,
    // keeping what was drawn, when it finds nothing, repeats a drawn phrase
    // or is excluded. The result holds at least one phrase whenever the deck
    // has an eligible one, even for a count of 0 or less, and never more than
    // a positive count.
    PracticeSelectPhrasesOutput drawMultiNext(const PracticeDrawMultiNextInput& input);

    // The saved phrases in list order when every one is live, in the deck and
    // eligible; otherwise (or for an empty list) a fresh drawMultiNext
    // without exclusions.
    PracticeSelectPhrasesOutput resolveOnEntry(const PracticeResolveOnEntryInput& input);

    // The listed phrases in list order when every one is live, in the deck and
    // eligible; otherwise, or for an empty list, none.
    PracticeSelectPhrasesOutput fetchByUuids(const std::string& deckUuid,
                                             const std::vector<std::string>& phraseUuids);

private:
    // One phrase: a learnt one other than `excluded`, else any other than
    // `excluded`, else (only when something was excluded) any at all.
    std::optional<db::Phrase> drawRandom(const std::string& deckUuid,
                                         const std::optional<std::string>& excluded);
    // All of the listed phrases, or none when any fails the tests.
    std::optional<std::vector<db::Phrase>> readAllEligible(
        const std::string& deckUuid, const std::vector<std::string>& phraseUuids);

    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    std::unique_ptr<core::Randomness> m_randomness;
};

}  // namespace mivor::app
