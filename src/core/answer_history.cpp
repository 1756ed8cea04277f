#include "core/answer_history.h"

// The binary16 conversion is our own: the library and hardware converters
// (_Float16, F16C) round ties to even, but stored histories were written with
// ties away from zero, so re-encoding with another rule would shift ages.
//
// Invariants: an encoded entry never has exponent 31; a decoded entry's age is
// the exact binary16 value times one day, rounded half away from zero.

#include "core/errors.h"
#include "core/numeric.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

namespace mivor::core {
namespace {

constexpr double kMicrosPerDayReal = 8.64e10;
constexpr double kMaxFloat16 = 65504.0;
constexpr std::uint16_t kMaxFloat16Bits = 0x7BFF;
constexpr std::uint16_t kSignBit = 0x8000;
constexpr std::uint16_t kExponentMask = 0x7C00;
constexpr std::uint16_t kMantissaMask = 0x03FF;
constexpr int kMantissaBits = 10;
constexpr std::uint16_t kImplicitBit = 1u << kMantissaBits;
constexpr int kExponentBias = 15;
constexpr int kMinNormalExponent = -14;
constexpr int kSubnormalScale = 24;  // subnormals are multiples of 2^-24

// Relative and absolute closeness of two ages, in days.
constexpr double kIndistinguishableRatio = 0.005;
constexpr double kIndistinguishableFloorDays = 1e-6;
// Five subnormal steps (2^-24 days, about 5.15 ms each). Below about 5.15 s
// 0.5 % of an age is less than that, down to less than one step under 1 s,
// so one answer encoded against two references a few milliseconds apart,
// and so quantised twice, would no longer match itself. Two quantisations
// move an age by at most two steps.
constexpr double kIndistinguishableStepsDays = 5 * 0x1p-24;

std::uint16_t bitsOf(AnswerEntry entry) {
    return static_cast<std::uint16_t>((entry[0] << 8) | entry[1]);
}

AnswerEntry entryOf(std::uint16_t bits) {
    return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits & 0xFF)};
}

// Rounds a non-negative value with a fractional part to a whole number, ties
// away from zero: only the first dropped bit decides. The subtraction is exact.
std::uint16_t roundTiesAway(double scaled) {
    const double whole = std::floor(scaled);
    const auto result = static_cast<std::uint16_t>(whole);
    return scaled - whole >= 0.5 ? static_cast<std::uint16_t>(result + 1) : result;
}

// The binary16 bits of a non-negative, non-NaN magnitude.
std::uint16_t magnitudeBits(double magnitude) {
    if (magnitude > kMaxFloat16) {
        return kMaxFloat16Bits;
    }
    if (magnitude < std::ldexp(1.0, kMinNormalExponent)) {
        // A result of 1024 is the bit pattern of 2^-14, the smallest normal.
        return roundTiesAway(std::ldexp(magnitude, kSubnormalScale));
    }
    int exponent = std::ilogb(magnitude);
    std::uint16_t significand = roundTiesAway(std::ldexp(magnitude, kMantissaBits - exponent));
    if (significand == 2 * kImplicitBit) {
        significand = kImplicitBit;
        ++exponent;
    }
    return static_cast<std::uint16_t>(((exponent + kExponentBias) << kMantissaBits) |
                                      (significand & kMantissaMask));
}

// The exact value of binary16 bits without their sign; nullopt for exponent 31.
std::optional<double> magnitudeValue(std::uint16_t bits) {
    const int exponentField = (bits & kExponentMask) >> kMantissaBits;
    const std::uint64_t mantissa = bits & kMantissaMask;
    if (exponentField == 0x1F) {
        return std::nullopt;
    }
    if (exponentField == 0) {
        return static_cast<double>(mantissa) * 0x1p-24;
    }
    // Every binary16 normal is a double with the same significand bits.
    const std::uint64_t doubleExponent =
        static_cast<std::uint64_t>(exponentField - kExponentBias + 1023);
    return std::bit_cast<double>((doubleExponent << 52) | (mantissa << 42));
}

std::string uuidText(const std::optional<std::string>& uuid) {
    return uuid ? *uuid : "null";
}

void requireNonEmpty(const std::vector<Answer>& answers) {
    if (answers.empty()) {
        throw ArgumentError("Answer history must not be empty", "answers");
    }
}

std::vector<AnswerEntry> encodeEach(const std::vector<Answer>& answers, UtcMicros reference) {
    std::vector<AnswerEntry> entries;
    entries.reserve(answers.size());
    for (const Answer& answer : answers) {
        entries.push_back(timestampToFloat16Days(answer.timestamp, reference, answer.correct));
    }
    return entries;
}

