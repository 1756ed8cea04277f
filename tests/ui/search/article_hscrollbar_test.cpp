// The strip that scrolls a looked-up article sideways: its geometry, drag,
// tap, paint and repaint rules as a table, and on the search screen the
// strip in the overlay under a long-lined article, moving it when dragged
// or tapped, absent for an article that fits, and a stored sideways
// position brought back by a recovered lookup.

#include "ui/search/article_hscrollbar.h"

#include "support/fake_clock.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/search_history_model.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/search/lookup_article_view.h"
#include "ui/search/search_form.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using Position = ArticleHScrollPosition;

// --- The pure rules ----------------------------------------------------------------------

// M = 900, V = 300, W = 400: T = 100, travel = 300, 3 px of scroll per px.
constexpr Position kLong{0, 900, 300};

// One row of the pointer table: a tap at x = `at`, or a drag moved by dx = `at` from the row's
// starting pixels, on a strip `width` wide over `position`. `expected` is the scroll offset the
// pointer should give, or nullopt when the strip has no travel and so no geometry.
struct StripCase {
    const char* name;
    std::optional<Position> position;
    double width;
    enum { tap, drag } kind;
    // The tap's x, or the drag's dx from the position's pixels.
    double at;
    std::optional<double> expected;
};

// Lets gtest print a failing row by its name rather than as raw bytes.
void PrintTo(const StripCase& row, std::ostream* out) {
    *out << row.name;
}

class ArticleHScrollStripTest : public testing::TestWithParam<StripCase> {};

// One test checks both mapping functions and the geometry. With kLong on a 400-wide strip, a tap
// at 200 gives (200 − 100/2) / 300 × 900 = 450, and a drag of 1 px from 450 gives 450 + 1 ×
// 900/300 = 453.
TEST_P(ArticleHScrollStripTest, MapsThePointerToTheScroll) {
    const StripCase& row = GetParam();
    const std::optional<double> got =
        row.kind == StripCase::tap
            ? scrollbarTapTarget(row.at, row.width, row.position)
            : scrollbarDragTarget(row.at, row.width, row.position ? row.position->pixels : 0, row.position);
    // Both the tap target and the drag target must be absent in exactly the rows the table marks
    // as stripless. The value is compared only when one exists.
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(*got, *row.expected);
    }
    // The strip has geometry exactly when the pointer can be mapped. Every nullopt row therefore
    // also checks that no thumb or travel is computed.
    EXPECT_EQ(scrollbarGeometry(row.width, row.position).has_value(), row.expected.has_value());
}

// Taps are clamped to [0, M]. A tap at 400 maps to (400 − 50) / 300 × 900 = 1050 and is cut to
// 900. A drag back 50 px from 30 maps to 30 − 150 = −120 and is cut to 0. No strip exists when M ≤
// 0, when the width is ≤ 0, or when there is no position. A viewport of 0 gives thumb 0/900 × 400
// = 0, yet a tap at the far end still reaches M.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleHScrollStripTest,
    testing::Values(StripCase{"TapLeftOfHalfTheThumbGoesToTheStart", kLong, 400, StripCase::tap, 30, 0.0},
                    StripCase{"TapAtHalfTheThumbIsTheStart", kLong, 400, StripCase::tap, 50, 0.0},
                    StripCase{"TapInTheMiddleCentresTheThumb", kLong, 400, StripCase::tap, 200, 450.0},
                    StripCase{"TapAtTheFarRightGoesToTheEnd", kLong, 400, StripCase::tap, 400, 900.0},
                    StripCase{"TapBeyondTheStripClampsToTheEnd", kLong, 400, StripCase::tap, 999, 900.0},
                    StripCase{"DragOverTheWholeTravelGoesToTheEnd", kLong, 400, StripCase::drag, 300, 900.0},
                    StripCase{"DragBackOverTheWholeTravelGoesToTheStart", Position{900, 900, 300}, 400,
                              StripCase::drag, -300, 0.0},
                    StripCase{"DragOnePixelMovesMOverTravel", Position{450, 900, 300}, 400, StripCase::drag, 1,
                              453.0},
                    StripCase{"DragPastTheStartClamps", Position{30, 900, 300}, 400, StripCase::drag, -50, 0.0},
                    StripCase{"NoViewportWidthGivesAThinThumb", Position{0, 900, 0}, 400, StripCase::tap, 400,
                              900.0},
                    StripCase{"AFittingArticleHasNoStrip", Position{0, 0, 300}, 400, StripCase::tap, 200,
                              std::nullopt},
                    StripCase{"ANegativeLargestOffsetHasNoStrip", Position{0, -5, 300}, 400, StripCase::drag, 10,
                              std::nullopt},
                    StripCase{"NoPositionHasNoStrip", std::nullopt, 400, StripCase::tap, 200, std::nullopt},
                    StripCase{"AStripWithoutWidthHasNoTravel", kLong, 0, StripCase::drag, 10, std::nullopt},
                    StripCase{"ANegativeWidthHasNoTravel", kLong, -32, StripCase::tap, 10, std::nullopt}),
    [](const testing::TestParamInfo<StripCase>& row) { return std::string(row.param.name); });

