// The search screen's history: which deck searches are recorded when the
// screen closes, the scroll position kept through go-up and a burst of
// scroll ends, and the recovery of a query's view when answers come late,
// out of order or after the user moved on.

#include "ui/search/search_screen.h"

#include "search_screen_fixture.h"

#include "ui/common/go_up_button.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/search/grep_search_results.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

// The index of the first request of the type sent from `from` on that
// `which` accepts.
template <typename Request>
std::optional<std::size_t> indexOfSent(const ScriptedBackendClient& client,
                                       const std::function<bool(const Request&)>& which, std::size_t from = 0) {
    // The scan begins at `from`, so a caller can ignore requests sent before a known point. It
    // returns an index into `client.sent` rather than the request itself, so the tests can compare
    // the send order of requests of different types.
    for (std::size_t i = from; i < client.sent.size(); ++i) {
        // `getIf` yields null for a message of another type, so `which` is called only on requests
        // of type `Request`.
        if (const auto* request = client.sent[i].message.getIf<Request>(); request != nullptr && which(*request)) {
            return i;
        }
    }
    // No match from `from` on, including a `from` at or past the end of the list, gives nullopt.
    return std::nullopt;
}

// The first row whose bottom lies below `offset`, by a plain scan.
int firstRowBelow(const SearchScreen& shown, int offset) {
    // The offsets passed in are scroll bar values, which are distances into the scrolled page, so
    // each row's box is asked relative to that page widget and not to the viewport.
    QWidget* page = shown.shell()->scrollView()->widget();
    const auto& rows = shown.resultRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<QRect> row = shown.results()->rowBox(rows[i].phraseUuid, page);
        // The comparison is strict, so a row whose bottom edge sits exactly at the offset counts
        // as above it. For example, a row with top 580 and height 20 ends at 600; for offset 600
        // it is skipped and the next row is returned. Rows with no box are skipped.
        if (row && offset < row->top() + row->height()) {
            return static_cast<int>(i);
        }
    }
    // When no row reaches below the offset, for instance with an empty list, the result is -1.
    return -1;
}

// A missing blob, a blob that does not parse, and a position of another kind (such as an article
// position) all come back as nullopt, so a test needs only one `has_value` assertion.
std::optional<ListScrollAnchor> listAnchorOf(const std::optional<std::string>& blob) {
    if (!blob) {
        return std::nullopt;
    }
    const std::optional<SearchScrollPosition> position = scrollPositionFromJson(*blob);
    if (!position) {
        return std::nullopt;
    }
    // Only the `ListScrollAnchor` alternative of the position variant is accepted here.
    if (const auto* anchor = std::get_if<ListScrollAnchor>(&*position)) {
        return *anchor;
    }
    return std::nullopt;
}

// Back on the navigator, its slide ended and the popped page deleted.
void goBack(AppNavigator* navigator) {
    // Alt+Left is sent to the navigator as its back key.
    QTest::keyClick(navigator, Qt::Key_Left, Qt::AltModifier);
    // The slide is finished at once instead of waiting for its animation to run.
    navigator->finishTransition();
    // Objects queued with `deleteLater` are deleted only when their DeferredDelete events are
    // delivered, so this step lets the `QPointer` checks that follow see the popped screen as
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::settle();
}

// This predicate matches a history lookup for any query. It serves both as `m_hold` and as the
// filter for releasing held requests.
bool isHistoryLookup(const app::ToWorker& message) {
    return message.holds<app::SearchHistoryLookupRequest>();
}

// --- Recording: closing the screen ----------------------------------------------------------

enum class ShownSource { deck, lookup, grep };

struct CloseRow {
    const char* name;
    ShownSource source;
    // The number of deck record requests expected from the caret move up to the end of the test.
    std::size_t deckRecordsAtClose;  // and no other record

    // This gives gtest the row's name to print for a failing parameter, instead of a dump of the
    // struct's raw bytes.
    friend void PrintTo(const CloseRow& row, std::ostream* os) { *os << row.name; }
};

class SearchCloseRecordTest : public SearchDictTest, public testing::WithParamInterface<CloseRow> {};

// Closing writes the pending deck record only in deck mode.
TEST_P(SearchCloseRecordTest, ClosingWritesThePendingDeckRecordOnlyInDeckMode) {
    const CloseRow& row = GetParam();
    // The screen is held through a `QPointer` so that, after going back, the test can check it was
    // deleted without touching a dangling reference.
    QPointer<SearchScreen> shown = &push("run");
    if (row.source == ShownSource::lookup) {
        shown->onLookupSourceSelected(kDictionary);
        settle();
        ASSERT_TRUE(shown->lookupArticle().has_value());
    } else if (row.source == ShownSource::grep) {
        shown->onGrepSourceSelected(kDictionary);
        settle();
        ASSERT_NE(shown->grepCards(), nullptr);
    }
    // Only the records sent from this point on are checked, so the records written while the
    // search was opened are left out.
    const std::size_t before = count<app::SearchHistoryRecordRequest>();
    // A caret move asks for the deck record again.
    QTest::keyClick(shown->form()->field(), Qt::Key_Home);
    settle();
    goBack(m_navigator);
    ASSERT_TRUE(shown.isNull());
    // Six seconds let any delayed write fall due. The count below must still be exact, so nothing
    // may be written late for the lookup or grep views.
    m_timers.advance(6s);
    settle();
    const auto records = sent<app::SearchHistoryRecordRequest>();
    // The deck row expects exactly one record; the lookup and grep rows expect none.
    ASSERT_EQ(records.size() - before, row.deckRecordsAtClose);
    // Every record sent after the baseline has to be the deck record for the typed query.
    for (std::size_t i = before; i < records.size(); ++i) {
        EXPECT_EQ(records[i].source, "deck");
        EXPECT_EQ(records[i].query, "run");
    }
}

// The suffix of each test name is taken from the row's name, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchCloseRecordTest,
                         testing::Values(CloseRow{"Deck", ShownSource::deck, 1},
                                         CloseRow{"Lookup", ShownSource::lookup, 0},
                                         CloseRow{"Grep", ShownSource::grep, 0}),
                         [](const testing::TestParamInfo<CloseRow>& row) { return std::string(row.param.name); });

