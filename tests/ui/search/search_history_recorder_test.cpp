// The history recorder over the real history controller and a scripted
// worker: when the deck search of a query is recorded, under which view a
// position is written, and how long an exit waits for it.

#include "ui/search/search_history_recorder.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

// Fixed UUIDs, so sent requests can be matched to the deck and the dictionary by value.
const std::string kRecorderDeck = "0190a000-0000-7000-8000-0000000000d1";
const std::string kRecorderDictionary = "0190a000-0000-7000-8000-00000000dd01";

class SearchHistoryRecorderTest : public testing::Test {
protected:
    SearchHistoryRecorderTest() {
        // The logger is first touched under the history controller's name.
        core::AppLogger::instance("SearchHistoryController");
        // The recorder reads what is shown through the lambda each time it needs it, so a test
        // simulates the screen by changing m_shown between calls.
        m_shown.deckUuid = kRecorderDeck;
        m_shown.query = "cat";
    }
    // Runs pending events before the members are destroyed, so queued work does not outlive the
    // client or controller.
    ~SearchHistoryRecorderTest() override { test::pumpEvents(); }

    // Moves virtual time and then runs posted events, so sends started by a timer land in
    // m_client.sent before the test reads it.
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        test::pumpEvents();
    }
    // Runs pending events first, then picks out the recorded messages of one request type, in send
    // order. The list is rebuilt on every call, so it reflects every send up to that moment.
    template <typename Request>
    std::vector<Request> sent() {
        test::pumpEvents();
        std::vector<Request> found;
        for (const auto& item : m_client.sent) {
            if (const auto* request = item.message.getIf<Request>()) {
                found.push_back(*request);
            }
        }
        return found;
    }
    std::vector<app::SearchHistoryRecordRequest> records() { return sent<app::SearchHistoryRecordRequest>(); }

    test::ManualUiTimers m_timers;
    // A fixed start for the fake clock, so any time the history controller takes from it is the
    // same on every run.
    test::FakeClock m_clock{1'717'171'717'123'457};
    ScriptedBackendClient m_client{&m_timers};
    SearchHistoryController m_history{m_client, m_clock, m_timers};
    db::SearchOptions m_options = defaultSearchOptions();
    QObject m_owner;
    SearchHistoryShown m_shown;
    // Declared last, so the recorder is built after the controller, options, timers and owner it
    // uses, and destroyed before them.
    SearchHistoryRecorder m_recorder{m_history, m_options, m_timers, ScreenLifetime(&m_owner),
                                     [this] { return m_shown; }};
};

TEST_F(SearchHistoryRecorderTest, AQuerysDeckSearchIsRecordedOnceUntilItIsEdited) {
    // An edit arms the deck record for 5 s. Nothing is sent at 4999 ms, and at 5000 ms one record
    // goes out carrying "cat", the "deck" source and the signature of the deck key under the
    // current options.
    m_recorder.queryEdited();
    advance(4999ms);
    EXPECT_TRUE(records().empty());
    advance(1ms);
    ASSERT_EQ(records().size(), 1U);
    EXPECT_EQ(records()[0].query, "cat");
    EXPECT_EQ(records()[0].source, "deck");
    EXPECT_EQ(records()[0].resultSignature, resultSignatureFor(SearchSourceKey::deck(), m_options));

    // Done: neither a submit nor a new arming records it again.
    m_recorder.flushDeckRecord();
    // Once a query's deck search is recorded, neither a submit nor a fresh arming sends it again
    // until the next edit.
    m_recorder.armDeckRecord();
    advance(5s);
    EXPECT_EQ(records().size(), 1U);

    m_shown.query = "cats";
    // The new edit rearms the record, and the flush sends "cats" at once. The pending 5 s timer
    // then adds nothing.
    m_recorder.queryEdited();
    m_recorder.flushDeckRecord();
    ASSERT_EQ(records().size(), 2U);
    EXPECT_EQ(records()[1].query, "cats");
    advance(5s);
    EXPECT_EQ(records().size(), 2U);
}

// The point at which the armed deck record is asked for: timer expiry, submit or screen teardown.
enum class Moment { timer, submit, close };

struct DeckRecordRow {
    const char* name;
    bool deck;
    std::string query;
    bool dictionarySource;
    Moment moment;
    // The number of records expected once 5 s have passed.
    std::size_t records;

    // Lets gtest print a row by its name in failure output.
    friend void PrintTo(const DeckRecordRow& row, std::ostream* os) { *os << row.name; }
};

class SearchDeckRecordTest : public SearchHistoryRecorderTest, public testing::WithParamInterface<DeckRecordRow> {};

