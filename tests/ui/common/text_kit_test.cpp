/*
 * Checks small text helpers shared by the interface. They cut menu labels and layout excerpts
 * without splitting characters, and build plain or coloured menu entries that look alike. Others
 * format phrases for the clipboard and lower a text's first character. The rest cover the metrics
 * help text, the current challenge per deck and the input toggle. Most cases are parameterised
 * rows named after what they show; the rest are single tests.
 */
#include "ui/common/current_challenge.h"
#include "ui/common/decapitalise_text.h"
#include "ui/common/input_toggle.h"
#include "ui/common/menu_labels.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/phrase_metric.h"
#include "ui/common/text_measure.h"

#include "support/fake_clock.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// One truncation case: the input and the exact label expected.
struct TruncateRow {
    const char* name;
    QString text;
    QString expected;
    friend void PrintTo(const TruncateRow& row, std::ostream* os) { *os << row.name; }
};

class TruncateForMenuLabelTest : public testing::TestWithParam<TruncateRow> {};

TEST_P(TruncateForMenuLabelTest, ShortensToTenUnitsAndAnEllipsis) {
    EXPECT_EQ(truncateForMenuLabel(GetParam().text), GetParam().expected);
}

// Rows in units of UTF-16: up to 11 units stay whole, 12 are cut to 10 plus an ellipsis, and
// trailing spaces are dropped before counting. A space at the cut is dropped, and a surrogate pair
// across the cut is left out whole, so the label keeps nine units.
INSTANTIATE_TEST_SUITE_P(
    Rows, TruncateForMenuLabelTest,
    testing::Values(
        TruncateRow{"ElevenKeptWhole", QStringLiteral("abcdefghijk"), QStringLiteral("abcdefghijk")},
        TruncateRow{"TwelveCutToTen", QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghij\u2026")},
        TruncateRow{"SpaceAsTenthDropped", QStringLiteral("abcdefghi jkl"), QStringLiteral("abcdefghi\u2026")},
        TruncateRow{"TrailingSpacesDoNotCount", QStringLiteral("abcdefghijk   "), QStringLiteral("abcdefghijk")},
        // U+1F600 occupies units 10 and 11: the cut would split it.
        TruncateRow{"EmojiAtTenthNotSplit", QStringLiteral("abcdefghi\U0001F600xyz"),
                    QStringLiteral("abcdefghi\u2026")},
        TruncateRow{"EmojiInsideKept", QStringLiteral("abcdefgh\U0001F600xyz"),
                    QStringLiteral("abcdefgh\U0001F600\u2026")},
        TruncateRow{"Empty", QString(), QString()}),
    [](const testing::TestParamInfo<TruncateRow>& row) { return std::string(row.param.name); });

// One excerpt case: the limit in UTF-16 units (none means no limit), the text expected and where
// the ellipsis goes, or −1 when nothing is cut.
struct ExcerptRow {
    const char* name;
    QString text;
    std::optional<int> limit;
    QString layoutText;
    int cut;
    friend void PrintTo(const ExcerptRow& row, std::ostream* os) { *os << row.name; }
};

class LayoutExcerptTest : public testing::TestWithParam<ExcerptRow> {};

TEST_P(LayoutExcerptTest, KeepsWholeCharactersUpToTheLimitAndAnEllipsis) {
    const LayoutExcerpt excerpt = layoutExcerpt(GetParam().text, GetParam().limit);
    EXPECT_EQ(excerpt.layoutText, GetParam().layoutText);
    EXPECT_EQ(excerpt.cut, GetParam().cut);
}

// Line feeds become U+2028 in the excerpt text and count as one unit: "a\nbcdef" with limit 4
// keeps a, the separator, b and c, then the ellipsis at 4. A limit of 0 leaves only the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutExcerptTest,
    testing::Values(
        ExcerptRow{"NoLimitKeepsAll", QStringLiteral("ab\ncd"), std::nullopt, QStringLiteral("ab\u2028cd"), -1},
        ExcerptRow{"AtTheLimitWhole", QStringLiteral("abcd"), 4, QStringLiteral("abcd"), -1},
        ExcerptRow{"PastTheLimitCut", QStringLiteral("abcdef"), 4, QStringLiteral("abcd\u2026"), 4},
        ExcerptRow{"LineFeedKeptAsSeparator", QStringLiteral("a\nbcdef"), 4, QStringLiteral("a\u2028bc\u2026"), 4},
        // U+1F600 takes units 3 and 4: a cut at 4 would split it.
        ExcerptRow{"SurrogatePairNotSplit", QStringLiteral("abc\U0001F600ef"), 4, QStringLiteral("abc\u2026"), 3},
        // "e" and its combining acute are one character.
        ExcerptRow{"MarkStaysWithItsLetter", QStringLiteral("abce\u0301fg"), 4, QStringLiteral("abc\u2026"), 3},
        ExcerptRow{"LimitZero", QStringLiteral("ab"), 0, QStringLiteral("\u2026"), 0}),
    [](const testing::TestParamInfo<ExcerptRow>& row) { return std::string(row.param.name); });

