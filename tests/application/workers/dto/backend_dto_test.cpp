/*
 * Checks the worker message catalogue and its message types from several sides. It checks the
 * catalogue's row counts, how its groups are laid out and how requests pair with responses.
 * Compile-time checks confirm that a handler has to cover every request. It checks the state each
 * request and response type holds right after default construction, and the response validation
 * rules, which run as a table of named cases. It also checks how the ToWorker and FromWorker
 * unions and the BackendWorkerInit record behave. The per-type checks re-include
 * worker_catalogue.def with MIVOR_WORKER_REQUEST or MIVOR_WORKER_RESPONSE defined to build one
 * entry per catalogue line, so a new catalogue line is covered without editing this file.
 */
#include "application/workers/dto/backend_dto.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace mivor::test {
namespace {

using app::HandlerGroup;

// --- The catalogue -------------------------------------------------------------

TEST(WorkerCatalogueTest, HoldsEightyNineRequestsInTenGroupsAndEightySixResponses) {
    // One row per request and one name per response; the counts are pinned so that adding or
    // removing a message must be matched here.
    EXPECT_EQ(app::kCatalogueRows.size(), 89u);
    EXPECT_EQ(app::kResponseNames.size(), 86u);

    // Groups in the dispatcher's order, each one run of rows.
    std::vector<std::pair<HandlerGroup, int>> runs;
    // Run-length encodes the group column: a new pair starts whenever the group changes. A group
    // that reappeared later would add a second run and break the comparison below, so this also
    // proves each group's rows are contiguous.
    for (const auto& row : app::kCatalogueRows) {
        if (runs.empty() || runs.back().first != row.group) {
            runs.emplace_back(row.group, 0);
        }
        ++runs.back().second;
    }
    const std::vector<std::pair<HandlerGroup, int>> expected = {{HandlerGroup::deckPhrase, 26},
                                                                {HandlerGroup::settings, 20},
                                                                {HandlerGroup::statsLoginLogs, 10},
                                                                {HandlerGroup::practice, 9},
                                                                {HandlerGroup::dict, 10},
                                                                {HandlerGroup::inputHistory, 5},
                                                                {HandlerGroup::searchHistory, 4},
                                                                {HandlerGroup::account, 2},
                                                                {HandlerGroup::info, 2},
                                                                {HandlerGroup::tts, 1}};
    EXPECT_EQ(runs, expected);

    // Each union holds the catalogue's messages plus a fixed number of other alternatives: 4
    // besides the 89 requests, and 8 and 2 around the 86 responses.
    EXPECT_EQ(app::ToWorker::kAlternativeCount, 4u + 89u);
    EXPECT_EQ(app::FromWorker::kAlternativeCount, 8u + 86u + 2u);
}

TEST(WorkerCatalogueTest, ListsEachResponseOnceAndEveryResponseAnswersARequest) {
    // A set drops duplicates, so equal sizes mean no response name is listed twice.
    const std::set<std::string_view> listed(app::kResponseNames.begin(), app::kResponseNames.end());
    EXPECT_EQ(listed.size(), app::kResponseNames.size()) << "a response is listed twice";

    std::map<std::string_view, int> requestsPerResponse;
    std::set<std::string_view> requests;
    // Each row must name a listed response; the per-response tally and the set of request names
    // are filled for the checks after the loop.
    for (const auto& row : app::kCatalogueRows) {
        EXPECT_TRUE(listed.contains(row.response)) << row.response << " is not listed";
        ++requestsPerResponse[row.response];
        requests.insert(row.request);
    }
    EXPECT_EQ(requests.size(), app::kCatalogueRows.size()) << "a request is listed twice";
    // Every answered response is already known to be listed, so equal counts mean each listed
    // response answers at least one request.
    EXPECT_EQ(requestsPerResponse.size(), listed.size()) << "a listed response answers nothing";

    // Only these two responses are shared, by 3 and 2 requests; all others answer exactly one.
    // Worked count: 84 responses with one request each, plus 3 and 2, gives the 89 rows.
    const std::map<std::string_view, int> shared = {{"PracticeSelectPhrasesResponse", 3},
                                                    {"PracticeGenerateTaskResponse", 2}};
    for (const auto& [response, count] : requestsPerResponse) {
        const auto found = shared.find(response);
        EXPECT_EQ(count, found == shared.end() ? 1 : found->second) << response;
    }
    // Ties two specific requests to the shared responses at compile time, through ResponseOf
    // rather than the catalogue's text.
    static_assert(std::is_same_v<app::ResponseOf<app::PracticeDrawMultiNextRequest>,
                                 app::PracticeSelectPhrasesResponse>);
    static_assert(std::is_same_v<app::ResponseOf<app::PracticeGenerateMultiTaskRequest>,
                                 app::PracticeGenerateTaskResponse>);
}

// Handles every request except `Skipped`.
template <typename Skipped>
struct HandlesAllBut {
    // The constraint removes exactly one request type from the overload set; with Skipped as void
    // no request is removed.
    template <app::WorkerRequest Request>
    requires(!std::is_same_v<Request, Skipped>) void handle(Request /*request*/) {}
};

// HandlesEveryRequest must accept the full handler and reject one missing any single request, here
// either TtsPlayRequest or DeckCreateRequest.
static_assert(app::HandlesEveryRequest<HandlesAllBut<void>>);
static_assert(!app::HandlesEveryRequest<HandlesAllBut<app::TtsPlayRequest>>);
static_assert(!app::HandlesEveryRequest<HandlesAllBut<app::DeckCreateRequest>>);

// --- Message heads ---------------------------------------------------------------

bool isCanonicalV7(const std::string& id) {
    // Requires the 36-character textual UUID layout with the version digit '7' at index 14 and a
    // variant character from "89ab" at index 19.
    if (id.size() != 36 || id[14] != '7' ||
        std::string_view("89ab").find(id[19]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Dashes sit at indexes 8, 13, 18 and 23; every other character must be a lowercase hex
        // digit, so uppercase ids are refused.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// What one request type's default construction produced. Gathered per type
// without assertions, then checked in one loop, so the test compiles fast.
struct RequestHead {
    // The catalogue's request name, kept for failure messages.
    const char* name;
    std::int64_t timeoutMs;
    std::string firstId;
    std::string secondId;
    // Id of a copy of the first object; it must equal firstId.
    std::string copiedId;
};

template <typename Request>
RequestHead requestHead(const char* name) {
    // Pins the field types so every request carries the same head, whatever else it holds.
    static_assert(std::is_same_v<decltype(Request::requestId), std::string>);
    static_assert(std::is_same_v<decltype(Request::timeoutMs), std::int64_t>);
    const Request first;
    const Request second;
    // Two separate default constructions and one copy: the first pair shows ids are drawn per
    // construction, and the copy shows copying keeps the id.
    const Request copy = first;
    return {name, first.timeoutMs, first.requestId, second.requestId, copy.requestId};
}

TEST(WorkerRequestTest, EveryRequestGetsAFreshVersion7IdAndTheDefaultBudget) {
    // Each catalogue line expands to one requestHead call; the trailing comma it leaves is allowed
    // inside braces.
    const std::vector<RequestHead> heads = {
#define MIVOR_WORKER_REQUEST(Request, Response, group) requestHead<app::Request>(#Request),
#include "application/workers/dto/worker_catalogue.def"
    };
    // Stops before the loop if the expansion missed or added rows, so the loop is not silently
    // checking the wrong set.
    ASSERT_EQ(heads.size(), 89u);
    for (const auto& head : heads) {
        // 60000 ms is the budget every request must start with.
        EXPECT_EQ(head.timeoutMs, 60000) << head.name;
        EXPECT_TRUE(isCanonicalV7(head.firstId)) << head.name << ": " << head.firstId;
        EXPECT_NE(head.firstId, head.secondId) << head.name;
        EXPECT_EQ(head.copiedId, head.firstId) << head.name;
    }
}

// What one response type's default construction holds, and whether it
// passes validation once it carries an error text.
struct ResponseHead {
    const char* name;
    std::string requestId;
    bool success;
    std::optional<std::string> error;
    // Starts true and is cleared only if validation throws core::Error.
    bool failureAccepted;
};

template <typename Response>
ResponseHead responseHead(const char* name) {
    static_assert(std::is_same_v<decltype(Response::success), bool>);
    static_assert(std::is_same_v<decltype(Response::error), std::optional<std::string>>);
    Response response;
    // Records the defaults before the error text is set, so the later mutation does not affect
    // what is checked.
    ResponseHead head{name, response.requestId, response.success, response.error, true};
    // success stays false, so the payload rules must not apply: a failed response with only an
    // error text has to pass.
    response.error = "failed";
    try {
        app::validate(response);
    } catch (const core::Error&) {
        head.failureAccepted = false;
    }
    return head;
}

TEST(WorkerResponseTest, EveryResponseStartsAsAnErrorThatNeedsNoPayload) {
    // Same expansion technique as for requests, one entry per MIVOR_WORKER_RESPONSE line.
    const std::vector<ResponseHead> heads = {
#define MIVOR_WORKER_RESPONSE(Response) responseHead<app::Response>(#Response),
#include "application/workers/dto/worker_catalogue.def"
    };
    ASSERT_EQ(heads.size(), 86u);
    for (const auto& head : heads) {
        EXPECT_EQ(head.requestId, "") << head.name;
        EXPECT_FALSE(head.success) << head.name;
        EXPECT_EQ(head.error, std::nullopt) << head.name;
        EXPECT_TRUE(head.failureAccepted) << head.name;
    }
}

// --- Validation ----------------------------------------------------------------------

template <typename Response>
Response succeeded() {
    // A successful response with an id and no payload, the starting point for both the
    // missing-payload and the accepted-payload rows.
    Response response;
    response.requestId = "r-1";
    response.success = true;
    return response;
}

template <typename Response>
std::function<void()> validating(Response response) {
    // Captures the response by value, so the row owns its copy after the builder's locals are
    // gone.
    return [response] { app::validate(response); };
}

// One named validation case; the name doubles as the gtest parameter name.
struct ValidationRow {
    const char* name;
    std::function<void()> validate;
    // Empty: accepted.
    std::string refusal;
    // Makes gtest print the row's name instead of a byte dump of the whole struct.
    friend void PrintTo(const ValidationRow& row, std::ostream* os) { *os << row.name; }
};

class ResponseValidationTest : public ::testing::TestWithParam<ValidationRow> {};

TEST_P(ResponseValidationTest, RefusesExactlyWhatTheRulesRefuse) {
    const auto& row = GetParam();
    // An empty refusal means validation must not throw at all.
    if (row.refusal.empty()) {
        EXPECT_NO_THROW(row.validate());
        return;
    }
    // Any other exception type escapes the catch and fails the test as an error; FAIL() ends the
    // test body if nothing was thrown.
    try {
        row.validate();
        FAIL() << "accepted";
    } catch (const core::ArgumentError& refusal) {
        // Refusals carry the "Invalid argument(s): " prefix followed by the rule's text, and no
        // argument name.
        EXPECT_EQ(std::string(refusal.what()), "Invalid argument(s): " + row.refusal);
        EXPECT_EQ(refusal.name(), std::nullopt);
    }
}

ValidationRow refused(const char* name, std::function<void()> validate, std::string text) {
    return {name, std::move(validate), std::move(text)};
}

ValidationRow accepted(const char* name, std::function<void()> validate) {
    return {name, std::move(validate), ""};
}

template <typename Response>
ValidationRow refusedWithout(const char* name, const char* text) {
    // The response is successful but carries no payload, which each caller expects to be refused
    // with `text`.
    return refused(name, validating(succeeded<Response>()), text);
}

app::DictGrepResponse completeGrep() {
    // The three grep fields are required together, so a complete response fills all three.
    auto response = succeeded<app::DictGrepResponse>();
    response.grepResponse.emplace();
    response.matchGroups.emplace();
    response.sortedGrepArticles.emplace();
    return response;
}

// Each successful response of the checked kinds with its required payload.
std::vector<ValidationRow> completePayloads() {
    // Uses the least a rule can get, such as score 0, empty strings, false and empty containers.
    // Their acceptance shows the rules check only presence, not content.
    auto tts = succeeded<app::TtsPlayResponse>();
    tts.filePath = "/cache/a.mp3";
    auto order = succeeded<app::GetDictionaryOrderResponse>();
    order.order.emplace();
    auto lookup = succeeded<app::DictLookupResponse>();
    lookup.articles.emplace();
    auto byUuid = succeeded<app::DictLookupByUuidResponse>();
    byUuid.articles.emplace();
    auto cacheOnly = succeeded<app::DictPhraseCheckCacheResponse>();
    cacheOnly.articles.emplace();
    auto cached = succeeded<app::GetCachedDictionariesResponse>();
    cached.dictionaries.emplace();
    auto refreshed = succeeded<app::RefreshAndGetDictionariesResponse>();
    refreshed.dictionaries.emplace();
    auto evaluation = succeeded<app::PracticeEvaluateAnswerResponse>();
    evaluation.score = 0;
    evaluation.analysis = "";
    auto task = succeeded<app::PracticeGenerateTaskResponse>();
    task.task = "";
    auto discrepancy = succeeded<app::StatsDetectDiscrepancyResponse>();
    discrepancy.discrepancyDetected = false;
    auto sections = succeeded<app::StatsGetAllResponse>();
    sections.sections.emplace();
    auto search = succeeded<app::SearchPhrasesResponse>();
    search.phrases.emplace();
    auto mode = succeeded<app::SettingsGetOrientationLockModeResponse>();
    mode.mode = db::OrientationLockMode::automatic;
    auto config = succeeded<app::SettingsLoadConfigResponse>();
    config.config.emplace();
    auto exported = succeeded<app::LogsExportResponse>();
    exported.savedPath = "/home/u/Downloads/logs.zip";
    return {
        accepted("ttsWithFilePath", validating(tts)),
        accepted("orderPresent", validating(order)),
        accepted("lookupArticlesPresent", validating(lookup)),
        accepted("lookupByUuidArticlesPresent", validating(byUuid)),
        accepted("cacheCheckArticlesPresent", validating(cacheOnly)),
        accepted("grepComplete", validating(completeGrep())),
        accepted("cachedDictionariesPresent", validating(cached)),
        accepted("refreshedDictionariesPresent", validating(refreshed)),
        accepted("evaluationScoreZeroAndEmptyAnalysis", validating(evaluation)),
        accepted("emptyTaskText", validating(task)),
        accepted("discrepancyFalse", validating(discrepancy)),
        accepted("sectionsEmpty", validating(sections)),
        accepted("searchPhrasesEmpty", validating(search)),
        accepted("orientationModeAuto", validating(mode)),
        accepted("configPresent", validating(config)),
        accepted("logsExportWithPath", validating(exported)),
    };
}

std::vector<ValidationRow> missingPayloads() {
    // Starts from a complete grep and clears one field, so each of the three fields is shown to be
    // required on its own; all three cases share one message.
    auto grepWithout = [](auto clear) {
        auto response = completeGrep();
        clear(response);
        return validating(response);
    };
    const char* grepText =
        "grepResponse, matchGroups, and sortedGrepArticles must be non-null when success=true";
    // Each evaluation response sets only one of the pair, so either field missing triggers the
    // shared rule.
    auto withoutScore = succeeded<app::PracticeEvaluateAnswerResponse>();
    withoutScore.analysis = "fine";
    auto withoutAnalysis = succeeded<app::PracticeEvaluateAnswerResponse>();
    withoutAnalysis.score = 80;
    return {
        refusedWithout<app::TtsPlayResponse>("ttsWithoutFilePath",
                                             "filePath must be non-null when success=true"),
        refusedWithout<app::GetDictionaryOrderResponse>("orderMissing",
                                                        "order must be non-null when success=true"),
        refusedWithout<app::DictLookupResponse>("lookupArticlesMissing",
                                                "articles must be non-null when success=true"),
        refusedWithout<app::DictLookupByUuidResponse>(
            "lookupByUuidArticlesMissing", "articles must be non-null when success=true"),
        refusedWithout<app::DictPhraseCheckCacheResponse>(
            "cacheCheckArticlesMissing", "articles must be non-null when success=true"),
        refused("grepWithoutResponse", grepWithout([](auto& r) { r.grepResponse.reset(); }),
                grepText),
        refused("grepWithoutGroups", grepWithout([](auto& r) { r.matchGroups.reset(); }), grepText),
        refused("grepWithoutSortedArticles",
                grepWithout([](auto& r) { r.sortedGrepArticles.reset(); }), grepText),
        refusedWithout<app::GetCachedDictionariesResponse>(
            "cachedDictionariesMissing", "dictionaries must be non-null when success=true"),
        refusedWithout<app::RefreshAndGetDictionariesResponse>(
            "refreshedDictionariesMissing", "dictionaries must be non-null when success=true"),
        refused("evaluationWithoutScore", validating(withoutScore),
                "score and analysis must be non-null when success=true"),
        refused("evaluationWithoutAnalysis", validating(withoutAnalysis),
                "score and analysis must be non-null when success=true"),
        refusedWithout<app::PracticeGenerateTaskResponse>(
            "taskMissing", "task must be non-null when success=true"),
        refusedWithout<app::StatsDetectDiscrepancyResponse>(
            "discrepancyMissing", "discrepancyDetected must be non-null when success=true"),
        refusedWithout<app::StatsGetAllResponse>("sectionsMissing",
                                                 "sections must be non-null when success=true"),
        refusedWithout<app::SearchPhrasesResponse>("searchPhrasesMissing",
                                                   "phrases must be non-null when success=true"),
        refusedWithout<app::SettingsGetOrientationLockModeResponse>(
            "orientationModeMissing", "mode must be non-null when success=true"),
        refusedWithout<app::SettingsLoadConfigResponse>(
            "configMissing", "Config must be non-null when success=true"),
        refusedWithout<app::LogsExportResponse>(
            "logsExportWithoutPath",
            "On success, either savedPath (native) or zipBytes+archiveName (web) must be set"),
    };
}

std::vector<ValidationRow> baseRule() {
    // Any error text on a successful response is refused, even an empty one, since presence is
    // what counts.
    auto errorOnSuccess = succeeded<app::DeckCreateResponse>();
    errorOnSuccess.error = "boom";
    // The base rule comes first, before the payload check.
    auto errorOnPayloadless = succeeded<app::TtsPlayResponse>();
    errorOnPayloadless.error = "";
    // A failed grep carries no payload and must still pass, because payload rules apply only when
    // success is true.
    app::DictGrepResponse failedGrep;
    failedGrep.error = "boom";
    return {
        refused("errorTextOnSuccess", validating(errorOnSuccess),
                "Cannot have success=true with an error message"),
        refused("emptyErrorTextOnSuccessBeforePayload", validating(errorOnPayloadless),
                "Cannot have success=true with an error message"),
        accepted("failureWithoutText", validating(app::DeckCreateResponse{})),
        accepted("failedGrepWithoutPayload", validating(failedGrep)),
        accepted("successWithoutPayloadRules", validating(succeeded<app::DeckUpdateResponse>())),
        // Absent is the stored value here, not a missing payload.
        accepted("absentNightMode", validating(succeeded<app::SettingsGetNightModeResponse>())),
    };
}

std::vector<ValidationRow> allValidationRows() {
    std::vector<ValidationRow> rows = baseRule();
    // Concatenates the three tables; every name must be unique because it becomes a test name.
    for (auto part : {missingPayloads(), completePayloads()}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rules, ResponseValidationTest, ::testing::ValuesIn(allValidationRows()),
                         [](const ::testing::TestParamInfo<ValidationRow>& row) {
                             return std::string(row.param.name);
                         });

// --- The channel's messages ----------------------------------------------------------

TEST(MessageUnionTest, HoldsOneMessageThroughCopiesMovesAndAssignments) {
    app::DeckCreateRequest request;
    request.name = std::string(100, 'n');  // beyond the small-string buffer
    app::ToWorker held = request;
    // Four alternatives come before DeckCreateRequest in the union.
    EXPECT_EQ(held.index(), 4u);
    EXPECT_EQ(held.kind(), app::ToWorker::Kind::DeckCreateRequest);
    EXPECT_TRUE(held.holds<app::DeckCreateRequest>());
    EXPECT_FALSE(held.holds<app::WakeUpRequest>());
    EXPECT_EQ(held.getIf<app::TtsPlayRequest>(), nullptr);
    // get on the wrong alternative throws, while getIf answers with null.
    EXPECT_THROW(static_cast<void>(held.get<app::TtsPlayRequest>()), std::bad_variant_access);

    app::ToWorker copy = held;
    // Changing the copy leaves the original's long string untouched, so copying is deep.
    copy.get<app::DeckCreateRequest>().name = "changed";
    EXPECT_EQ(held.get<app::DeckCreateRequest>().name, request.name);

    app::TtsPlayRequest speech;
    speech.text = std::string(100, 't');
    app::ToWorker other = speech;
    // Assignment must switch the held alternative, destroying the TtsPlayRequest and copying in a
    // DeckCreateRequest with its id.
    other = held;  // across alternatives
    EXPECT_EQ(other.get<app::DeckCreateRequest>().requestId, request.requestId);
    other = app::ToWorker(app::WakeUpRequest{});
    EXPECT_TRUE(other.holds<app::WakeUpRequest>());
    const app::ToWorker& alias = other;
    // Self-assignment through a reference must leave the held message intact.
    other = alias;  // onto itself
    EXPECT_TRUE(other.holds<app::WakeUpRequest>());

    app::ToWorker moved = std::move(held);
    // Calling get on an rvalue union lets the request be moved out of it.
    const app::DeckCreateRequest taken = std::move(moved).get<app::DeckCreateRequest>();
    EXPECT_EQ(taken.name, request.name);
}

TEST(MessageUnionTest, VisitHandsOverTheHeldMessageInTheUnionsValueCategory) {
    app::BackendErrorNotification notification;
    notification.message = std::string(100, 'e');
    app::FromWorker message = notification;

    // A const-reference visitor accepts any held type; only the error notification yields its
    // text.
    auto name = [](const auto& held) -> std::string {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, app::BackendErrorNotification>) {
            return "error: " + held.message.substr(0, 1);
        } else {
            return "other";
        }
    };
    EXPECT_EQ(app::visit(name, message), "error: e");
    // A temporary union is visited as well.
    EXPECT_EQ(app::visit(name, app::FromWorker(app::WorkerExited{})), "other");

    std::string taken;
    // Visiting an rvalue union hands the lambda an rvalue, so it can move the text out;
    // `notification` keeps its own copy for the comparison.
    app::visit(
        [&taken](auto&& held) {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>,
                                         app::BackendErrorNotification>) {
                taken = std::move(held.message);
            }
        },
        std::move(message));
    EXPECT_EQ(taken, notification.message);
}

TEST(WorkerChannelTest, BackendWorkerInitCarriesItsSinkAndPaths) {
    std::vector<std::string> errors;
    // Designated initializers must follow the field order of BackendWorkerInit.
    const app::BackendWorkerInit init{
        .sink =
            [&errors](app::FromWorker message) {
                // get throws if the sink receives anything other than an error notification.
                errors.push_back(message.get<app::BackendErrorNotification>().message);
            },
        .databasePath = "/docs/mivor/mivor.db",
        .documentsPath = "/docs/mivor",
        .appPrefix = "mivor",
        .downloadsPath = std::nullopt,
        .temporaryPath = "/tmp",
        .applicationSupportPath = std::nullopt,
    };
    // The notification converts implicitly into a FromWorker when passed to the sink.
    init.sink(app::BackendErrorNotification{.message = "disk full"});

    EXPECT_EQ(errors, std::vector<std::string>{"disk full"});
    EXPECT_FALSE(init.applicationSupportPath.has_value());
}

}  // namespace
}  // namespace mivor::test
