/*
 * Tests for the functions that merge a conflicting local database row with its server wire object,
 * for decks, phrases, answer histories and monthly stats. Each function returns one merged row.
 * Table-driven suites use row structs whose name is printed by PrintTo and becomes the generated
 * test name. They pin the rule for each field: which side wins a tie, how texts are joined with "
 * | ", which time is taken as earliest or latest, and which inputs raise
 * UnresolvableConflictException instead of a plain format or argument failure. The builder pairs
 * localDeck/serverDeck and localPhrase/serverPhrase start in agreement, so each test changes only
 * the field it checks.
 */
#include "protocol/sync/conflict_resolution.h"

#include "core/answer_history.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::protocol {
namespace {

namespace wire = mivor::sync::v1;

// One day in microseconds. Answers are spaced by whole days so their ages against a reference stay
// far apart.
constexpr core::UtcMicros kDay = 86'400'000'000LL;
constexpr core::UtcMicros kT = 1736503200000000;  // 2025-01-10T10:00:00Z

// The local half of the deck pair. It matches serverDeck in uuid, name, source language and times,
// but differs in its target list ("fra" against "deu") and its version (2 against 5). A test
// therefore sees a difference only where it makes one.
db::Deck localDeck() {
    db::Deck deck;
    deck.deckUuid = "d1";
    deck.name = "Local";
    deck.sourceLanguage = "eng";
    deck.targetLanguages = R"(["fra"])";
    deck.createdAt = kT;
    deck.version = 2;
    deck.updatedAt = kT;
    return deck;
}

wire::Deck serverDeck() {
    wire::Deck deck;
    deck.set_deck_uuid("d1");
    deck.set_name("Local");
    deck.set_source_language("eng");
    deck.add_target_languages("deu");
    deck.set_created_at(kT);
    deck.set_version(5);
    deck.set_updated_at(kT);
    return deck;
}

// Equal names are left alone. Different names are joined with the local one first and " | "
// between them.
TEST(MergeDeckConflict, JoinsDifferentNamesAndKeepsEqualOnes) {
    wire::Deck server = serverDeck();
    EXPECT_EQ(mergeDeckConflict(localDeck(), server).name, "Local");
    server.set_name("Remote");
    EXPECT_EQ(mergeDeckConflict(localDeck(), server).name, "Local | Remote");
}

struct SourceLanguageRow {
    const char* name;
    std::string local;
    std::string server;
    std::string expected;
    friend void PrintTo(const SourceLanguageRow& row, std::ostream* os) { *os << row.name; }
};

class MergeDeckSourceLanguage : public ::testing::TestWithParam<SourceLanguageRow> {};

// Only the source language differs between the two sides, so the merged sourceLanguage shows the
// rule on its own.
TEST_P(MergeDeckSourceLanguage, FollowsTheStandardCodeAndLengthRules) {
    db::Deck local = localDeck();
    local.sourceLanguage = GetParam().local;
    wire::Deck server = serverDeck();
    server.set_source_language(GetParam().server);
    EXPECT_EQ(mergeDeckConflict(local, server).sourceLanguage, GetParam().expected);
}

// Equal codes stay as they are. Two three-letter codes keep the local one, and a non-standard code
// joins both sides. The joined text is accepted up to 64 bytes; past that the local text is kept.
// For example, 40 + 3 + 30 = 73 bytes, so local wins in the last row.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeDeckSourceLanguage,
    ::testing::Values(
        SourceLanguageRow{"equal", "eng", "eng", "eng"},
        SourceLanguageRow{"bothStandardKeepLocal", "eng", "deu", "eng"},
        SourceLanguageRow{"nonStandardJoins", "klingon", "eng", "klingon | eng"},
        // 40 + 3 + 21 = 64 bytes: still fits.
        SourceLanguageRow{"joinedExactly64Bytes", std::string(40, 'x'), std::string(21, 'y'),
                          std::string(40, 'x') + " | " + std::string(21, 'y')},
        SourceLanguageRow{"joinedOver64BytesKeepsLocal", std::string(40, 'x'), std::string(30, 'y'),
                          std::string(40, 'x')}),
    [](const auto& row) { return std::string(row.param.name); });

// Each time is optional so a row can leave updatedAt out on either side. localTargets is the JSON
// text stored in the database row, while serverTargets is the repeated wire field.
struct TargetLanguagesRow {
    const char* name;
    std::optional<core::UtcMicros> localUpdatedAt;
    std::string localTargets;
    std::optional<core::UtcMicros> serverUpdatedAt;
    std::vector<std::string> serverTargets;
    std::string expected;
    friend void PrintTo(const TargetLanguagesRow& row, std::ostream* os) { *os << row.name; }
};

