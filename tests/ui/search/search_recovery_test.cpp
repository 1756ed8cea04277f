// The recovery part alone: its tickets, its spinner on virtual time,
// what a recovered lookup opens at, and where a deck anchor lands.

#include "ui/search/search_recovery.h"

#include "ui/common/busy_indicator.h"
#include "ui/foundation/screen_action.h"

#include "../common/manual_ui_timers.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// The spinner callback only counts its calls. The recovery runs on virtual timers with the owner
// widget it needs.
class SearchRecoveryPartTest : public testing::Test {
protected:
    test::ManualUiTimers m_timers;
    QWidget m_owner;
    int m_spinnerCalls = 0;
    SearchRecovery m_recovery{m_timers, m_owner, [this] { ++m_spinnerCalls; }};
};

TEST_F(SearchRecoveryPartTest, TheSpinnerIsDueOnly150MsIntoARunningRecovery) {
    // The spinner sits inside its row, and the row starts hidden.
    EXPECT_EQ(m_recovery.spinner()->parentWidget(), m_recovery.spinnerRow());
    EXPECT_TRUE(m_recovery.spinnerRow()->isHidden());
    m_recovery.begin();
    EXPECT_TRUE(m_recovery.isRecovering());
    // The spinner is due 150 ms after begin: not yet at 149 ms, shown at 150 ms with one callback.
    // end hides it and ends the recovery.
    m_timers.advance(149ms);
    EXPECT_FALSE(m_recovery.showsSpinner());
    m_timers.advance(1ms);
    EXPECT_TRUE(m_recovery.showsSpinner());
    EXPECT_EQ(m_spinnerCalls, 1);
    m_recovery.end();
    EXPECT_FALSE(m_recovery.showsSpinner());
    EXPECT_FALSE(m_recovery.isRecovering());
}

// The two ways a running recovery stops: answered by end, or dropped by abandon.
enum class Stop { end, abandon };

struct StopRow {
    const char* name;
    Stop stop;

    friend void PrintTo(const StopRow& row, std::ostream* os) { *os << row.name; }
};

class SearchRecoveryStopTest : public SearchRecoveryPartTest, public testing::WithParamInterface<StopRow> {};

