/*
 * Stores and reads the practice options as a JSON settings row, and picks the phrases a practice
 * task is built on. drawRandom asks the phrase DAO for a learnt phrase first, then any phrase,
 * then the excluded one. drawMultiNext repeats drawRandom up to a drawn count and stops at the
 * first unusable draw. readAllEligible checks a saved list against the deck and the eligibility
 * test; resolveOnEntry and fetchByUuids both use it, and resolveOnEntry falls back to a fresh
 * draw. The one Randomness object serves both the count draw and the learnt-phrase draw.
 */
#include "application/usecases/practice_use_cases.h"

#include "database/phrase_dao.h"
#include "database/settings_dao.h"
#include "database/uuid_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace mivor::app {

namespace {

// Here eligibility means only that both texts are non-empty; readAllEligible adds the deck test.
bool isEligible(const db::Phrase& phrase) {
    return !phrase.content.empty() && !phrase.cue.empty();
}

bool contains(const std::vector<std::string>& uuids, const std::string& uuid) {
    return std::find(uuids.begin(), uuids.end(), uuid) != uuids.end();
}

bool containsPhrase(const std::vector<db::Phrase>& phrases, const std::string& phraseUuid) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const db::Phrase& phrase) { return phrase.phraseUuid == phraseUuid; });
}

// The deck UUID as rows carry it (lower case, hyphenated), whatever form the
// caller used. Throws the converter's failure for a text that is no UUID.
std::string canonicalUuid(const std::string& uuid) {
    // Parsing to bytes and formatting back lets any accepted spelling of a UUID compare equal to
    // the stored deckUuid with plain string equality.
    return db::UuidConverter::fromBytes(db::UuidConverter::toBytes(uuid));
}

}  // namespace

PracticeUseCases::PracticeUseCases(db::MivorDatabase& database, core::AppLogger& logger,
                                   std::unique_ptr<core::Randomness> randomness)
    : m_database(database), m_logger(logger), m_randomness(std::move(randomness)) {
    // A null pointer, the default argument included, is replaced here, so m_randomness is never
    // null where drawRandom and drawMultiNext dereference it.
    if (!m_randomness) {
        m_randomness = std::make_unique<core::DefaultRandomness>();
    }
}

PracticeOptionsLoadOutput PracticeUseCases::loadOptions() {
    const std::optional<std::string> text =
        m_database.settingsDao().getSetting(db::SettingKey::practiceOptions);
    if (!text) {
        return {};
    }
    return PracticeOptionsLoadOutput{db::PracticeOptions::fromJson(*text)};
}

void PracticeUseCases::saveOptions(const PracticeOptionsSaveInput& input) {
    m_database.settingsDao().upsertSetting(db::SettingKey::practiceOptions, input.options.toJson());
}

std::optional<db::Phrase> PracticeUseCases::drawRandom(const std::string& deckUuid,
                                                       const std::optional<std::string>& excluded) {
    db::PhraseDao& phrases = m_database.phraseDao();
    // Order matters: a learnt phrase wins whenever the DAO finds one, and only after that does an
    // unrestricted draw run.
    if (auto learnt = phrases.drawRandomLearntPhrase(deckUuid, kRetentionThresholdMicros, excluded,
                                                     *m_randomness)) {
        return learnt;
    }
    if (auto any = phrases.drawRandomPhrase(deckUuid, excluded)) {
        return any;
    }
    if (excluded) {
        // A deck whose only eligible phrase is the excluded one still yields it.
        return phrases.drawRandomPhrase(deckUuid);
    }
    return std::nullopt;
}