// --- Capture ----------------------------------------------------------------------------------

TEST_F(SearchRecordingTest, TwoScrollEndsWithin300MsWriteOnceTheLaterPosition) {
    // There are 60 phrases, but only the first page of 50 rows is loaded, as the next assertion
    // checks.
    addCats(60);
    SearchScreen& shown = open();
    type("cat");
    ASSERT_EQ(shown.resultRows().size(), 50U);
    // The record written after typing falls due first, so it is counted in `before` and not
    // mistaken for a scroll write.
    advance(6s);
    const std::size_t before = records("deck").size();
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    // A maximum above 700 lets both 300 and 600 be set without the bar clamping them.
    ASSERT_GT(bar->maximum(), 700);
    bar->setValue(300);
    advance(150ms);  // the first scroll end: its write would be due 300 ms later
    bar->setValue(600);
    advance(150ms);  // the second, 150 ms after the first
    // Timeline: the first end comes at 150 ms and its write would fall due at 450 ms; the second
    // end comes at 300 ms and its write at 600 ms. At 599 ms nothing has been written, although
    // 450 ms has passed, so the first write was replaced.
    advance(299ms);
    EXPECT_EQ(records("deck").size(), before);
    advance(1ms);
    // At 600 ms exactly one write appears.
    const auto written = records("deck");
    ASSERT_EQ(written.size(), before + 1);
    const std::optional<ListScrollAnchor> anchor = listAnchorOf(written.back().scrollBlob);
    ASSERT_TRUE(anchor.has_value());
    // A plain scan of the row boxes finds the row that straddles offset 600. The written anchor
    // must match it, which shows the later position was kept and not the one at 300.
    const int expected = firstRowBelow(shown, 600);
    EXPECT_EQ(anchor->anchorIndex, expected);
    EXPECT_EQ(anchor->anchorKey, shown.resultRows()[static_cast<std::size_t>(expected)].phraseUuid);
    // One more second passes with no further write, so the burst of two scroll ends led to a
    // single record.
    advance(1s);
    EXPECT_EQ(records("deck").size(), before + 1);
}

struct GoUpRow {
    const char* name;
    bool wheelAfterGoUp;

    friend void PrintTo(const GoUpRow& row, std::ostream* os) { *os << row.name; }
};

class SearchGoUpTest : public SearchRecoveryTest, public testing::WithParamInterface<GoUpRow> {};

// Go-up keeps the position from before it until the user scrolls again.
TEST_P(SearchGoUpTest, GoUpKeepsTheOldAnchorUntilTheUserScrolls) {
    const GoUpRow& row = GetParam();
    addCats(60);
    QPointer<SearchScreen> shown = &push("cat");
    ASSERT_EQ(shown->resultRows().size(), 50U);
    QScrollBar* bar = shown->shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 700);
    // Scrolling to 600 gives a scroll end at 150 ms and its write 300 ms later, so the history
    // holds this position before go-up is pressed.
    bar->setValue(600);
    m_timers.advance(150ms);
    settle();
    m_timers.advance(300ms);
    settle();
    const Entry* before = find(kD1, "cat", "deck");
    ASSERT_NE(before, nullptr);
    const std::optional<ListScrollAnchor> left = listAnchorOf(before->scroll);
    ASSERT_TRUE(left.has_value());
    // A non-zero anchor index keeps the stored position apart from the top of the list that go-up
    // scrolls to.
    ASSERT_GT(left->anchorIndex, 0);

    shown->goUpButton()->click();
    settle();  // the flush goes first, then the animation starts
    // The animation runs on real time; it is sure to end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The go-up animation is looked for among the screen's children. The wait ends when
            // none of them is still running.
            const auto animations = shown->findChildren<QPropertyAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](const QPropertyAnimation* animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        },
        test::kUiWaitMs));
    // The animation took the page to its very top.
    ASSERT_EQ(bar->value(), 0);
    settle();
    // A second is advanced so that any write that go-up itself might trigger would fall due. In
    // the "ThenClose" row no such write may replace the old anchor.
    m_timers.advance(1s);
    settle();
    int wheelOffset = 0;
    if (row.wheelAfterGoUp) {
        QWidget* viewport = shown->shell()->scrollView()->viewport();
        // The point is the middle of the viewport's width, 20 px from its top, so the wheel event
        // lands inside the scrolled page.
        const QPointF local(viewport->width() / 2.0, 20);
        // An angle delta of -120 on the y axis is one wheel notch toward the user, which scrolls
        // the page down.
        QWheelEvent notch(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &notch);
        // The offset reached by the notch decides which row the new anchor must name.
        wheelOffset = bar->value();
        ASSERT_GT(wheelOffset, 0);
        m_timers.advance(1s);
        settle();
    }
    // The expected index is worked out before `goBack`, because the screen and its rows are
    // deleted there.
    const int expectedIndex = row.wheelAfterGoUp ? firstRowBelow(*shown, wheelOffset) : 0;
    goBack(m_navigator);
    ASSERT_TRUE(shown.isNull());

    const Entry* after = find(kD1, "cat", "deck");
    ASSERT_NE(after, nullptr);
    const std::optional<ListScrollAnchor> kept = listAnchorOf(after->scroll);
    ASSERT_TRUE(kept.has_value());
    // After the wheel notch, the anchor follows the new small offset, so it lies above the anchor
    // that was left.
    if (row.wheelAfterGoUp) {
        EXPECT_EQ(kept->anchorIndex, expectedIndex);
        EXPECT_LT(kept->anchorIndex, left->anchorIndex);
    } else {
        // With no scroll after go-up, the anchor from before go-up survives closing: same index,
        // same key, and a fraction within 0.01.
        EXPECT_EQ(kept->anchorIndex, left->anchorIndex);
        EXPECT_EQ(kept->anchorKey, left->anchorKey);
        EXPECT_NEAR(kept->fractionIntoAnchor, left->fractionIntoAnchor, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchGoUpTest,
                         testing::Values(GoUpRow{"ThenClose", false}, GoUpRow{"ThenAWheelNotch", true}),
                         [](const testing::TestParamInfo<GoUpRow>& row) { return std::string(row.param.name); });

// Switching the grouping rewrites the grep entry at once, at the top of
// the new grouping.
TEST_F(SearchDictTest, AGroupingChangeWritesTheGrepEntryAtItsTopAtOnce) {
    SearchScreen& shown = push("run");
    shown.onGrepSourceSelected(kDictionary);
    settle();
    ASSERT_NE(shown.grepCards(), nullptr);
    // Records are counted from here, so only the ones caused by the grouping change are checked.
    const std::size_t before = count<app::SearchHistoryRecordRequest>();
    shown.setGrepGrouping(GrepGrouping::byArticle);
    settle();
    const auto records = sent<app::SearchHistoryRecordRequest>();
    // No timer has been advanced, so this single record was written at once on the grouping
    // change, with no delay.
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().query, "run");
    EXPECT_EQ(records.back().source, "grep:" + kDictionary);
    ASSERT_TRUE(records.back().scrollBlob.has_value());
    const std::optional<SearchScrollPosition> position = scrollPositionFromJson(*records.back().scrollBlob);
    ASSERT_TRUE(position.has_value());
    // The position is grep-list kind, with the new grouping, no key, index 0 and a fraction of
    // 0.0: the top of the new grouping.
    EXPECT_EQ(*position, SearchScrollPosition(GrepListScrollAnchor{GrepGrouping::byArticle, std::nullopt, 0, 0.0}));
    ASSERT_NE(shown.grepCards(), nullptr);
    EXPECT_EQ(shown.grepCards()->cards().size(), 2U);  // one card per article
}

