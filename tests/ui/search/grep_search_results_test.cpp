/*
 * Tests the grep result helpers and widgets: trimming leading white space from a matched line
 * while shifting its match offsets, splitting a line into plain and highlighted spans, the summary
 * sentence, the grouping buttons, and the clickable cards built per article or per matched line.
 * The small builders below produce the protobuf messages that the code under test reads. The
 * contrast test swaps in a theme's application palette and restores it afterwards.
 */
#include "ui/search/grep_search_results.h"

#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include "../support/label_contrast.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace {

dict::v1::GrepMatch match(std::uint32_t start, std::uint32_t end) {
    dict::v1::GrepMatch out;
    out.set_start(start);
    out.set_end(end);
    return out;
}

// Numbers the lines from 0 in the order given and gives each one a match over its first character,
// so the first line is the one the link l0 opens below.
dict::v1::GrepArticle grepArticle(const std::string& uuid, const std::string& title,
                                  const std::vector<std::string>& lines) {
    dict::v1::GrepArticle out;
    out.set_article_uuid(uuid);
    out.set_title(title);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* line = out.add_grep_matched_lines();
        line->set_line_number(static_cast<std::uint32_t>(i));
        line->set_line_text(lines[i]);
        *line->add_grep_matches() = match(0, 1);
    }
    return out;
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Flattens matches to (start, end) pairs so a whole list compares and prints in one EXPECT_EQ.
Pairs pairsOf(const std::vector<dict::v1::GrepMatch>& matches) {
    Pairs out;
    for (const auto& m : matches) {
        out.emplace_back(m.start(), m.end());
    }
    return out;
}

TEST(GrepLineTrimTest, LeadingWhiteSpaceShiftsAndDropsMatches) {
    // Three spaces are trimmed, so every offset moves left by 3: (3,6) becomes (0,3), (1,5) starts
    // inside the spaces and is clamped to (0,2), and (0,2) lies wholly in them and is dropped.
    const TrimmedGrepLine line =
        trimGrepLineLeadingWhitespace(QStringLiteral("   foo bar"), {match(3, 6), match(0, 2), match(1, 5)});
    EXPECT_EQ(line.text, QStringLiteral("foo bar"));
    EXPECT_EQ(pairsOf(line.matches), (Pairs{{0, 3}, {0, 2}}));
    // Nothing to trim: the matches stay as given, even an empty one.
    const TrimmedGrepLine kept = trimGrepLineLeadingWhitespace(QStringLiteral("foo "), {match(2, 2)});
    EXPECT_EQ(kept.text, QStringLiteral("foo "));
    EXPECT_EQ(pairsOf(kept.matches), (Pairs{{2, 2}}));
    // A no-break space and an ideographic space are white space too.
    EXPECT_EQ(trimGrepLineLeadingWhitespace(QString::fromUtf8("\u00a0\u3000ab"), {match(2, 3)}).text,
              QStringLiteral("ab"));
}