// The thumb is V / (M + V) of the strip, 300/1200 × 400 = 100. The travel is the rest, 400 − 100 =
// 300.
TEST(ArticleHScrollStripRulesTest, GeometryThumbAndFraction) {
    const auto geometry = scrollbarGeometry(400, kLong);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_DOUBLE_EQ(geometry->thumbWidth, 100);
    EXPECT_DOUBLE_EQ(geometry->travel, 300);

    // The thumb moves from 0 to W − T as the offset goes from 0 to M, 8 px
    // high from y 2; past M it stays at the end.
    EXPECT_EQ(scrollbarThumbRect(400, kLong), QRectF(0, 2, 100, 8));
    // x = pixels / M × travel, so 450/900 × 300 = 150.
    EXPECT_EQ(scrollbarThumbRect(400, Position{450, 900, 300}), QRectF(150, 2, 100, 8));
    EXPECT_EQ(scrollbarThumbRect(400, Position{900, 900, 300}), QRectF(300, 2, 100, 8));
    // Offsets past M stay at x = 300, the end of the travel, instead of drawing the thumb off the
    // strip.
    EXPECT_EQ(scrollbarThumbRect(400, Position{5000, 900, 300}), QRectF(300, 2, 100, 8));
    // No rect is drawn for a fitting article, a zero-width strip or a missing position, matching
    // the rows with no geometry.
    EXPECT_FALSE(scrollbarThumbRect(400, Position{0, 0, 300}).has_value());
    EXPECT_FALSE(scrollbarThumbRect(0, kLong).has_value());
    EXPECT_FALSE(scrollbarThumbRect(400, std::nullopt).has_value());

    // The fraction is pixels / M clamped to [0, 1]. 450/900 = 0.5, while 2000/900 is held at 1.0.
    EXPECT_DOUBLE_EQ(articleHorizontalFraction(Position{450, 900, 300}), 0.5);
    EXPECT_DOUBLE_EQ(articleHorizontalFraction(Position{2000, 900, 300}), 1.0);
    // When M = 0 the fraction is 0, not a division by zero, whatever the pixels are. A missing
    // position also gives 0.
    EXPECT_DOUBLE_EQ(articleHorizontalFraction(Position{10, 0, 300}), 0.0);
    EXPECT_DOUBLE_EQ(articleHorizontalFraction(std::nullopt), 0.0);
}

// A repaint is needed when the position appears or disappears, or when any of pixels, M or V
// changes. An equal position gives no repaint, so setting the same offset twice paints once.
TEST(ArticleHScrollStripRulesTest, RepaintsOnlyWhenWhatItDrawsFromChanged) {
    const std::optional<Position> none;
    EXPECT_FALSE(scrollbarNeedsRepaint(none, none));
    EXPECT_TRUE(scrollbarNeedsRepaint(none, kLong));
    EXPECT_TRUE(scrollbarNeedsRepaint(kLong, none));
    EXPECT_FALSE(scrollbarNeedsRepaint(kLong, kLong));
    EXPECT_TRUE(scrollbarNeedsRepaint(kLong, Position{1, 900, 300}));
    EXPECT_TRUE(scrollbarNeedsRepaint(kLong, Position{0, 901, 300}));
    EXPECT_TRUE(scrollbarNeedsRepaint(kLong, Position{0, 900, 299}));
}

// --- On the search screen -------------------------------------------------------------------

const std::string kStripDeck = "0190a000-0000-7000-8000-0000000000d1";
// The only dictionary on the screen. Its id also forms the lookup source's stable id, "lookup:" +
// id.
const std::string kScrollbarDictionary = "A";

// A table row whose runs of spaces keep it whole: wider than any window.
std::string longLine() {
    // Forty repeats of the table cell make one line several hundred characters long. That is wide
    // enough to need sideways scrolling in a 480-wide window.
    std::string line = "run";
    for (int i = 0; i < 40; ++i) {
        line += "   |   laufen " + std::to_string(i);
    }
    return line;
}

