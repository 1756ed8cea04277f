/*
 * Checks the search and dictionary controllers against a scripted backend client whose held
 * requests time out on manual timers, with search ids drawn from a fake clock. One parameterized
 * suite sends each operation once and checks the request kind, its payload, the 60-second budget
 * it carries and the limit the client waits for. Further tests cover which operations raise on a
 * failed response and which hand it back. They also cover the 70-second lookup timeout, answers
 * that arrive after the search id changed, and the default search options.
 */
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/search_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::Outcome;
using UuidList = std::vector<std::string>;

// 2024-01-01T00:00:00Z: the search ids are version 7 UUIDs of this clock.
constexpr core::UtcMicros kLookupStart = 1704067200000000;

// References to both controllers, so a single row callback can reach either one.
struct Clients {
    SearchController& search;
    DictController& dict;
};

class SearchDictControllersTest : public testing::Test {
protected:
    template <typename T>
    static T run(QCoro::Task<T> task) {
        // Runs the task to completion and returns its value.
        return test::runTask(std::move(task));
    }

    template <typename T>
    static std::string failureText(QCoro::Task<T> task) {
        // At most 50 rounds are pumped, so a task that never ends yields "(no failure)" instead of
        // hanging the test; a task that succeeds gives the same text.
        test::TaskProbe<T> probe(std::move(task));
        for (int round = 0; round < 50 && !probe.done(); ++round) {
            test::pumpEvents();
        }
        return probe.failed() ? probe.errorText() : std::string("(no failure)");
    }

    void answer(std::function<app::FromWorker(const app::ToWorker&)> response) {
        // Wraps a response builder as an always-present Outcome, so each request is answered
        // rather than held.
        m_client.answerWith([response](const app::ToWorker& request) { return std::optional<Outcome>(response(request)); });
    }

    void failWith(std::string error) {
        // Every request, whatever its kind, is answered with a failure carrying this error text.
        answer([error](const app::ToWorker& request) { return test::ScriptedBackendClient::failureFor(request, error); });
    }

    test::ManualUiTimers m_timers;
    test::FakeClock m_clock{kLookupStart};
    // Built after m_timers and m_clock and before the controllers that take it, following
    // declaration order; the manual timers drive its request timeouts.
    test::ScriptedBackendClient m_client{&m_timers};
    SearchController m_search{m_client, m_clock};
    DictController m_dict{m_client};
    Clients m_all{m_search, m_dict};
};

// --- One row per operation: the request, its payload, budget and limit -------

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    // Awaits the task and drops its result, so operations of any return type fit a row's
    // Task<void> call.
    co_await task;
}

// One operation: how to start it, what its single request must hold, and the limit the client
// records for it; PrintTo names the generated test.
struct OperationRow {
    const char* name;
    std::function<QCoro::Task<void>(Clients&)> call;
    std::function<void(const app::ToWorker&, const Clients&)> checkRequest;
    std::chrono::milliseconds limit;
    friend void PrintTo(const OperationRow& row, std::ostream* os) { *os << row.name; }
};

template <typename Request>
std::function<void(const app::ToWorker&, const Clients&)> expectRequest(
    std::function<void(const Request&, const Clients&)> checkPayload = {}) {
    return [checkPayload](const app::ToWorker& message, const Clients& clients) {
        // ASSERT only leaves this lambda, so a request of the wrong kind skips the payload check
        // instead of reading the wrong alternative.
        ASSERT_TRUE(message.holds<Request>()) << "sent kind " << message.index();
        // Every request carries 60000 ms as its budget, whatever client limit its row expects.
        EXPECT_EQ(message.get<Request>().timeoutMs, 60000);
        if (checkPayload) {
            checkPayload(message.get<Request>(), clients);
        }
    };
}

db::SearchOptions regexByContent() {
    // Differs from the default options in every field, so a comparison against it fails if any
    // field is lost or defaulted.
    return db::SearchOptions{db::SearchField::content, db::SearchMode::regex, true, db::SearchSortField::cue,
                             db::SearchSortDirection::asc};
}

class SearchDictOperationTest : public SearchDictControllersTest, public testing::WithParamInterface<OperationRow> {};

