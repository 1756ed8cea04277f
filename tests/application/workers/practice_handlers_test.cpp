// The practice handlers end to end: phrase selection, the task language the
// service is asked to write in, the service's refusals, the online probe and
// the stored options.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/practice_dto.h"
#include "application/workers/dto/settings_dto.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

class PracticeHandlersTest : public WorkerE2eTest {
protected:
    // The "taskLanguage" of the last request the fake received at `endpoint`.
    std::string lastTaskLanguage(Endpoint endpoint) {
        const std::vector<FakeRequest> received = service().requestsTo(endpoint);
        if (received.empty()) {
            ADD_FAILURE() << "the fake received no request at " << endpointPath(endpoint);
            return {};
        }
        return nlohmann::json::parse(received.back().body).value("taskLanguage", "<none>");
    }

    void storeTaskLanguage(const std::string& deckUuid, const std::string& language) {
        const auto saved = send(app::SettingsSavePracticeTaskLanguageRequest{.deckUuid = deckUuid,
                                                                             .language = language});
        ASSERT_TRUE(saved.success) << saved.error.value_or("");
    }
};

TEST_F(PracticeHandlersTest, GenerationAndEvaluationAskInTheStoredLanguageOfTheDeck) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    const db::Deck deck = createDeck("French", "fra", {"deu"});
    // "deu" is one of the deck's cue languages, so the requests below are expected to carry it.
    ASSERT_NO_FATAL_FAILURE(storeTaskLanguage(deck.deckUuid, "deu"));

    const auto single = send(app::PracticeGenerateTaskRequest{.content = "maison",
                                                              .cue = "Haus",
                                                              .contentLanguage = "fra",
                                                              .cueLanguages = {"deu"},
                                                              .deckUuid = deck.deckUuid});
    ASSERT_TRUE(single.success) << single.error.value_or("");
    // The task text comes from the fake, which echoes the content phrase.
    EXPECT_EQ(single.task, "Write a sentence with: maison");
    EXPECT_EQ(lastTaskLanguage(Endpoint::PracticeGenerateTask), "deu");

    const auto multi = send(
        app::PracticeGenerateMultiTaskRequest{.phrases = {{"maison", "Haus"}, {"chat", "Katze"}},
                                              .contentLanguage = "fra",
                                              .cueLanguages = {"deu"},
                                              .deckUuid = deck.deckUuid});
    ASSERT_TRUE(multi.success) << multi.error.value_or("");
    // For several phrases the fake joins their contents with ", ".
    EXPECT_EQ(multi.task, "Write a sentence with: maison, chat");
    EXPECT_EQ(lastTaskLanguage(Endpoint::PracticeGenerateTaskMulti), "deu");

    const auto evaluated =
        send(app::PracticeEvaluateAnswerRequest{.taskText = "Écris",
                                                .contentLanguage = "fra",
                                                .cueLanguages = {"deu"},
                                                .sourcePhrases = {{"maison", "Haus"}},
                                                .userAnswer = "La maison",
                                                .deckUuid = deck.deckUuid});
    ASSERT_TRUE(evaluated.success) << evaluated.error.value_or("");
    EXPECT_EQ(evaluated.score, 90);
    EXPECT_EQ(evaluated.analysis, "Well done.");
    EXPECT_EQ(lastTaskLanguage(Endpoint::PracticeEvaluateAnswer), "deu");
}

TEST_F(PracticeHandlersTest, AStoredLanguageTheRequestDoesNotUseFallsBackToEnglish) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // The deck's cue language is "spa", while "deu" is stored as the task language.
    const db::Deck deck = createDeck("French", "fra", {"spa"});
    ASSERT_NO_FATAL_FAILURE(storeTaskLanguage(deck.deckUuid, "deu"));

    const auto generated = send(app::PracticeGenerateTaskRequest{.content = "maison",
                                                                 .cue = "casa",
                                                                 .contentLanguage = "fra",
                                                                 .cueLanguages = {"spa"},
                                                                 .deckUuid = deck.deckUuid});
    ASSERT_TRUE(generated.success) << generated.error.value_or("");
    // The stored "deu" is not among the request's cueLanguages {"spa"}, so "eng" is sent instead.
    EXPECT_EQ(lastTaskLanguage(Endpoint::PracticeGenerateTask), "eng");
}