class MergeDeckTargetLanguages : public ::testing::TestWithParam<TargetLanguagesRow> {};

// The server's updated time is cleared, not set, when the row has none, so the merge meets the
// absent-field case.
TEST_P(MergeDeckTargetLanguages, TakesTheLaterSideOrFallsBackToEng) {
    const TargetLanguagesRow& row = GetParam();
    db::Deck local = localDeck();
    local.updatedAt = row.localUpdatedAt;
    local.targetLanguages = row.localTargets;
    wire::Deck server = serverDeck();
    server.clear_target_languages();
    for (const std::string& code : row.serverTargets) {
        server.add_target_languages(code);
    }
    if (row.serverUpdatedAt) {
        server.set_updated_at(*row.serverUpdatedAt);
    } else {
        server.clear_updated_at();
    }
    EXPECT_EQ(mergeDeckConflict(local, server).targetLanguages, row.expected);
}

// The list of the strictly later side wins, and a tie keeps local. A winning list that is empty
// falls back to ["eng"], written as compact JSON with no spaces. A local side without a time loses
// to a server time. For example, in serverLater, kT + 1 beats kT, giving ["deu","ita"].
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeDeckTargetLanguages,
    ::testing::Values(
        TargetLanguagesRow{"serverLater", kT, R"(["fra"])", kT + 1, {"deu", "ita"}, R"(["deu","ita"])"},
        TargetLanguagesRow{"serverLaterButEmpty", kT, R"(["fra"])", kT + 1, {}, R"(["eng"])"},
        TargetLanguagesRow{"tieKeepsLocal", kT, R"(["fra"])", kT, {"deu"}, R"(["fra"])"},
        TargetLanguagesRow{"localLaterButEmpty", kT, "[]", kT - 1, {"deu"}, R"(["eng"])"},
        TargetLanguagesRow{"localWithoutUpdatedTime", std::nullopt, R"(["fra"])", kT, {"deu"},
                           R"(["deu"])"},
        // An absent server time reads as 0, still after the year 0.
        TargetLanguagesRow{"bothWithoutUpdatedTime", std::nullopt, R"(["fra"])", std::nullopt,
                           {"deu"}, R"(["deu"])"}),
    [](const auto& row) { return std::string(row.param.name); });

// The version comes from the server. createdAt is the earlier of the two (kT - 20 beats kT - 10).
// deletedAt and updatedAt are the later of the two (kT + 5 beats kT + 3, and kT + 7 beats kT).
TEST(MergeDeckConflict, TakesServerVersionEarliestCreationAndLatestTimes) {
    db::Deck local = localDeck();
    local.createdAt = kT - 10;
    local.deletedAt = kT + 5;
    wire::Deck server = serverDeck();
    server.set_created_at(kT - 20);
    server.set_deleted_at(kT + 3);
    server.set_updated_at(kT + 7);
    const db::Deck merged = mergeDeckConflict(local, server);
    EXPECT_EQ(merged.deckUuid, "d1");
    EXPECT_EQ(merged.version, 5);
    EXPECT_EQ(merged.createdAt, kT - 20);
    EXPECT_EQ(merged.deletedAt, kT + 5);
    EXPECT_EQ(merged.updatedAt, kT + 7);

    // With both optional times cleared on both sides, a deletion missing everywhere stays missing.
    // updatedAt still gets a value.
    server.clear_deleted_at();
    server.clear_updated_at();
    local.deletedAt.reset();
    local.updatedAt.reset();
    const db::Deck noTimes = mergeDeckConflict(local, server);
    EXPECT_FALSE(noTimes.deletedAt.has_value());
    EXPECT_EQ(noTimes.updatedAt, 0);  // the server's absent time reads as 0
}

// Moving the server one microsecond earlier makes the local side the later one, so its target list
// is the one chosen. Its invalid JSON then surfaces as FormatException.
TEST(MergeDeckConflict, FailsOnAMalformedLocalTargetList) {
    db::Deck local = localDeck();
    local.targetLanguages = "not json";
    wire::Deck server = serverDeck();
    server.set_updated_at(kT - 1);
    EXPECT_THROW(mergeDeckConflict(local, server), core::FormatException);
}