TEST_P(SearchDictOperationTest, SendsOneRequestWithItsPayloadBudgetAndLimit) {
    const OperationRow& row = GetParam();
    // Every response succeeds with its payload left empty; the operations
    // that hand the response back do not look into it.
    run(row.call(m_all));
    // Each operation must send exactly one request when it succeeds.
    ASSERT_EQ(m_client.sent.size(), 1u);
    row.checkRequest(m_client.sent.front().message, m_all);
    // The client's limit is separate from the budget in the message: 10, 40, 62 or 70 s depending
    // on the operation.
    EXPECT_EQ(m_client.sent.front().limit, row.limit);
}

// Passing true first to searchPhrases shows up as includeTotalCount, and the reset row shows that
// saving a null order sends an empty list.
INSTANTIATE_TEST_SUITE_P(
    Operations, SearchDictOperationTest,
    testing::Values(
        OperationRow{"searchPhrases",
                     [](Clients& c) { return discard(c.search.searchPhrases(true, "d1", regexByContent(), 2, "haus")); },
                     expectRequest<app::SearchPhrasesRequest>([](const auto& r, const Clients& c) {
                         EXPECT_EQ(r.deckUuid, "d1");
                         EXPECT_EQ(r.query, "haus");
                         EXPECT_EQ(r.options, regexByContent());
                         EXPECT_EQ(r.page, 2);
                         EXPECT_TRUE(r.includeTotalCount);
                         // The tag ties an answer to the search that asked for it; the
                         // stale-answer test below relies on this.
                         EXPECT_EQ(r.queryTag, c.search.searchId());
                     }),
                     10s},
        OperationRow{"loadOptions", [](Clients& c) { return discard(c.search.loadOptions()); },
                     expectRequest<app::SearchOptionsLoadRequest>(), 10s},
        OperationRow{"saveOptions", [](Clients& c) { return c.search.saveOptions(regexByContent()); },
                     expectRequest<app::SearchOptionsSaveRequest>(
                         [](const auto& r, const Clients&) { EXPECT_EQ(r.options, regexByContent()); }),
                     62s},
        OperationRow{"dictLookupSplitsByDefault", [](Clients& c) { return discard(c.dict.dictLookup("u1", "Haus")); },
                     expectRequest<app::DictLookupRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.dictionaryUuid, "u1");
                         EXPECT_EQ(r.content, "Haus");
                         // Without a third argument, the lookup asks for word splitting.
                         EXPECT_TRUE(r.splitIntoWords);
                     }),
                     70s},
        OperationRow{"dictLookupWhole",
                     [](Clients& c) { return discard(c.dict.dictLookup("u1", "zu Haus", false)); },
                     expectRequest<app::DictLookupRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.content, "zu Haus");
                         EXPECT_FALSE(r.splitIntoWords);
                     }),
                     70s},
        OperationRow{"dictGrep", [](Clients& c) { return discard(c.dict.dictGrep("u2", "Tür")); },
                     expectRequest<app::DictGrepRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.grepDictionaryUuid, "u2");
                         EXPECT_EQ(r.grepQuery, "Tür");
                         // Given only a dictionary and a query, dictGrep searches
                         // case-insensitively.
                         EXPECT_FALSE(r.caseSensitive);
                     }),
                     70s},
        // The article comes first in the call, the dictionary first in the
        // request.
        OperationRow{"dictLookupByUuid", [](Clients& c) { return discard(c.dict.dictLookupByUuid("a1", "u1")); },
                     expectRequest<app::DictLookupByUuidRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.dictionaryUuid, "u1");
                         EXPECT_EQ(r.articleUuid, "a1");
                     }),
                     40s},
        OperationRow{"getDictionaryOrder", [](Clients& c) { return discard(c.dict.getDictionaryOrder("d1")); },
                     expectRequest<app::GetDictionaryOrderRequest>(
                         [](const auto& r, const Clients&) { EXPECT_EQ(r.deckUuid, "d1"); }),
                     10s},
        OperationRow{"saveDictionaryOrder",
                     [](Clients& c) { return c.dict.saveDictionaryOrder("d1", UuidList{"u2", "u1"}); },
                     expectRequest<app::SaveDictionaryOrderRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.deckUuid, "d1");
                         EXPECT_EQ(r.order, (UuidList{"u2", "u1"}));
                     }),
                     62s},
        OperationRow{"saveDictionaryOrderReset",
                     [](Clients& c) { return c.dict.saveDictionaryOrder("d1", std::nullopt); },
                     expectRequest<app::SaveDictionaryOrderRequest>(
                         [](const auto& r, const Clients&) { EXPECT_TRUE(r.order.empty()); }),
                     62s},
        OperationRow{"getCachedDictionaries", [](Clients& c) { return discard(c.dict.getCachedDictionaries()); },
                     expectRequest<app::GetCachedDictionariesRequest>(), 10s},
        OperationRow{"refreshAndGetDictionaries",
                     [](Clients& c) { return discard(c.dict.refreshAndGetDictionaries()); },
                     expectRequest<app::RefreshAndGetDictionariesRequest>(), 70s},
        OperationRow{"dictPhraseCheckCache",
                     [](Clients& c) { return discard(c.dict.dictPhraseCheckCache("u1", "zu Hause")); },
                     expectRequest<app::DictPhraseCheckCacheRequest>([](const auto& r, const Clients&) {
                         EXPECT_EQ(r.dictionaryUuid, "u1");
                         EXPECT_EQ(r.content, "zu Hause");
                     }),
                     10s}),
    [](const testing::TestParamInfo<OperationRow>& row) { return std::string(row.param.name); });