// Blank input gives the plain fallback text, and surrounding whitespace is trimmed from the
// coloured part ("Hund  " becomes "Hund").
TEST(MenuLabelTest, SearchAndCopyLabelsFallBackToPlainTextsForBlankInput) {
    EXPECT_EQ(searchMenuLabel(QStringLiteral("  \t")), (MenuLabel{QStringLiteral("Search"), {}, {}}));
    EXPECT_EQ(searchMenuLabel(QStringLiteral("Hund  ")),
              (MenuLabel{QStringLiteral("Search: "), QStringLiteral("Hund"), kSearchLabelColour}));
    EXPECT_EQ(copyMenuLabel(std::nullopt, QStringLiteral("Copy cue")).plainText(), QStringLiteral("Copy cue"));
    EXPECT_TRUE(copyMenuLabel(QStringLiteral("   "), QStringLiteral("Copy cue")).isPlain());
    EXPECT_EQ(copyMenuLabel(QStringLiteral("der Hund"), QStringLiteral("Copy cue")),
              (MenuLabel{QStringLiteral("Copy "), QStringLiteral("der Hund"), kCopyLabelColour}));
}

// The user's text is escaped in the HTML and shown as literal markup. In the action's text `&` is
// doubled so it is not taken as a shortcut mark. A click triggers the action once and closes the
// menu.
TEST(MenuLabelTest, ColouredLabelShowsTheUsersMarkupLiterally) {
    const MenuLabel label = copyMenuLabel(QStringLiteral("<b>x</b>&"), QStringLiteral("Copy"));
    EXPECT_EQ(label.toHtml(),
              QStringLiteral("Copy <span style=\"color:#2196f3\">&lt;b&gt;x&lt;/b&gt;&amp;</span>"));

    QMenu menu;
    QAction* action = addMenuLabel(menu, label);
    auto* labelAction = qobject_cast<MenuLabelAction*>(action);
    ASSERT_NE(labelAction, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Copy <b>x</b>&&"));

    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(menu.isVisible());
}

// The first column of an entry, from the left, where something is drawn
// on the entry's background (read at its right end).
int firstInkColumn(const QImage& image, const QRect& entry) {
    // The background is sampled 2 px in from the entry's right end, on its middle row. Columns are
    // scanned left to right with the rows kept 2 px clear of top and bottom; −1 means nothing was
    // drawn.
    const QRgb background = image.pixel(entry.right() - 2, entry.center().y());
    for (int x = entry.left(); x < entry.right(); ++x) {
        for (int y = entry.top() + 2; y < entry.bottom() - 2; ++y) {
            if (image.pixel(x, y) != background) {
                return x;
            }
        }
    }
    return -1;
}

// Plain and coloured entries of a phrase menu share one look: the same
// height, the same background and text starting at the same column.
TEST(MenuLabelTest, PlainAndColouredEntriesLookAlike) {
    QMenu menu;
    applyMenuStyle(menu);
    QAction* plain = menu.addAction(QStringLiteral("Select"));
    QAction* coloured = addMenuLabel(menu, copyMenuLabel(QStringLiteral("Hund"), QStringLiteral("Copy content")));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QRect first = menu.actionGeometry(plain);
    const QRect second = menu.actionGeometry(coloured);
    EXPECT_EQ(first.height(), kMenuEntryHeight);
    EXPECT_EQ(second.height(), kMenuEntryHeight);

    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed image can be larger than the widget on scaled displays, so each rectangle and
    // the 3 px tolerance are multiplied by this ratio.
    const double ratio = image.width() / static_cast<double>(menu.width());
    const auto scaled = [ratio](const QRect& r) {
        return QRect(static_cast<int>(r.x() * ratio), static_cast<int>(r.y() * ratio),
                     static_cast<int>(r.width() * ratio), static_cast<int>(r.height() * ratio));
    };
    EXPECT_EQ(image.pixel(scaled(first).right() - 2, scaled(first).center().y()),
              image.pixel(scaled(second).right() - 2, scaled(second).center().y()));
    const int plainInk = firstInkColumn(image, scaled(first));
    const int colouredInk = firstInkColumn(image, scaled(second));
    ASSERT_GE(plainInk, 0);
    ASSERT_GE(colouredInk, 0);
    EXPECT_LE(std::abs(plainInk - colouredInk), static_cast<int>(3 * ratio));
    menu.hide();
}

// Every phrase made here belongs to deck "D1", which CurrentChallengeTest relies on.
db::Phrase textPhrase(std::string content, std::string cue) {
    db::Phrase row;
    row.deckUuid = "D1";
    row.content = std::move(content);
    row.cue = std::move(cue);
    return row;
}

// Phrases with both parts empty are skipped. A phrase's content and cue sit on adjacent lines, or
// its one non-empty part alone, and phrases are separated by a blank line. Three of the four
// count.
TEST(PhraseClipboardFormatTest, JoinsNonEmptyPhrasesWithBlankLinesAndSkipsEmptyOnes) {
    const std::vector<db::Phrase> phrases{textPhrase("der Hund", "the dog"), textPhrase("", ""),
                                          textPhrase("die Katze", ""), textPhrase("", "the bird")};
    EXPECT_EQ(formatPhrasesForClipboard(phrases), "der Hund\nthe dog\n\ndie Katze\n\nthe bird");
    EXPECT_EQ(countFormattedPhrases(phrases), 3);
    EXPECT_EQ(formatPhrasesForClipboard({textPhrase("", "")}), "");
    EXPECT_EQ(countFormattedPhrases({}), 0);
}

struct DecapitaliseRow {
    const char* name;
    QString text;
    QString expected;
    friend void PrintTo(const DecapitaliseRow& row, std::ostream* os) { *os << row.name; }
};

class DecapitaliseTextTest : public testing::TestWithParam<DecapitaliseRow> {};

TEST_P(DecapitaliseTextTest, TrimsCollapsesSpacesAndLowersTheFirstCharacter) {
    EXPECT_EQ(decapitaliseText(GetParam().text), GetParam().expected);
}

// Whitespace runs are collapsed to one space and trimmed, and only the first character is lowered
// ("Hello World" keeps its capital W). Whitespace alone gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecapitaliseTextTest,
    testing::Values(
        DecapitaliseRow{"SpacesAndCapital", QStringLiteral("  Hello   World  "), QStringLiteral("hello World")},
        DecapitaliseRow{"TabsAndNewlines", QStringLiteral("\tDer\n\nHund "), QStringLiteral("der Hund")},
        DecapitaliseRow{"SpacesOnly", QStringLiteral("   "), QString()},
        DecapitaliseRow{"AlreadyLower", QStringLiteral("abc"), QStringLiteral("abc")},
        DecapitaliseRow{"NonLatin", QStringLiteral("\u00C4pfel"), QStringLiteral("\u00E4pfel")},
        // A first character outside the BMP is lowered whole (U+10400 → U+10428).
        DecapitaliseRow{"SurrogatePair", QStringLiteral("\U00010400x"), QStringLiteral("\U00010428x")}),
    [](const testing::TestParamInfo<DecapitaliseRow>& row) { return std::string(row.param.name); });

