/*
 * Checks SearchHistoryController against a scripted backend client that, by default, leaves every
 * request unanswered, with manual timers and a fake clock in place of real time. A test calls the
 * controller, pumps events, finds requests by type with sentOf, and releases them one at a time
 * with answer or answerSuccess. Those helpers pump again, so the controller's continuations and
 * any queued next write go out before the next check. Warnings logged under the controller's
 * logger name are collected for assertions. The cases cover write ordering per query and source,
 * lookups waiting on writes, timeouts, disposal, arm's debounce and the decoding of lookup
 * replies.
 */
#include "ui/controllers/search_history_controller.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"

#include "../common/manual_ui_timers.h"
#include "../common/run_task.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::Outcome;

// Start time of the fake clock. A record call stamps its request's nowMs from the clock at call
// time, so the first write carries exactly this value and a write made after advance(7) carries
// this value plus 7.
constexpr core::UtcMicros kHistoryNow = 1700000000000000;

class SearchHistoryControllerTest : public testing::Test {
protected:
    SearchHistoryControllerTest()
        : m_hook([this](const core::LogRecord& record) {
              std::lock_guard lock(m_mutex);
              if (record.loggerName == "SearchHistoryController") {
                  m_warnings.push_back(record.message);
              }
          }) {
        // Writes left by an earlier test fail when their client goes; their
        // warnings are not this test's.
        test::pumpEvents();
        m_warnings.clear();
        // Every request stays unanswered until the test releases it.
        m_client.answerWith([](const app::ToWorker&) { return std::optional<Outcome>(); });
    }

    // Returns requests of one type in the order they were sent. Tests call it again after each
    // answer, because answering can send more, such as a queued write or a waiting lookup.
    template <typename Request>
    std::vector<const test::ScriptedBackendClient::Sent*> sentOf() const {
        std::vector<const test::ScriptedBackendClient::Sent*> out;
        for (const auto& sent : m_client.sent) {
            if (sent.message.template getIf<Request>() != nullptr) {
                out.push_back(&sent);
            }
        }
        return out;
    }

    // Releasing by requestId completes only that request. The pump then lets the controller react,
    // so a write queued behind it is already in m_client.sent on return.
    void answer(const test::ScriptedBackendClient::Sent& sent, app::FromWorker response) {
        m_client.release(sent.requestId, Outcome(std::move(response)));
        test::pumpEvents();
    }
    // successFor builds the default success reply for whatever request type was sent.
    void answerSuccess(const test::ScriptedBackendClient::Sent& sent) {
        answer(sent, test::ScriptedBackendClient::successFor(sent.message));
    }

    // Returns a copy taken under the lock, so the caller can inspect it while new records arrive.
    std::vector<std::string> warnings() {
        std::lock_guard lock(m_mutex);
        return m_warnings;
    }

    // Members are built in this order: timers and clock come before the client and controller that
    // take them. The hook comes last, after the mutex and vector its callback writes to, which
    // also makes it the first member destroyed.
    test::ManualUiTimers m_timers;
    test::FakeClock m_clock{kHistoryNow};
    test::ScriptedBackendClient m_client{&m_timers};
    SearchHistoryController m_controller{m_client, m_clock, m_timers};
    std::mutex m_mutex;
    std::vector<std::string> m_warnings;
    core::ScopedLogRecordHook m_hook;
};

