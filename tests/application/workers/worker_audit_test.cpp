// The whole catalogue end to end: every request reaches a handler that
// answers it once with its own response, and every request that needs the
// database answers a database that cannot open with SQLite's text and the
// payload defaults of its response.

#include "application/workers/worker_e2e_fixture.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "core/answer_history.h"
#include "core/clock.h"
#include "protocol/messages/input_history.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// --- Audit ------------------------------------------------------------------------

// Bounds every operation, so that a request whose work hangs still answers.
constexpr std::int64_t kAuditBudgetMs = 20000;

// Pairs one catalogue request with the type name the macro stringified, which appears only in
// failure messages. The expected kind comes from a default response, so the test compares only the
// type of an answer, never its content.
struct AuditEntry {
    // The request type's name exactly as written in the catalogue row; it is used to say which
    // request failed, never to look anything up.
    std::string requestName;
    // Only `timeoutMs` is set. The audit keys each entry by the id that `requestIdOf` reads from
    // this message, so that id is what ties answers back to the entry.
    app::ToWorker request;
    // The kind of the response that must answer it.
    app::FromWorker::Kind responseKind;
};

// One default request of each row of the catalogue, in the catalogue's order.
std::vector<AuditEntry> everyRequest() {
    // Filled by the X-macro: each `MIVOR_WORKER_REQUEST` row of the `.def` file expands to one
    // `push_back`, so the vector follows the catalogue's order. The `group` argument is not used
    // here.
    std::vector<AuditEntry> entries;
// Builds each request with only `timeoutMs` set to the audit budget. The expected kind comes from
// wrapping an empty `Response` in `FromWorker` and asking for its `kind()`, so a row's response
// type alone decides which answer is right.
#define MIVOR_WORKER_REQUEST(Request, Response, group)                                     \
    entries.push_back(AuditEntry{#Request,                                                 \
                                 app::ToWorker(app::Request{.timeoutMs = kAuditBudgetMs}), \
                                 app::FromWorker(app::Response{}).kind()});
#include "application/workers/dto/worker_catalogue.def"
#include "support/patience.h"
    // The test pins this count at 89, so adding or removing a catalogue row means changing that
    // number as well.
    return entries;
}

// Returns the `requestId` of a request alternative, or a default-constructed string for any other
// alternative that `ToWorker` can hold.
std::string requestIdOf(const app::ToWorker& message) {
    // Dispatches on whichever alternative the message holds. The generic lambda is instantiated
    // once per alternative type.
    return visit(
        [](const auto& alternative) -> std::string {
            // `remove_cvref_t` strips the const reference, so the concept is tested on the plain
            // message type. `if constexpr` means `requestId` is only named for types that satisfy
            // it; other alternatives would not compile otherwise.
            if constexpr (app::WorkerRequest<std::remove_cvref_t<decltype(alternative)>>) {
                return alternative.requestId;
            } else {
                // Alternatives that are not requests have no id to read.
                return {};
            }
        },
        message);
}

// The id of a response; none for any other message.
std::optional<std::string> responseIdOf(const app::FromWorker& message) {
    // Returning `std::nullopt`, not an empty string, separates "not a response" from a response
    // id. This lets callers skip other pushes from the worker without confusing them with answers.
    return visit(
        [](const auto& alternative) -> std::optional<std::string> {
            // The same test as in `requestIdOf`, here against the `WorkerResponse` concept.
            if constexpr (app::WorkerResponse<std::remove_cvref_t<decltype(alternative)>>) {
                return alternative.requestId;
            } else {
                // Any message that is not a response, such as an event or a readiness signal,
                // yields no id and is ignored by the tallies.
                return std::nullopt;
            }
        },
        message);
}

// A separate suite name over the shared end-to-end fixture; it adds nothing else.
class WorkerAuditTest : public WorkerE2eTest {};