// Builds a one-article list. The uuid is derived from the title, so "run" and "cat" stay distinct.
dict::v1::ArticleList articleList(const std::string& title, const std::string& body) {
    dict::v1::ArticleList list;
    auto* article = list.add_articles();
    article->set_article_uuid("art-" + title);
    article->set_title(title);
    article->set_body(body);
    return list;
}

// The search screen in a 480 × 800 window on deck kStripDeck, with dictionary A
// holding a long-lined article "run" and a short one "cat". A history
// lookup of "run" finds `m_storedRun` when it is set.
class ArticleHScrollScreenTest : public testing::Test {
protected:
    // Everything is set up in the constructor, so each test starts with the search screen shown
    // and settled. No lookup has been made yet.
    ArticleHScrollScreenTest() {
        // Obtains the logger instances for these names before the screen is built.
        core::AppLogger::instance("main");
        core::AppLogger::instance("mivor_search");
        m_world.decks = {test::ScreenWorld::makeDeck(kStripDeck, "Deutsch")};
        m_world.lastUsedDeck = kStripDeck;
        m_world.dictionaries = {test::ScreenWorld::makeDictionary(kScrollbarDictionary, "Alpha")};
        // "run" has the long line between two short ones. "cat" fits the window, so it must show
        // no strip.
        m_world.articles[kScrollbarDictionary]["run"] = articleList("run", "run\n" + longLine() + "\nto move fast");
        m_world.articles[kScrollbarDictionary]["cat"] = articleList("cat", "cat\na small animal");
        m_world.serve(m_client);
        // Answers every request from the world. History lookups are also marked successful, so a
        // missing stored position reads as "not found" rather than as a failure.
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
            app::FromWorker response = m_world.respond(request);
            if (auto* lookup = response.getIf<app::SearchHistoryLookupResponse>()) {
                const auto& asked = request.get<app::SearchHistoryLookupRequest>();
                lookup->success = true;
                // Reports a hit only for "run" and only when a test has set m_storedRun. The
                // source id and the result signature come from the same dictionary key and the
                // default search options. The blob is the stored position as JSON.
                if (m_storedRun && asked.query == "run") {
                    // Dereferenced without a check: the "lookup:" id built from
                    // kScrollbarDictionary is expected to parse.
                    const SearchSourceKey source = *sourceKeyFromStableId("lookup:" + kScrollbarDictionary);
                    lookup->found = true;
                    lookup->sourceStableId = "lookup:" + kScrollbarDictionary;
                    lookup->resultSignature = resultSignatureFor(source, defaultSearchOptions());
                    lookup->scrollBlob = scrollPositionToJson(*m_storedRun);
                }
            }
            return test::ScriptedBackendClient::Outcome(response);
        });

        // Only "/search" has a route; any other name yields no route. The window is 480 × 800, and
        // the strip's width and the article's overflow depend on that size.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name != "/search") {
                    return nullptr;
                }
                return Route::page(settings, NavDirection::forward, [this] { return new SearchScreen(dependencies()); });
            },
            &m_observer, QSize(480, 800));
        m_navigator = m_window->navigator();
        m_navigator->showInitialRoute("/search");
        m_window->scope()->show();
        test::settle();
    }

    // Destroys the window, and with it the screen, inside the destructor body. This runs before
    // any member is destroyed, so the screen never outlives the controllers, client or timers it
    // points at.
    ~ArticleHScrollScreenTest() override {
        m_window.reset();
    }

    // Assumes the current route is the search page; the cast gives null for any other page.
    SearchScreen& screen() const { return *qobject_cast<SearchScreen*>(m_navigator->currentRoute()->page()); }
    ArticleHScrollbar& strip() const { return *screen().articleHScrollbar(); }
    // The article body's own sideways scroll: what the user sees move.
    QScrollBar* articleScroll() const {
        ArticleBodyRenderer* renderer = screen().lookupView()->renderer();
        // Null while no article body is rendered, for example before the first lookup.
        return renderer != nullptr ? renderer->textView()->horizontalScrollBar() : nullptr;
    }

    // Types the query, then advances the manual timers 300 ms so that timer-driven work on the
    // text runs. It then picks dictionary A as the lookup source and settles again, so the article
    // is laid out before the caller inspects it.
    void lookUp(const QString& query) {
        screen().form()->field()->setText(query);
        m_timers.advance(300ms);
        test::settle();
        screen().onLookupSourceSelected(kScrollbarDictionary);
        test::settle();
    }

    // A press at `from`, moves in 10 px steps to `to`, a release there.
    void drag(int from, int to) {
        // Presses at the strip's vertical middle so every event lands inside its height.
        const int y = ArticleHScrollbar::kHeight / 2;
        QTest::mousePress(&strip(), Qt::LeftButton, {}, QPoint(from, y));
        // Steps toward `to` in either direction. From 50 to 200, moves land at 60, 70 … 190. The
        // extra move at 200 below lands on the target even when the distance is not a multiple of
        // 10.
        const int step = to > from ? 10 : -10;
        for (int x = from + step; step > 0 ? x < to : x > to; x += step) {
            QTest::mouseMove(&strip(), QPoint(x, y));
        }
        QTest::mouseMove(&strip(), QPoint(to, y));
        QTest::mouseRelease(&strip(), Qt::LeftButton, {}, QPoint(to, y));
        test::settle();
    }

    // The screen gets pointers to fixture members, so they must outlive it. The destructor resets
    // the window first for this reason.
    SearchScreenDependencies dependencies() {
        SearchScreenDependencies deps;
        deps.searchController = &m_search;
        deps.decksController = &m_decks;
        deps.settingsController = &m_settings;
        deps.phrasesController = &m_phrases;
        deps.dictController = &m_dict;
        deps.searchHistoryController = &m_history;
        deps.clock = &m_clock;
        deps.timers = &m_timers;
        return deps;
    }

    test::LogSink m_log;
    test::FakeClock m_clock{1'717'171'717'123'457};
    test::ManualUiTimers m_timers;
    // Declared after m_timers and before the controllers, since members are built in declaration
    // order. The client uses the timers, and each controller uses the client.
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    PhrasesController m_phrases{m_client};
    DictController m_dict{m_client};
    SearchController m_search{m_client, m_clock};
    SearchHistoryController m_history{m_client, m_clock, m_timers};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    // When empty, a history lookup for "run" reports nothing found.
    std::optional<SearchScrollPosition> m_storedRun;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

TEST_F(ArticleHScrollScreenTest, ALongLinedArticleShowsTheStripInTheOverlayAndDraggingMovesIt) {
    // Before any lookup there is no article to scroll, so the strip is hidden.
    EXPECT_FALSE(strip().isVisible());
    lookUp(QStringLiteral("run"));
    ASSERT_TRUE(screen().lookupArticle().has_value());
    ASSERT_NE(articleScroll(), nullptr);
    // The article's own bar stays hidden; the strip shows its scroll.
    EXPECT_FALSE(articleScroll()->isVisible());
    EXPECT_FALSE(screen().articleHScrollController()->isVisible());
    ASSERT_TRUE(strip().isVisible());

    // Along the bottom of the overlay, 16 px in from each side, 12 px high.
    QWidget* overlay = screen().shell()->overlay();
    ASSERT_EQ(strip().parentWidget(), overlay);
    EXPECT_EQ(strip().geometry(), QRect(16, overlay->height() - 12, overlay->width() - 32, 12));
    // The overlay's bottom edge is the window's bottom edge, so the strip lies along the bottom of
    // the window.
    EXPECT_EQ(overlay->mapTo(screen().window(), QPoint(0, overlay->height())).y(), screen().window()->height());
    // The floating buttons' row stands above it.
    const QWidget* buttons = screen().backToGrepButton()->parentWidget();
    EXPECT_LT(buttons->geometry().bottom(), strip().geometry().top());

    // The thumb stands for the article's visible width out of its whole.
    const QScrollBar* own = articleScroll();
    ASSERT_GT(own->maximum(), 0);
    const std::optional<Position> position = strip().position();
    ASSERT_TRUE(position.has_value());
    // The strip's position mirrors the body's bar at the start: pixels 0, M = the bar's maximum, V
    // = the bar's page step.
    EXPECT_EQ(*position, (Position{0, double(own->maximum()), double(own->pageStep())}));
    EXPECT_EQ(position->viewportDimension, screen().lookupView()->renderer()->textView()->viewport()->width());
    const auto geometry = strip().thumbGeometry();
    ASSERT_TRUE(geometry.has_value());
    const double width = strip().width();
    // The same thumb rule as the table, V / (M + V) × strip width, applied to live widget values.
    EXPECT_DOUBLE_EQ(geometry->thumbWidth, position->viewportDimension /
                                               (position->maxScrollExtent + position->viewportDimension) * width);

    // Dragging the thumb over half its travel scrolls half the article.
    const int middle = static_cast<int>(geometry->thumbWidth / 2);
    const int half = static_cast<int>(std::lround(geometry->travel / 2));
    drag(middle, middle + half);
    // Each pixel of thumb motion is maximum / travel of scroll. The tolerance is one such step
    // plus 1 for integer rounding of the pointer.
    EXPECT_NEAR(own->value(), own->maximum() / 2.0, own->maximum() / geometry->travel + 1);
    // The screen's controller and the body's bar hold the same value after a drag.
    EXPECT_EQ(screen().articleHScrollController()->value(), own->value());
    // Over the rest and beyond: the end.
    drag(middle + half, static_cast<int>(width) + 50);
    EXPECT_EQ(own->value(), own->maximum());
    // A tap left of half the thumb: the start.
    QTest::mouseClick(&strip(), Qt::LeftButton, {}, QPoint(2, 6));
    test::settle();
    EXPECT_EQ(own->value(), 0);
    // A tap at the far right: the end.
    QTest::mouseClick(&strip(), Qt::LeftButton, {}, QPoint(static_cast<int>(width) - 1, 6));
    test::settle();
    EXPECT_EQ(own->value(), own->maximum());
}

TEST_F(ArticleHScrollScreenTest, AFittingArticleAndTheDeckResultsShowNoStrip) {
    lookUp(QStringLiteral("run"));
    ASSERT_TRUE(strip().isVisible());
    // A baseline taken after the lookup, so only the changes made below are counted.
    const int repaints = strip().repaintCount();
    // Moving the article repaints the strip; the same offset again does not.
    screen().articleHScrollController()->setValue(40);
    EXPECT_EQ(strip().repaintCount(), repaints + 1);
    screen().articleHScrollController()->setValue(40);
    EXPECT_EQ(strip().repaintCount(), repaints + 1);

    lookUp(QStringLiteral("cat"));
    ASSERT_TRUE(screen().lookupArticle().has_value());
    EXPECT_EQ(screen().lookupArticle()->title(), "cat");
    // "cat" has nothing to scroll sideways. The strip is hidden and computes no thumb.
    EXPECT_FALSE(strip().isVisible());
    EXPECT_FALSE(strip().thumbGeometry().has_value());

    lookUp(QStringLiteral("run"));
    ASSERT_TRUE(strip().isVisible());
    // The article opens at its start, wherever the last one was left.
    EXPECT_EQ(articleScroll()->value(), 0);
    // Switching to the deck results removes the article. The strip hides and drops its position,
    // so it no longer draws anything.
    screen().onDeckSourceSelected();
    test::settle();
    EXPECT_FALSE(strip().isVisible());
    EXPECT_FALSE(strip().position().has_value());
}

TEST_F(ArticleHScrollScreenTest, ARecoveredLookupReturnsToItsSidewaysPositionAndCapturesIt) {
    // The stored article position carries 0.5. The test expects that value to bring the sideways
    // scroll back to half its maximum.
    m_storedRun = ArticleScrollPosition{0, 0.0, 0.5};
    screen().form()->field()->setText(QStringLiteral("run"));
    // Submitting with Return, instead of using lookUp, makes the screen's history lookup answer
    // with the stored source. The screen should then pick dictionary A by itself, as the next line
    // checks.
    QTest::keyClick(screen().form()->field(), Qt::Key_Return);
    test::settle();
    ASSERT_EQ(screen().lookupDictionaryUuid(), std::optional<std::string>(kScrollbarDictionary));
    ASSERT_NE(articleScroll(), nullptr);
    ASSERT_GT(articleScroll()->maximum(), 0);
    // Half the maximum, within 1 px of rounding.
    EXPECT_NEAR(articleScroll()->value(), articleScroll()->maximum() / 2.0, 1);

    // The scroll written for the article carries the sideways fraction.
    screen().articleHScrollController()->setValue(articleScroll()->maximum());
    // Leaving the article for the deck results is the step after which a scroll update is looked
    // for in the sent messages.
    screen().onDeckSourceSelected();
    test::settle();
    std::optional<std::string> written;
    // Scans every sent request and keeps the last update that carries a blob. An earlier write
    // from before the move cannot satisfy the check.
    for (const auto& item : m_client.sent) {
        if (const auto* update = item.message.getIf<app::SearchHistoryUpdateScrollRequest>()) {
            if (update->scrollBlob) {
                written = *update->scrollBlob;
            }
        }
    }
    ASSERT_TRUE(written.has_value());
    const std::optional<SearchScrollPosition> stored = scrollPositionFromJson(*written);
    ASSERT_TRUE(stored.has_value());
    ASSERT_TRUE(std::holds_alternative<ArticleScrollPosition>(*stored));
    // The written article position records the sideways fraction, 1.0 at the far end.
    EXPECT_DOUBLE_EQ(std::get<ArticleScrollPosition>(*stored).horizontalFraction, 1.0);
}

}  // namespace
}  // namespace mivor::ui