// Writes sharing a query and source form one chain and go out one at a time, while other chains go
// out at once. Here two deck writes of "cat" and one grep write of "cat" give two sends until the
// first deck write is answered.
TEST_F(SearchHistoryControllerTest, WritesOfOneKeyGoOutInTurnOthersOverlap) {
    const ListScrollAnchor anchor{std::string("p1"), 3, 0.5};
    m_controller.record("D", "cat", "{}", anchor, SearchSourceKey::deck());
    m_clock.advance(7);
    m_controller.record("D", "cat", "{}", std::nullopt, SearchSourceKey::deck());
    m_controller.record("D", "cat", "sig", std::nullopt, SearchSourceKey::grep("g"));
    test::pumpEvents();

    auto records = sentOf<app::SearchHistoryRecordRequest>();
    ASSERT_EQ(records.size(), 2U);  // the first deck write and the grep write
    const auto& first = records[0]->message.get<app::SearchHistoryRecordRequest>();
    EXPECT_EQ(first.source, "deck");
    EXPECT_EQ(first.nowMs, kHistoryNow);
    // The anchor passed to the first record is serialised into the request as listScrollAnchor
    // JSON. The second deck write passed no anchor, so it carries no blob.
    EXPECT_EQ(first.scrollBlob,
              std::string(R"({"type":"listScrollAnchor","anchorKey":"p1","anchorIndex":3,"fractionIntoAnchor":0.5})"));
    EXPECT_EQ(records[1]->message.get<app::SearchHistoryRecordRequest>().source, "grep:g");

    // A lookup without a source waits for both chains of the query.
    test::TaskProbe<SearchHistoryLookup> lookup(m_controller.lookupForRecovery("D", "cat", std::nullopt));
    // Answering the first deck write lets the queued second deck write go out, as the third
    // request overall.
    answerSuccess(*records[0]);
    records = sentOf<app::SearchHistoryRecordRequest>();
    ASSERT_EQ(records.size(), 3U);
    const auto& second = records[2]->message.get<app::SearchHistoryRecordRequest>();
    EXPECT_EQ(second.nowMs, kHistoryNow + 7);  // stamped when record was called
    EXPECT_FALSE(second.scrollBlob.has_value());
    // The lookup is still held, because both the deck chain and the grep chain of "cat" have
    // writes in flight.
    EXPECT_TRUE(sentOf<app::SearchHistoryLookupRequest>().empty());
    answerSuccess(*records[1]);
    EXPECT_TRUE(sentOf<app::SearchHistoryLookupRequest>().empty());
    // The lookup request goes out only once the last pending write of the query is answered, and
    // then nothing is left pending.
    answerSuccess(*records[2]);
    ASSERT_EQ(sentOf<app::SearchHistoryLookupRequest>().size(), 1U);
    EXPECT_EQ(m_controller.pendingWriteCount(), 0U);
}

// Waiting matches the query exactly: a pending write for "ab" does not hold back a lookup for "a".
TEST_F(SearchHistoryControllerTest, LookupWaitsOnlyForItsOwnQuery) {
    m_controller.record("D", "ab", "{}", std::nullopt, SearchSourceKey::deck());
    m_controller.record("D", "a", "{}", std::nullopt, SearchSourceKey::deck());
    test::pumpEvents();
    auto records = sentOf<app::SearchHistoryRecordRequest>();
    ASSERT_EQ(records.size(), 2U);

    test::TaskProbe<SearchHistoryLookup> lookup(m_controller.lookupForRecovery("D", "a", std::nullopt));
    test::pumpEvents();
    EXPECT_TRUE(sentOf<app::SearchHistoryLookupRequest>().empty());
    answerSuccess(*records[1]);  // "a"
    const auto lookups = sentOf<app::SearchHistoryLookupRequest>();
    ASSERT_EQ(lookups.size(), 1U);  // "ab" still in flight
    const auto& request = lookups[0]->message.get<app::SearchHistoryLookupRequest>();
    EXPECT_EQ(request.query, "a");
    EXPECT_FALSE(request.source.has_value());
    // A lookup called without the touch argument sends touch as true, stamped with the clock's
    // current time.
    EXPECT_TRUE(request.touch);
    EXPECT_EQ(request.nowMs, kHistoryNow);
}

