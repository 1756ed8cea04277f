// The input-history controller over a scripted worker client and virtual
// timers: the quiet period, the immediate and flushed submissions, the
// per-deck synchronisation requests and the warnings of failed sends.

#include "ui/input_history/input_history_controller.h"

#include "support/fake_clock.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/common/scripted_backend_client.h"
#include "ui/common/task_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using input_history::v1::HISTORY_TYPE_ADDED;
using input_history::v1::HISTORY_TYPE_PENDING_ADDED;
using input_history::v1::HISTORY_TYPE_SEARCH_QUERY;

// Builds a submission with deck "D1" and the search-query type unless told otherwise, so most
// tests pass only the content; the aggregate takes deck, type, content and cue in that order, and
// an omitted cue is an empty string rather than no cue.
PendingHistorySubmission typed(std::string content, std::string cue = {}, std::string deck = "D1",
                               input_history::v1::HistoryType type = HISTORY_TYPE_SEARCH_QUERY) {
    return PendingHistorySubmission{std::move(deck), type, std::move(content), std::move(cue)};
}

// The members are declared timers, client, clock, controller because they are built in that order:
// the client and the controller take the timers, and the controller also takes the client and the
// clock. Advancing the one set of manual timers therefore fires both the controller's quiet period
// and the client's request timeouts.
class InputHistoryControllerTest : public testing::Test {
protected:
    // The clock starts at a fixed value, so record times can be checked exactly as that value plus
    // whatever the test advances it by.
    InputHistoryControllerTest()
        : m_client(&m_timers),
          m_clock(1'700'000'000'000'000),
          m_controller(m_client, &m_timers, m_clock) {}

    // Virtual time moves first and the event loop is pumped afterwards, so coroutines resumed by a
    // fired timer finish their sends before the test looks at the client.
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        test::pumpEvents();
    }

    // The record and sync requests in the order they were sent, as text.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& sent : m_client.sent) {
            if (const auto* record = sent.message.getIf<app::RecordHistoryItemRequest>()) {
                out.push_back("Record(" + record->deckUuid + ", " + record->content + ", " +
                              record->cue.value_or("<none>") + ")");
            } else if (const auto* sync = sent.message.getIf<app::SyncInputHistoryRequest>()) {
                // The two flags print as immediate, then onlyIfPending; "Sync(A, true, true)" is
                // the request sent for a deck that is being left. Messages of any other kind are
                // skipped.
                out.push_back("Sync(" + sync->deckUuid + ", " +
                              (sync->immediate ? "true" : "false") + ", " +
                              (sync->onlyIfPending ? "true" : "false") + ")");
            }
        }
        return out;
    }

    // Copies every sent message of type T, in sending order, for checks on fields the text form
    // leaves out, such as the history type, the time and the send limit.
    template <typename T>
    std::vector<T> sentOf() const {
        std::vector<T> out;
        for (const auto& sent : m_client.sent) {
            if (const auto* typedRequest = sent.message.getIf<T>()) {
                out.push_back(*typedRequest);
            }
        }
        return out;
    }

    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client;
    test::FakeClock m_clock;
    InputHistoryController m_controller;
};

// --- The quiet period ----------------------------------------------------

struct DebounceRow {
    // Shown by PrintTo and used as the test name suffix by the instantiation's name generator.
    const char* name;
    // (content, cue) of each change, 1 s apart.
    std::vector<std::pair<std::string, std::string>> changes;
    // The request texts after the quiet period; an empty list means nothing at all is sent.
    std::vector<std::string> expected;

    // Prints only the name, so a failing row is reported by its name instead of by a dump of its
    // bytes.
    friend void PrintTo(const DebounceRow& row, std::ostream* os) { *os << row.name; }
};

class InputHistoryDebounceTest : public InputHistoryControllerTest,
                                 public testing::WithParamInterface<DebounceRow> {};

