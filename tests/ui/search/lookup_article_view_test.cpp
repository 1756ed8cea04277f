// The lookup article view in a page scroll of 800 px: where it scrolls, what
// it captures, when it re-wraps, and its faces.

#include "ui/search/lookup_article_view.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/selectable_text.h"

#include "../common/qt_printers.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr int kLines = 300;
constexpr int kLongLine = 10;

// 300 short source lines "line <n>"; line 10 is long enough to wrap into
// several lines at any column count, line 100 is "foo".
QString body() {
    QStringList lines;
    for (int n = 0; n < kLines; ++n) {
        if (n == kLongLine) {
            lines << QStringLiteral("word ").repeated(120).trimmed();
        } else if (n == 100) {
            lines << QStringLiteral("foo");
        } else {
            lines << QStringLiteral("line %1").arg(n);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives each listed source line one match over characters 0 to 4. Each call returns a new shared
// list, and the jump test below shows that the renderer tells lists apart by object, not by
// content.
HighlightedLines highlights(std::vector<std::uint32_t> numbers) {
    auto lines = std::make_shared<std::vector<dict::v1::GrepMatchedLine>>();
    for (const std::uint32_t number : numbers) {
        dict::v1::GrepMatchedLine line;
        line.set_line_number(number);
        auto* match = line.add_grep_matches();
        match->set_start(0);
        match->set_end(4);
        lines->push_back(line);
    }
    return lines;
}

class ArticleBodyRendererTest : public testing::Test {
protected:
    // A 600 by 800 viewport with no frame and no horizontal bar, whose page grows to its content,
    // so vertical offsets are page pixels and sideways scrolling is left to m_sideways, the bar
    // handed to the renderer.
    ArticleBodyRendererTest() {
        m_scroll.resize(600, 800);
        m_scroll.setWidgetResizable(true);
        m_scroll.setFrameShape(QFrame::NoFrame);
        m_scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll.setWidget(m_page);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // Top alignment keeps the renderer at the page's top when it is shorter than the viewport.
        m_layout->setAlignment(Qt::AlignTop);
    }

    ArticleBodyValues values() {
        ArticleBodyValues result;
        result.body = body();
        result.horizontalScrollBar = m_sideways;
        result.anchorController = &m_anchors;
        return result;
    }

    // The layout parents the renderer to the page, so destroying the scroll area deletes it. Each
    // test calls this at most once.
    ArticleBodyRenderer& show(ArticleBodyValues values) {
        m_renderer = new ArticleBodyRenderer(std::move(values));
        m_layout->addWidget(m_renderer);
        m_scroll.show();
        test::settle();
        return *m_renderer;
    }

    int offset() const { return m_scroll.verticalScrollBar()->value(); }
    int maximum() const { return m_scroll.verticalScrollBar()->maximum(); }

    // The page offset that puts wrapped line `line` at the viewport's top.
    int topOf(int line) const {
        return m_renderer->textView()->mapTo(m_page, QPoint(0, 0)).y() + static_cast<int>(std::lround(line * lineHeight()));
    }

    double lineHeight() const { return m_renderer->lineHeight(); }

    int firstLineOf(int source) const {
        return m_renderer->wrapped()->firstLineOfSource[static_cast<std::size_t>(source)];
    }

    void scrollTo(int value) {
        m_scroll.verticalScrollBar()->setValue(value);
        test::settle();
    }

    // First: it outlives the renderers that register in it.
    ArticleAnchorController m_anchors;
    QScrollArea m_scroll;
    // m_page passes to m_scroll in the constructor and owns the layout and m_sideways, so
    // destroying m_scroll deletes them all together with the renderer.
    QWidget* m_page = new QWidget;
    QVBoxLayout* m_layout = new QVBoxLayout(m_page);
    QScrollBar* m_sideways = new QScrollBar(Qt::Horizontal, m_page);
    ArticleBodyRenderer* m_renderer = nullptr;
};

TEST_F(ArticleBodyRendererTest, TheBodyIsOneTextAsTallAsItsWrappedLines) {
    ArticleBodyRenderer& renderer = show(values());
    ASSERT_TRUE(renderer.wrapped().has_value());
    EXPECT_GT(renderer.wrapped()->lines.size(), static_cast<std::size_t>(kLines));
    // One document block per wrapped line, with NoWrap, since the renderer wraps the text itself
    // into wrapped()->lines and the view must not wrap again.
    EXPECT_EQ(renderer.textView()->document()->blockCount(), static_cast<int>(renderer.wrapped()->lines.size()));
    EXPECT_EQ(renderer.textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(renderer.textView()->isReadOnly());
    // Nothing scrolls inside the text: the page does.
    EXPECT_EQ(renderer.textView()->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(maximum(), 0);
}

struct InitialRow {
    const char* name;
    int topLine;
    bool atEnd;
    friend void PrintTo(const InitialRow& row, std::ostream* os) { *os << row.name; }
};

class ArticleBodyInitialTest : public ArticleBodyRendererTest, public testing::WithParamInterface<InitialRow> {};

// 999 lies past the last line and is clamped to the page's end; -5 is clamped to the top.
TEST_P(ArticleBodyInitialTest, ASavedTopLineIsClampedIntoTheArticle) {
    ArticleBodyValues given = values();
    given.initialTopLineIndex = GetParam().topLine;
    show(given);
    EXPECT_EQ(offset(), GetParam().atEnd ? maximum() : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArticleBodyInitialTest,
                         testing::Values(InitialRow{"BeyondTheEnd", 999, true}, InitialRow{"Negative", -5, false}),
                         [](const testing::TestParamInfo<InitialRow>& row) { return std::string(row.param.name); });

TEST_F(ArticleBodyRendererTest, ASavedPositionPutsItsLineAndFractionOnTop) {
    ArticleBodyValues given = values();
    given.initialTopLineIndex = 150;
    given.initialFractionIntoLine = 0.5;
    show(given);
    EXPECT_NEAR(offset(), topOf(firstLineOf(150)) + lineHeight() / 2, 1);
}

TEST_F(ArticleBodyRendererTest, ATargetLineMustMatchExactly) {
    ArticleBodyValues given = values();
    given.targetLineText = QStringLiteral("foo ");
    show(given);
    EXPECT_EQ(offset(), 0);

    given.targetLineText = QStringLiteral("foo");
    // setValues on the shown renderer scrolls again when the target changes.
    m_renderer->setValues(given);
    test::settle();
    EXPECT_EQ(offset(), topOf(firstLineOf(100)));
}

TEST_F(ArticleBodyRendererTest, TheSmallestHighlightedLineComesToTheTop) {
    ArticleBodyValues given = values();
    given.highlightedLines = highlights({7, 3});
    show(given);
    EXPECT_EQ(offset(), topOf(3));
}

TEST_F(ArticleBodyRendererTest, TheSameListObjectDoesNotJumpButANewEqualListDoes) {
    ArticleBodyValues given = values();
    given.highlightedLines = highlights({50});
    show(given);
    const int target = topOf(firstLineOf(50));
    EXPECT_EQ(offset(), target);

    scrollTo(target + 300);
    m_renderer->setValues(given);
    test::settle();
    EXPECT_EQ(offset(), target + 300);

    given.highlightedLines = highlights({50});
    m_renderer->setValues(given);
    test::settle();
    EXPECT_EQ(offset(), target);
}

TEST_F(ArticleBodyRendererTest, CaptureNamesTheSourceLineAtTheTop) {
    show(values());
    EXPECT_EQ(m_anchors.capture(), (ArticleAnchor{0, 0.0}));

    const int first = firstLineOf(kLongLine);
    ASSERT_GT(firstLineOf(kLongLine + 1) - first, 1) << "line 10 must wrap";
    scrollTo(topOf(first + 1) + lineHeight() / 2);
    EXPECT_EQ(m_anchors.capture(), (ArticleAnchor{kLongLine, 0.0}));

    scrollTo(topOf(firstLineOf(12)) + static_cast<int>(0.4 * lineHeight()));
    const auto anchor = m_anchors.capture();
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(anchor->topLineIndex, 12);
    // The tolerance allows one pixel of rounding, expressed as a fraction of a line, plus 0.02.
    EXPECT_NEAR(anchor->fractionIntoLine, 0.4, 1.0 / lineHeight() + 0.02);
}

TEST_F(ArticleBodyRendererTest, ARestoredAnchorSurvivesAnotherWidth) {
    show(values());
    scrollTo(topOf(firstLineOf(40)));
    const auto anchor = m_anchors.capture();
    ASSERT_EQ(anchor, (ArticleAnchor{40, 0.0}));

    m_scroll.resize(300, 800);
    test::settle();
    ArticleBodyValues given = values();
    given.initialTopLineIndex = anchor->topLineIndex;
    m_renderer->setValues(given);
    test::settle();
    EXPECT_EQ(m_anchors.capture(), (ArticleAnchor{40, 0.0}));
}

TEST_F(ArticleBodyRendererTest, ReWrapsOnlyWhenTheColumnCountChanges) {
    show(values());
    const int wraps = m_renderer->wrapCount();
    const int columns = m_renderer->maxCols();
    const int width = m_renderer->width();
    // Predicts the column count one pixel wider: if it matches the current count, widening by a
    // pixel must not re-wrap; otherwise it must re-wrap once.
    const int sameColumns = computeMaxCols(m_renderer->textView()->font(), body(), width + 1);
    m_scroll.resize(m_scroll.width() + 1, 800);
    test::settle();
    EXPECT_EQ(m_renderer->wrapCount(), sameColumns == columns ? wraps : wraps + 1);

    // At 250 px the column count must differ, which adds exactly one more wrap.
    m_scroll.resize(250, 800);
    test::settle();
    EXPECT_NE(m_renderer->maxCols(), columns);
    EXPECT_EQ(m_renderer->wrapCount(), (sameColumns == columns ? wraps : wraps + 1) + 1);
}

TEST_F(ArticleBodyRendererTest, HighlightsAreGreenAndOverlapsRepeatTheirText) {
    ArticleBodyValues given = values();
    given.body = QStringLiteral("abcdefgh");
    // One default matched line, so its line number is 0, the body's only line.
    auto lines = std::make_shared<std::vector<dict::v1::GrepMatchedLine>>(1);
    for (const auto& [start, end] : std::vector<std::pair<int, int>>{{1, 4}, {2, 6}}) {
        auto* match = lines->front().add_grep_matches();
        match->set_start(static_cast<std::uint32_t>(start));
        match->set_end(static_cast<std::uint32_t>(end));
    }
    given.highlightedLines = lines;
    show(given);
    // "a", then "bcd" green, then "cdef" green again, then "gh".
    EXPECT_EQ(m_renderer->textView()->toPlainText(), QStringLiteral("abcdcdefgh"));
    const QTextBlock block = m_renderer->textView()->document()->firstBlock();
    std::vector<std::pair<QString, bool>> spans;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Only checks that a foreground brush is set on a fragment, not its colour; the
        // highlighted runs share one format and come back as the single fragment bcdcdef.
        spans.emplace_back(fragment.text(), fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
    EXPECT_EQ(spans, (std::vector<std::pair<QString, bool>>{
                         {QStringLiteral("a"), false}, {QStringLiteral("bcdcdef"), true}, {QStringLiteral("gh"), false}}));
}

TEST_F(ArticleBodyRendererTest, TheScreensScrollBarMovesTheTextSideways) {
    ArticleBodyValues given = values();
    // A single source line of 432 characters, far wider than the viewport, gives m_sideways a
    // range.
    given.body = QStringLiteral("x").repeated(30) + QStringLiteral("  ") + QStringLiteral("y").repeated(400);
    show(given);
    ASSERT_GT(m_sideways->maximum(), 0);
    EXPECT_EQ(m_renderer->textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Setting the outer bar moves the text view's own hidden bar at once, with no settle in
    // between.
    m_sideways->setValue(40);
    EXPECT_EQ(m_renderer->textView()->horizontalScrollBar()->value(), 40);
}

TEST_F(ArticleBodyRendererTest, TheCaptureLeavesWithItsRendererButNotASuccessors) {
    show(values());
    EXPECT_TRUE(m_anchors.hasCapture());
    // The successor registers with m_anchors while the first renderer still exists. Deleting the
    // first must not clear the successor's capture, and deleting the successor does clear it.
    auto* successor = new ArticleBodyRenderer(values());
    m_layout->addWidget(successor);
    delete m_renderer;
    m_renderer = successor;
    EXPECT_TRUE(m_anchors.hasCapture());
    delete successor;
    m_renderer = nullptr;
    EXPECT_FALSE(m_anchors.hasCapture());
}

// --- The view's faces ----------------------------------------------------------

dict::v1::Article articleWithBody(const std::string& text) {
    dict::v1::Article result;
    result.set_article_uuid("a1");
    result.set_body(text);
    return result;
}

TEST(LookupArticleSearchResultsTest, LoadingShowsOnlyTheIndicator) {
    LookupArticleValues values;
    values.query = QStringLiteral("Haus");
    values.article = articleWithBody("Haus: house");
    // Built while loading, the view shows only the busy indicator and none of the query text.
    LookupArticleSearchResults view(values, true);
    EXPECT_NE(view.busyIndicator(), nullptr);
    EXPECT_EQ(view.findChild<SelectableText*>(QStringLiteral("lookupQuery")), nullptr);

    // Turning loading off replaces the indicator with the query header and a renderer fed the
    // article body.
    view.setValues(values, false);
    test::settle();
    EXPECT_EQ(view.busyIndicator(), nullptr);
    ASSERT_NE(view.header(), nullptr);
    EXPECT_EQ(view.header()->text(), QStringLiteral("Haus"));
    ASSERT_NE(view.renderer(), nullptr);
    EXPECT_EQ(view.renderer()->values().body, QStringLiteral("Haus: house"));
}

TEST(LookupArticleSearchResultsTest, AFailureOffersRetryAndABlankBodyIsNoArticle) {
    int retries = 0;
    LookupArticleValues values;
    values.query = QStringLiteral("<i>Haus</i>");
    // A failed lookup shows the failure text and Retry instead of the article, even though an
    // article is set.
    values.lookupFailed = true;
    values.article = articleWithBody("Haus: house");
    values.onRetry = [&retries] { ++retries; };
    LookupArticleSearchResults view(values, false);
    view.show();
    auto* failed = view.findChild<SelectableText*>(QStringLiteral("lookupFailedText"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("Lookup failed. Please try again."));
    EXPECT_EQ(view.renderer(), nullptr);
    auto* retry = view.findChild<QPushButton*>(QStringLiteral("lookupRetryButton"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    values.lookupFailed = false;
    // A body made only of a space, a tab, a newline and a no-break space counts as no article:
    // there is no renderer, and the not-found face echoes the query literally, markup included, in
    // italics.
    values.article = articleWithBody(" \t\n\u00a0");
    view.setValues(values, false);
    test::settle();
    EXPECT_EQ(view.renderer(), nullptr);
    auto* query = view.findChild<SelectableText*>(QStringLiteral("lookupNotFoundQuery"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->text(), QStringLiteral("<i>Haus</i>"));
    EXPECT_TRUE(query->font().italic());
}

TEST(LookupArticleSearchResultsTest, TheRendererStaysWhileAnArticleStaysShown) {
    ArticleAnchorController anchors;
    LookupArticleValues values;
    values.query = QStringLiteral("Haus");
    values.article = articleWithBody("Haus: house");
    values.anchorController = &anchors;
    LookupArticleSearchResults view(values, false);
    ArticleBodyRenderer* first = view.renderer();
    ASSERT_NE(first, nullptr);
    values.article = articleWithBody("Haus: home");
    // Changing only the body while an article stays shown updates the same renderer in place, and
    // that renderer keeps its capture registered.
    view.setValues(values, false);
    EXPECT_EQ(view.renderer(), first);
    EXPECT_EQ(first->values().body, QStringLiteral("Haus: home"));
    EXPECT_TRUE(anchors.hasCapture());

    // The old content goes at the next turn of the loop, and its capture
    // with it.
    view.setValues(values, true);
    // Delivers the pending deferred deletions without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(anchors.hasCapture());
}

}  // namespace
}  // namespace mivor::ui