// The client stays silent, so advancing the timers by 10 s makes the in-flight record fail. The
// controller logs the failure and sends the flush that was queued behind it on the same key.
TEST_F(SearchHistoryControllerTest, TimedOutWriteIsLoggedAndTheNextGoesOut) {
    m_controller.record("D", "q", "{}", std::nullopt, SearchSourceKey::deck());
    OneShot<bool> flushed = m_controller.flushPendingScroll("D", "q", std::nullopt, SearchSourceKey::deck());
    test::pumpEvents();
    ASSERT_EQ(m_client.sent.size(), 1U);
    m_timers.advance(10s);
    test::pumpEvents();
    ASSERT_EQ(m_client.sent.size(), 2U);
    EXPECT_NE(m_client.sent[1].message.getIf<app::SearchHistoryUpdateScrollRequest>(), nullptr);
    const auto logged = warnings();
    ASSERT_EQ(logged.size(), 1U) << logged.back();
    // rfind at position 0 checks that the warning starts with the prefix.
    EXPECT_EQ(logged[0].rfind("SearchHistoryController: write failed: ", 0), 0U) << logged[0];
    // The flush completes only when its own update request is answered, not when the earlier write
    // fails.
    EXPECT_FALSE(flushed.isCompleted());
    answerSuccess(m_client.sent[1]);
    EXPECT_TRUE(flushed.isCompleted());
    EXPECT_EQ(flushed.failure(), nullptr);
}

// The flush waits behind the in-flight record, and destroying the controller must make it fail
// instead of being sent.
TEST_F(SearchHistoryControllerTest, AWriteWaitingWhenTheControllerGoesIsNeverSent) {
    auto controller = std::make_unique<SearchHistoryController>(m_client, m_clock, m_timers);
    controller->record("D", "q", "{}", std::nullopt, SearchSourceKey::deck());
    OneShot<bool> flushed = controller->flushPendingScroll("D", "q", std::nullopt, SearchSourceKey::deck());
    test::pumpEvents();
    ASSERT_EQ(m_client.sent.size(), 1U);
    // The application lets its controllers go before the client; the
    // queued write must not reach for the client afterwards.
    controller.reset();
    // Answering the record after the controller is gone would otherwise release the queued flush.
    // Instead no second request appears, the flush's OneShot still completes, and one warning
    // reports the disposal.
    answerSuccess(m_client.sent[0]);
    EXPECT_EQ(m_client.sent.size(), 1U);
    EXPECT_TRUE(flushed.isCompleted());
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "SearchHistoryController: write failed: Bad state: SearchHistoryController was disposed"});
}

// arm debounces: each call replaces the pending action and restarts a 5 s wait. B, armed at 2 s,
// runs only after 4999 ms plus 1 ms more. A never runs, and a later advance does not run B again.
TEST_F(SearchHistoryControllerTest, ArmRunsOnlyTheLastActionOnce) {
    std::vector<std::string> ran;
    m_controller.arm([&] { ran.push_back("A"); });
    m_timers.advance(2s);
    m_controller.arm([&] { ran.push_back("B"); });
    m_timers.advance(4999ms);
    EXPECT_TRUE(ran.empty());
    m_timers.advance(1ms);
    EXPECT_EQ(ran, std::vector<std::string>{"B"});
    m_timers.advance(10s);
    EXPECT_EQ(ran.size(), 1U);

    m_controller.arm([&] { ran.push_back("C"); });
    // cancel drops the armed action, so the following flushAndCancel has nothing to run.
    m_controller.cancel();
    m_controller.flushAndCancel();
    m_timers.advance(10s);
    EXPECT_EQ(ran.size(), 1U);
    m_controller.arm([&] { ran.push_back("D"); });
    // flushAndCancel runs the armed action at once and clears it, so the timer does not run D a
    // second time.
    m_controller.flushAndCancel();
    EXPECT_EQ(ran.back(), "D");
    m_timers.advance(10s);
    EXPECT_EQ(ran.size(), 2U);
}