// The help text is nine bulleted lines; the first, the sixth and the start of the last are pinned.
TEST(PhraseMetricTest, HelpTextListsTheNineMetricsInOrder) {
    const QStringList lines = phraseMetricsHelpText().split(u'\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.front(), QStringLiteral("  \u2022 Added \u2014 When this phrase was created"));
    EXPECT_EQ(lines[5], QStringLiteral("  \u2022 Best \u0394t \u2014 Best recall interval since last mistake / "
                                       "best recall interval overall"));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("  \u2022 \u0394t \u2014 Scheduled interval: tau")));
}

class CurrentChallengeTest : public testing::Test {
protected:
    // The current phrase is global, so it is cleared after each test to keep it from reaching the
    // next.
    void TearDown() override { CurrentChallenge::setCurrent(std::nullopt); }
};

TEST_F(CurrentChallengeTest, OffersThePhraseOnlyForItsOwnDeck) {
    // A fake clock, so the item's time stamp can be compared exactly.
    const test::FakeClock clock(1'700'000'000'000'000);
    EXPECT_FALSE(CurrentChallenge::forDeck("D1", clock).has_value());

    CurrentChallenge::setCurrent(textPhrase("der Hund", "the dog"));
    EXPECT_FALSE(CurrentChallenge::forDeck("D2", clock).has_value());
    const auto item = CurrentChallenge::forDeck("D1", clock);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item, (app::DisplayHistoryItem{"D1", "der Hund", "the dog", 1'700'000'000'000'000}));
}

// A click calls the tap once. The toggle shows a pointing-hand cursor and takes focus from Tab but
// not from a click.
TEST(InputToggleTest, ClickCallsOnTapAndTheToggleTakesNoFocus) {
    int taps = 0;
    InputToggle toggle(false, [&taps] { ++taps; });
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Toggle typing input"));
    EXPECT_EQ(toggle.cursor().shape(), Qt::PointingHandCursor);
    // A Tab stop that a click does not focus.
    EXPECT_EQ(toggle.focusPolicy(), Qt::TabFocus);
}

// An exception thrown by the tap callback stays inside the click, and the toggle keeps the active
// state it was built with.
TEST(InputToggleTest, AFailingCallbackDoesNotEscapeTheClick) {
    InputToggle toggle(true, [] { throw std::runtime_error("boom"); });
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isActive());
}

}  // namespace
}  // namespace mivor::ui