// Stopping at 100 ms, before the 150 ms mark, cancels the spinner for good. A further second
// brings neither the spinner nor a callback.
TEST_P(SearchRecoveryStopTest, ARecoveryStoppedEarlyShowsNoSpinner) {
    m_recovery.begin();
    m_timers.advance(100ms);
    if (GetParam().stop == Stop::end) {
        m_recovery.end();
    } else {
        EXPECT_TRUE(m_recovery.abandon());
    }
    m_timers.advance(1s);
    EXPECT_FALSE(m_recovery.showsSpinner());
    EXPECT_EQ(m_spinnerCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, SearchRecoveryStopTest,
                         testing::Values(StopRow{"answered", Stop::end}, StopRow{"abandoned", Stop::abandon}),
                         [](const testing::TestParamInfo<StopRow>& row) { return row.param.name; });

// A ticket reports whether it is still the newest. Each begin makes the earlier ticket stale.
// abandon stales the running one and returns true only when a recovery was running.
TEST_F(SearchRecoveryPartTest, EveryBeginAndEveryAbandonOfARunningRecoveryMakesEarlierTicketsStale) {
    const Newest::Ticket first = m_recovery.begin();
    const Newest::Ticket second = m_recovery.begin();
    EXPECT_FALSE(first());
    EXPECT_TRUE(second());
    EXPECT_TRUE(m_recovery.abandon());
    EXPECT_FALSE(second());
    EXPECT_FALSE(m_recovery.isRecovering());

    // The history answered: the recovery's later steps still go on, and
    // nothing is left to abandon.
    const Newest::Ticket third = m_recovery.begin();
    m_recovery.end();
    EXPECT_FALSE(m_recovery.abandon());
    EXPECT_TRUE(third());
}

TEST_F(SearchRecoveryPartTest, ARecoveredLookupTakesWhatItOpensAtOnce) {
    GrepAux aux;
    aux.grepQuery = "run";
    m_recovery.begin();
    // Each pending value is handed out once: the first take returns it, the second returns
    // nullopt.
    m_recovery.expectLookup(ArticleScrollPosition{4, 0.5, 0.0}, aux);
    EXPECT_EQ(m_recovery.takePendingArticlePosition(), (ArticleScrollPosition{4, 0.5, 0.0}));
    EXPECT_EQ(m_recovery.takePendingGrepAux(), aux);
    EXPECT_EQ(m_recovery.takePendingArticlePosition(), std::nullopt);
    EXPECT_EQ(m_recovery.takePendingGrepAux(), std::nullopt);

    // A begin after expectLookup drops what was pending, and so does an abandon.
    m_recovery.expectLookup(ArticleScrollPosition{4, 0.5, 0.0}, aux);
    m_recovery.begin();
    EXPECT_EQ(m_recovery.takePendingArticlePosition(), std::nullopt);
    m_recovery.expectLookup(ArticleScrollPosition{4, 0.5, 0.0}, aux);
    m_recovery.abandon();
    EXPECT_EQ(m_recovery.takePendingGrepAux(), std::nullopt);
}

TEST_F(SearchRecoveryPartTest, TheSpinnerOfAGoneOwnerIsNeverShown) {
    auto owner = std::make_unique<QWidget>();
    int calls = 0;
    // The recovery is built on a local owner, destroyed before the spinner comes due.
    SearchRecovery recovery(m_timers, *owner, [&calls] { ++calls; });
    recovery.begin();
    owner.reset();
    // Time passes well beyond 150 ms after the owner is gone, yet the callback never runs.
    m_timers.advance(1s);
    EXPECT_EQ(calls, 0);
}

// --- Where a deck anchor lands ------------------------------------------------------------

struct AnchorRow {
    // A saved anchor and the row it should land on.
    const char* name;
    ListScrollAnchor anchor;
    std::size_t row;

    friend void PrintTo(const AnchorRow& row, std::ostream* os) { *os << row.name; }
};

class SearchAnchorRowTest : public testing::TestWithParam<AnchorRow> {};

// Ten rows; phrase "p3" now at row 6 (rows were added above it).
TEST_P(SearchAnchorRowTest, TheAnchorsPhraseWinsOverItsIndex) {
    // Maps each phrase to its current row among ten rows.
    const std::map<std::string, int> rows{{"p3", 6}, {"p8", 8}};
    EXPECT_EQ(SearchRecovery::anchorRow(GetParam().anchor, 10, rows), GetParam().row);
}

// Worked cases: "p3" is found, so row 6 beats its saved index 3. With an unknown phrase or no
// phrase, the index is used. Index 40 clamps to 9, the last of ten rows, and -3 clamps to 0.
INSTANTIATE_TEST_SUITE_P(
    Anchors, SearchAnchorRowTest,
    testing::Values(AnchorRow{"phraseMoved", {std::string("p3"), 3, 0.2}, 6},
                    AnchorRow{"phraseGoneUsesIndex", {std::string("gone"), 4, 0.0}, 4},
                    AnchorRow{"noKeyUsesIndex", {std::nullopt, 8, 0.0}, 8},
                    AnchorRow{"indexPastTheEndIsTheLastRow", {std::nullopt, 40, 0.0}, 9},
                    AnchorRow{"negativeIndexIsTheFirstRow", {std::nullopt, -3, 0.0}, 0}),
    [](const testing::TestParamInfo<AnchorRow>& row) { return row.param.name; });

TEST(SearchRecoveryPaging, PagesToTheAnchorAndFiftyMoreAtMostTheTotal) {
    // The target is the anchor index plus 50, clamped to between 0 and the total. 10 gives 60, 980
    // gives 1030 capped at 1000, -80 gives -30 raised to 0, and a total of 0 gives 0.
    EXPECT_EQ(SearchRecovery::pageForwardTarget({std::nullopt, 10, 0.0}, 1000), 60U);
    EXPECT_EQ(SearchRecovery::pageForwardTarget({std::nullopt, 980, 0.0}, 1000), 1000U);
    EXPECT_EQ(SearchRecovery::pageForwardTarget({std::nullopt, -80, 0.0}, 1000), 0U);
    EXPECT_EQ(SearchRecovery::pageForwardTarget({std::nullopt, 10, 0.0}, 0), 0U);
}

TEST(SearchRecoveryPaging, OnlyTheFirstRowWithNothingScrolledPastIsThePagesTop) {
    // Only index 0 with an offset of 0.0 opens at the page's top. An offset of 0.1 or index 1 does
    // not.
    EXPECT_TRUE(SearchRecovery::opensAtPageTop({std::string("p0"), 0, 0.0}));
    EXPECT_FALSE(SearchRecovery::opensAtPageTop({std::string("p0"), 0, 0.1}));
    EXPECT_FALSE(SearchRecovery::opensAtPageTop({std::string("p1"), 1, 0.0}));
}

}  // namespace
}  // namespace mivor::ui