// Posts every request except `SettingsClear` without waiting, waits for all of those answers, then
// posts `SettingsClear` alone. Finally it checks that each id got exactly one response of the
// right kind.
TEST_F(WorkerAuditTest, EveryRequestIsAnsweredOnceByItsOwnResponse) {
    // `ASSERT_NO_FATAL_FAILURE` ends the test if `startWorker`'s own assertions failed. Posting to
    // a worker that never started would only run into the timeout.
    ASSERT_NO_FATAL_FAILURE(startWorker());
    std::vector<AuditEntry> entries = everyRequest();
    // Pinning the count catches a row that the catalogue lost or gained.
    ASSERT_EQ(entries.size(), 89u);

    // Clearing the settings would drop the fake's address, sending later
    // service calls to the built-in one: it goes last, alone.
    std::map<std::string, const AuditEntry*> byId;
    // Stays null unless the loop meets a `SettingsClearRequest`; the assertion below the loop then
    // fails the test.
    const AuditEntry* clear = nullptr;
    for (const AuditEntry& entry : entries) {
        // Every entry, including the clear request, is registered before anything is posted. That
        // way any answer already counts once it arrives.
        byId[requestIdOf(entry.request)] = &entry;
        if (entry.request.holds<app::SettingsClearRequest>()) {
            clear = &entry;
        } else {
            // Posted back to back, so the worker handles these requests while others are still
            // queued or running.
            client().post(entry.request);
        }
    }
    ASSERT_NE(clear, nullptr);
    // Counts responses whose id belongs to a posted entry. Each message counts once, so a
    // duplicate answer also raises the total; only the per-id tally at the end tells duplicates
    // apart.
    const auto answeredIds = [&](const std::vector<app::FromWorker>& messages) {
        std::size_t answered = 0;
        for (const app::FromWorker& message : messages) {
            const std::optional<std::string> id = responseIdOf(message);
            answered += (id && byId.count(*id) != 0) ? 1 : 0;
        }
        return answered;
    };
    // Waits for all answers but the clear request's, e.g. 88 of 89 entries. On timeout, the
    // message reports how many had arrived.
    ASSERT_TRUE(client().waitFor(
        [&](const auto& messages) { return answeredIds(messages) >= entries.size() - 1; },
        kPatience))
        << "answered " << answeredIds(client().messages()) << " of " << entries.size() - 1;
    // Posted only once every other request has been answered, so no earlier service call can run
    // after the fake's address is gone.
    client().post(clear->request);
    // This time the threshold is every entry, the clear request included.
    ASSERT_TRUE(client().waitFor(
        [&](const auto& messages) { return answeredIds(messages) >= entries.size(); }, kPatience));

    // Tallies responses per request id. `operator[]` in the last loop inserts 0 for an id that was
    // never answered, so an unanswered request fails with a count of 0.
    std::map<std::string, int> answers;
    for (const app::FromWorker& message : client().messages()) {
        const std::optional<std::string> id = responseIdOf(message);
        // Events and any other non-response messages carry no id and are skipped.
        if (!id) {
            continue;
        }
        const auto found = byId.find(*id);
        // A response whose id matches no posted request fails at once; `find` also keeps the map
        // from growing with unknown ids.
        ASSERT_NE(found, byId.end()) << "a response to no request: " << *id;
        // Compares the variant kind against the one derived from the catalogue row, catching a
        // handler that answers with the wrong response type.
        EXPECT_EQ(message.kind(), found->second->responseKind)
            << found->second->requestName << " got another response type";
        ++answers[*id];
    }
    // Each registered id must have exactly one answer; a handler that replies twice shows up here
    // with a count of 2.
    for (const auto& [id, entry] : byId) {
        EXPECT_EQ(answers[id], 1) << entry->requestName;
    }
}

// --- Error payloads ----------------------------------------------------------------

constexpr const char* kAuditDeck = "01890a5d-ac96-774b-bcce-b302099a8057";
// Fixed UUID strings used as deck and phrase ids in every row. Nothing needs to exist under them,
// because each request fails at the database.
constexpr const char* kAuditPhrase = "01890a5d-ac96-774b-bcce-b302099a8058";

// One parameterised case: its name becomes the test name, and `check` both sends the request and
// asserts on the response.
struct ErrorRow {
    std::string name;
    // Sends the request and checks its response.
    std::function<void(WorkerE2eTest& test)> check;
    // Makes gtest print the row's name in failure output instead of the raw bytes of the struct.
    friend void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.name; }
};