// --- Recovery --------------------------------------------------------------------------------------

// A recovery test whose held requests are answered from the test's history.
class SearchLateRecoveryTest : public SearchRecoveryTest {
protected:
    void releaseAnswered(const std::function<bool(const app::ToWorker&)>& which) {
        // A copy of the sent list is walked, so requests sent in reaction to a release are neither
        // visited nor able to disturb the loop.
        const auto held = m_client.sent;
        for (const auto& item : held) {
            if (which(item.message)) {
                // Each matching request is answered with what `answer` builds from the test's
                // history.
                m_client.release(item.requestId, ScriptedBackendClient::Outcome(answer(item.message)));
            }
        }
        // A single settle after all the releases lets their replies be handled together.
        settle();
    }
    static std::function<bool(const app::ToWorker&)> historyLookupOf(const std::string& query) {
        // The query is captured by value, so the predicate stays valid after the caller's string
        // is gone.
        return [query](const app::ToWorker& message) {
            const auto* lookup = message.getIf<app::SearchHistoryLookupRequest>();
            return lookup != nullptr && lookup->query == query;
        };
    }
    static std::function<bool(const app::ToWorker&)> deckSearchOf(const std::string& query) {
        return [query](const app::ToWorker& message) {
            const auto* search = message.getIf<app::SearchPhrasesRequest>();
            return search != nullptr && search->query == query;
        };
    }
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        // After advancing the timers, settle runs whatever their handlers queued.
        settle();
    }
};

struct SpinnerRow {
    const char* name;
    bool stored;  // "cat" was last used with a grep of A
    std::chrono::milliseconds answerAt;

    friend void PrintTo(const SpinnerRow& row, std::ostream* os) { *os << row.name; }
};

class SearchSpinnerTest : public SearchLateRecoveryTest, public testing::WithParamInterface<SpinnerRow> {};

// The spinner covers only a history lookup that lasts 150 ms or more.
TEST_P(SearchSpinnerTest, TheSpinnerShowsFrom150MsUntilTheAnswer) {
    const SpinnerRow& row = GetParam();
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    if (row.stored) {
        // The history entry for "cat" names a grep of A and has no scroll position.
        store("cat", "grep:A", std::nullopt);
    }
    SearchScreen& shown = open();
    // History lookups are held, so the recovery stays open while the timers are advanced.
    m_hold = isHistoryLookup;
    pick(QStringLiteral("cat"));
    ASSERT_TRUE(shown.isRecovering());
    // No source shows as chosen meanwhile.
    EXPECT_EQ(shown.sourceSlider()->config().activeLookupUuid, std::optional<std::string>("__recovering__"));
    EXPECT_FALSE(shown.sourceSlider()->config().activeGrepUuid.has_value());
    // Time stops at the smaller of the answer time and 149 ms: 100 ms for the first row, 149 ms
    // for the second. The spinner must not show in either case.
    advance(std::min(row.answerAt, std::chrono::milliseconds(149)));
    EXPECT_FALSE(shown.showsRecoverySpinner());
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{});
    // Only the 200 ms row passes 150 ms. One more millisecond brings up the spinner alone, and it
    // still shows at 200 ms, when the answer comes.
    if (row.answerAt > 150ms) {
        advance(1ms);
        EXPECT_TRUE(shown.showsRecoverySpinner());
        EXPECT_EQ(shownViews(shown), std::vector<std::string>{"spinner"});
        advance(row.answerAt - 150ms);
        EXPECT_TRUE(shown.showsRecoverySpinner());
        EXPECT_EQ(shownViews(shown), std::vector<std::string>{"spinner"});
    }
    // The hold is cleared before the release, so requests sent in reaction to the answer are not
    // held too.
    m_hold = {};
    releaseAnswered(isHistoryLookup);
    EXPECT_FALSE(shown.isRecovering());
    EXPECT_FALSE(shown.showsRecoverySpinner());
    // A second later there is still no spinner, so no pending spinner timer can bring it back
    // after the answer.
    advance(1s);
    EXPECT_FALSE(shown.showsRecoverySpinner());
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{row.stored ? "grep" : "phrases"});
    if (row.stored) {
        EXPECT_EQ(shown.grepDictionaryUuid(), std::optional<std::string>("A"));
        EXPECT_EQ(shown.sourceSlider()->config().activeGrepUuid, std::optional<std::string>("A"));
        // The recovered grep view has sent exactly one grep.
        EXPECT_EQ(count<app::DictGrepRequest>(), 1U);
    } else {
        EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
        EXPECT_FALSE(shown.sourceSlider()->config().activeLookupUuid.has_value());
        EXPECT_EQ(shown.resultRows().size(), 10U);
    }
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchSpinnerTest,
                         testing::Values(SpinnerRow{"NotFoundAt100Ms", false, 100ms},
                                         SpinnerRow{"FoundAt200Ms", true, 200ms}),
                         [](const testing::TestParamInfo<SpinnerRow>& row) { return std::string(row.param.name); });