// --- Failures -------------------------------------------------------------------

TEST_F(SearchDictControllersTest, OnlyTheSearchOperationsAndTheOrderSaveRaiseAFailedResponse) {
    // Each request fails with the same text. The three calls below turn that into an exception
    // "<operation> failed: <error>", while the dictionary reads after them return the failed
    // response with its error instead.
    failWith("Exception: boom");
    EXPECT_EQ(failureText(m_dict.saveDictionaryOrder("d1", UuidList{"u1"})), "saveDictionaryOrder failed: Exception: boom");
    EXPECT_EQ(failureText(m_search.loadOptions()), "loadOptions failed: Exception: boom");
    EXPECT_EQ(failureText(m_search.saveOptions(db::SearchOptions{})), "saveOptions failed: Exception: boom");

    const app::DictLookupResponse lookup = run(m_dict.dictLookup("u1", "Haus"));
    EXPECT_FALSE(lookup.success);
    EXPECT_EQ(lookup.error, std::optional<std::string>("Exception: boom"));
    EXPECT_EQ(run(m_dict.dictGrep("u1", "Haus")).error, std::optional<std::string>("Exception: boom"));
    EXPECT_FALSE(run(m_dict.getCachedDictionaries()).success);
    EXPECT_FALSE(run(m_dict.getDictionaryOrder("d1")).success);
}

TEST_F(SearchDictControllersTest, AHeldLookupTimesOutAfterSeventySeconds) {
    // An empty Outcome holds every request unanswered, so only the timeout can end the lookup.
    m_client.answerWith([](const app::ToWorker&) { return std::optional<Outcome>(); });
    test::TaskProbe<app::DictLookupResponse> lookup(m_dict.dictLookup("u1", "Haus"));
    test::pumpEvents();
    ASSERT_EQ(m_client.sent.size(), 1u);
    const std::string id = m_client.sent.front().requestId;

    // One millisecond short of the 70 s limit the lookup is still pending; the final millisecond
    // makes it fail.
    m_timers.advance(69999ms);
    test::pumpEvents();
    EXPECT_FALSE(lookup.done());
    m_timers.advance(1ms);
    test::pumpEvents();
    ASSERT_TRUE(lookup.failed());
    // 0:01:10.000000 is the 70 s limit written as hours, minutes and seconds with microseconds,
    // and the id is that of the held request.
    EXPECT_EQ(lookup.errorText(), "TimeoutException after 0:01:10.000000: Request " + id + " timed out after 70s");
}

// --- Stale deck searches ----------------------------------------------------------

app::FromWorker phrasesAnswer(const app::SearchPhrasesRequest& request, std::vector<std::string> contents) {
    // Echoes the request id and query tag, and fills totalCount with the number of phrases only
    // when the request asked for it.
    app::SearchPhrasesResponse response;
    response.requestId = request.requestId;
    response.success = true;
    response.queryTag = request.queryTag;
    response.phrases.emplace();
    for (std::string& content : contents) {
        db::Phrase phrase;
        phrase.content = std::move(content);
        response.phrases->push_back(std::move(phrase));
    }
    if (request.includeTotalCount) {
        response.totalCount = static_cast<std::int64_t>(response.phrases->size());
    }
    return response;
}

