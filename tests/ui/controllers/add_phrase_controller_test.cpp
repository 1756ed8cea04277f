/*
 * Checks AddPhraseController against a ScriptedBackendClient, which records each request the
 * controller sends together with how long it waits, and answers from a script the test sets.
 * listPhrases turns its arguments into one deck-listing request and hands back the rows and the
 * total. loadOptions and saveOptions read and store the added-phrases options. Every failure comes
 * back as the worker's text with the method's name in front.
 */
#include "ui/controllers/add_phrase_controller.h"

#include "../common/run_task.h"
#include "../common/scripted_backend_client.h"
#include "support/failure_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

class AddPhraseControllerTest : public testing::Test {
protected:
    ScriptedBackendClient m_client;
    // Declared after m_client, which it takes at construction, so the client exists first.
    AddPhraseController m_controller{m_client};
};

TEST_F(AddPhraseControllerTest, ListPhrasesSendsThePageAndFilterAndReturnsRowsAndTotal) {
    m_client.answerWith([](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        app::FromWorker response = ScriptedBackendClient::successFor(request);
        auto& page = response.get<app::PhraseListByDeckResponse>();
        db::Phrase phrase;
        phrase.phraseUuid = "p1";
        page.phrases = std::vector<db::Phrase>{phrase};
        page.totalCount = 51;
        return ScriptedBackendClient::Outcome(response);
    });
    // The arguments map in order to deckUuid, page, unansweredOnly and includeTotalCount, as the
    // checks below show; a listing waits 10 s.
    const ListByDeckOutput output = test::runTask(m_controller.listPhrases("d1", 1, true, true));
    ASSERT_EQ(m_client.sent.size(), 1U);
    const auto& request = m_client.sent[0].message.get<app::PhraseListByDeckRequest>();
    EXPECT_EQ(request.deckUuid, "d1");
    EXPECT_EQ(request.page, 1);
    EXPECT_TRUE(request.unansweredOnly);
    EXPECT_TRUE(request.includeTotalCount);
    EXPECT_EQ(m_client.sent[0].limit, 10s);
    ASSERT_EQ(output.phrases.size(), 1U);
    EXPECT_EQ(output.phrases[0].phraseUuid, "p1");
    EXPECT_EQ(output.totalCount, 51);
}

TEST_F(AddPhraseControllerTest, WithNoStoredOptionsOnlyUnansweredPhrasesShow) {
    // Before any script is set, loadOptions still yields unansweredOnly true.
    EXPECT_TRUE(test::runTask(m_controller.loadOptions()).unansweredOnly);
    m_client.answerWith([](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        app::FromWorker response = ScriptedBackendClient::successFor(request);
        // Only the load answer carries options; the save below gets the plain success.
        if (auto* loaded = response.getIf<app::AddedPhrasesOptionsLoadResponse>()) {
            loaded->options = db::AddedPhrasesOptions{false};
        }
        return ScriptedBackendClient::Outcome(response);
    });
    EXPECT_FALSE(test::runTask(m_controller.loadOptions()).unansweredOnly);
    test::runTask(m_controller.saveOptions(db::AddedPhrasesOptions{true}));
    EXPECT_TRUE(m_client.sent.back().message.get<app::AddedPhrasesOptionsSaveRequest>().options.unansweredOnly);
    // A save the worker still stores after ten seconds is not given up on.
    EXPECT_EQ(m_client.sent.back().limit, 62s);
}

TEST_F(AddPhraseControllerTest, AFailedAnswerNamesTheMethod) {
    m_client.answerWith([](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        // Every request fails with the same text; each method adds its own name in front.
        return ScriptedBackendClient::Outcome(ScriptedBackendClient::failureFor(request, "Exception: boom"));
    });
    EXPECT_EQ(test::failureText([this] { test::runTask(m_controller.listPhrases("d1", 0, false, false)); }),
              "listPhrases failed: Exception: boom");
    EXPECT_EQ(test::failureText([this] { test::runTask(m_controller.loadOptions()); }),
              "loadOptions failed: Exception: boom");
    EXPECT_EQ(test::failureText([this] { test::runTask(m_controller.saveOptions({})); }),
              "saveOptions failed: Exception: boom");
}

}  // namespace
}  // namespace mivor::ui