struct RecoveryAreaRow {
    const char* name;
    ShownSource before;

    friend void PrintTo(const RecoveryAreaRow& row, std::ostream* os) { *os << row.name; }
};

// "cat" shown as deck results, as the article of dictionary A or as its
// grep, before a recovery starts.
class SearchRecoveryAreaTest : public SearchLateRecoveryTest, public testing::WithParamInterface<RecoveryAreaRow> {
protected:
    SearchRecoveryAreaTest() {
        // Dictionary A gets a short "cat" article, so a lookup or a grep of A has something to
        // show.
        m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
        dict::v1::ArticleList list;
        auto* article = list.add_articles();
        article->set_title("cat");
        article->set_body("cat\n  a small animal");
        m_world.articles["A"]["cat"] = list;
    }

    SearchScreen& showCat(ShownSource source) {
        SearchScreen& shown = open();
        // Picking "cat" first shows it as deck results; a lookup or a grep of A is then selected
        // when the row asks for one.
        pick(QStringLiteral("cat"));
        if (source == ShownSource::lookup) {
            shown.onLookupSourceSelected("A");
            settle();
        } else if (source == ShownSource::grep) {
            shown.onGrepSourceSelected("A");
            settle();
        }
        return shown;
    }
};

// Whatever view a recovery starts from, its history lookup empties the
// results area and, from 150 ms on, shows the spinner alone; the recovered
// view then takes the area.
TEST_P(SearchRecoveryAreaTest, TheHistoryLookupShowsNothingThenTheSpinnerAlone) {
    const RecoveryAreaRow& row = GetParam();
    SearchScreen& shown = showCat(row.before);
    // The source is mapped to the view name that `shownViews` reports.
    const char* before = row.before == ShownSource::lookup ? "lookup"
                         : row.before == ShownSource::grep ? "grep"
                                                            : "phrases";
    ASSERT_EQ(shownViews(shown), std::vector<std::string>{before});
    m_hold = isHistoryLookup;
    // "dog" is picked while its history lookup is held, so the test can watch the area during the
    // wait.
    pick(QStringLiteral("dog"));
    ASSERT_TRUE(shown.isRecovering());
    // The area is emptied at once, before any timer runs.
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{});
    advance(149ms);
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{});
    advance(1ms);
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"spinner"});
    m_hold = {};
    releaseAnswered(isHistoryLookup);
    EXPECT_FALSE(shown.isRecovering());
    // No history entry exists for "dog", so the recovery ends on the deck results for "dog".
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"phrases"});
    EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchRecoveryAreaTest,
                         testing::Values(RecoveryAreaRow{"FromDeckResults", ShownSource::deck},
                                         RecoveryAreaRow{"FromALookup", ShownSource::lookup},
                                         RecoveryAreaRow{"FromAGrep", ShownSource::grep}),
                         [](const testing::TestParamInfo<RecoveryAreaRow>& row) {
                             return std::string(row.param.name);
                         });

// "cat" as 60 deck results or as a long article of dictionary A, the page
// scrolled to its end and that position written.
class SearchFarDownRecoveryTest : public SearchRecoveryAreaTest {
protected:
    SearchFarDownRecoveryTest() {
        // Sixty deck phrases and a 200-line article make both the deck view and the lookup view
        // long enough to scroll far down.
        addCats(60);
        std::string body = "cat";
        for (int i = 1; i <= 200; ++i) {
            body += "\n  line " + std::to_string(i);
        }
        dict::v1::ArticleList list;
        auto* article = list.add_articles();
        article->set_title("cat");
        article->set_body(body);
        m_world.articles["A"]["cat"] = list;
    }

    SearchScreen& showCatAtItsEnd(ShownSource source) {
        SearchScreen& shown = showCat(source);
        QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
        // The deck's second page comes in at the first end reached.
        for (int i = 0; i < 2; ++i) {
            bar->setValue(bar->maximum());
            settle();
        }
        // 150 ms for the scroll end, then 300 ms for its write, so the far-down position is in the
        // history.
        advance(150ms);
        advance(300ms);
        return shown;
    }

    const Entry* catEntry(ShownSource source) {
        // The deck row is stored under "deck", the article under "lookup:A".
        return find(kD1, "cat", source == ShownSource::lookup ? "lookup:A" : "deck");
    }
};

// Emptying the area pulls the page up to its new end; that is no scroll of
// the user's, so it abandons nothing and the recovery goes on.
TEST_P(SearchFarDownRecoveryTest, ThePageShrinkingUnderTheOffsetAbandonsNothing) {
    const RecoveryAreaRow& row = GetParam();
    SearchScreen& shown = showCatAtItsEnd(row.before);
    // An offset above 500 makes sure that emptying the area would pull the page up.
    ASSERT_GT(shown.shell()->scrollView()->verticalScrollBar()->value(), 500);
    m_hold = isHistoryLookup;
    pick(QStringLiteral("dog"));
    // At 400 ms both the 150 ms spinner time and any scroll end have passed. The recovery goes on,
    // unlike a scroll end that the user starts, which abandons it.
    advance(400ms);
    EXPECT_TRUE(shown.isRecovering());
    EXPECT_EQ(shownViews(shown), std::vector<std::string>{"spinner"});
    m_hold = {};
    releaseAnswered(isHistoryLookup);
    EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
}