TEST(GrepLineSpansTest, SpansNeverRepeatTextAroundSkippedMatches) {
    struct Case {
        const char* text;
        std::vector<dict::v1::GrepMatch> matches;
        std::vector<GrepLineSpan> spans;
    };
    // Each case lists the spans expected in order. In the first, (2,100) runs past the text and is
    // skipped, yet its text stays plain up to the next match at 4 and is not repeated; in the
    // fourth, the empty (3,3) is skipped the same way.
    const std::vector<Case> cases = {
        {"abcdef", {match(2, 100), match(4, 5)}, {{"ab", false}, {"cd", false}, {"e", true}, {"f", false}}},
        {"abcdef", {}, {{"abcdef", false}}},
        {"abcdef", {match(0, 3)}, {{"abc", true}, {"def", false}}},
        {"abcdef", {match(3, 3), match(5, 6)}, {{"abc", false}, {"de", false}, {"f", true}}},
        // Overlapping matches highlight each character once.
        {"abcdef", {match(1, 4), match(2, 5)}, {{"a", false}, {"bcd", true}, {"e", true}, {"f", false}}},
        // Offsets beyond 32 bits' worth of text never index.
        {"ab", {match(4294967295U, 4294967295U)}, {{"ab", false}}},
    };
    for (const Case& c : cases) {
        std::vector<GrepLineSpan> expected = c.spans;
        EXPECT_EQ(grepLineSpans(QString::fromUtf8(c.text), c.matches), expected) << c.text;
        // Whatever is highlighted or skipped, the spans joined back together must give the line's
        // text exactly, with nothing repeated or lost.
        QString joined;
        for (const auto& span : grepLineSpans(QString::fromUtf8(c.text), c.matches)) {
            joined += span.text;
        }
        EXPECT_EQ(joined, QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(GrepSummaryTest, CountsLinesUniqueLinesAndArticles) {
    dict::v1::GrepResponse one;
    *one.add_grep_articles() = grepArticle("a", "A", {"run"});
    EXPECT_EQ(grepSummaryText(one, 1), QStringLiteral("1 matched line (1 unique) found in 1 article"));
    // The same line text in a second article counts again as a matched line but not as a unique
    // one, and the nouns turn plural at 2.
    dict::v1::GrepResponse two = one;
    *two.add_grep_articles() = grepArticle("b", "B", {"run"});
    EXPECT_EQ(grepSummaryText(two, 1), QStringLiteral("2 matched lines (1 unique) found in 2 articles"));

    // With no groups, no articles and no callback, the summary label still exists and reads the
    // empty-result sentence.
    GrepListSearchResults none({}, {}, GrepGrouping::byMatch, {}, false);
    ASSERT_NE(none.summary(), nullptr);
    EXPECT_EQ(none.summary()->text(), QStringLiteral("No matches found"));
}

TEST(GrepListSearchResultsTest, EitherChoiceCallsTheGroupingEvenWhenShown) {
    app::GrepMatchGroup group;
    group.lineText = "run";
    std::vector<GrepGrouping> asked;
    // The header starts grouped by article, yet clicking that button still reports byArticle, so
    // the callback sees every click and not only changes.
    GrepListSearchResults header({group}, {}, GrepGrouping::byArticle,
                                 [&](GrepGrouping grouping) { asked.push_back(grouping); }, false);
    header.findChild<QPushButton*>(QStringLiteral("grep_by_article"))->click();
    header.findChild<QPushButton*>(QStringLiteral("grep_by_match"))->click();
    EXPECT_EQ(asked, (std::vector<GrepGrouping>{GrepGrouping::byArticle, GrepGrouping::byMatch}));
}

using Navigation = std::tuple<std::string, std::string, std::string, std::string>;

TEST(GrepCardsTest, LinksNavigateWithExactArgumentsAndTextsStayLiteral) {
    std::vector<Navigation> opened;
    const GrepNavigate navigate = [&](const std::string& d, const std::string& a, const std::string& t,
                                      const std::string& l) { opened.emplace_back(d, a, t, l); };
    // The title holds markup and an entity and the first line has leading spaces, so the calls
    // recorded below show that neither is altered on the way to navigate.
    dict::v1::GrepArticle x = grepArticle("ax", "<b>x</b>&amp;", {"  run fast", "ran"});
    std::unique_ptr<GrepCards> byArticle(GrepCards::byArticle({x}, "D", navigate));
    ASSERT_EQ(byArticle->cards().size(), 1U);
    // Link t opens the article itself with an empty line, l0 passes the first line untrimmed, and
    // l7 names no line, so only two calls are recorded.
    byArticle->activate(0, QStringLiteral("t"));
    byArticle->activate(0, QStringLiteral("l0"));
    byArticle->activate(0, QStringLiteral("l7"));
    EXPECT_EQ(opened, (std::vector<Navigation>{{"D", "ax", "<b>x</b>&amp;", ""}, {"D", "ax", "<b>x</b>&amp;", "  run fast"}}));
    // The title is shown as typed, not as markup.
    EXPECT_TRUE(byArticle->cards()[0]->text().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;&amp;amp;")));
    byArticle->cards()[0]->resize(300, 200);
    EXPECT_TRUE(byArticle->cards()[0]->grab().size().isValid());

    opened.clear();
    app::GrepMatchGroup group;
    group.lineText = "  run <i>";
    group.matches = {match(2, 5)};
    group.articles = {{"a1", "One"}, {"a2", "Two"}};
    std::unique_ptr<GrepCards> byMatch(GrepCards::byMatch({group}, "D", navigate));
    // Link a1 picks the group's article at index 1, so it opens a2 with title Two and no line
    // text.
    byMatch->activate(0, QStringLiteral("a1"));
    EXPECT_EQ(opened, (std::vector<Navigation>{{"D", "a2", "Two", ""}}));
    const QString html = byMatch->cards()[0]->text();
    EXPECT_TRUE(html.contains(QStringLiteral("2 articles:")));
    // The line's markup appears escaped in the card's HTML and never as a live tag.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;i&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
}

// A matched line of a card by article is a link in the label's text colour,
// on either theme's card.
class GrepCardLineContrastTest : public testing::TestWithParam<ThemeMode> {
protected:
    // Keeps the application's palette so the destructor can restore it, because setPalette changes
    // it for every later test too.
    GrepCardLineContrastTest() : m_palette(QApplication::palette()) {
        QApplication::setPalette(appPalette(GetParam()));
    }
    ~GrepCardLineContrastTest() override { QApplication::setPalette(m_palette); }

private:
    QPalette m_palette;
};

TEST_P(GrepCardLineContrastTest, ThePlainPartOfAMatchedLineReadsOnTheCard) {
    dict::v1::GrepArticle article = grepArticle("ax", "T", {"plain words before the match"});
    // Moves the builder's one match onto "match", characters 23 to 28, so the line's first 23
    // characters are plain text.
    article.mutable_grep_matched_lines(0)->mutable_grep_matches(0)->set_start(23);
    article.mutable_grep_matched_lines(0)->mutable_grep_matches(0)->set_end(28);
    std::unique_ptr<GrepCards> cards(GrepCards::byArticle({article}, "D", {}));
    cards->resize(400, 120);
    cards->show();
    test::settle();
    QLabel* card = cards->cards().front();
    // The label centres its two lines, title and matched line, so its lower
    // half holds the matched line; its start is plain text.
    const QRect plain(0, card->height() / 2, 80, card->height() / 2);
    // Measures the contrast of text against background within the left 80 px of that lower half
    // and requires at least 4.5 to 1.
    const test::LabelContrast read = test::labelContrast(card->grab().toImage(), plain);
    EXPECT_GE(read.ratio, 4.5) << testing::PrintToString(read);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, GrepCardLineContrastTest,
                         testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const testing::TestParamInfo<ThemeMode>& row) {
                             return std::string(row.param == ThemeMode::dark ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace mivor::ui