// The timer and the closing screen record only in deck mode; a submit
// records the deck search whatever source is chosen. Without a deck or a
// query nothing is recorded.
TEST_P(SearchDeckRecordTest, RecordsTheDeckSearchOnlyWhereItBelongs) {
    const DeckRecordRow& row = GetParam();
    m_shown.deckUuid = row.deck ? std::optional<std::string>(kRecorderDeck) : std::nullopt;
    m_shown.query = row.query;
    m_shown.dictionarySource = row.dictionarySource;
    // Timer rows only wait out the 5 s below. Submit and close rows act first, then wait, so a
    // late timer would show up as an extra record.
    m_recorder.queryEdited();
    if (row.moment == Moment::submit) {
        m_recorder.flushDeckRecord();
    } else if (row.moment == Moment::close) {
        m_recorder.teardown();
    }
    advance(5s);
    EXPECT_EQ(records().size(), row.records);
    // Whatever the moment and outcome, nothing is left armed afterwards.
    EXPECT_FALSE(m_history.isArmed());
}

// Reading the table: the dictionary-mode rows record on submit but not on timer or close. The rows
// without a query or a deck record nothing.
INSTANTIATE_TEST_SUITE_P(
    Moments, SearchDeckRecordTest,
    testing::Values(DeckRecordRow{"timerInDeckMode", true, "cat", false, Moment::timer, 1},
                    DeckRecordRow{"timerInDictionaryMode", true, "cat", true, Moment::timer, 0},
                    DeckRecordRow{"timerWithoutQuery", true, "", false, Moment::timer, 0},
                    DeckRecordRow{"timerWithoutDeck", false, "cat", false, Moment::timer, 0},
                    DeckRecordRow{"submitInDeckMode", true, "cat", false, Moment::submit, 1},
                    DeckRecordRow{"submitInDictionaryMode", true, "cat", true, Moment::submit, 1},
                    DeckRecordRow{"submitWithoutQuery", true, "", false, Moment::submit, 0},
                    DeckRecordRow{"closeInDeckMode", true, "cat", false, Moment::close, 1},
                    DeckRecordRow{"closeInDictionaryMode", true, "cat", true, Moment::close, 0}),
    [](const testing::TestParamInfo<DeckRecordRow>& row) { return row.param.name; });

TEST_F(SearchHistoryRecorderTest, APositionIsWrittenUnderTheViewItWasTakenFromNotUnderAQueryTypedSince) {
    const ListScrollAnchor anchor{std::string("p7"), 7, 0.25};
    // take ties the anchor to the query and source given now. persistLater writes it 300 ms later.
    m_recorder.take(anchor, "cat", SearchSourceKey::deck());
    m_recorder.persistLater();
    // The user typed on before the write.
    m_shown.query = "cats";
    // Although the shown query is now "cats", the write at 300 ms carries "cat" and the shown
    // deck, with the anchor's JSON as its blob.
    advance(299ms);
    EXPECT_TRUE(records().empty());
    advance(1ms);
    ASSERT_EQ(records().size(), 1U);
    EXPECT_EQ(records()[0].deckUuid, kRecorderDeck);
    EXPECT_EQ(records()[0].query, "cat");
    EXPECT_EQ(records()[0].source, "deck");
    EXPECT_EQ(records()[0].scrollBlob, scrollPositionToJson(anchor));
}

TEST_F(SearchHistoryRecorderTest, ALookupsPositionChangesOnlyItsEntrysScroll) {
    const ArticleScrollPosition article{12, 0.5, 0.25};
    m_recorder.take(article, "run", SearchSourceKey::lookup(kRecorderDictionary));
    // A lookup position goes out as a scroll update of its entry, not as a new record. The
    // update's source is the lookup key's stableId.
    m_recorder.write();
    EXPECT_TRUE(records().empty());
    const auto updates = sent<app::SearchHistoryUpdateScrollRequest>();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].query, "run");
    EXPECT_EQ(updates[0].source, SearchSourceKey::lookup(kRecorderDictionary).stableId());
    EXPECT_EQ(updates[0].scrollBlob, scrollPositionToJson(article));
}

TEST_F(SearchHistoryRecorderTest, AViewWithoutQueryOrDeckIsNeverWritten) {
    // An empty query is not written, and neither is a position taken while the shown deck is
    // empty. The flush still completes with nothing to send.
    m_recorder.take(ListScrollAnchor{std::nullopt, 3, 0.0}, "", SearchSourceKey::deck());
    m_recorder.write();
    m_shown.deckUuid.reset();
    m_recorder.take(ListScrollAnchor{std::nullopt, 3, 0.0}, "cat", SearchSourceKey::deck());
    m_recorder.write();
    test::TaskProbe<void> flush(m_recorder.flush());
    test::pumpEvents();
    EXPECT_TRUE(flush.done());
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(sent<app::SearchHistoryUpdateScrollRequest>().empty());
}