// A second pick while the first one's history lookup runs takes no
// position from the emptied area: the view left keeps where it was left.
TEST_P(SearchFarDownRecoveryTest, APickDuringTheHistoryLookupKeepsTheLeftViewsPosition) {
    const RecoveryAreaRow& row = GetParam();
    showCatAtItsEnd(row.before);
    const Entry* left = catEntry(row.before);
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(left->scroll.has_value());
    // The position string is copied, because the entry pointer is looked up again later and may
    // not stay the same.
    const std::string position = *left->scroll;
    m_hold = isHistoryLookup;
    pick(QStringLiteral("dog"));
    // 200 ms into the held lookup the area is empty with the spinner, so the second pick must take
    // no position from it.
    advance(200ms);
    pick(QStringLiteral("bird"));
    m_hold = {};
    releaseAnswered(isHistoryLookup);
    advance(1s);
    left = catEntry(row.before);
    ASSERT_NE(left, nullptr);
    // The stored position of the view that was left is unchanged, byte for byte.
    EXPECT_EQ(left->scroll, std::optional<std::string>(position));
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchFarDownRecoveryTest,
                         testing::Values(RecoveryAreaRow{"DeckResults", ShownSource::deck},
                                         RecoveryAreaRow{"ALongArticle", ShownSource::lookup}),
                         [](const testing::TestParamInfo<RecoveryAreaRow>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(SearchLateRecoveryTest, AHistoryLookupThatRaisesFallsBackToTheDeckSearch) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    shown.onGrepSourceSelected("A");
    settle();
    ASSERT_EQ(shown.grepDictionaryUuid(), std::optional<std::string>("A"));
    // From here the history lookup fails with an exception, while every other request still gets
    // its normal answer.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        if (request.holds<app::SearchHistoryLookupRequest>()) {
            return ScriptedBackendClient::Outcome(std::make_exception_ptr(std::runtime_error("worker gone")));
        }
        return ScriptedBackendClient::Outcome(answer(request));
    });
    // Greps are counted from here, to show the stored grep of A is not run again.
    const std::size_t greps = count<app::DictGrepRequest>();
    pick(QStringLiteral("dog"));
    // The failure ends the recovery at once and clears both dictionary sources.
    EXPECT_FALSE(shown.isRecovering());
    EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
    EXPECT_FALSE(shown.lookupDictionaryUuid().has_value());
    EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
    // The grep count is unchanged: the failed lookup fell back to the deck search for "dog"
    // without sending a grep.
    EXPECT_EQ(count<app::DictGrepRequest>(), greps);
}

struct GrepAuxRow {
    const char* name;
    bool fromHistory;  // else the slider's lookup button of the same dictionary

    friend void PrintTo(const GrepAuxRow& row, std::ostream* os) { *os << row.name; }
};

class SearchGrepAuxTest : public SearchLateRecoveryTest, public testing::WithParamInterface<GrepAuxRow> {
protected:
    SearchGrepAuxTest() {
        m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
        dict::v1::ArticleList list;
        list.add_articles()->set_title("X");
        list.mutable_articles(0)->set_body("X\nrun fast");
        m_world.articles["A"]["x"] = list;
        dict::v1::GrepMatchedLine line;
        line.set_line_number(1);
        line.set_line_text("run fast");
        auto* match = line.add_grep_matches();
        match->set_start(0);
        match->set_end(3);
        m_aux.grepQuery = "run";
        m_aux.grepDictionaryUuid = "A";
        m_aux.grouping = GrepGrouping::byArticle;
        m_aux.matchedLines = {line};
        // The history holds "x" under "lookup:A", with the grep context as JSON in its last field,
        // so picking "x" can rebuild both the article and its grep.
        m_entries.push_back({kD1, "x", "lookup:A", "{}", std::nullopt, grepAuxToJson(m_aux)});
    }
    GrepAux m_aux;
};

// An article opened from grep results comes back with its highlights, and
// once the grep ran again with the way back to it; the slider's lookup
// shows the article plain.
TEST_P(SearchGrepAuxTest, TheGrepContextRestoresHighlightsThenTheWayBack) {
    const GrepAuxRow& row = GetParam();
    SearchScreen& shown = open();
    // Greps are held, so the order of the requests and the way-back button can be checked before
    // the grep answers.
    m_hold = [](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); };
    if (row.fromHistory) {
        pick(QStringLiteral("x"));
    } else {
        // In the by-hand path the text is set and 300 ms is let pass for the debounced submit
        // before the lookup of A is chosen.
        shown.form()->field()->setText(QStringLiteral("x"));
        advance(300ms);
        shown.onLookupSourceSelected("A");
        settle();
    }
    ASSERT_TRUE(shown.lookupArticle().has_value());
    EXPECT_EQ(shown.lookupDictionaryUuid(), std::optional<std::string>("A"));
    const HighlightedLines& lines = shown.lookupView()->values().highlightedLines;
    const std::optional<std::size_t> article =
        indexOfSent<app::DictLookupRequest>(m_client, [](const auto& lookup) { return lookup.content == "x"; });
    const std::optional<std::size_t> grepEntry = indexOfSent<app::SearchHistoryLookupRequest>(
        m_client, [](const auto& lookup) { return lookup.source == std::optional<std::string>("grep:A"); });
    const std::optional<std::size_t> grep =
        indexOfSent<app::DictGrepRequest>(m_client, [](const auto&) { return true; });
    ASSERT_TRUE(article.has_value());
    if (!row.fromHistory) {
        // A lookup chosen by hand carries no highlights and sends neither the grep entry lookup
        // nor a grep.
        EXPECT_EQ(lines, nullptr);
        EXPECT_FALSE(grepEntry.has_value());
        EXPECT_FALSE(grep.has_value());
        m_hold = {};
        settle();
        EXPECT_FALSE(shown.hasSavedGrepView());
        EXPECT_FALSE(shown.backToGrepButton()->isVisible());
        // A lookup chosen by hand is recorded afresh, without a grep context.
        const auto records = sent<app::SearchHistoryRecordRequest>();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().source, "lookup:A");
        EXPECT_EQ(records.back().query, "x");
        EXPECT_FALSE(records.back().grepAuxBlob.has_value());
        return;
    }
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->size(), 1U);
    EXPECT_EQ((*lines)[0].line_text(), "run fast");
    ASSERT_TRUE(grepEntry.has_value());
    ASSERT_TRUE(grep.has_value());
    // The requests go in order: the article first, then the grep's history entry, then the grep
    // itself.
    EXPECT_LT(*article, *grepEntry);
    EXPECT_LT(*grepEntry, *grep);
    const auto& entryLookup = m_client.sent[*grepEntry].message.get<app::SearchHistoryLookupRequest>();
    EXPECT_EQ(entryLookup.query, "run");
    // The grep entry is asked for with `touch` off.
    EXPECT_FALSE(entryLookup.touch);
    EXPECT_EQ(m_client.sent[*grep].message.get<app::DictGrepRequest>().grepQuery, "run");
    // The way back shows only once the grep answered.
    EXPECT_FALSE(shown.backToGrepButton()->isVisible());
    m_hold = {};
    // Releasing the held grep is what brings up the way back.
    release([](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); });
    EXPECT_TRUE(shown.hasSavedGrepView());
    EXPECT_TRUE(shown.backToGrepButton()->isVisible());
    // No fresh entry hides the grep context.
    for (const auto& record : sent<app::SearchHistoryRecordRequest>()) {
        EXPECT_FALSE(record.query == "x" && record.source == "lookup:A");
    }
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchGrepAuxTest,
                         testing::Values(GrepAuxRow{"FromTheHistory", true},
                                         GrepAuxRow{"TheSlidersLookup", false}),
                         [](const testing::TestParamInfo<GrepAuxRow>& row) { return std::string(row.param.name); });