// Index of the newest entry indistinguishable from probe, if any.
std::optional<std::size_t> findNewestMatch(const std::vector<AnswerEntry>& entries,
                                           AnswerEntry probe) {
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (float16AnswersAreIndistinguishable(entries[i], probe)) {
            return i;
        }
    }
    return std::nullopt;
}

// The largest interval that ends in a correct answer of [first, last); the
// answer before first is start, and without start the first answer is skipped.
std::int64_t longestCorrectInterval(std::vector<Answer>::const_iterator first,
                                    std::vector<Answer>::const_iterator last,
                                    std::optional<UtcMicros> start) {
    std::int64_t best = 0;
    std::optional<UtcMicros> previous = start;
    for (auto it = first; it != last; ++it) {
        if (it->correct && previous) {
            best = std::max(best, saturatingSubtract(it->timestamp, *previous));
        }
        previous = it->timestamp;
    }
    return best;
}

}  // namespace

std::string Answer::toString() const {
    return "Answer(timestamp: " + formatUtcInstant(timestamp) +
           ", correct: " + (correct ? "true" : "false") + ", phraseUuid: " + uuidText(phraseUuid) +
           ")";
}

AnswerEntry encodeFloat16BE(double value) {
    if (std::isnan(value)) {
        throw ArgumentError("Cannot encode NaN as float16", "value");
    }
    if (value == 0.0) {
        return {0x00, 0x00};
    }
    const std::uint16_t sign = std::signbit(value) ? kSignBit : 0;
    return entryOf(static_cast<std::uint16_t>(sign | magnitudeBits(std::fabs(value))));
}

AnswerEntry timestampToFloat16Days(UtcMicros timestamp, UtcMicros reference, bool correct) {
    double age = 0.0;
    if (timestamp < reference) {
        // Unsigned: the difference of two far-apart instants overflows int64.
        const std::uint64_t micros =
            static_cast<std::uint64_t>(reference) - static_cast<std::uint64_t>(timestamp);
        age = std::clamp(static_cast<double>(micros) / kMicrosPerDayReal, 0.0, kMaxFloat16);
    }
    AnswerEntry entry = encodeFloat16BE(age);
    if (!correct) {
        entry[0] = static_cast<std::uint8_t>(entry[0] | 0x80);
    }
    return entry;
}

Answer float16DaysToAnswer(AnswerEntry entry, UtcMicros reference,
                           std::optional<std::string> phraseUuid) {
    const std::uint16_t bits = bitsOf(entry);
    const std::optional<double> days = magnitudeValue(bits & ~kSignBit);
    if (!days) {
        throw ArgumentError("Invalid float16 value: non-finite or NaN", "float16");
    }
    const std::int64_t age = roundHalfAwayFromZero(*days * kMicrosPerDayReal);
    return Answer{saturatingSubtract(reference, age), (bits & kSignBit) == 0,
                  std::move(phraseUuid)};
}

AnswerHistoryBlob encodeAnswerHistory(const std::vector<Answer>& answers) {
    if (answers.empty()) {
        return {};
    }
    validateSamePhraseUuid(answers);
    // The last element by position, not the latest time: the caller stores it.
    const UtcMicros reference = answers.back().timestamp;
    AnswerHistoryBlob blob;
    blob.reserve(2 * answers.size());
    for (const Answer& answer : answers) {
        const AnswerEntry entry =
            timestampToFloat16Days(answer.timestamp, reference, answer.correct);
        blob.insert(blob.end(), entry.begin(), entry.end());
    }
    return blob;
}

std::vector<Answer> decodeAnswerHistory(const AnswerHistoryBlob& blob,
                                        std::optional<UtcMicros> lastAnsweredAt,
                                        const AnswerDecodeOptions& options) {
    if (blob.size() % 2 != 0) {
        throw ArgumentError("Answer history blob must have even length", "blob");
    }
    if (blob.empty() && lastAnsweredAt) {
        throw ArgumentError("Empty blob cannot have a non-null lastAnsweredAt", "lastAnsweredAt");
    }
    if (!blob.empty() && !lastAnsweredAt) {
        throw ArgumentError("Non-empty blob requires a non-null lastAnsweredAt", "lastAnsweredAt");
    }
    std::vector<Answer> answers;
    if (blob.empty()) {
        return answers;
    }
    const std::size_t count = blob.size() / 2;
    const auto entryAt = [&blob](std::size_t i) {
        return AnswerEntry{blob[2 * i], blob[2 * i + 1]};
    };
    if (!options.minTimestamp) {
        answers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            answers.push_back(float16DaysToAnswer(entryAt(i), *lastAnsweredAt, options.phraseUuid));
        }
        return answers;
    }
    for (std::size_t i = count; i-- > 0;) {
        Answer answer = float16DaysToAnswer(entryAt(i), *lastAnsweredAt, options.phraseUuid);
        if (answer.timestamp < *options.minTimestamp) {
            break;
        }
        answers.push_back(std::move(answer));
    }
    std::reverse(answers.begin(), answers.end());
    return answers;
}

