// The settings, option, phrase-list and search handlers end to end.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/deck_phrase_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/search_options.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

// Adds deck-filling and result-flattening helpers to the end-to-end worker fixture.
class SettingsHandlersTest : public WorkerE2eTest {
protected:
    // A deck of `count` phrases "phrase 0" (newest) to "phrase <count-1>".
    std::string deckOfPhrases(int count) {
        const std::string deck = createDeck().deckUuid;
        std::vector<app::BulkPhrase> phrases;
        for (int i = 0; i < count; ++i) {
            phrases.push_back({"phrase " + std::to_string(i), "cue"});
        }
        // All phrases go in one bulk request, so the newest-first order the list tests rely on
        // comes from this call's ordering.
        const auto created =
            send(app::PhraseBulkCreateRequest{.deckUuid = deck, .phrases = phrases});
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can only be used in
        // functions returning void, and this helper returns the deck UUID.
        EXPECT_TRUE(created.success) << created.error.value_or("");
        return deck;
    }

    // Reduces phrases to their content strings in order, so a whole page's order can be compared
    // with one EXPECT_EQ.
    static std::vector<std::string> contents(const std::vector<db::Phrase>& phrases) {
        std::vector<std::string> texts;
        for (const db::Phrase& phrase : phrases) {
            texts.push_back(phrase.content);
        }
        return texts;
    }
};

// Saves false rather than true, so the test tells an absent setting (nullopt) apart from a stored
// false; the clear must bring back nullopt, not false.
TEST_F(SettingsHandlersTest, NightModeIsAbsentUntilChosenAndAgainAfterAClear) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const auto before = send(app::SettingsGetNightModeRequest{});
    ASSERT_TRUE(before.success) << before.error.value_or("");
    EXPECT_EQ(before.nightMode, std::nullopt);

    ASSERT_TRUE(send(app::SettingsSaveNightModeRequest{.nightMode = false}).success);
    const auto saved = send(app::SettingsGetNightModeRequest{});
    ASSERT_TRUE(saved.success);
    EXPECT_EQ(saved.nightMode, std::optional<bool>(false));

    ASSERT_TRUE(send(app::SettingsClearRequest{}).success);
    const auto cleared = send(app::SettingsGetNightModeRequest{});
    ASSERT_TRUE(cleared.success);
    EXPECT_EQ(cleared.nightMode, std::nullopt);
}

// A fresh deck reads the defaults: range 1 to 3 and language "eng". The saved bounds 2 and 5
// differ from each other and from the defaults, so swapped or ignored bounds would show.
TEST_F(SettingsHandlersTest, PracticeSettingsReadTheirDefaultsThenWhatWasSaved) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = createDeck().deckUuid;

    const auto defaultRange = send(app::SettingsGetPracticePhraseRangeRequest{.deckUuid = deck});
    ASSERT_TRUE(defaultRange.success) << defaultRange.error.value_or("");
    EXPECT_EQ(defaultRange.min, 1);
    EXPECT_EQ(defaultRange.max, 3);
    const auto defaultLanguage =
        send(app::SettingsGetPracticeTaskLanguageRequest{.deckUuid = deck});
    ASSERT_TRUE(defaultLanguage.success);
    EXPECT_EQ(defaultLanguage.language, "eng");

    // The two bounds must not trade places on their way to the store.
    ASSERT_TRUE(
        send(app::SettingsSavePracticePhraseRangeRequest{.deckUuid = deck, .min = 2, .max = 5})
            .success);
    ASSERT_TRUE(
        send(app::SettingsSavePracticeTaskLanguageRequest{.deckUuid = deck, .language = "deu"})
            .success);

    const auto range = send(app::SettingsGetPracticePhraseRangeRequest{.deckUuid = deck});
    ASSERT_TRUE(range.success);
    EXPECT_EQ(range.min, 2);
    EXPECT_EQ(range.max, 5);
    EXPECT_EQ(send(app::SettingsGetPracticeTaskLanguageRequest{.deckUuid = deck}).language, "deu");
}