// Two recoveries started one after the other: the second one's view,
// whichever history answer comes first.
TEST_F(SearchLateRecoveryTest, OfTwoRecoveriesTheSecondWinsInEitherAnswerOrder) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    SearchScreen& shown = open();
    // Both answer orders run on the same screen, each pass starting from a cleared history.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "second answered first" : "first answered first");
        m_entries.clear();
        // "cat" is stored as a grep of A and "dog" as deck results. If the older "cat" answer were
        // obeyed, a grep would be sent.
        store("cat", "grep:A", std::nullopt);
        store("dog", "deck", std::nullopt);
        const std::size_t greps = count<app::DictGrepRequest>();
        m_hold = isHistoryLookup;
        pick(QStringLiteral("cat"));
        pick(QStringLiteral("dog"));
        m_hold = {};
        // The two held lookups are answered one query at a time, in the order the pass sets.
        releaseAnswered(historyLookupOf(reversed ? "dog" : "cat"));
        releaseAnswered(historyLookupOf(reversed ? "cat" : "dog"));
        EXPECT_FALSE(shown.isRecovering());
        EXPECT_EQ(shown.form()->field()->text(), QStringLiteral("dog"));
        EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
        // No grep was sent, so the older answer for "cat" changed nothing, even when it came last.
        EXPECT_EQ(count<app::DictGrepRequest>(), greps);
        EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
    }
}

// Two recoveries that both reach the deck search: the newer rows stay,
// whichever search answer comes last.
TEST_F(SearchLateRecoveryTest, ReversedSearchAnswersOfTwoRecoveriesKeepTheNewerRows) {
    SearchScreen& shown = open();
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "newer answered first" : "older answered first");
        // Deck searches are held this time, so both picks reach the deck search and wait there.
        m_hold = [](const app::ToWorker& message) { return message.holds<app::SearchPhrasesRequest>(); };
        pick(QStringLiteral("cat"));
        pick(QStringLiteral("dog"));
        m_hold = {};
        // The answers come in the order the pass sets. Only the "dog" rows may stay.
        releaseSearch(reversed ? "dog" : "cat");
        releaseSearch(reversed ? "cat" : "dog");
        EXPECT_EQ(shown.form()->field()->text(), QStringLiteral("dog"));
        EXPECT_EQ(shownContents(), std::vector<std::string>{"dog"});
        EXPECT_FALSE(shown.isSearching());
    }
}

// A page scroll that ends while the history is asked abandons the
// recovery: the view shown before it returns and no source is switched.
// (The emptied area leaves nothing to scroll: the scroll began before.)
TEST_F(SearchLateRecoveryTest, AScrollEndDuringTheHistoryLookupKeepsThePreviousView) {
    addCats(60);
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    // "dog" is stored as a grep of A, so if the recovery finished it would switch to a grep.
    store("dog", "grep:A", std::nullopt);
    SearchScreen& shown = open();
    pick(QStringLiteral("cat"));
    ASSERT_EQ(shown.resultRows().size(), 50U);
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    // The scroll starts before the pick; its end comes 150 ms later, while the lookup is held.
    bar->setValue(300);
    m_hold = isHistoryLookup;
    pick(QStringLiteral("dog"));
    ASSERT_TRUE(shown.isRecovering());
    // The scroll end at 150 ms abandons the recovery before the spinner can take over.
    advance(150ms);
    EXPECT_FALSE(shown.isRecovering());
    m_hold = {};
    // The late answer for "dog" arrives after the abandon and must switch nothing.
    releaseAnswered(historyLookupOf("dog"));
    advance(1s);
    EXPECT_FALSE(shown.isRecovering());
    EXPECT_FALSE(shown.showsRecoverySpinner());
    EXPECT_FALSE(shown.grepDictionaryUuid().has_value());
    EXPECT_EQ(count<app::DictGrepRequest>(), 0U);
    EXPECT_GE(shown.resultRows().size(), 50U);
    // `rfind` with position 0 checks that the first row's content starts with "cat".
    EXPECT_EQ(shown.resultRows()[0].content.rfind("cat", 0), 0U);
    EXPECT_TRUE(shown.results()->isVisible());
    EXPECT_FALSE(shown.sourceSlider()->config().activeLookupUuid.has_value());
}

enum class Between { nothing, dogAtOnce, dogAndAPause };

struct ReturnRow {
    const char* name;
    Between between;

    friend void PrintTo(const ReturnRow& row, std::ostream* os) { *os << row.name; }
};