// A row whose response must fail with the database's text; `payload` then
// checks what else it carries.
template <app::WorkerRequest Request>
ErrorRow failing(std::string name, Request request,
                 std::function<void(const app::ResponseOf<Request>&)> payload = {}) {
    // The closure captures `request` and `payload` by value, so the row stays usable after
    // `failing` returns and after gtest copies the rows.
    return ErrorRow{std::move(name), [request, payload](WorkerE2eTest& test) {
                        // Sends a fresh copy built from the captured request, because the
                        // closure's own copy is const inside a non-mutable lambda.
                        const auto response = test.send(Request(request));
                        EXPECT_FALSE(response.success);
                        // `value_or("")` turns a missing error into an empty string, which fails
                        // `HasSubstr` instead of reading an empty optional.
                        EXPECT_THAT(response.error.value_or(""),
                                    HasSubstr("unable to open database file"));
                        // Rows built without a payload check hold an empty `std::function`, which
                        // is skipped here.
                        if (payload) {
                            payload(response);
                        }
                    }};
}

// Runs every database-backed row against a worker whose database file cannot be opened.
class ErrorPayloadTest : public WorkerE2eTest, public ::testing::WithParamInterface<ErrorRow> {
protected:
    // A directory created at the database's path makes opening fail, whereas a missing parent
    // directory would just be created.
    void SetUp() override {
        // The opening makes missing directories, so only something standing
        // in the file's place can make it fail.
        std::filesystem::create_directories(databasePath());
        // Starts the worker without the fixture's usual readiness checks. The next line then
        // requires readiness, so requests reach handlers that fail on opening the database rather
        // than a worker that never started.
        startWorkerAsIs();
        ASSERT_TRUE(client().waitReady());
    }
};

// Each instantiated row runs its own check against this fixture.
TEST_P(ErrorPayloadTest, FailsWithTheDatabaseTextAndTheErrorPayload) {
    // `GetParam()` returns the row gtest copied in at instantiation.
    GetParam().check(*this);
}

// Deck and phrase requests. Each payload check asserts that the response's data fields keep their
// defaults, `std::nullopt` or empty, when the database fails.
std::vector<ErrorRow> deckPhraseRows() {
    // One answer at the current system time, reused by every row whose request carries an answer.
    const core::Answer answer(core::systemClock().now(), true);
    return {
        failing("DeckCreate",
                app::DeckCreateRequest{
                    .name = "Deck", .sourceLanguage = "eng", .targetLanguages = {"deu"}},
                [](const auto& r) { EXPECT_EQ(r.deck, std::nullopt); }),
        failing("DeckGetAll", app::DeckGetAllRequest{},
                [](const auto& r) { EXPECT_EQ(r.decks, std::nullopt); }),
        failing("DeckUpdate",
                app::DeckUpdateRequest{.deckUuid = kAuditDeck, .name = "Deck", .sourceLanguage = "eng"}),
        failing("DeckDelete", app::DeckDeleteRequest{.deckUuid = kAuditDeck}),
        failing("PhraseCreate",
                app::PhraseCreateRequest{.deckUuid = kAuditDeck, .content = "hola", .cue = "hello"},
                [](const auto& r) { EXPECT_EQ(r.phrase, std::nullopt); }),
        failing("PhraseGetByUuid", app::PhraseGetByUuidRequest{.phraseUuid = kAuditPhrase},
                [](const auto& r) { EXPECT_EQ(r.phrase, std::nullopt); }),
        failing("PhraseUpdate",
                app::PhraseUpdateRequest{
                    .phraseUuid = kAuditPhrase, .deckUuid = kAuditDeck, .content = "hola", .cue = "hello"}),
        failing("PhraseDelete", app::PhraseDeleteRequest{.phraseUuid = kAuditPhrase}),
        failing("PhraseRecordAnswer",
                app::PhraseRecordAnswerRequest{.phraseUuid = kAuditPhrase, .answeredAt = 1}),
        failing("PhraseSetAnswerCorrectness",
                app::PhraseSetAnswerCorrectnessRequest{.phraseUuid = kAuditPhrase, .answer = answer}),
        failing("PhraseCancelAnswer",
                app::PhraseCancelAnswerRequest{.phraseUuid = kAuditPhrase, .answer = answer}),
        failing("PhraseCancelAndPostpone",
                app::PhraseCancelAndPostponeRequest{
                    .phraseUuid = kAuditPhrase, .answer = answer, .hours = 2.0}),
        failing("PhrasePostpone", app::PhrasePostponeRequest{.phraseUuid = kAuditPhrase, .hours = 2.0}),
        failing("PhraseUnpostpone", app::PhraseUnpostponeRequest{.phraseUuid = kAuditPhrase}),
        failing("DeckGetLatestAnswers", app::DeckGetLatestAnswersRequest{.deckUuid = kAuditDeck},
                [](const auto& r) {
                    // Collections in these responses are plain containers, not optionals, so their
                    // default on failure is empty.
                    EXPECT_TRUE(r.answers.empty());
                    EXPECT_TRUE(r.phrasesByUuid.empty());
                }),
        failing("DeckGetPhrasesForReview", app::DeckGetPhrasesForReviewRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_TRUE(r.phrases.empty()); }),
        failing("DeckGetPhraseCounts", app::DeckGetPhraseCountsRequest{.deckUuids = {kAuditDeck}},
                [](const auto& r) { EXPECT_TRUE(r.counts.empty()); }),
        failing("DeckGetLearnedPhraseQuantities",
                app::DeckGetLearnedPhraseQuantitiesRequest{.deckUuids = {kAuditDeck}},
                [](const auto& r) { EXPECT_TRUE(r.quantities.empty()); }),
        failing("DeckGetQuickStats", app::DeckGetQuickStatsRequest{.deckUuid = kAuditDeck},
                [](const auto& r) {
                    // Counters fall back to 0 when the query cannot run.
                    EXPECT_EQ(r.dueCount, 0);
                    EXPECT_EQ(r.answeredToday, 0);
                }),
        failing("DeckDetectNextRepeatAtDiscrepancy",
                app::DeckDetectNextRepeatAtDiscrepancyRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_FALSE(r.discrepancy); }),
        failing("DeckRecalculateNextRepeatAt",
                app::DeckRecalculateNextRepeatAtRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.updatedCount, 0); }),
        failing("DeckPredictMinReps",
                app::DeckPredictMinRepsRequest{.deckUuid = kAuditDeck, .horizonHours = 24.0},
                [](const auto& r) { EXPECT_EQ(r.minReps, 0); }),
        failing("PhraseBulkCreate",
                app::PhraseBulkCreateRequest{.deckUuid = kAuditDeck, .phrases = {{"hola", "hello"}}}),
        failing("PhraseBulkCancelAnswers",
                app::PhraseBulkCancelAnswersRequest{.items = {{answer, kAuditPhrase}}}),
        failing("PhraseBulkDelete", app::PhraseBulkDeleteRequest{.phraseUuids = {kAuditPhrase}}),
        failing("PhraseBulkMove",
                app::PhraseBulkMoveRequest{.phraseUuids = {kAuditPhrase}, .targetDeckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.movedCount, 0); }),
    };
}