// Each change restarts the five-second quiet period. With three changes at 0, 1000 and 2000 ms,
// nothing is sent by 6999 ms and the record goes out at 7000 ms, carrying only the last state.
TEST_P(InputHistoryDebounceTest, RecordsOnlyTheLastStateFiveSecondsAfterTheLastChange) {
    const DebounceRow& row = GetParam();
    for (std::size_t i = 0; i < row.changes.size(); ++i) {
        // The first change comes without any wait; each later one comes 1 s after the one before.
        if (i > 0) {
            advance(1000ms);
        }
        m_controller.onActivityEvent(typed(row.changes[i].first, row.changes[i].second));
    }
    // One millisecond short of the quiet period after the last change, so an early send would show
    // here.
    advance(4999ms);
    EXPECT_TRUE(requests().empty());
    advance(1ms);
    EXPECT_EQ(requests(), row.expected);
    // After the send the draft is consumed and the timer is stopped, so nothing more goes out
    // later.
    EXPECT_FALSE(m_controller.pendingSubmission());
    EXPECT_FALSE(m_controller.isDebouncing());
}

// TypedThenCleared sends nothing because its last state has both content and cue empty. CueOnly
// shows that a cue alone is enough for a record, followed by a plain sync of the submission's
// deck.
INSTANTIATE_TEST_SUITE_P(
    Rows, InputHistoryDebounceTest,
    testing::Values(DebounceRow{"TypingABurst",
                                {{"a", ""}, {"ab", ""}, {"abc", ""}},
                                {"Record(D1, abc, )", "Sync(D1, false, false)"}},
                    DebounceRow{"TypedThenCleared", {{"a", ""}, {"", ""}}, {}},
                    DebounceRow{
                        "CueOnly", {{"", "x"}}, {"Record(D1, , x)", "Sync(D1, false, false)"}},
                    DebounceRow{"ContentAndCue",
                                {{"Hund", "dog"}},
                                {"Record(D1, Hund, dog)", "Sync(D1, false, false)"}}),
    [](const testing::TestParamInfo<DebounceRow>& row) { return std::string(row.param.name); });

// The history type comes from the submission. The time is read when the record is sent, not when
// the change happened: the clock moves 123 after the event, and the record carries the start value
// plus 123.
TEST_F(InputHistoryControllerTest, RecordCarriesTypeTimeAndTheDefaultLimit) {
    m_controller.onActivityEvent(typed("Hund", "dog", "D7", HISTORY_TYPE_PENDING_ADDED));
    m_clock.advance(123);
    advance(5000ms);

    const auto records = sentOf<app::RecordHistoryItemRequest>();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].historyType, HISTORY_TYPE_PENDING_ADDED);
    EXPECT_EQ(records[0].time, 1'700'000'000'000'123);
    // Record and sync requests alike go out with the default send limit.
    for (const auto& sent : m_client.sent) {
        EXPECT_EQ(sent.limit, kDefaultSendLimit);
    }
}

// --- Immediate, flushed and dropped submissions ---------------------------

TEST_F(InputHistoryControllerTest, ImmediateSubmitReplacesThePendingOne) {
    // A draft is pending when the immediate submission arrives. That submission is sent at once,
    // with only a pump and no time advanced, and it replaces the draft.
    m_controller.onActivityEvent(typed("Hun"));
    m_controller.onImmediateSubmit(typed("Hund", "dog", "D1", HISTORY_TYPE_ADDED));
    test::pumpEvents();
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"Record(D1, Hund, dog)", "Sync(D1, false, false)"}));

    // The typed draft is gone for good; an empty immediate submission drops
    // a pending one and sends nothing.
    m_controller.onActivityEvent(typed("Kat"));
    m_controller.onImmediateSubmit(typed(""));
    // Ten seconds is twice the quiet period, so the dropped "Kat" draft would have been sent by
    // now; the count stays at the first two requests.
    advance(10s);
    EXPECT_EQ(requests().size(), 2U);
}

TEST_F(InputHistoryControllerTest, LogoutDropsThePendingSubmission) {
    // cancelPendingSubmission is what a logout calls; the draft's quiet period then ends without a
    // send.
    m_controller.onActivityEvent(typed("secret"));
    m_controller.cancelPendingSubmission();
    advance(10s);
    EXPECT_TRUE(requests().empty());

    m_controller.onActivityEvent(typed("later"));
    // After dispose, both the draft pending at that moment and any later activity event are
    // ignored.
    m_controller.dispose();
    advance(10s);
    m_controller.onActivityEvent(typed("after dispose"));
    advance(10s);
    EXPECT_TRUE(requests().empty());
}