// The local half of the phrase pair. It matches serverPhrase except for the version (3 against 7).
// The server side also carries plain-text MIME types, which a database phrase has no fields for.
db::Phrase localPhrase() {
    db::Phrase phrase;
    phrase.phraseUuid = "p1";
    phrase.deckUuid = "d1";
    phrase.content = "hello";
    phrase.cue = "hi";
    phrase.nextRepeatAt = kT + 100;
    phrase.postponeRepeatTill = kT + 100;
    phrase.createdAt = kT;
    phrase.updatedAt = kT;
    phrase.version = 3;
    return phrase;
}

wire::Phrase serverPhrase() {
    wire::Phrase phrase;
    phrase.set_phrase_uuid("p1");
    phrase.set_deck_uuid("d1");
    phrase.set_content("hello");
    phrase.set_cue("hi");
    phrase.set_content_mime_type(wire::MIME_TYPE_TEXT_PLAIN);
    phrase.set_cue_mime_type(wire::MIME_TYPE_TEXT_PLAIN);
    phrase.set_next_repeat_at(kT + 100);
    phrase.set_postpone_repeat_till(kT + 100);
    phrase.set_created_at(kT);
    phrase.set_updated_at(kT);
    phrase.set_version(7);
    return phrase;
}

// Encodes the answers into the wire answers bytes and sets the last-answered time to the timestamp
// of the final answer. Callers pass a non-empty list in time order. Returns the stored bytes as a
// string.
std::string setAnswers(wire::Phrase& phrase, const std::vector<core::Answer>& answers) {
    const core::AnswerHistoryBlob blob = core::encodeAnswerHistory(answers);
    phrase.set_answers(std::string(blob.begin(), blob.end()));
    phrase.set_last_answered_at(answers.back().timestamp);
    return phrase.answers();
}

// The database-row counterpart of the overload above: it stores the encoded blob and the final
// answer's time.
void setAnswers(db::Phrase& phrase, const std::vector<core::Answer>& answers) {
    phrase.answers = core::encodeAnswerHistory(answers);
    phrase.lastAnsweredAt = answers.back().timestamp;
}

// A cue type other than plain text is refused, and what() carries the class-name prefix. Clearing
// the content type as well makes both types wrong, yet the message names contentMimeType. So
// content is checked before cue, and message() omits the prefix.
TEST(MergePhraseConflict, RefusesServerMimeTypesOtherThanPlainTextContentFirst) {
    wire::Phrase server = serverPhrase();
    server.set_cue_mime_type(wire::MIME_TYPE_UNSPECIFIED);
    try {
        mergePhraseConflict(localPhrase(), server);
        FAIL() << "no exception";
    } catch (const UnresolvableConflictException& error) {
        EXPECT_STREQ(error.what(),
                     "UnresolvableConflictException: cueMimeType conflict for phrase p1: "
                     "local=MIME_TYPE_TEXT_PLAIN server=MIME_TYPE_UNSPECIFIED");
    }
    server.clear_content_mime_type();
    try {
        mergePhraseConflict(localPhrase(), server);
        FAIL() << "no exception";
    } catch (const UnresolvableConflictException& error) {
        EXPECT_EQ(error.message(),
                  "contentMimeType conflict for phrase p1: local=MIME_TYPE_TEXT_PLAIN "
                  "server=MIME_TYPE_UNSPECIFIED");
    }
}

struct DeckMoveRow {
    const char* name;
    std::optional<core::UtcMicros> localUpdatedAt;
    std::optional<core::UtcMicros> serverUpdatedAt;
    std::string expectedDeck;
    friend void PrintTo(const DeckMoveRow& row, std::ostream* os) { *os << row.name; }
};

class MergePhraseDeckMove : public ::testing::TestWithParam<DeckMoveRow> {};

// The two sides hold the phrase in different decks. The merged deck follows whichever side has the
// later updatedAt.
TEST_P(MergePhraseDeckMove, FollowsTheLaterUpdate) {
    db::Phrase local = localPhrase();
    local.deckUuid = "local-deck";
    local.updatedAt = GetParam().localUpdatedAt;
    wire::Phrase server = serverPhrase();
    server.set_deck_uuid("server-deck");
    if (GetParam().serverUpdatedAt) {
        server.set_updated_at(*GetParam().serverUpdatedAt);
    } else {
        server.clear_updated_at();
    }
    EXPECT_EQ(mergePhraseConflict(local, server).deckUuid, GetParam().expectedDeck);
}