// Settings, option and stats requests. Here `SettingsClear` is expected to fail as well, since it
// also needs the database.
std::vector<ErrorRow> settingsStatsRows() {
    return {
        failing("SettingsLoadConfig", app::SettingsLoadConfigRequest{},
                [](const auto& r) { EXPECT_EQ(r.config, std::nullopt); }),
        failing("SettingsSaveEmail", app::SettingsSaveEmailRequest{.email = "user@example.com"}),
        failing("SettingsClear", app::SettingsClearRequest{}),
        failing("SettingsGetLastUsedDeckUuid", app::SettingsGetLastUsedDeckUuidRequest{},
                [](const auto& r) { EXPECT_EQ(r.deckUuid, std::nullopt); }),
        failing("SettingsSaveLastUsedDeckUuid",
                app::SettingsSaveLastUsedDeckUuidRequest{.deckUuid = kAuditDeck}),
        failing("SettingsGetNightMode", app::SettingsGetNightModeRequest{},
                [](const auto& r) { EXPECT_EQ(r.nightMode, std::nullopt); }),
        failing("SettingsSaveNightMode", app::SettingsSaveNightModeRequest{.nightMode = true}),
        failing("SettingsGetOrientationLockMode", app::SettingsGetOrientationLockModeRequest{},
                [](const auto& r) { EXPECT_EQ(r.mode, std::nullopt); }),
        failing("SettingsGetPracticeTaskLanguage",
                app::SettingsGetPracticeTaskLanguageRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.language, "eng"); }),
        failing("SettingsSavePracticeTaskLanguage",
                app::SettingsSavePracticeTaskLanguageRequest{.deckUuid = kAuditDeck, .language = "deu"}),
        failing("SettingsGetPracticePhraseRange",
                app::SettingsGetPracticePhraseRangeRequest{.deckUuid = kAuditDeck},
                [](const auto& r) {
                    // Unlike most rows, the range keeps nonzero defaults, 1 and 3, even on
                    // failure, just as the task language above keeps "eng".
                    EXPECT_EQ(r.min, 1);
                    EXPECT_EQ(r.max, 3);
                }),
        failing("SettingsSavePracticePhraseRange",
                app::SettingsSavePracticePhraseRangeRequest{.deckUuid = kAuditDeck, .min = 2, .max = 5}),
        failing("AddedPhrasesOptionsLoad", app::AddedPhrasesOptionsLoadRequest{},
                [](const auto& r) { EXPECT_EQ(r.options, std::nullopt); }),
        failing("AddedPhrasesOptionsSave", app::AddedPhrasesOptionsSaveRequest{}),
        failing("PhraseListByDeck",
                app::PhraseListByDeckRequest{.deckUuid = kAuditDeck, .includeTotalCount = true},
                [](const auto& r) {
                    // Both fields stay absent on failure, even though the request asked for the
                    // total count.
                    EXPECT_EQ(r.phrases, std::nullopt);
                    EXPECT_EQ(r.totalCount, std::nullopt);
                }),
        failing("RepeatOptionsLoad", app::RepeatOptionsLoadRequest{},
                [](const auto& r) { EXPECT_EQ(r.options, std::nullopt); }),
        failing("RepeatOptionsSave", app::RepeatOptionsSaveRequest{}),
        failing("SearchOptionsLoad", app::SearchOptionsLoadRequest{},
                [](const auto& r) { EXPECT_EQ(r.options, std::nullopt); }),
        failing("SearchOptionsSave", app::SearchOptionsSaveRequest{}),
        failing(
            "SearchPhrases",
            app::SearchPhrasesRequest{
                .deckUuid = kAuditDeck, .query = "hola", .includeTotalCount = true, .queryTag = "tag"},
            [](const auto& r) {
                // Paged results and the total stay absent on failure.
                EXPECT_EQ(r.phrases, std::nullopt);
                EXPECT_EQ(r.totalCount, std::nullopt);
                // The query tag is echoed from the request even on failure, so the caller can
                // match a failed answer to its query.
                EXPECT_EQ(r.queryTag, "tag");
            }),
        failing("StatsGetAll", app::StatsGetAllRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.sections, std::nullopt); }),
        failing("StatsDeleteStaleDaily",
                app::StatsDeleteStaleDailyRequest{.cutoffDay = "20250101"}),
        failing("StatsDetectDiscrepancy", app::StatsDetectDiscrepancyRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.discrepancyDetected, std::nullopt); }),
        failing("StatsRecalculate", app::StatsRecalculateRequest{.deckUuid = kAuditDeck}),
    };
}