std::vector<std::string> contentsOf(const SearchPhrasesOutput& output) {
    std::vector<std::string> contents;
    for (const db::Phrase& phrase : output.phrases) {
        contents.push_back(phrase.content);
    }
    return contents;
}

TEST_F(SearchDictControllersTest, AnAnswerUnderASupersededSearchIdGivesNothingButItsFailureStillRaises) {
    // Requests are held so that both can be answered after the search id has moved on.
    m_client.answerWith([](const app::ToWorker&) { return std::optional<Outcome>(); });
    const std::string idA = m_search.searchId();
    test::TaskProbe<std::optional<SearchPhrasesOutput>> pageA(
        m_search.searchPhrases(true, "d1", defaultSearchOptions(), 0, "haus"));
    test::TaskProbe<std::optional<SearchPhrasesOutput>> failingA(
        m_search.searchPhrases(false, "d1", defaultSearchOptions(), 1, "haus"));
    test::pumpEvents();
    ASSERT_EQ(m_client.sent.size(), 2u);
    const auto& requestA = m_client.sent[0].message.get<app::SearchPhrasesRequest>();
    EXPECT_EQ(requestA.queryTag, idA);

    // The clock counts microseconds, so this moves it 1 ms before the new search id is made.
    m_clock.advance(1000);
    m_search.startNewSearch();
    EXPECT_NE(m_search.searchId(), idA);

    // Answered under idA, the successful page 0 yields nullopt instead of phrases, while page 1's
    // failure still raises its error.
    ASSERT_TRUE(m_client.release(m_client.sent[0].requestId, phrasesAnswer(requestA, {"Haus"})));
    ASSERT_TRUE(m_client.release(m_client.sent[1].requestId,
                                 test::ScriptedBackendClient::failureFor(m_client.sent[1].message, "boom")));
    test::pumpEvents();
    ASSERT_TRUE(pageA.done());
    EXPECT_EQ(pageA.value(), std::nullopt);
    ASSERT_TRUE(failingA.failed());
    EXPECT_EQ(failingA.errorText(), "searchPhrases failed: boom");

    m_client.answerWith([](const app::ToWorker& message) {
        return std::optional<Outcome>(phrasesAnswer(message.get<app::SearchPhrasesRequest>(), {"Hausaufgabe", "Haustür"}));
    });
    // Page 1 is requested without a total count, so totalCount stays empty; asking for page 0 with
    // the count then gives 2, the number of phrases returned.
    const auto pageB = run(m_search.searchPhrases(false, "d1", defaultSearchOptions(), 1, "haus"));
    ASSERT_TRUE(pageB.has_value());
    EXPECT_EQ(contentsOf(*pageB), (std::vector<std::string>{"Hausaufgabe", "Haustür"}));
    EXPECT_EQ(pageB->totalCount, std::nullopt);
    const auto firstPage = run(m_search.searchPhrases(true, "d1", defaultSearchOptions(), 0, "haus"));
    ASSERT_TRUE(firstPage.has_value());
    EXPECT_EQ(firstPage->totalCount, std::optional<std::int64_t>(2));
}

TEST_F(SearchDictControllersTest, OptionsWithNoneStoredAreTheNewestFirstFuzzyDefault) {
    // With no options in the answer, loadOptions falls back to field both, fuzzy mode, false, and
    // created sorted descending.
    const db::SearchOptions loaded = run(m_search.loadOptions());
    EXPECT_EQ(loaded, (db::SearchOptions{db::SearchField::both, db::SearchMode::fuzzy, false,
                                         db::SearchSortField::created, db::SearchSortDirection::desc}));

    // Once options come back in the answer, loadOptions returns them unchanged.
    answer([](const app::ToWorker& message) -> app::FromWorker {
        app::SearchOptionsLoadResponse response;
        response.requestId = message.get<app::SearchOptionsLoadRequest>().requestId;
        response.success = true;
        response.options = regexByContent();
        return response;
    });
    EXPECT_EQ(run(m_search.loadOptions()), regexByContent());
}

}  // namespace
}  // namespace mivor::ui