class SearchReturnTest : public SearchLateRecoveryTest, public testing::WithParamInterface<ReturnRow> {
protected:
    // The key of the list anchor a write carries, if any.
    static std::optional<std::string> anchorKeyOf(const app::ToWorker& message) {
        // Only a record or a scroll update carries a blob; any other message gives no key.
        std::optional<std::string> blob;
        if (const auto* record = message.getIf<app::SearchHistoryRecordRequest>()) {
            blob = record->scrollBlob;
        } else if (const auto* update = message.getIf<app::SearchHistoryUpdateScrollRequest>()) {
            blob = update->scrollBlob;
        }
        const std::optional<ListScrollAnchor> anchor = listAnchorOf(blob);
        return anchor ? anchor->anchorKey : std::nullopt;
    }
    // Gives the query that a record or a scroll update is written under, and nullopt for any other
    // message.
    static std::optional<std::string> writtenQueryOf(const app::ToWorker& message) {
        if (const auto* record = message.getIf<app::SearchHistoryRecordRequest>()) {
            return record->query;
        }
        if (const auto* update = message.getIf<app::SearchHistoryUpdateScrollRequest>()) {
            return update->query;
        }
        return std::nullopt;
    }
};

// "cat" left at row 40 comes back at row 40 on Enter: its position is
// written before the recovery asks for it, and never under another query.
TEST_P(SearchReturnTest, EnterBringsTheQueryBackWhereItWasLeft) {
    const ReturnRow& row = GetParam();
    addCats(120);
    SearchScreen& shown = open();
    enter(QStringLiteral("cat"));
    ASSERT_EQ(shown.resultRows().size(), 50U);
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    // Scrolling to the end loads the second page, making 100 rows.
    bar->setValue(bar->maximum());
    settle();
    ASSERT_EQ(shown.resultRows().size(), 100U);
    const std::string key40 = shown.resultRows()[40].phraseUuid;
    QWidget* page = shown.shell()->scrollView()->widget();
    const std::optional<QRect> row40 = shown.results()->rowBox(key40, page);
    ASSERT_TRUE(row40.has_value());
    // The bar is set to the middle of row 40. That makes row 40 the first row whose bottom lies
    // below the offset, so it is the anchor.
    bar->setValue(row40->top() + row40->height() / 2);
    advance(150ms);  // the scroll end; its write is due 300 ms later
    ASSERT_EQ(topRow(), 40);

    // The "dog" rows type a new query before coming back, one of them pausing a second so that
    // pending writes fall due.
    if (row.between != Between::nothing) {
        retype(QStringLiteral("dog"));
        ASSERT_EQ(shownContents(), std::vector<std::string>{"dog"});
        if (row.between == Between::dogAndAPause) {
            advance(1s);
        }
    }
    // The index where the requests caused by the Enter press begin.
    const std::size_t sentBefore = m_client.sent.size();
    shown.form()->field()->clear();
    QTest::keyClicks(shown.form()->field(), QStringLiteral("cat"));
    QTest::keyClick(shown.form()->field(), Qt::Key_Return);
    settle();
    advance(1s);

    // The first history lookup for "cat" after Enter marks the end of the window in which the
    // position must be written.
    const std::optional<std::size_t> lookup = indexOfSent<app::SearchHistoryLookupRequest>(
        m_client, [](const auto& asked) { return asked.query == "cat"; }, sentBefore);
    ASSERT_TRUE(lookup.has_value());
    bool written = false;
    // Every write since the screen opened is checked, not just the ones after Enter.
    for (std::size_t i = 0; i < m_client.sent.size(); ++i) {
        const auto& message = m_client.sent[i].message;
        const std::optional<std::string> query = writtenQueryOf(message);
        if (!query) {
            continue;
        }
        // Row 40 of "cat" is never written under "dog".
        EXPECT_FALSE(*query == "dog" && anchorKeyOf(message) == key40) << i;
        // What goes under "cat" after Enter and before the lookup is row 40.
        if (*query == "cat" && i >= sentBefore && i < *lookup) {
            EXPECT_EQ(anchorKeyOf(message), key40) << i;
            written = true;
        }
    }
    // At least one write of row 40 under "cat" has to come before the lookup that asks for it
    // back.
    EXPECT_TRUE(written);
    EXPECT_EQ(topRow(), 40);
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchReturnTest,
                         testing::Values(ReturnRow{"SameQueryWithinTheWriteDelay", Between::nothing},
                                         ReturnRow{"AfterDogAtOnce", Between::dogAtOnce},
                                         ReturnRow{"AfterDogAndAPause", Between::dogAndAPause}),
                         [](const testing::TestParamInfo<ReturnRow>& row) { return std::string(row.param.name); });

// Typing a new query over a looked-up article: the article's position,
// taken just before, still goes to the article's own entry.
TEST_F(SearchLateRecoveryTest, AnArticlesPositionStaysWithItsLookupWhenTheUserTypesOn) {
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    dict::v1::ArticleList list;
    auto* article = list.add_articles();
    article->set_title("cat");
    std::string body = "cat";
    // Two hundred lines make the article scroll well past 600.
    for (int i = 0; i < 200; ++i) {
        body += "\nline " + std::to_string(i);
    }
    article->set_body(body);
    m_world.articles["A"]["cat"] = list;
    SearchScreen& shown = open();
    shown.form()->field()->setText(QStringLiteral("cat"));
    advance(300ms);
    shown.onLookupSourceSelected("A");
    settle();
    ASSERT_TRUE(shown.lookupArticle().has_value());
    // Selecting the lookup already created the article's own entry.
    ASSERT_NE(find(kD1, "cat", "lookup:A"), nullptr);
    QScrollBar* bar = shown.shell()->scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);
    advance(150ms);  // the scroll end; its write is due 300 ms later
    // Typing "s" changes the query to "cats" while the scroll's write is still pending.
    QTest::keyClicks(shown.form()->field(), QStringLiteral("s"));
    advance(300ms);  // the write, then the debounced submit of "cats"
    // The debounced submit of "cats" leaves the lookup.
    EXPECT_FALSE(shown.lookupDictionaryUuid().has_value());

    const Entry* entry = find(kD1, "cat", "lookup:A");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->scroll.has_value());
    const std::optional<SearchScrollPosition> position = scrollPositionFromJson(*entry->scroll);
    ASSERT_TRUE(position.has_value());
    // The entry has to hold an article position, not a list anchor.
    const auto* kept = std::get_if<ArticleScrollPosition>(&*position);
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(kept->topLineIndex, 0);
    // No scroll update may be written under the new query "cats".
    for (const auto& update : sent<app::SearchHistoryUpdateScrollRequest>()) {
        EXPECT_NE(update.query, "cats");
    }
}