TEST_F(SearchHistoryRecorderTest, ARecordCarriesTheLastPositionOfItsOwnViewOnTheShownDeck) {
    const GrepListScrollAnchor grep{GrepGrouping::byArticle, std::string("art-x"), 1, 0.5};
    // The grep position is taken for "run". Only a grep record of that same query and dictionary
    // carries it. The "walk" grep record and the "run" lookup record, a different source, go
    // without a blob.
    m_recorder.take(grep, "run", SearchSourceKey::grep(kRecorderDictionary));
    m_recorder.recordGrep(kRecorderDictionary, "run");
    m_recorder.recordGrep(kRecorderDictionary, "walk");
    m_recorder.recordLookup(kRecorderDictionary, "run");
    ASSERT_EQ(records().size(), 3U);
    EXPECT_EQ(records()[0].scrollBlob, scrollPositionToJson(grep));
    EXPECT_EQ(records()[1].scrollBlob, std::nullopt);
    EXPECT_EQ(records()[2].scrollBlob, std::nullopt);
    EXPECT_EQ(m_recorder.positionOf("run", SearchSourceKey::grep(kRecorderDictionary)), SearchScrollPosition(grep));

    // positionOf looks only under the shown deck, so switching to another deck hides the stored
    // grep position.
    m_shown.deckUuid = "0190a000-0000-7000-8000-0000000000d2";
    EXPECT_EQ(m_recorder.positionOf("run", SearchSourceKey::grep(kRecorderDictionary)), std::nullopt);
    // expectPosition names its deck explicitly, so a position can be stored for kRecorderDeck
    // while another deck is shown. It is found once that deck is shown again.
    m_recorder.expectPosition(kRecorderDeck, "walk", SearchSourceKey::grep(kRecorderDictionary), grep);
    m_shown.deckUuid = kRecorderDeck;
    EXPECT_EQ(m_recorder.positionOf("walk", SearchSourceKey::grep(kRecorderDictionary)), SearchScrollPosition(grep));
}

TEST_F(SearchHistoryRecorderTest, AnArticleOpenedFromGrepIsRecordedWithWhatRebuildsTheGrep) {
    // One default-constructed matched line, shared, so the aux's line count can be checked.
    const auto lines = std::make_shared<const std::vector<dict::v1::GrepMatchedLine>>(1);
    // The query is trimmed, "  Run  " becoming "Run", and recorded under the lookup key's
    // stableId. The grep that led there is kept as JSON and reads back with its query, dictionary,
    // grouping and one line.
    m_recorder.recordGrepArticle("  Run  ", kRecorderDeck, kRecorderDictionary, lines, "run", GrepGrouping::byArticle);
    ASSERT_EQ(records().size(), 1U);
    EXPECT_EQ(records()[0].query, "Run");
    EXPECT_EQ(records()[0].source, SearchSourceKey::lookup(kRecorderDictionary).stableId());
    ASSERT_TRUE(records()[0].grepAuxBlob.has_value());
    const std::optional<GrepAux> aux = grepAuxFromJson(*records()[0].grepAuxBlob);
    ASSERT_TRUE(aux.has_value());
    EXPECT_EQ(aux->grepQuery, "run");
    EXPECT_EQ(aux->grepDictionaryUuid, kRecorderDictionary);
    EXPECT_EQ(aux->grouping, GrepGrouping::byArticle);
    EXPECT_EQ(aux->matchedLines.size(), 1U);
}

TEST_F(SearchHistoryRecorderTest, AnExitWaitsForASilentWorkerAtMost300Ms) {
    // An empty optional for every request leaves each one unanswered.
    m_client.answerWith([](const app::ToWorker&) { return std::optional<ScriptedBackendClient::Outcome>(); });
    m_recorder.take(ListScrollAnchor{std::string("p1"), 1, 0.0}, "cat", SearchSourceKey::deck());
    m_recorder.persistLater();
    test::TaskProbe<void> exit(m_recorder.flushBeforeExit());
    // The exit waits no longer than 300 ms: not done at 299 ms, done at 300 ms, though the worker
    // never answered.
    advance(299ms);
    EXPECT_FALSE(exit.done());
    advance(1ms);
    EXPECT_TRUE(exit.done());
    // The position went as a change of the entry's scroll; the delayed
    // write was dropped for it.
    EXPECT_EQ(sent<app::SearchHistoryUpdateScrollRequest>().size(), 1U);
    EXPECT_TRUE(records().empty());
}

TEST_F(SearchHistoryRecorderTest, AFlushStopsTheDelayedWrite) {
    m_recorder.take(ListScrollAnchor{std::string("p1"), 1, 0.0}, "cat", SearchSourceKey::deck());
    m_recorder.persistLater();
    // The flush sends the taken position at once as a scroll update. The 300 ms write armed by
    // persistLater then adds no record even after a full second.
    test::TaskProbe<void> flush(m_recorder.flush());
    advance(1s);
    EXPECT_TRUE(flush.done());
    EXPECT_EQ(sent<app::SearchHistoryUpdateScrollRequest>().size(), 1U);
    EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace mivor::ui