PracticeSelectPhrasesOutput PracticeUseCases::drawMultiNext(
    const PracticeDrawMultiNextInput& input) {
    const std::int64_t min = input.minPhraseCount;
    const std::int64_t max = input.maxPhraseCount;
    // The warning only informs; count stays at min because the branch that widens it needs min <
    // max.
    if (max < min) {
        m_logger.warning("drawMultiNext: min=" + std::to_string(min) +
                         " > max=" + std::to_string(max) + " for deck " + input.deckUuid +
                         ", clamping draw count to minPhraseCount");
    }
    std::int64_t count = min;
    if (min < max) {
        // min + a uniform integer in [0, max − min]; unsigned, so that no
        // pair of bounds overflows.
        const std::uint64_t range =
            static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        // Multiplying by range + 1 gives each of 0..range an equal share of [0, 1). Example: min 2
        // and max 4 give range 2, and a value of 0.7 scales to floor(2.1) = 2, so count is 4.
        const double scaled =
            std::floor(m_randomness->nextDouble() * (static_cast<double>(range) + 1.0));
        // Caps the index at range, in case the scaled product reaches range + 1 through double
        // rounding on very wide ranges.
        const std::uint64_t extra =
            scaled >= static_cast<double>(range) ? range : static_cast<std::uint64_t>(scaled);
        count = static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + extra);
    }

    std::optional<std::string> excluded;
    if (!input.excludedPhraseUuids.empty()) {
        // Only the first excluded UUID goes to the DAO; the rest are checked after each later
        // draw.
        excluded = input.excludedPhraseUuids.front();
    }
    PracticeSelectPhrasesOutput output;
    std::optional<db::Phrase> first = drawRandom(input.deckUuid, excluded);
    if (!first) {
        return output;
    }
    output.phrases.push_back(std::move(*first));
    // drawn starts at 1 because the first phrase is already in, so a count of 0 or less keeps that
    // single phrase.
    for (std::int64_t drawn = 1; drawn < count; ++drawn) {
        std::optional<db::Phrase> next = drawRandom(input.deckUuid, excluded);
        // A repeat or an excluded hit ends the loop instead of retrying, so a small deck can
        // return fewer than count phrases.
        if (!next || containsPhrase(output.phrases, next->phraseUuid) ||
            contains(input.excludedPhraseUuids, next->phraseUuid)) {
            break;
        }
        output.phrases.push_back(std::move(*next));
    }
    return output;
}

std::optional<std::vector<db::Phrase>> PracticeUseCases::readAllEligible(
    const std::string& deckUuid, const std::vector<std::string>& phraseUuids) {
    // Throws for a deck text that is not a UUID before any phrase is read.
    const std::string deck = canonicalUuid(deckUuid);
    std::vector<db::Phrase> phrases;
    phrases.reserve(phraseUuids.size());
    for (const std::string& phraseUuid : phraseUuids) {
        std::optional<db::Phrase> phrase = m_database.phraseDao().getPhraseByUuid(phraseUuid);
        // One failing phrase discards the whole list; a UUID listed twice is read twice and kept
        // twice.
        if (!phrase || phrase->deckUuid != deck || !isEligible(*phrase)) {
            return std::nullopt;
        }
        phrases.push_back(std::move(*phrase));
    }
    return phrases;
}

PracticeSelectPhrasesOutput PracticeUseCases::resolveOnEntry(
    const PracticeResolveOnEntryInput& input) {
    // An empty saved list skips reading and goes straight to the draw.
    if (!input.savedPhraseUuids.empty()) {
        if (auto saved = readAllEligible(input.deckUuid, input.savedPhraseUuids)) {
            return PracticeSelectPhrasesOutput{std::move(*saved)};
        }
    }
    return drawMultiNext(
        PracticeDrawMultiNextInput{input.deckUuid, {}, input.minPhraseCount, input.maxPhraseCount});
}

PracticeSelectPhrasesOutput PracticeUseCases::fetchByUuids(
    const std::string& deckUuid, const std::vector<std::string>& phraseUuids) {
    // Returning before readAllEligible also skips the deck UUID parse, so an empty list never
    // throws for a malformed deck.
    if (phraseUuids.empty()) {
        return {};
    }
    if (auto phrases = readAllEligible(deckUuid, phraseUuids)) {
        return PracticeSelectPhrasesOutput{std::move(*phrases)};
    }
    return {};
}

}  // namespace mivor::app