// Every reply here is a found lookup whose scroll blob is valid but whose grep aux blob is not
// JSON. The record survives with its scroll position and without grepAux.
TEST_F(SearchHistoryControllerTest, LookupDecodesTheEntryAndDropsABadBlob) {
    m_client.answerWith([](const app::ToWorker& request) {
        auto response = test::ScriptedBackendClient::successFor(request);
        if (auto* out = response.getIf<app::SearchHistoryLookupResponse>()) {
            out->found = true;
            out->sourceStableId = "lookup:d1";
            out->resultSignature = "{}";
            out->scrollBlob =
                R"({"type":"articleScrollPosition","topLineIndex":2,"fractionIntoLine":0.5,"horizontalFraction":0.0})";
            out->grepAuxBlob = "not json";
        }
        return std::optional<Outcome>(response);
    });
    const SearchHistoryLookup result =
        test::runTask(m_controller.lookupForRecovery("D", "q", SearchSourceKey::lookup("d1"), false));
    ASSERT_EQ(m_client.sent.size(), 1U);
    const auto& request = m_client.sent[0].message.get<app::SearchHistoryLookupRequest>();
    EXPECT_EQ(request.source, std::string("lookup:d1"));
    EXPECT_FALSE(request.touch);
    EXPECT_EQ(result.resolvedSource, SearchSourceKey::lookup("d1"));
    ASSERT_TRUE(result.record.has_value());
    EXPECT_EQ(result.record->scrollPosition, SearchScrollPosition(ArticleScrollPosition{2, 0.5, 0.0}));
    EXPECT_FALSE(result.record->grepAux.has_value());
}

// A found entry whose source stable id matches no known prefix yields neither a record nor a
// source, and logs one warning naming the id.
TEST_F(SearchHistoryControllerTest, UnknownStableIdLogsAndYieldsNothing) {
    m_client.answerWith([](const app::ToWorker& request) {
        auto response = test::ScriptedBackendClient::successFor(request);
        if (auto* lookup = response.getIf<app::SearchHistoryLookupResponse>()) {
            lookup->found = true;
            lookup->sourceStableId = "foo:1";
            lookup->resultSignature = "{}";
        }
        return std::optional<Outcome>(response);
    });
    const SearchHistoryLookup result = test::runTask(m_controller.lookupForRecovery("D", "q", std::nullopt));
    EXPECT_FALSE(result.record.has_value());
    EXPECT_FALSE(result.resolvedSource.has_value());
    EXPECT_EQ(warnings(), std::vector<std::string>{"SearchHistoryController: unrecognised source stableId: foo:1"});
}

TEST_F(SearchHistoryControllerTest, LatestLookupDecodesAndUnansweredLookupRaises) {
    m_client.answerWith([](const app::ToWorker& request) {
        auto response = test::ScriptedBackendClient::successFor(request);
        if (auto* latest = response.getIf<app::SearchHistoryLookupLatestResponse>()) {
            latest->found = true;
            latest->query = "kat";
            latest->sourceStableId = "deck";
            latest->resultSignature = "sig";
            latest->scrollBlob = R"({"type":"listScrollAnchor","anchorKey":null,"anchorIndex":4,"fractionIntoAnchor":0.0})";
        }
        return std::optional<Outcome>(response);
    });
    const SearchHistoryLatest latest = test::runTask(m_controller.lookupLatestForRecovery("D"));
    EXPECT_EQ(latest.query, std::string("kat"));
    EXPECT_EQ(latest.resolvedSource, SearchSourceKey::deck());
    ASSERT_TRUE(latest.record.has_value());
    EXPECT_EQ(latest.record->resultSignature, "sig");
    EXPECT_EQ(latest.record->scrollPosition, SearchScrollPosition(ListScrollAnchor{std::nullopt, 4, 0.0}));

    // The client goes back to leaving every request unanswered, so the lookup's task fails once
    // the timers pass 10 s.
    m_client.answerWith([](const app::ToWorker&) { return std::optional<Outcome>(); });
    test::TaskProbe<SearchHistoryLookup> silent(m_controller.lookupForRecovery("D", "q", std::nullopt));
    test::pumpEvents();
    m_timers.advance(10s);
    test::pumpEvents();
    ASSERT_TRUE(silent.failed());
}

}  // namespace
}  // namespace mivor::ui