// The strictly later side wins. A tie or two missing times keeps local. A side with a time beats a
// side without one, in both directions.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergePhraseDeckMove,
    ::testing::Values(DeckMoveRow{"localLater", kT + 1, kT, "local-deck"},
                      DeckMoveRow{"serverLater", kT, kT + 1, "server-deck"},
                      DeckMoveRow{"tieKeepsLocal", kT, kT, "local-deck"},
                      DeckMoveRow{"neither", std::nullopt, std::nullopt, "local-deck"},
                      DeckMoveRow{"onlyServer", std::nullopt, kT, "server-deck"},
                      DeckMoveRow{"onlyLocal", kT, std::nullopt, "local-deck"}),
    [](const auto& row) { return std::string(row.param.name); });

// Texts are joined local first, and an empty local cue is still joined, which gives " | c".
// nextRepeatAt and postponeRepeatTill take the earlier value (kT + 50, kT + 400), and createdAt
// the earlier (kT - 1). The deletion held only locally survives. updatedAt takes the later value
// (kT + 2) and version comes from the server. With no answers on either side, the history stays
// empty with no time.
TEST(MergePhraseConflict, JoinsTextsAndPicksTimesPerField) {
    db::Phrase local = localPhrase();
    local.content = "x";
    local.cue = "";
    local.nextRepeatAt = kT + 50;
    local.postponeRepeatTill = kT + 500;
    local.deletedAt = kT + 9;
    wire::Phrase server = serverPhrase();
    server.set_content("y");
    server.set_cue("c");
    server.set_next_repeat_at(kT + 60);
    server.set_postpone_repeat_till(kT + 400);
    server.set_created_at(kT - 1);
    server.set_updated_at(kT + 2);
    const db::Phrase merged = mergePhraseConflict(local, server);
    EXPECT_EQ(merged.phraseUuid, "p1");
    EXPECT_EQ(merged.content, "x | y");
    EXPECT_EQ(merged.cue, " | c");
    EXPECT_EQ(merged.nextRepeatAt, kT + 50);
    EXPECT_EQ(merged.postponeRepeatTill, kT + 400);
    EXPECT_EQ(merged.createdAt, kT - 1);
    EXPECT_EQ(merged.deletedAt, kT + 9);
    EXPECT_EQ(merged.updatedAt, kT + 2);
    EXPECT_EQ(merged.version, 7);
    EXPECT_TRUE(merged.answers.empty());
    EXPECT_FALSE(merged.lastAnsweredAt.has_value());
}

// Identical histories keep the local blob byte for byte. When the server adds an answer a day
// later, the histories are united: the merged blob's length is checked, and the last time moves to
// kT + kDay.
TEST(MergePhraseConflict, KeepsIdenticalHistoriesAndUnitesDifferentOnes) {
    db::Phrase local = localPhrase();
    setAnswers(local, {{kT - 2 * kDay, true}, {kT, true}});
    wire::Phrase server = serverPhrase();
    setAnswers(server, {{kT - 2 * kDay, true}, {kT, true}});
    db::Phrase merged = mergePhraseConflict(local, server);
    EXPECT_EQ(merged.answers, local.answers);
    EXPECT_EQ(merged.lastAnsweredAt, kT);

    setAnswers(server, {{kT - 2 * kDay, true}, {kT, true}, {kT + kDay, false}});
    merged = mergePhraseConflict(local, server);
    EXPECT_EQ(merged.answers.size(), 6U);
    EXPECT_EQ(merged.lastAnsweredAt, kT + kDay);
}

// The blob holds ages against its newest answer, so it is decoded with the merged last-answer time
// that came with it.
std::vector<core::Answer> decoded(const std::pair<core::AnswerHistoryBlob, std::optional<core::UtcMicros>>& merged) {
    return core::decodeAnswerHistory(merged.first, merged.second);
}

// One blob against one reference on both sides comes back unchanged.
TEST(MergeAnswerHistories, SameAnswersAgainstTheSameTimeMergeToThemselves) {
    const std::vector<core::Answer> answers{{kT - 5 * kDay, true}, {kT - kDay, false}, {kT, true}};
    const core::AnswerHistoryBlob blob = core::encodeAnswerHistory(answers);
    const auto merged = mergeAnswerHistories(blob, kT, blob, kT);
    EXPECT_EQ(merged.first, blob);
    EXPECT_EQ(merged.second, kT);
}