TEST_F(PracticeHandlersTest, AForbiddenGenerationAnswersTheFailureWithoutATask) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    ASSERT_NO_FATAL_FAILURE(logIn());
    // An empty permission set makes the fake refuse generation with 403.
    service().practice().setPermissions({});

    const auto response = send(app::PracticeGenerateTaskRequest{
        .content = "maison", .cue = "Haus", .contentLanguage = "fra", .cueLanguages = {"deu"}});
    EXPECT_FALSE(response.success);
    // rfind at position 0 checks that the error starts with the HTTP exception and status.
    EXPECT_EQ(response.error.value_or("").rfind("ApiHttpException: 403", 0), 0u)
        << response.error.value_or("");
    EXPECT_EQ(response.task, std::nullopt);
}

TEST_F(PracticeHandlersTest, FetchingAPhraseOfAnotherDeckGivesNoPhrases) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const db::Deck asked = createDeck("Asked");
    const db::Deck other = createDeck("Other");
    const db::Phrase own = createPhrase(asked.deckUuid, "house", "Haus");
    const db::Phrase foreign = createPhrase(other.deckUuid, "cat", "Katze");

    const auto mixed = send(app::PracticeFetchByUuidsRequest{
        .deckUuid = asked.deckUuid, .phraseUuids = {own.phraseUuid, foreign.phraseUuid}});
    ASSERT_TRUE(mixed.success) << mixed.error.value_or("");
    // One phrase from another deck empties the whole answer. Own phrases are not returned alone.
    EXPECT_TRUE(mixed.phrases.empty());

    const auto matching = send(app::PracticeFetchByUuidsRequest{.deckUuid = asked.deckUuid,
                                                                .phraseUuids = {own.phraseUuid}});
    ASSERT_TRUE(matching.success) << matching.error.value_or("");
    ASSERT_EQ(matching.phrases.size(), 1u);
    EXPECT_EQ(matching.phrases[0].phraseUuid, own.phraseUuid);
}

TEST_F(PracticeHandlersTest, OptionsAreAbsentUntilSaved) {
    ASSERT_NO_FATAL_FAILURE(startWorker());
    const auto before = send(app::PracticeOptionsLoadRequest{});
    ASSERT_TRUE(before.success) << before.error.value_or("");
    // Nothing has been saved yet, so the options are nullopt rather than defaults.
    EXPECT_EQ(before.options, std::nullopt);

    ASSERT_TRUE(send(app::PracticeOptionsSaveRequest{.options = {.showInput = true}}).success);
    const auto after = send(app::PracticeOptionsLoadRequest{});
    ASSERT_TRUE(after.success) << after.error.value_or("");
    EXPECT_EQ(after.options,
              std::optional<db::PracticeOptions>(db::PracticeOptions{.showInput = true}));
}

// One probe scenario. name labels the case in gtest output and test names.
struct ProbeCase {
    std::string name;
    std::string host;
    bool online;
    // Lets gtest print the row's name instead of raw bytes.
    friend void PrintTo(const ProbeCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeProbeTest : public WorkerE2eTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(PracticeProbeTest, AnswersWhetherTheProbeHostResolves) {
    // Set before startWorker because the tuning is handed to the worker when it is built.
    hostOptions().tuning.probeHost = GetParam().host;
    ASSERT_NO_FATAL_FAILURE(startWorker());

    const auto response = send(app::PracticeCheckDeviceOnlineRequest{});
    ASSERT_TRUE(response.success) << response.error.value_or("");
    EXPECT_EQ(response.online, GetParam().online);
}

// "localhost" resolves locally. The ".invalid" top-level domain is reserved, so that name does not
// resolve.
INSTANTIATE_TEST_SUITE_P(Hosts, PracticeProbeTest,
                         ::testing::Values(ProbeCase{"Resolvable", "localhost", true},
                                           ProbeCase{"Unresolvable", "nonexistent.invalid", false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& row) {
                             // Used as the test-name suffix, so names must consist of letters,
                             // digits and underscores only.
                             return row.param.name;
                         });

}  // namespace
}  // namespace mivor::test