TEST_F(InputHistoryControllerTest, ImmediateFlushWaitsForTheRecordAndTheDecksExchange) {
    // Sync requests stay unanswered until they time out (10 s).
    m_client.answerWith(
        [](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
            // Returning no outcome leaves the sync unanswered until the client's 10 s timeout.
            // Every other request succeeds.
            if (request.holds<app::SyncInputHistoryRequest>()) {
                return std::nullopt;
            }
            return test::ScriptedBackendClient::successFor(request);
        });
    m_controller.onActivityEvent(typed("Hund"));
    // An immediate flush sends the draft at once, then an immediate sync of its deck, and its task
    // waits for both answers.
    test::TaskProbe<void> flush(m_controller.flushPendingSubmission(true));
    test::pumpEvents();

    EXPECT_EQ(requests(),
              (std::vector<std::string>{"Record(D1, Hund, )", "Sync(D1, true, false)"}));
    // Flushing also stops the quiet-period timer, so the draft cannot be sent a second time.
    EXPECT_FALSE(m_controller.isDebouncing());
    EXPECT_FALSE(flush.done());
    // The flush finishes only once the unanswered sync has timed out.
    advance(10s);
    EXPECT_TRUE(flush.done());

    // Not immediate: the flush ends with the record; the sync goes on alone.
    m_client.sent.clear();
    m_controller.onActivityEvent(typed("Katze"));
    // The default flush is not immediate: it finishes once the record is answered, while its plain
    // sync is still waiting.
    test::TaskProbe<void> quick(m_controller.flushPendingSubmission());
    test::pumpEvents();
    EXPECT_TRUE(quick.done());
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"Record(D1, Katze, )", "Sync(D1, false, false)"}));
    // That sync runs out here: left open, the client would fail it at the
    // fixture's end and its warning would come in the next test's turn.
    advance(10s);

    // Nothing pending: nothing sent.
    m_client.sent.clear();
    // With no draft pending, even an immediate flush completes at once without a request.
    test::TaskProbe<void> idle(m_controller.flushPendingSubmission(true));
    test::pumpEvents();
    EXPECT_TRUE(idle.done());
    EXPECT_TRUE(requests().empty());
}

// --- Decks -----------------------------------------------------------------

struct DeckRow {
    const char* name;
    std::function<void(InputHistoryController&)> act;
    std::vector<std::string> expected;
    std::optional<std::string> currentAfter;

    friend void PrintTo(const DeckRow& row, std::ostream* os) { *os << row.name; }
};

class InputHistoryDeckTest : public InputHistoryControllerTest,
                             public testing::WithParamInterface<DeckRow> {};