// Both orders are tried. Two answers at the same instant that disagree on correctness become a
// single wrong answer at that instant.
TEST(MergeAnswerHistories, ACorrectnessClashBecomesOneWrongAnswer) {
    for (bool localCorrect : {true, false}) {
        const auto merged =
            mergeAnswerHistories(core::encodeAnswerHistory({{kT, localCorrect}}), kT,
                                 core::encodeAnswerHistory({{kT, !localCorrect}}), kT);
        const std::vector<core::Answer> answers = decoded(merged);
        ASSERT_EQ(answers.size(), 1U) << localCorrect;
        EXPECT_FALSE(answers[0].correct);
        EXPECT_EQ(answers[0].timestamp, kT);
    }
}

// Local is referenced to kT and the server to kT + kDay, so the merge re-encodes against kT +
// kDay. For example, local kT - 3 days has age 4 days there, server kT - 1 day has age 2 days,
// local kT has age 1 day, and server kT + 1 day has age 0. Sorted by age, the correctness values
// read true, true, false, true.
TEST(MergeAnswerHistories, InterleavesBothSidesAgainstTheLaterLastTime) {
    const auto merged = mergeAnswerHistories(
        core::encodeAnswerHistory({{kT - 3 * kDay, true}, {kT, false}}), kT,
        core::encodeAnswerHistory({{kT - kDay, true}, {kT + kDay, true}}), kT + kDay);
    ASSERT_EQ(merged.second, kT + kDay);
    const std::vector<core::Answer> answers = decoded(merged);
    ASSERT_EQ(answers.size(), 4U);
    const std::vector<core::UtcMicros> ages{4 * kDay, 2 * kDay, kDay, 0};
    const std::vector<bool> correct{true, true, false, true};
    for (std::size_t k = 0; k < answers.size(); ++k) {
        EXPECT_EQ(kT + kDay - answers[k].timestamp, ages[k]) << k;
        EXPECT_EQ(answers[k].correct, correct[k]) << k;
    }
}

// One answer a1 that both sides hold, each encoded against its own newest
// answer: local [a1, b1] with b1 at kT, server [a1, a2] with a2 a little
// later. Re-encoded against a2, a1 has been quantised twice on one side and
// once on the other. Below a second 0.5 % of its age is less than one step
// of 2^-24 days (about 5.15 ms), so without the floor of five steps a1 was
// kept twice.
struct RequantisedRow {
    const char* name;
    std::int64_t age;              // of a1 before kT, in µs
    std::int64_t referencesApart;  // a2 after b1, in µs
    std::size_t expectedAnswers;   // b1 and a2 within 1e-6 days are one answer
};

// The Bool parameter swaps which argument pair holds the earlier reference b1, so the shared
// answer is checked from both sides.
class MergeRequantisedAnswer : public testing::TestWithParam<std::tuple<RequantisedRow, bool>> {};

