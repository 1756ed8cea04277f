/*
 * Tests the answer-history codec and the edits and summaries built on it. Each answer is stored as
 * a two-byte, high-byte-first float16 holding its age in days before a reference instant, with the
 * sign bit marking a wrong answer. A blob holds these entries oldest first, and decoding takes the
 * instant of the newest answer as that reference. The cases check the encoder's rounding and
 * saturation, refusal of non-finite entries and malformed blobs, the minimum-timestamp bound that
 * stops reading early, the tolerant matching that cancel and correctness edits rely on, and the
 * streak, mistake and retention summaries.
 */
#include "core/answer_history.h"

#include "core/errors.h"
#include "support/failure_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mivor::core {

// Lets GoogleTest print answers in failure messages.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.toString();
}

namespace {

constexpr UtcMicros kReference = 1'746'281'229'123'456;  // 2025-05-03 14:07:09.123456Z
// Microseconds per day and per hour, the unit of UtcMicros; an age of kDay encodes as float16 1.0.
constexpr std::int64_t kDay = 86'400'000'000;
constexpr std::int64_t kHour = 3'600'000'000;
const std::string kUuid = "0190a3f2-7c1e-7d2b-9a4f-3e5d6c7b8a91";

// Reassembles an entry's two bytes with the first byte high, so bytes 0x3C, 0x00 read as 0x3C00.
std::uint16_t bitsOf(AnswerEntry entry) {
    return static_cast<std::uint16_t>((entry[0] << 8) | entry[1]);
}

// Inverse of bitsOf: splits 16 bits into the high byte, then the low byte.
AnswerEntry entryOf(std::uint16_t bits) {
    return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits & 0xFF)};
}

// Builds a blob from entries given oldest first, two bytes each in high-byte-first order; {0x3C00,
// 0x0000} becomes 0x3C 0x00 0x00 0x00.
AnswerHistoryBlob blobOf(const std::vector<std::uint16_t>& entries) {
    AnswerHistoryBlob blob;
    for (const std::uint16_t bits : entries) {
        blob.push_back(static_cast<std::uint8_t>(bits >> 8));
        blob.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    }
    return blob;
}

// The text of the failure raised by action, or "" when none is raised.
using test::failureText;

// ---- Text form ---------------------------------------------------------------