// In substring mode, the query "  phrase " is expected to match all three phrases despite its
// surrounding spaces. "phrase 1" is expected to count exactly 1 of "phrase 0" to "phrase 2".
TEST_F(SettingsHandlersTest, SearchCopiesItsTagAndCountsOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = deckOfPhrases(3);
    const db::SearchOptions substring{.mode = db::SearchMode::substr};

    const auto uncounted = send(app::SearchPhrasesRequest{
        .deckUuid = deck, .query = "  phrase ", .options = substring, .queryTag = "tag-1"});
    ASSERT_TRUE(uncounted.success) << uncounted.error.value_or("");
    EXPECT_EQ(uncounted.queryTag, "tag-1");
    ASSERT_TRUE(uncounted.phrases.has_value());
    EXPECT_EQ(uncounted.phrases->size(), 3u);
    EXPECT_EQ(uncounted.totalCount, std::nullopt);

    const auto counted = send(app::SearchPhrasesRequest{.deckUuid = deck,
                                                        .query = "phrase 1",
                                                        .options = substring,
                                                        .includeTotalCount = true,
                                                        .queryTag = "tag-2"});
    ASSERT_TRUE(counted.success);
    EXPECT_EQ(counted.totalCount, std::optional<std::int64_t>(1));
    EXPECT_EQ(counted.queryTag, "tag-2");

    // Page -1 must fail with the quoted text, yet still echo its queryTag. Phrases and totalCount
    // must stay unset, so the tag is copied on the error path too.
    const auto failed = send(app::SearchPhrasesRequest{.deckUuid = deck,
                                                       .query = "phrase",
                                                       .options = substring,
                                                       .page = -1,
                                                       .queryTag = "tag-3"});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.error,
              std::optional<std::string>("Invalid argument(s) (page): Page out of range: -1"));
    EXPECT_EQ(failed.queryTag, "tag-3");
    EXPECT_EQ(failed.phrases, std::nullopt);
    EXPECT_EQ(failed.totalCount, std::nullopt);
}

// With 120 phrases and "phrase 0" newest, page 1 holding phrases 50 to 99 implies zero-based pages
// of 50. Page 2 then holds the last 20 (120 − 100), and totalCount is filled only when
// includeTotalCount is set.
TEST_F(SettingsHandlersTest, PhraseListPageOneHoldsPhrases51To100NewestFirst) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const std::string deck = deckOfPhrases(120);

    const auto page = send(app::PhraseListByDeckRequest{.deckUuid = deck, .page = 1});
    ASSERT_TRUE(page.success) << page.error.value_or("");
    ASSERT_TRUE(page.phrases.has_value());
    std::vector<std::string> expected;
    for (int i = 50; i < 100; ++i) {
        expected.push_back("phrase " + std::to_string(i));
    }
    EXPECT_EQ(contents(*page.phrases), expected);
    EXPECT_EQ(page.totalCount, std::nullopt);

    const auto counted =
        send(app::PhraseListByDeckRequest{.deckUuid = deck, .page = 2, .includeTotalCount = true});
    ASSERT_TRUE(counted.success);
    EXPECT_EQ(counted.totalCount, std::optional<std::int64_t>(120));
    EXPECT_EQ(counted.phrases->size(), 20u);
}

// Writes truncated JSON under the search-options key straight into the database before the worker
// starts. The inner braces end that connection first. Loading must then succeed with no options,
// and a later save must round-trip exactly.
TEST_F(SettingsHandlersTest, DamagedSearchOptionsLoadAsNoOptions) {
    {
        db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath().string()));
        database.settingsDao().upsertSetting(db::SettingKey::searchOptions, R"({"field": "both")");
    }
    ASSERT_NO_FATAL_FAILURE(startWorker());

    const auto damaged = send(app::SearchOptionsLoadRequest{});
    EXPECT_TRUE(damaged.success) << damaged.error.value_or("");
    EXPECT_EQ(damaged.options, std::nullopt);

    const db::SearchOptions options{
        .field = db::SearchField::cue, .mode = db::SearchMode::regex, .caseSensitive = true};
    ASSERT_TRUE(send(app::SearchOptionsSaveRequest{.options = options}).success);
    EXPECT_EQ(send(app::SearchOptionsLoadRequest{}).options, std::optional(options));
}

}  // namespace
}  // namespace mivor::test