// Practice, dictionary, history and account requests, all expected to fail on opening the
// database.
std::vector<ErrorRow> practiceDictHistoryRows() {
    return {
        failing("PracticeFetchByUuids",
                app::PracticeFetchByUuidsRequest{.deckUuid = kAuditDeck, .phraseUuids = {kAuditPhrase}},
                [](const auto& r) { EXPECT_TRUE(r.phrases.empty()); }),
        failing("PracticeResolveOnEntry",
                app::PracticeResolveOnEntryRequest{
                    .deckUuid = kAuditDeck, .minPhraseCount = 1, .maxPhraseCount = 3},
                [](const auto& r) { EXPECT_TRUE(r.phrases.empty()); }),
        failing("PracticeDrawMultiNext",
                app::PracticeDrawMultiNextRequest{
                    .deckUuid = kAuditDeck, .minPhraseCount = 1, .maxPhraseCount = 3},
                [](const auto& r) { EXPECT_TRUE(r.phrases.empty()); }),
        failing("PracticeGenerateTask",
                app::PracticeGenerateTaskRequest{.content = "hola",
                                                 .cue = "hello",
                                                 .contentLanguage = "spa",
                                                 .cueLanguages = {"eng"},
                                                 .deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.task, std::nullopt); }),
        failing("PracticeGenerateMultiTask",
                app::PracticeGenerateMultiTaskRequest{.phrases = {{"hola", "hello"}},
                                                      .contentLanguage = "spa",
                                                      .cueLanguages = {"eng"},
                                                      .deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.task, std::nullopt); }),
        failing("PracticeEvaluateAnswer",
                app::PracticeEvaluateAnswerRequest{.taskText = "task",
                                                   .contentLanguage = "spa",
                                                   .cueLanguages = {"eng"},
                                                   .userAnswer = "answer",
                                                   .deckUuid = kAuditDeck},
                [](const auto& r) {
                    // Both evaluation results stay absent rather than falling back to zero or
                    // empty text.
                    EXPECT_EQ(r.score, std::nullopt);
                    EXPECT_EQ(r.analysis, std::nullopt);
                }),
        failing("PracticeOptionsLoad", app::PracticeOptionsLoadRequest{},
                [](const auto& r) { EXPECT_EQ(r.options, std::nullopt); }),
        failing("PracticeOptionsSave", app::PracticeOptionsSaveRequest{}),
        failing("ClearDictCaches", app::ClearDictCachesRequest{}),
        failing("GetCachedDictionaries", app::GetCachedDictionariesRequest{},
                [](const auto& r) { EXPECT_EQ(r.dictionaries, std::nullopt); }),
        failing("GetDictionaryOrder", app::GetDictionaryOrderRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_EQ(r.order, std::nullopt); }),
        failing("SaveDictionaryOrder",
                app::SaveDictionaryOrderRequest{.deckUuid = kAuditDeck, .order = {"a"}}),
        failing("DictPhraseCheckCache",
                app::DictPhraseCheckCacheRequest{.dictionaryUuid = kAuditDeck, .content = "hola"},
                [](const auto& r) { EXPECT_EQ(r.articles, std::nullopt); }),
        failing("FetchLocalHistoryItems", app::FetchLocalHistoryItemsRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_TRUE(r.items.empty()); }),
        failing("RecordHistoryItem",
                app::RecordHistoryItemRequest{
                    .deckUuid = kAuditDeck,
                    .historyType = input_history::v1::HISTORY_TYPE_SEARCH_QUERY,
                    .content = "hola",
                    .time = 1}),
        failing("GetLatestSearchQuery", app::GetLatestSearchQueryRequest{.deckUuid = kAuditDeck},
                [](const auto& r) {
                    // These strings are plain, not optional, so on failure they come back as empty
                    // strings.
                    EXPECT_EQ(r.content, "");
                    EXPECT_EQ(r.cue, "");
                }),
        failing("SearchHistoryLookup",
                app::SearchHistoryLookupRequest{.deckUuid = kAuditDeck, .query = "hola", .nowMs = 1},
                [](const auto& r) { EXPECT_FALSE(r.found); }),
        failing("SearchHistoryRecord", app::SearchHistoryRecordRequest{.deckUuid = kAuditDeck,
                                                                       .query = "hola",
                                                                       .source = "deck",
                                                                       .resultSignature = "s",
                                                                       .nowMs = 1}),
        failing("SearchHistoryUpdateScroll",
                app::SearchHistoryUpdateScrollRequest{
                    .deckUuid = kAuditDeck, .query = "hola", .source = "deck", .scrollBlob = "{}"}),
        failing("SearchHistoryLookupLatest",
                app::SearchHistoryLookupLatestRequest{.deckUuid = kAuditDeck},
                [](const auto& r) { EXPECT_FALSE(r.found); }),
        failing("AccountPurgeSyncData", app::AccountPurgeSyncDataRequest{}),
    };
}

// Concatenates the three groups in order; that order also fixes the order of the instantiated
// tests.
std::vector<ErrorRow> allRows() {
    std::vector<ErrorRow> rows = deckPhraseRows();
    // `auto more` copies each vector out of the initializer list, whose elements are const.
    for (auto more : {settingsStatsRows(), practiceDictHistoryRows()}) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

// `ValuesIn` copies the rows when the tests are registered. Each row's name becomes its test name,
// so names must be unique and contain only characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(DatabaseBacked, ErrorPayloadTest, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<ErrorRow>& row) {
                             // Uses the row's own name, e.g.
                             // `DatabaseBacked/ErrorPayloadTest.FailsWithTheDatabaseTextAndTheErrorPayload/DeckCreate`.
                             return row.param.name;
                         });

}  // namespace
}  // namespace mivor::test