bool float16AnswersAreIndistinguishable(AnswerEntry a, AnswerEntry b) {
    const std::uint16_t bitsA = bitsOf(a);
    const std::uint16_t bitsB = bitsOf(b);
    if ((bitsA & kSignBit) != (bitsB & kSignBit)) {
        return false;
    }
    const std::optional<double> x = magnitudeValue(bitsA & ~kSignBit);
    const std::optional<double> y = magnitudeValue(bitsB & ~kSignBit);
    if (!x || !y) {
        return false;
    }
    const double larger = std::max(*x, *y);
    const double difference = std::fabs(*x - *y);
    if (larger >= kIndistinguishableFloorDays) {
        // Above about 5.15 s the ratio alone decides, as it always did: ages
        // differ by whole steps of 2^-24 days, so a difference below five
        // steps is then also below 0.5 %.
        return difference / larger < kIndistinguishableRatio ||
               difference < kIndistinguishableStepsDays;
    }
    return difference < kIndistinguishableFloorDays;
}

std::vector<Answer> cancelAnswer(const std::vector<Answer>& answers, const Answer& answerToRemove) {
    requireNonEmpty(answers);
    const UtcMicros reference = answers.back().timestamp;
    const std::vector<AnswerEntry> entries = encodeEach(answers, reference);
    const AnswerEntry probe =
        timestampToFloat16Days(answerToRemove.timestamp, reference, answerToRemove.correct);
    const std::optional<std::size_t> match = findNewestMatch(entries, probe);
    if (!match) {
        throw ArgumentError("No matching answer found in history", "answerToRemove");
    }
    std::vector<Answer> result = answers;
    result.erase(result.begin() + static_cast<std::ptrdiff_t>(*match));
    return result;
}

std::vector<Answer> setAnswerCorrectness(const std::vector<Answer>& answers, const Answer& target,
                                         bool correct) {
    requireNonEmpty(answers);
    const UtcMicros reference = answers.back().timestamp;
    const std::vector<AnswerEntry> entries = encodeEach(answers, reference);
    for (const bool probeCorrect : {target.correct, !target.correct}) {
        const AnswerEntry probe = timestampToFloat16Days(target.timestamp, reference, probeCorrect);
        if (const std::optional<std::size_t> match = findNewestMatch(entries, probe)) {
            std::vector<Answer> result = answers;
            result[*match].correct = correct;
            return result;
        }
    }
    throw ArgumentError("Target answer not found in history", "target");
}

AnswerHistoryStats answerHistoryStats(const std::vector<Answer>& answers) {
    AnswerHistoryStats stats;
    bool inStreak = true;
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
        if (!it->correct) {
            ++stats.nMistakes;
            inStreak = false;
        } else if (inStreak) {
            ++stats.nCorrectSinceLastMistake;
        }
    }
    return stats;
}

std::string getSignatureFromAnswers(const std::vector<Answer>& answers) {
    if (answers.empty()) {
        return {};
    }
    validateSamePhraseUuid(answers);
    std::string signature;
    signature.reserve(answers.size());
    for (const Answer& answer : answers) {
        signature.push_back(answer.correct ? '1' : '0');
    }
    return signature;
}

void validateSamePhraseUuid(const std::vector<Answer>& answers) {
    if (answers.empty()) {
        return;
    }
    const std::optional<std::string>& first = answers.front().phraseUuid;
    for (const Answer& answer : answers) {
        if (answer.phraseUuid != first) {
            throw ArgumentError("All answers must have the same phraseUuid, but found \"" +
                                    uuidText(first) + "\" and \"" + uuidText(answer.phraseUuid) +
                                    "\"",
                                "answers");
        }
    }
}

BestRetention computeBestRetention(const std::vector<Answer>& answers) {
    BestRetention retention;
    retention.overall = longestCorrectInterval(answers.begin(), answers.end(), std::nullopt);
    const auto lastMistake = std::find_if(answers.rbegin(), answers.rend(),
                                          [](const Answer& answer) { return !answer.correct; });
    if (lastMistake == answers.rend()) {
        retention.sinceLastMistake = retention.overall;
    } else {
        const auto mistake = std::prev(lastMistake.base());
        retention.sinceLastMistake =
            longestCorrectInterval(std::next(mistake), answers.end(), mistake->timestamp);
    }
    return retention;
}

}  // namespace mivor::core