TEST(AnswerTextTest, WritesMillisecondsOrMicrosecondsAndNullForAnAbsentUuid) {
    // One microsecond before the epoch prints all six fractional digits. A time whose microseconds
    // are a whole number of milliseconds prints only three. An absent UUID prints as null.
    EXPECT_EQ((Answer{-1, true, std::nullopt}.toString()),
              "Answer(timestamp: 1969-12-31 23:59:59.999999Z, correct: true, phraseUuid: null)");
    EXPECT_EQ(
        (Answer{1'746'281'229'123'000, false, kUuid}.toString()),
        "Answer(timestamp: 2025-05-03 14:07:09.123Z, correct: false, phraseUuid: " + kUuid + ")");
}

// ---- Encoding one answer -----------------------------------------------------

struct EncodeCase {
    friend void PrintTo(const EncodeCase& row, std::ostream* out) { *out << row.name; }

    // Shown by PrintTo and used by the instantiation's name generator as the test name.
    const char* name;
    std::int64_t ageMicros;  // reference minus the answer's time
    bool correct;
    // Expected entry bits, with the sign bit set for a wrong answer.
    std::uint16_t expected;
};

class EncodeEntryTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeEntryTest, StoresTheAgeInDaysWithTheSignForAWrongAnswer) {
    const EncodeCase& row = GetParam();
    // The answer lies ageMicros before the reference, so a negative age puts it after the
    // reference.
    const AnswerEntry entry =
        timestampToFloat16Days(kReference - row.ageMicros, kReference, row.correct);
    EXPECT_EQ(bitsOf(entry), row.expected) << std::hex << bitsOf(entry);
}

// Worked values: one hour is 1/24 day = 1.3333×2^-5, whose 10-bit fraction 0.3333×1024 rounds to
// 341 = 0x155 over exponent field 10, giving 0x2955. One second is 1/86400 day, 194.2 steps of
// 2^-24, giving subnormal 0x00C2. 5.273 s is 1023.9 steps and rounds to 1024, the smallest normal
// 0x0400. Ages past 65504 days saturate to 0x7BFF with the sign kept, and a negative age is stored
// as zero carrying only the correctness sign.
INSTANTIATE_TEST_SUITE_P(
    Ages, EncodeEntryTest,
    testing::Values(EncodeCase{"oneDay", kDay, true, 0x3C00},
                    EncodeCase{"oneDayWrong", kDay, false, 0xBC00},
                    EncodeCase{"oneSecondIsSubnormal", 1'000'000, true, 0x00C2},
                    EncodeCase{"oneHour", kHour, true, 0x2955},
                    EncodeCase{"subnormalRoundsUpToSmallestNormal", 5'273'000, true, 0x0400},
                    EncodeCase{"maximum", 65504 * kDay, true, 0x7BFF},
                    EncodeCase{"beyondMaximumSaturates", 70000 * kDay, false, 0xFBFF},
                    EncodeCase{"laterThanReference", -kHour, true, 0x0000},
                    EncodeCase{"laterThanReferenceWrong", -kHour, false, 0x8000},
                    EncodeCase{"reference", 0, true, 0x0000},
                    // Ties to even would give 0x3C00.
                    EncodeCase{"tieRoundsAwayFromZero", 86'442'187'500, true, 0x3C01}),
    [](const testing::TestParamInfo<EncodeCase>& row) { return std::string(row.param.name); });

// Instants from the service are not checked: near the int64 limits the
// arithmetic saturates instead of overflowing (UBSan would report it).
TEST(DecodeHistoryTest, AReferenceNearTheMinimumSaturates) {
    // With the minimum int64 as reference, subtracting any positive age would overflow, so each
    // decoded time is clamped to this minimum, for ages of 65504 days, one day and zero alike.
    const UtcMicros earliest = std::numeric_limits<UtcMicros>::min();
    EXPECT_EQ(decodeAnswerHistory(blobOf({0x7BFF, 0x3C00, 0x8000}), earliest),
              (std::vector<Answer>{{earliest, true}, {earliest, true}, {earliest, false}}));
    EXPECT_EQ(decodeAnswerHistory(blobOf({0x3C00, 0x0000}), earliest + kDay),
              (std::vector<Answer>{{earliest, true}, {earliest + kDay, true}}));
    // The bound equals the clamped times, so every answer sits exactly at it and is kept.
    EXPECT_EQ(decodeAnswerHistory(blobOf({0x3C00, 0x0000}), earliest,
                                  AnswerDecodeOptions{.minTimestamp = earliest,
                                                      .phraseUuid = std::nullopt}),
              (std::vector<Answer>{{earliest, true}, {earliest, true}}));
}

TEST(BestRetentionTest, IntervalsBetweenTheLimitsSaturate) {
    const UtcMicros earliest = std::numeric_limits<UtcMicros>::min();
    const UtcMicros latest = std::numeric_limits<UtcMicros>::max();
    const BestRetention longest{latest, latest};
    // The interval from the minimum to the maximum exceeds int64 and saturates to the maximum in
    // both fields.
    EXPECT_EQ(computeBestRetention({{earliest, true}, {latest, true}}), longest);
    // A wrong first answer still opens the interval, and the correct answer that ends it counts in
    // full.
    EXPECT_EQ(computeBestRetention({{earliest, false}, {latest, true}}), longest);
    // Going backwards in time the interval is negative and counts as zero.
    EXPECT_EQ(computeBestRetention({{latest, true}, {earliest, true}}), (BestRetention{0, 0}));
    // The first interval ends in a mistake and is skipped; the second, from 0 to the maximum, fits
    // exactly.
    EXPECT_EQ(computeBestRetention({{earliest, true}, {0, false}, {latest, true}}), longest);
}

TEST(EncodeEntryTest, InstantsFurtherApartThanInt64CanHoldSaturate) {
    const UtcMicros earliest = std::numeric_limits<UtcMicros>::min();
    const UtcMicros latest = std::numeric_limits<UtcMicros>::max();
    // The age from the minimum to the maximum overflows int64, is clamped, and then saturates to
    // the float16 maximum.
    EXPECT_EQ(bitsOf(timestampToFloat16Days(earliest, latest, true)), 0x7BFF);
    // The answer lies after the reference, so its negative age, also beyond int64, is stored as
    // zero.
    EXPECT_EQ(bitsOf(timestampToFloat16Days(latest, earliest, true)), 0x0000);
}

struct Float16Case {
    friend void PrintTo(const Float16Case& row, std::ostream* out) { *out << row.name; }

    const char* name;
    double value;
    std::uint16_t expected;
};

class EncodeFloat16Test : public testing::TestWithParam<Float16Case> {};

// The encoder here runs without a reference. The sign comes from the value, exact halves round
// away from zero, and any value out of range, infinity included, clamps to 0x7BFF instead of the
// exponent-31 patterns that mean infinity or NaN.
TEST_P(EncodeFloat16Test, RoundsTiesAwayFromZeroAndNeverWritesExponent31) {
    EXPECT_EQ(bitsOf(encodeFloat16BE(GetParam().value)), GetParam().expected)
        << std::hex << bitsOf(encodeFloat16BE(GetParam().value));
}

// Worked ties: 1 + 2^-11 is half a 2^-10 step above 1.0 and rounds up to 0x3C01. 2 − 2^-11 is
// 1023.5 steps above 1.0, rounds to 1024 and carries into 2.0 = 0x4000. 5×2^-25 is 2.5 subnormal
// steps and rounds to 3. Negative zero loses its sign, and 65520, which would round to infinity,
// clamps to the maximum.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodeFloat16Test,
    testing::Values(Float16Case{"one", 1.0, 0x3C00}, Float16Case{"two", 2.0, 0x4000},
                    Float16Case{"zero", 0.0, 0x0000}, Float16Case{"negativeZero", -0.0, 0x0000},
                    Float16Case{"negative", -1.0, 0xBC00},
                    Float16Case{"belowTieTruncates", 1.0 + 0x1p-11 - 0x1p-40, 0x3C00},
                    Float16Case{"normalTie", 1.0 + 0x1p-11, 0x3C01},
                    Float16Case{"normalTieWithOddSignificand", 1.0 + 3 * 0x1p-11, 0x3C02},
                    Float16Case{"tieCarriesIntoExponent", 2.0 - 0x1p-11, 0x4000},
                    Float16Case{"smallestSubnormal", 0x1p-24, 0x0001},
                    Float16Case{"subnormalTieOfZero", 0x1p-25, 0x0001},
                    Float16Case{"subnormalTieOfTwo", 5 * 0x1p-25, 0x0003},
                    Float16Case{"subnormalCarriesIntoNormal", 1023.5 * 0x1p-24, 0x0400},
                    Float16Case{"maximum", 65504.0, 0x7BFF},
                    Float16Case{"wouldRoundToInfinity", 65520.0, 0x7BFF},
                    Float16Case{"billionDays", 1e9, 0x7BFF},
                    Float16Case{"infinity", std::numeric_limits<double>::infinity(), 0x7BFF},
                    Float16Case{"negativeInfinity", -std::numeric_limits<double>::infinity(),
                                0xFBFF}),
    [](const testing::TestParamInfo<Float16Case>& row) { return std::string(row.param.name); });

// NaN has no finite value to clamp to, so encoding fails with the argument named value.
TEST(EncodeFloat16Test, RejectsNaN) {
    EXPECT_EQ(failureText([] { encodeFloat16BE(std::numeric_limits<double>::quiet_NaN()); }),
              "Invalid argument(s) (value): Cannot encode NaN as float16");
}

// ---- Decoding ----------------------------------------------------------------

struct DecodeEntryCase {
    friend void PrintTo(const DecodeEntryCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    // Entry bits as stored, with the sign bit for a wrong answer.
    std::uint16_t entry;
    // Expected distance of the decoded time before kReference, in microseconds.
    std::int64_t ageMicros;
    bool correct;
};

class DecodeEntryTest : public testing::TestWithParam<DecodeEntryCase> {};

// The UUID given to the decoder ends up in the resulting answer.
TEST_P(DecodeEntryTest, GivesTheAnswerBeforeTheReference) {
    const DecodeEntryCase& row = GetParam();
    EXPECT_EQ(float16DaysToAnswer(entryOf(row.entry), kReference, kUuid),
              (Answer{kReference - row.ageMicros, row.correct, kUuid}));
}

// Decoding rounds to the nearest microsecond. 0x2955 is (1 + 341/1024)×2^-5 days =
// 3,599,121,093.75 µs, hence 3'599'121'094, about 0.88 s short of the hour it encoded. 0x00C2 is
// 194×2^-24 days ≈ 999,069.1 µs.
INSTANTIATE_TEST_SUITE_P(
    Entries, DecodeEntryTest,
    testing::Values(DecodeEntryCase{"oneDayCorrect", 0x3C00, kDay, true},
                    DecodeEntryCase{"oneDayWrong", 0xBC00, kDay, false},
                    DecodeEntryCase{"twoDaysCorrect", 0x4000, 2 * kDay, true},
                    DecodeEntryCase{"referenceCorrect", 0x0000, 0, true},
                    DecodeEntryCase{"referenceWrong", 0x8000, 0, false},
                    DecodeEntryCase{"subnormal", 0x00C2, 999'069, true},
                    DecodeEntryCase{"oneHourApproximation", 0x2955, 3'599'121'094, true},
                    DecodeEntryCase{"maximum", 0x7BFF, 65504 * kDay, true}),
    [](const testing::TestParamInfo<DecodeEntryCase>& row) { return std::string(row.param.name); });

struct DecodeFailureCase {
    friend void PrintTo(const DecodeFailureCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::vector<std::uint8_t> blob;
    // Passed as lastAnsweredAt; std::nullopt means the history has no answer.
    std::optional<UtcMicros> lastAnsweredAt;
    const char* text;
};

class DecodeFailureTest : public testing::TestWithParam<DecodeFailureCase> {};

TEST_P(DecodeFailureTest, NamesTheFaultyArgument) {
    const DecodeFailureCase& row = GetParam();
    // The failure text names the argument at fault: blob, float16 or lastAnsweredAt.
    EXPECT_EQ(failureText([&row] { decodeAnswerHistory(row.blob, row.lastAnsweredAt); }), row.text);
}

constexpr const char* kNonFinite =
    "Invalid argument(s) (float16): Invalid float16 value: non-finite or NaN";
constexpr const char* kOddLength =
    "Invalid argument(s) (blob): Answer history blob must have even length";

// Infinity of either sign and NaN are refused as entries. An odd length is refused with or without
// a reference. Whether the blob is empty must agree with whether lastAnsweredAt is given.
INSTANTIATE_TEST_SUITE_P(
    Blobs, DecodeFailureTest,
    testing::Values(
        DecodeFailureCase{"infinity", {0x7C, 0x00}, kReference, kNonFinite},
        DecodeFailureCase{"wrongInfinity", {0xFC, 0x00}, kReference, kNonFinite},
        DecodeFailureCase{"nan", {0x00, 0x00, 0x7E, 0x00}, kReference, kNonFinite},
        DecodeFailureCase{"oddLength", {0x3C, 0x00, 0x00}, kReference, kOddLength},
        DecodeFailureCase{
            "oddLengthWithoutReference", {0x3C, 0x00, 0x00}, std::nullopt, kOddLength},
        DecodeFailureCase{"emptyWithReference",
                          {},
                          kReference,
                          "Invalid argument(s) (lastAnsweredAt): Empty blob cannot have a "
                          "non-null lastAnsweredAt"},
        DecodeFailureCase{"nonEmptyWithoutReference",
                          {0x00, 0x00},
                          std::nullopt,
                          "Invalid argument(s) (lastAnsweredAt): Non-empty blob requires a "
                          "non-null lastAnsweredAt"}),
    [](const testing::TestParamInfo<DecodeFailureCase>& row) {
        return std::string(row.param.name);
    });

TEST(DecodeHistoryTest, EmptyBlobAndEmptyHistoryMapToEachOther) {
    // An empty blob needs a null reference, and an empty history encodes to no bytes.
    EXPECT_TRUE(decodeAnswerHistory({}, std::nullopt).empty());
    EXPECT_TRUE(encodeAnswerHistory({}).empty());
}

// The blob and the result are both oldest first: ages of 2 days, 1 day wrong and 0 become times
// rising to the reference, each carrying the given UUID.
TEST(DecodeHistoryTest, DecodesOldestFirstWithTheGivenUuid) {
    const std::vector<Answer> answers =
        decodeAnswerHistory(blobOf({0x4000, 0xBC00, 0x0000}), kReference,
                            {.minTimestamp = std::nullopt, .phraseUuid = kUuid});
    EXPECT_EQ(answers, (std::vector<Answer>{{kReference - 2 * kDay, true, kUuid},
                                            {kReference - kDay, false, kUuid},
                                            {kReference, true, kUuid}}));
}

// Random valid blobs whose newest entry is the reference itself: decoding and
// encoding again must give back the same bytes.
TEST(DecodeHistoryTest, RandomValidBlobsSurviveEncodeOfDecode) {
    // A fixed seed makes the 2000 rounds the same on every run.
    std::mt19937_64 random(20250503);
    std::uniform_int_distribution<int> lengths(1, 60);
    std::uniform_int_distribution<std::uint16_t> bits(0, 0xFFFF);
    std::uniform_int_distribution<UtcMicros> references(-100'000 * kDay, 100'000 * kDay);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint16_t> entries;
        const int length = lengths(random);
        // Fills all slots but the last with random entries, skipping each pattern whose exponent
        // field is all ones (infinity and NaN), which decoding refuses.
        while (static_cast<int>(entries.size()) < length - 1) {
            const std::uint16_t entry = bits(random);
            if ((entry & 0x7C00) != 0x7C00) {
                entries.push_back(entry);
            }
        }
        // The newest entry has age zero and a random sign, so the newest decoded time equals the
        // reference; a one-entry blob holds only this entry.
        entries.push_back(bits(random) & 0x8000);
        const AnswerHistoryBlob blob = blobOf(entries);
        const UtcMicros reference = references(random);
        const std::vector<Answer> answers = decodeAnswerHistory(
            blob, reference, {.minTimestamp = std::nullopt, .phraseUuid = kUuid});
        // The encoder takes no reference, so the byte comparison below relies on the newest answer
        // lying at the reference, which this checks first.
        ASSERT_EQ(answers.back().timestamp, reference);
        ASSERT_EQ(encodeAnswerHistory(answers), blob) << "round " << round;
    }
}

class MinTimestampTest : public testing::Test {
protected:
    // Ages 2 days, 1 day, 12 hours and 0; the oldest entry would fail to decode.
    const AnswerHistoryBlob m_blob = blobOf({0x7C00, 0x4000, 0x3C00, 0xB800, 0x0000});

    // Decodes m_blob against kReference with the given bound and returns the timestamps in result
    // order.
    std::vector<UtcMicros> decodedTimes(UtcMicros minTimestamp) const {
        std::vector<UtcMicros> times;
        for (const Answer& answer : decodeAnswerHistory(
                 m_blob, kReference, {.minTimestamp = minTimestamp, .phraseUuid = std::nullopt})) {
            times.push_back(answer.timestamp);
        }
        return times;
    }
};

TEST_F(MinTimestampTest, KeepsAnAnswerExactlyAtTheBoundAndNothingOlder) {
    // With the bound exactly one day back, the 1-day answer is kept and the 2-day one dropped.
    // 0xB800, a wrong half-day entry, decodes to kReference - kDay/2.
    EXPECT_EQ(decodedTimes(kReference - kDay),
              (std::vector<UtcMicros>{kReference - kDay, kReference - kDay / 2, kReference}));
    EXPECT_EQ(decodedTimes(kReference - kDay + 1),
              (std::vector<UtcMicros>{kReference - kDay / 2, kReference}));
    // A bound after the reference drops even the newest answer, which gives an empty result and no
    // failure.
    EXPECT_EQ(decodedTimes(kReference + 1), std::vector<UtcMicros>{});
}

// Decoding stops at the first entry older than the bound; everything before
// that entry stays unread.
TEST_F(MinTimestampTest, ReadsNoEntryBeyondTheFirstOlderOne) {
    // With the bound one microsecond newer than the 2-day answer, three answers survive and the
    // invalid oldest entry is never reached.
    EXPECT_EQ(decodedTimes(kReference - 2 * kDay + 1).size(), 3u);
    // With the bound at the 2-day answer that answer is kept, so the decoder goes on to the
    // infinity entry and fails.
    EXPECT_EQ(failureText([this] { decodedTimes(kReference - 2 * kDay); }), kNonFinite);
}

// ---- Indistinguishable entries -----------------------------------------------

struct PairCase {
    friend void PrintTo(const PairCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::uint16_t a;
    std::uint16_t b;
    bool indistinguishable;
};

class IndistinguishableTest : public testing::TestWithParam<PairCase> {};

// Each pair is tried in both orders, so the relation is also checked to be symmetric.
TEST_P(IndistinguishableTest, ComparesCorrectnessAndRelativeAge) {
    const PairCase& row = GetParam();
    EXPECT_EQ(float16AnswersAreIndistinguishable(entryOf(row.a), entryOf(row.b)),
              row.indistinguishable);
    EXPECT_EQ(float16AnswersAreIndistinguishable(entryOf(row.b), entryOf(row.a)),
              row.indistinguishable);
}

// At 1.0 day one step is 2^-10, so five steps are 0.49 % of the age and six are 0.59 %, on either
// side of the 0.5 % limit. Answers that differ in correctness never match, and an infinity entry
// does not even match itself.
INSTANTIATE_TEST_SUITE_P(Pairs, IndistinguishableTest,
                         testing::Values(PairCase{"fiveStepsApart", 0x3C00, 0x3C05, true},
                                         PairCase{"sixStepsApart", 0x3C00, 0x3C06, false},
                                         PairCase{"wrongFiveStepsApart", 0xBC00, 0xBC05, true},
                                         PairCase{"tinyWithinFloor", 0x0000, 0x0010, true},
                                         PairCase{"tinyBeyondFloor", 0x0000, 0x0011, false},
                                         PairCase{"correctnessDiffers", 0x3C00, 0xBC00, false},
                                         PairCase{"sameInfinity", 0x7C00, 0x7C00, false},
                                         // About 200 ms, where 0.5 % is a fifth of a step:
                                         // five steps of 2^-24 days are the floor.
                                         PairCase{"subSecondOneStepApart", 0x0027, 0x0028, true},
                                         PairCase{"subSecondFourStepsApart", 0x0027, 0x002B, true},
                                         PairCase{"subSecondFiveStepsApart", 0x0027, 0x002C, false},
                                         // Above about 5.15 s the ratio decides alone.
                                         PairCase{"fiveSecondsFiveStepsApart", 0x0400, 0x0405, true},
                                         PairCase{"fiveSecondsSixStepsApart", 0x0400, 0x0406, false},
                                         PairCase{"same", 0x2955, 0x2955, true}),
                         [](const testing::TestParamInfo<PairCase>& row) {
                             return std::string(row.param.name);
                         });

// ---- Edits -------------------------------------------------------------------

// Times with odd microseconds show that untouched answers are not re-decoded.
class AnswerEditTest : public testing::Test {
protected:
    const Answer m_old{kReference - 10 * kDay + 7, true, kUuid};
    // m_old and m_oldAgain are 60 s apart at an age of 10 days, well within 0.5 % of it (72 min),
    // so a probe at either time matches both.
    const Answer m_oldAgain{kReference - 10 * kDay + 60'000'003, true, kUuid};
    // The only wrong answer, two days old.
    const Answer m_wrong{kReference - 2 * kDay + 11, false, kUuid};
    const Answer m_newest{kReference, true, kUuid};
    const std::vector<Answer> m_history{m_old, m_oldAgain, m_wrong, m_newest};
};

TEST_F(AnswerEditTest, CancelRemovesTheNewerOfTwoIndistinguishableMatches) {
    // A probe at m_old's time without a UUID matches both old answers, and the newer one,
    // m_oldAgain, is the one removed.
    EXPECT_EQ(cancelAnswer(m_history, Answer{m_old.timestamp, true}),
              (std::vector<Answer>{m_old, m_wrong, m_newest}));
}

TEST_F(AnswerEditTest, CancelNeverTakesAWrongAnswerForACorrectOne) {
    // Probing as wrong at m_wrong's time removes exactly that answer.
    EXPECT_EQ(cancelAnswer(m_history, Answer{m_wrong.timestamp, false}),
              (std::vector<Answer>{m_old, m_oldAgain, m_newest}));
    // The same time probed as correct finds no correct answer near it, so the edit fails naming
    // answerToRemove.
    EXPECT_EQ(failureText([this] {
                  cancelAnswer(m_history, Answer{m_wrong.timestamp, true});
              }),
              "Invalid argument(s) (answerToRemove): No matching answer found in history");
}

TEST_F(AnswerEditTest, SetCorrectnessFindsTheTargetThroughTheOppositeProbe) {
    // Given as correct, stored as wrong; 1 ms off, within the entry's precision.
    const std::vector<Answer> edited =
        setAnswerCorrectness(m_history, Answer{m_wrong.timestamp + 1000, true}, true);
    // The edited answer keeps its own timestamp, not the probe's time 1 ms later; only its
    // correctness changes.
    EXPECT_EQ(edited, (std::vector<Answer>{m_old, m_oldAgain,
                                           Answer{m_wrong.timestamp, true, kUuid}, m_newest}));
}

TEST_F(AnswerEditTest, SetCorrectnessPrefersTheTargetsOwnCorrectness) {
    const std::vector<Answer> history{m_old, Answer{m_old.timestamp, false, kUuid}, m_newest};
    // Two answers share m_old's time, one correct and one wrong. The probe is correct, so the
    // correct one is turned wrong and the wrong one is left as it is, which gives two wrong
    // answers.
    EXPECT_EQ(setAnswerCorrectness(history, Answer{m_old.timestamp, true}, false),
              (std::vector<Answer>{Answer{m_old.timestamp, false, kUuid},
                                   Answer{m_old.timestamp, false, kUuid}, m_newest}));
}

TEST_F(AnswerEditTest, SetCorrectnessFailsWithoutAnyMatch) {
    // Five days back is far from every answer (the nearest is two days old), so neither probe
    // matches and the edit fails naming target.
    EXPECT_EQ(failureText([this] {
                  setAnswerCorrectness(m_history, Answer{kReference - 5 * kDay, true}, false);
              }),
              "Invalid argument(s) (target): Target answer not found in history");
}

// An answer 200 ms before the newest, as the other side of a merge decoded it
// from an entry against a reference 34 ms later: quantised twice, it is one
// step off, more than 0.5 % of its age.
TEST(AnswerEditSubSecondTest, BothEditsFindAnAnswerQuantisedAgainstAnotherReference) {
    // The odd microseconds let the expectation show that the original keeps its own time.
    const Answer answer{kReference - 200'000 + 7, true, kUuid};
    const Answer newest{kReference, true, kUuid};
    const std::vector<Answer> history{answer, newest};
    // The answer is re-encoded against a reference 34 ms later and decoded back, as another copy
    // of the history would hold it.
    const UtcMicros otherReference = kReference + 34'000;
    const UtcMicros requantised =
        float16DaysToAnswer(timestampToFloat16Days(answer.timestamp, otherReference, true),
                            otherReference)
            .timestamp;
    // The round trip must move the time, or the test would not exercise the sub-second tolerance.
    ASSERT_NE(requantised, answer.timestamp);

    // Cancel removes the original even though the probe's time differs from it.
    EXPECT_EQ(cancelAnswer(history, Answer{requantised, true}), std::vector<Answer>{newest});
    EXPECT_EQ(setAnswerCorrectness(history, Answer{requantised, true}, false),
              (std::vector<Answer>{Answer{answer.timestamp, false, kUuid}, newest}));
}

TEST(AnswerEditEmptyTest, BothEditsRefuseAnEmptyHistory) {
    constexpr const char* kEmpty =
        "Invalid argument(s) (answers): Answer history must not be empty";
    // Both edits check for emptiness before matching and name the answers argument.
    EXPECT_EQ(failureText([] { cancelAnswer({}, Answer{kReference, true}); }), kEmpty);
    EXPECT_EQ(failureText([] {
                  setAnswerCorrectness({}, Answer{kReference, true}, false);
              }),
              kEmpty);
}

// ---- Summaries ---------------------------------------------------------------

std::vector<Answer> historyOf(const std::string& signature,
                              const std::vector<std::int64_t>& hours) {
    std::vector<Answer> answers;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        // Hour offsets count from kReference, and at() throws if hours is shorter than the
        // signature; any character other than '1' marks a wrong answer.
        answers.push_back(Answer{kReference + hours.at(i) * kHour, signature[i] == '1', kUuid});
    }
    return answers;
}

TEST(AnswerSummaryTest, CountsStreakAndMistakesAndWritesTheSignature) {
    const std::vector<Answer> answers = historyOf("1011", {0, 1, 2, 3});
    // For 1011 the trailing run of correct answers is 2 and there is one mistake.
    EXPECT_EQ(answerHistoryStats(answers), (AnswerHistoryStats{2, 1}));
    EXPECT_EQ(getSignatureFromAnswers(answers), "1011");
    // A history that ends in a mistake has a streak of zero.
    EXPECT_EQ(answerHistoryStats(historyOf("110", {0, 1, 2})), (AnswerHistoryStats{0, 1}));
    EXPECT_EQ(answerHistoryStats({}), (AnswerHistoryStats{0, 0}));
    EXPECT_EQ(getSignatureFromAnswers({}), "");
}

TEST(AnswerSummaryTest, MixedUuidsAreRefusedWithBothQuoted) {
    const std::vector<Answer> noneThenOne{{kReference, true, std::nullopt},
                                          {kReference, true, kUuid}};
    const std::string text =
        "Invalid argument(s) (answers): All answers must have the same "
        "phraseUuid, but found \"null\" and \"" +
        kUuid + "\"";
    // All three functions refuse mixed UUIDs with the same text, and an absent UUID is quoted as
    // null.
    EXPECT_EQ(failureText([&] { validateSamePhraseUuid(noneThenOne); }), text);
    EXPECT_EQ(failureText([&] { encodeAnswerHistory(noneThenOne); }), text);
    EXPECT_EQ(failureText([&] { getSignatureFromAnswers(noneThenOne); }), text);

    // The first two agree, so the message quotes the first UUID and the first one that differs
    // from it.
    const std::vector<Answer> twoUuids{
        {kReference, true, kUuid}, {kReference, true, kUuid}, {kReference, true, "b"}};
    EXPECT_EQ(
        failureText([&] { validateSamePhraseUuid(twoUuids); }),
        "Invalid argument(s) (answers): All answers must have the same phraseUuid, but found \"" +
            kUuid + "\" and \"b\"");
    // A single answer passes, even without a UUID.
    EXPECT_EQ(failureText([] { validateSamePhraseUuid({{kReference, true, std::nullopt}}); }), "");
}

struct RetentionCase {
    friend void PrintTo(const RetentionCase& row, std::ostream* out) { *out << row.name; }

    const char* name;
    std::string signature;
    std::vector<std::int64_t> hours;
    // Expected pair of retention values for the intervals between consecutive answers.
    BestRetention expected;
};

class BestRetentionTest : public testing::TestWithParam<RetentionCase> {};

TEST_P(BestRetentionTest, MeasuresIntervalsEndingInACorrectAnswer) {
    const RetentionCase& row = GetParam();
    EXPECT_EQ(computeBestRetention(historyOf(row.signature, row.hours)), row.expected);
}

// Traced on mistakeInTheMiddle (hours 0, 4, 5, 6, answers 1101): the intervals that end in a
// correct answer are 4 h and 1 h, and the 4→5 interval ends in a mistake and is skipped, so the
// first value is 4 h. In every case here the second value is the last interval when the last
// answer is correct, and 0 otherwise.
INSTANTIATE_TEST_SUITE_P(
    Histories, BestRetentionTest,
    testing::Values(
        RetentionCase{"mistakeInTheMiddle", "1101", {0, 4, 5, 6}, {4 * kHour, 1 * kHour}},
        RetentionCase{"longIntervalEndsInMistake", "101", {0, 5, 6}, {1 * kHour, 1 * kHour}},
        RetentionCase{"noMistake", "11", {0, 3}, {3 * kHour, 3 * kHour}},
        RetentionCase{"singleCorrect", "1", {0}, {0, 0}},
        RetentionCase{"endsInMistake", "110", {0, 2, 3}, {2 * kHour, 0}},
        RetentionCase{"empty", "", {}, {0, 0}}),
    [](const testing::TestParamInfo<RetentionCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