// Each row runs its actions, pumps the loop once, then checks the requests and the deck the
// controller holds as current.
TEST_P(InputHistoryDeckTest, SendsTheDecksSyncRequests) {
    GetParam().act(m_controller);
    test::pumpEvents();
    EXPECT_EQ(requests(), GetParam().expected);
    EXPECT_EQ(m_controller.currentDeckUuid(), GetParam().currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InputHistoryDeckTest,
    testing::Values(
        DeckRow{"NoDeckYet",
                [](InputHistoryController& c) {
                    // Without a current deck, neither the plain nor the immediate sync sends
                    // anything.
                    c.syncCurrentDeck();
                    c.syncCurrentDeckImmediate();
                },
                {},
                std::nullopt},
        DeckRow{"StartupWithoutDeck",
                [](InputHistoryController& c) { c.syncOnStartup(std::nullopt); },
                {},
                std::nullopt},
        DeckRow{"Startup",
                [](InputHistoryController& c) { c.syncOnStartup("A"); },
                {"Sync(A, false, false)"},
                "A"},
        DeckRow{"AToB",
                [](InputHistoryController& c) {
                    c.syncOnStartup("A");
                    // Changing decks first sends the old deck an immediate sync limited to pending
                    // items, then a plain sync for the new deck; the startup sync accounts for the
                    // first request.
                    c.onDeckChanged("B");
                },
                {"Sync(A, false, false)", "Sync(A, true, true)", "Sync(B, false, false)"},
                "B"},
        DeckRow{"AToA",
                [](InputHistoryController& c) {
                    // From no deck to "A" only a plain sync is sent. Changing to the same deck
                    // sends no leaving sync, but it does sync "A" again.
                    c.onDeckChanged("A");
                    c.onDeckChanged("A");
                },
                {"Sync(A, false, false)", "Sync(A, false, false)"},
                "A"},
        DeckRow{"AToNone",
                [](InputHistoryController& c) {
                    c.onDeckChanged("A");
                    // Leaving "A" for no deck sends only the leaving sync, and the current deck
                    // becomes empty.
                    c.onDeckChanged(std::nullopt);
                },
                {"Sync(A, false, false)", "Sync(A, true, true)"},
                std::nullopt},
        DeckRow{"CurrentAndImmediate",
                [](InputHistoryController& c) {
                    c.syncOnStartup("A");
                    // syncCurrentDeck sends a plain sync; the immediate variant sets immediate
                    // without onlyIfPending.
                    c.syncCurrentDeck();
                    c.syncCurrentDeckImmediate();
                },
                {"Sync(A, false, false)", "Sync(A, false, false)", "Sync(A, true, false)"},
                "A"}),
    [](const testing::TestParamInfo<DeckRow>& row) { return std::string(row.param.name); });

TEST_F(InputHistoryControllerTest, ASubmissionWithoutADeckIsRecordedButNotSynced) {
    PendingHistorySubmission submission = typed("Hund");
    // A submission without a deck is still recorded, with an empty deck in the text, but no sync
    // follows because there is no deck to sync.
    submission.deckUuid.reset();
    m_controller.onImmediateSubmit(submission);
    test::pumpEvents();
    EXPECT_EQ(requests(), (std::vector<std::string>{"Record(, Hund, )"}));
}

// --- Failed sends ----------------------------------------------------------

TEST_F(InputHistoryControllerTest, FailedSendsAreWarnedAndNothingFollows) {
    // The sink collects log records for the duration of the test so that the warnings can be
    // checked.
    test::LogSink log;
    m_client.answerWith(
        [](const app::ToWorker&) -> std::optional<test::ScriptedBackendClient::Outcome> {
            // Every request fails in the client itself, as a send that never reached the worker.
            return test::clientFailure(core::StateError("Backend isolate exited unexpectedly"));
        });
    // A failed record stops the sync that would follow it. The startup sync is a separate call, so
    // it is still sent, and it fails on its own.
    m_controller.onImmediateSubmit(typed("Hund"));
    m_controller.syncOnStartup("D2");
    test::pumpEvents();

    // No sync after a failed record.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"Record(D1, Hund, )", "Sync(D2, false, false)"}));
    // Each warning names the failed step and appends the error's text, which the StateError
    // renders with the "Bad state: " prefix.
    EXPECT_TRUE(log.contains(
        "InputHistoryController", core::LogLevel::warning,
        "Failed to record history item: Bad state: Backend isolate exited unexpectedly"));
    EXPECT_TRUE(log.contains("InputHistoryController", core::LogLevel::warning,
                             "Failed to sync input history for deck D2: Bad state: Backend isolate "
                             "exited unexpectedly"));
}

// Here the worker answers, but with an error response; the controller still follows the record
// with its sync, and it logs nothing under its own logger name.
TEST_F(InputHistoryControllerTest, AFailedResponseIsNotAFailedSend) {
    test::LogSink log;
    m_client.answerWith(
        [](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
            return test::ScriptedBackendClient::failureFor(request, "Deck not found");
        });
    m_controller.onImmediateSubmit(typed("Hund"));
    test::pumpEvents();
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"Record(D1, Hund, )", "Sync(D1, false, false)"}));
    for (const auto& record : log.records()) {
        EXPECT_NE(record.loggerName, "InputHistoryController") << record.message;
    }
}

}  // namespace
}  // namespace mivor::ui