TEST_P(MergeRequantisedAnswer, KeepsTheSharedAnswerOnce) {
    const auto& [row, localHasTheEarlierReference] = GetParam();
    const core::UtcMicros a1 = kT - row.age + 7;
    const core::UtcMicros b1 = kT;
    const core::UtcMicros a2 = kT + row.referencesApart;
    const core::AnswerHistoryBlob withB1 = core::encodeAnswerHistory({{a1, true}, {b1, true}});
    const core::AnswerHistoryBlob withA2 = core::encodeAnswerHistory({{a1, true}, {a2, true}});
    // The same two blobs are passed in either order, local first or server first.
    const auto merged = localHasTheEarlierReference ? mergeAnswerHistories(withB1, b1, withA2, a2)
                                                    : mergeAnswerHistories(withA2, a2, withB1, b1);
    // The merged reference is a2, the later of b1 and a2.
    ASSERT_EQ(merged.second, a2);
    const std::vector<core::Answer> answers = decoded(merged);
    EXPECT_EQ(answers.size(), row.expectedAnswers);
    // Well within the precision at that age, well short of b1.
    const std::int64_t window = std::max<std::int64_t>(30'000, row.age / 100);
    const auto nearA1 = std::count_if(answers.begin(), answers.end(), [a1, window](const core::Answer& answer) {
        return answer.timestamp > a1 - window && answer.timestamp < a1 + window;
    });
    EXPECT_EQ(nearA1, 1);
}

// References 34 ms apart are closer than 1e-6 days (86.4 ms), so b1 and a2 count as one answer and
// two answers remain. References 300 ms apart leave b1, a2 and a1, which makes three.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeRequantisedAnswer,
    testing::Combine(testing::Values(RequantisedRow{"age100msReferences34msApart", 100'000, 34'000, 2},
                                     RequantisedRow{"age200msReferences34msApart", 200'000, 34'000, 2},
                                     RequantisedRow{"age450msReferences34msApart", 450'000, 34'000, 2},
                                     RequantisedRow{"age900msReferences34msApart", 900'000, 34'000, 2},
                                     RequantisedRow{"age3sReferences34msApart", 3'000'000, 34'000, 2},
                                     RequantisedRow{"age200msReferences300msApart", 200'000, 300'000, 3},
                                     RequantisedRow{"age10sReferences34msApart", 10'000'000, 34'000, 2},
                                     RequantisedRow{"age1DayReferences34msApart", kDay, 34'000, 2}),
                     testing::Bool()),
    [](const auto& row) {
        // The suffix names which side held the earlier reference, so each order shows up as its
        // own test.
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) ? "_localEarlier" : "_serverEarlier");
    });

// Two empty sides give an empty blob with no time. One empty side yields the other side's time
// unchanged.
TEST(MergeAnswerHistories, OneEmptySideGivesTheOtherPair) {
    const core::AnswerHistoryBlob blob = core::encodeAnswerHistory({{kT, true}});
    EXPECT_EQ(mergeAnswerHistories({}, std::nullopt, {}, std::nullopt),
              (std::pair<core::AnswerHistoryBlob, std::optional<core::UtcMicros>>{{}, std::nullopt}));
    EXPECT_EQ(mergeAnswerHistories(blob, kT, {}, std::nullopt).second, kT);
    EXPECT_EQ(mergeAnswerHistories({}, std::nullopt, blob, kT + 1).second, kT + 1);
}

// A blob with answers but no last time is a plain failure whose text begins "Exception: ", not an
// UnresolvableConflictException.
TEST(MergeAnswerHistories, ANonEmptyHistoryWithoutItsTimeIsAPlainFailure) {
    const core::AnswerHistoryBlob blob = core::encodeAnswerHistory({{kT, true}});
    try {
        mergeAnswerHistories(blob, std::nullopt, blob, kT);
        FAIL() << "no exception";
    } catch (const UnresolvableConflictException&) {
        FAIL() << "must not be an unresolvable conflict";
    } catch (const core::PlainException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Exception: ", 0), 0U);
    }
    // A one-byte blob is rejected with ArgumentError, even though both sides carry a time.
    EXPECT_THROW(mergeAnswerHistories(core::AnswerHistoryBlob{0x3C}, kT, blob, kT), core::ArgumentError);
}

// The deck and month stay local. nAnswers takes the larger count (12 against 9), and
// sessionDurationSeconds likewise (40 against 30). createdAt stays local kT although the server's
// is earlier. version and updatedAt come from the server.
TEST(MergePersistedMonthlyStatConflict, TakesLargerCountsAndServerVersion) {
    db::PersistedMonthlyStat local;
    local.persistedMonthlyStatUuid = "s-local";
    local.deckUuid = "d1";
    local.month = "202501";
    local.nAnswers = 12;
    local.sessionDurationSeconds = 30;
    local.createdAt = kT;
    local.version = 1;
    local.updatedAt = kT;
    wire::PersistedMonthlyStat server;
    server.set_persisted_monthly_stat_uuid("s-server");
    server.set_deck_uuid("d2");
    server.set_month("202502");
    server.set_n_answers(9);
    server.set_session_duration_seconds(40);
    server.set_created_at(kT - 1);
    server.set_version(4);
    server.set_updated_at(kT + 3);
    // The uuid of the merged row is the one passed as the third argument, not either side's own.
    const db::PersistedMonthlyStat merged = mergePersistedMonthlyStatConflict(local, server, "s-server");
    EXPECT_EQ(merged.persistedMonthlyStatUuid, "s-server");
    EXPECT_EQ(merged.deckUuid, "d1");
    EXPECT_EQ(merged.month, "202501");
    EXPECT_EQ(merged.nAnswers, 12);
    EXPECT_EQ(merged.sessionDurationSeconds, 40);
    EXPECT_EQ(merged.createdAt, kT);
    EXPECT_EQ(merged.version, 4);
    EXPECT_EQ(merged.updatedAt, kT + 3);
    server.clear_updated_at();
    // With the server's updated time cleared, the result is 0 even though local holds kT, so
    // updatedAt comes from the server side alone.
    EXPECT_EQ(mergePersistedMonthlyStatConflict(local, server, "s-local").updatedAt, 0);
}

}  // namespace
}  // namespace mivor::protocol
