#pragma once

// Answer histories: the Answer record, the two-bytes-per-answer blob codec
// (docs/formats/answer_history_blob.md), the two edits use cases apply to a
// history, and the summaries computed from one. Every function here is pure
// and safe on any thread. Failures are ArgumentError with the argument named.

#include "core/utc_time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::core {

// One answer given to a phrase.
struct Answer {
    Answer() = default;
    Answer(UtcMicros at, bool isCorrect, std::optional<std::string> uuid = std::nullopt)
        : timestamp(at), correct(isCorrect), phraseUuid(std::move(uuid)) {}

    UtcMicros timestamp = 0;
    bool correct = false;
    // Absent when the decoder was given no phrase UUID.
    std::optional<std::string> phraseUuid;

    friend bool operator==(const Answer&, const Answer&) = default;

    // "Answer(timestamp: 2025-05-03 14:07:09.123Z, correct: true, phraseUuid: …)";
    // the time gains three more digits when its microseconds are not zero, and
    // an absent UUID is written null.
    std::string toString() const;
};

// A history as stored: one big-endian binary16 entry per answer, oldest first.
using AnswerHistoryBlob = std::vector<std::uint8_t>;
// One entry of a blob: the first byte holds the sign (set = wrong answer).
using AnswerEntry = std::array<std::uint8_t, 2>;

// Named options of decodeAnswerHistory. g++ 12 warns about a designated
// initializer that leaves a member out, so name both or assign them.
struct AnswerDecodeOptions {
    // Decode only the newest answers at or after this time.
    std::optional<UtcMicros> minTimestamp;
    // Given to every decoded answer.
    std::optional<std::string> phraseUuid;
};

// Encodes a history (oldest first) against the timestamp of its last element,
// which the caller stores beside the blob as lastAnsweredAt. An empty history
// gives an empty blob. Throws ArgumentError (answers) when the answers carry
// different phrase UUIDs.
AnswerHistoryBlob encodeAnswerHistory(const std::vector<Answer>& answers);

// Decodes a blob against lastAnsweredAt, oldest first. With minTimestamp only
// the newest answers not earlier than it are decoded (the older entries are
// not even read). Throws ArgumentError: blob (odd length), lastAnsweredAt
// (absent for a non-empty blob or present for an empty one), float16 (an
// entry with exponent 31).
std::vector<Answer> decodeAnswerHistory(const AnswerHistoryBlob& blob,
                                        std::optional<UtcMicros> lastAnsweredAt,
                                        const AnswerDecodeOptions& options = {});

// The entry of an answer given at timestamp: its age in days before reference,
// clamped to [0, 65504] (a later answer gets 0), with the sign set when wrong.
AnswerEntry timestampToFloat16Days(UtcMicros timestamp, UtcMicros reference, bool correct);

// The answer an entry stands for: reference minus the age, rounded half away
// from zero to whole microseconds, held at the int64 limit when the
// difference would pass it. Throws ArgumentError (float16) for an
// entry with exponent 31 (infinity or NaN).
Answer float16DaysToAnswer(AnswerEntry entry, UtcMicros reference,
                           std::optional<std::string> phraseUuid = std::nullopt);

// value as IEEE 754 binary16, high byte first, rounded to nearest with ties
// away from zero (not ties to even: stored histories depend on it). Both zeros
// give 0x0000; magnitudes above 65504 saturate to 0x7BFF (0xFBFF when
// negative), so exponent 31 is never written. Throws ArgumentError (value)
// for NaN.
AnswerEntry encodeFloat16BE(double value);

// Whether two entries may stand for the same answer after quantisation: the
// same correctness and ages within 0.5 % of the larger one or, below about
// 5.15 s where that is less than five binary16 steps, within five steps of
// 2^-24 days (or within 1e-6 days of each other when both are smaller than
// that). Entries with exponent 31 are never indistinguishable.
bool float16AnswersAreIndistinguishable(AnswerEntry a, AnswerEntry b);

// The history without the newest answer that is indistinguishable from
// answerToRemove (same correctness included) once both are encoded against
// the newest answer's time. The other answers are returned unchanged. Throws
// ArgumentError: answers (empty history), answerToRemove (no match).
std::vector<Answer> cancelAnswer(const std::vector<Answer>& answers, const Answer& answerToRemove);

// The history with the newest answer matching target's time set to correct.
// Matching tries target's own correctness first, then its opposite; only
// target's timestamp and correctness are read. The changed answer keeps its
// own timestamp and UUID. Throws ArgumentError: answers (empty history),
// target (no match).
std::vector<Answer> setAnswerCorrectness(const std::vector<Answer>& answers, const Answer& target,
                                         bool correct);

struct AnswerHistoryStats {
    // Correct answers in a row counted back from the newest; 0 when the newest
    // is wrong or there is none.
    int nCorrectSinceLastMistake = 0;
    // Wrong answers in the whole history.
    int nMistakes = 0;

    friend bool operator==(const AnswerHistoryStats&, const AnswerHistoryStats&) = default;
};

AnswerHistoryStats answerHistoryStats(const std::vector<Answer>& answers);

// One character per answer, oldest first: "1" correct, "0" wrong. Throws
// ArgumentError (answers) when the answers carry different phrase UUIDs.
std::string getSignatureFromAnswers(const std::vector<Answer>& answers);

// Throws ArgumentError (answers) naming the first answer's UUID and the first
// one that differs from it, both quoted, an absent UUID written null.
void validateSamePhraseUuid(const std::vector<Answer>& answers);

struct BestRetention {
    // Longest interval, in microseconds, that ends in a correct answer; an
    // interval between instants near opposite int64 limits saturates.
    std::int64_t overall = 0;
    // The same over the answers after the last mistake, the first interval
    // running from that mistake; equals overall without mistakes.
    std::int64_t sinceLastMistake = 0;

    friend bool operator==(const BestRetention&, const BestRetention&) = default;
};

BestRetention computeBestRetention(const std::vector<Answer>& answers);

}  // namespace mivor::core