// --- Faults ------------------------------------------------------------------------------------------

struct TypingRow {
    const char* name;
    bool typeDuringGrep;

    friend void PrintTo(const TypingRow& row, std::ostream* os) { *os << row.name; }
};

class SearchRebuildTypingTest : public SearchLateRecoveryTest, public testing::WithParamInterface<TypingRow> {};

// Typing while the rebuild's grep is out: no way back is offered and Back
// leaves the screen; without typing Back returns to the grep.
TEST_P(SearchRebuildTypingTest, TypingDuringTheRebuildsGrepLetsBackLeave) {
    const TypingRow& row = GetParam();
    m_world.dictionaries = {Model::makeDictionary("A", "Alpha")};
    dict::v1::ArticleList list;
    list.add_articles()->set_title("X");
    list.mutable_articles(0)->set_body("X\nrun fast");
    m_world.articles["A"]["x"] = list;
    GrepAux aux;
    aux.grepQuery = "run";
    aux.grepDictionaryUuid = "A";
    // The grep context here groups by match, and it lists no matched lines.
    aux.grouping = GrepGrouping::byMatch;
    m_entries.push_back({kD1, "x", "lookup:A", "{}", std::nullopt, grepAuxToJson(aux)});

    // The screen is opened on "dog", so a Back that leaves the grep behind pops the screen.
    QPointer<SearchScreen> shown = &push("dog");
    m_hold = [](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); };
    // Picking "x" rebuilds the article and sends its grep, which stays held.
    pick(QStringLiteral("x"));
    ASSERT_TRUE(shown->lookupArticle().has_value());
    if (row.typeDuringGrep) {
        // Typing "y" while the grep is held.
        QTest::keyClicks(shown->form()->field(), QStringLiteral("y"));
        settle();
    }
    m_hold = {};
    release([](const app::ToWorker& message) { return message.holds<app::DictGrepRequest>(); });
    // With typing, the way back is dropped even though the grep answered later.
    EXPECT_EQ(shown->backToGrepButton()->isVisible(), !row.typeDuringGrep);
    EXPECT_EQ(shown->hasSavedGrepView(), !row.typeDuringGrep);

    goBack(m_navigator);
    // After typing, Back leaves the screen altogether.
    if (row.typeDuringGrep) {
        EXPECT_TRUE(shown.isNull());
        return;
    }
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(&screen(), shown.data());
    // Without typing, Back returns to the grep with its query "run" and dictionary A.
    EXPECT_EQ(shown->form()->field()->text(), QStringLiteral("run"));
    EXPECT_EQ(shown->grepDictionaryUuid(), std::optional<std::string>("A"));
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchRebuildTypingTest,
                         testing::Values(TypingRow{"Typed", true}, TypingRow{"NotTyped", false}),
                         [](const testing::TestParamInfo<TypingRow>& row) { return std::string(row.param.name); });

struct DeckChangeRow {
    const char* name;
    bool searchHeld;  // else the history lookup

    friend void PrintTo(const DeckChangeRow& row, std::ostream* os) { *os << row.name; }
};

class SearchDeckChangeTest : public SearchLateRecoveryTest, public testing::WithParamInterface<DeckChangeRow> {};

// A deck change with an empty query drops the old deck's rows at once; the
// old deck's recovery or search answering later changes nothing.
TEST_P(SearchDeckChangeTest, ADeckChangeWithAnEmptyQueryIgnoresTheOldDecksLateAnswers) {
    const DeckChangeRow& row = GetParam();
    // Either the deck search for "cat" or every history lookup is held, depending on the row.
    const std::function<bool(const app::ToWorker&)> held = row.searchHeld ? deckSearchOf("cat") : isHistoryLookup;
    addCats(60);
    // "cat" is stored with a deck anchor at index 30, so a recovery that finished would bring back
    // "cat" rows.
    store("cat", "deck", ListScrollAnchor{std::nullopt, 30, 0.0});
    SearchScreen& shown = open();
    m_hold = held;
    pick(QStringLiteral("cat"));
    // With the history lookup held, no rows are shown yet; with the search held, this assertion
    // checks nothing.
    ASSERT_TRUE(shown.resultRows().empty() || row.searchHeld);
    // The query is emptied before the deck changes, so the new deck has nothing to search.
    shown.form()->field()->clear();
    settle();
    shown.changeDeck(kD2);
    settle();
    // The search count is taken after the deck change, so only searches caused by the late answers
    // would show.
    const std::size_t searches = count<app::SearchPhrasesRequest>();
    m_hold = {};
    // The old deck's held answers are let through only now, after the change.
    releaseAnswered(held);
    advance(1s);
    EXPECT_FALSE(shown.isRecovering());
    EXPECT_TRUE(shown.resultRows().empty());
    EXPECT_FALSE(shown.totalCount().has_value());
    EXPECT_FALSE(shown.isSearching());
    // No further search was sent, the old deck's rows and count stay gone, and kD2 remains the
    // selected deck.
    EXPECT_EQ(count<app::SearchPhrasesRequest>(), searches);
    EXPECT_EQ(shown.selectedDeckUuid(), std::optional<std::string>(kD2));
}

INSTANTIATE_TEST_SUITE_P(SearchHistory, SearchDeckChangeTest,
                         testing::Values(DeckChangeRow{"HistoryLookupHeld", false},
                                         DeckChangeRow{"DeckSearchHeld", true}),
                         [](const testing::TestParamInfo<DeckChangeRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::search_test
