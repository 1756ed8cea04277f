/*
 * Tests PhraseCard, a widget built from one PhraseCardFields value. The tests cover its texts and
 * selection area, its subtitle and child widgets, and which clicks count as taps. They also check
 * that the setters change the card in place, that a missing trailing widget is refused, and that
 * measurePhraseCard, given only texts and box sizes, predicts the card's own heightForWidth. A
 * 100,000-letter text shows that each pass lays out at most kShownTextLimit characters while a
 * select-all still copies the whole text.
 */
#include "ui/common/phrase_card.h"

#include "core/errors.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/common/text_measure.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// showContent decides whether the card shows the content text and, as the next two tests show,
// whether it gets a selection area of its own.
PhraseCardFields fields(bool showContent) {
    PhraseCardFields result;
    result.phrase.content = "Guten Morgen";
    result.phrase.cue = "Good morning";
    result.trailing = new QPushButton(QStringLiteral("menu"));
    result.showContent = showContent;
    return result;
}

TEST(PhraseCardTest, WithContentItIsItsOwnSelectionArea) {
    PhraseCard card(fields(true));
    ASSERT_NE(card.contentText(), nullptr);
    EXPECT_EQ(card.contentText()->text(), "Guten Morgen");
    EXPECT_EQ(card.cueText()->text(), "Good morning");
    EXPECT_NE(card.selectionArea(), nullptr);
    EXPECT_EQ(SelectionArea::enclosing(card.cueText()), card.selectionArea());
}

TEST(PhraseCardTest, WithoutContentItsCueBelongsToTheEnclosingArea) {
    // With no content the card makes no area of its own, so its cue belongs to the outer
    // SelectionArea placed around it.
    auto* card = new PhraseCard(fields(false));
    SelectionArea outer(card);
    EXPECT_EQ(card->contentText(), nullptr);
    EXPECT_EQ(card->selectionArea(), nullptr);
    EXPECT_EQ(SelectionArea::enclosing(card->cueText()), &outer);
}

TEST(PhraseCardTest, ShowsAGreySubtitleAndTheChildrenBelowTheText) {
    PhraseCardFields input = fields(true);
    input.subtitle = QStringLiteral("Added: 2024-03-05 07:08");
    auto* child = new QWidget;
    input.children.push_back(child);
    PhraseCard card(std::move(input));
    ASSERT_NE(card.subtitleText(), nullptr);
    // 12 px is the subtitle's font pixel size, smaller than the card's text.
    EXPECT_EQ(card.subtitleText()->font().pixelSize(), 12);
    EXPECT_TRUE(card.isAncestorOf(child));
}

TEST(PhraseCardTest, TapOnTheCardCallsOnTapButNotOnItsTrailingControls) {
    int taps = 0;
    PhraseCardFields input = fields(true);
    // The pointer is taken before the fields are moved into the card, so the trailing button can
    // still be clicked afterwards.
    auto* trailing = static_cast<QPushButton*>(input.trailing);
    input.onTap = [&taps] { ++taps; };
    PhraseCard card(std::move(input));
    card.resize(400, 120);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    // A click on the cue text counts as a tap, but a click on the trailing button leaves the count
    // at one.
    QTest::mouseClick(card.cueText(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(trailing, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(PhraseCardTest, SettersChangeTheCardInPlaceAndKeepTapsWorking) {
    int taps = 0;
    PhraseCardFields input = fields(true);
    // With ownSelectionArea off the card makes no area, even though content is shown.
    input.ownSelectionArea = false;
    PhraseCard card(std::move(input));
    EXPECT_EQ(card.selectionArea(), nullptr);
    card.resize(400, 160);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // The pointer is kept to show that setPhrase reuses the same cue widget rather than building a
    // new one.
    SelectableText* cue = card.cueText();

    db::Phrase onlyCue;
    onlyCue.cue = "Only a cue";
    // A phrase with only a cue removes the content text, so contentText becomes null while the cue
    // widget stays.
    card.setPhrase(onlyCue);
    card.setSubtitle(QStringLiteral("2024-03-05 07:08"));
    card.setOnTap([&taps] { ++taps; });
    auto* leading = new QWidget;
    card.setLeading(leading);
    auto* child = new QWidget;
    card.setChildren({child});

    EXPECT_EQ(card.contentText(), nullptr);
    EXPECT_EQ(card.cueText(), cue);
    EXPECT_EQ(card.cueText()->text(), "Only a cue");
    ASSERT_NE(card.subtitleText(), nullptr);
    EXPECT_EQ(card.subtitleText()->text(), "2024-03-05 07:08");
    EXPECT_TRUE(card.isAncestorOf(leading));
    EXPECT_TRUE(card.isAncestorOf(child));
    // A click on the subtitle, added after construction, reaches the callback given to setOnTap.
    QTest::mouseClick(card.subtitleText(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // A QPointer turns null once its widget is destroyed, so these show that the replaced leading
    // and child widgets are deleted, not only detached.
    QPointer<QWidget> oldLeading(leading);
    QPointer<QWidget> oldChild(child);
    card.setLeading(nullptr);
    card.setChildren({});
    card.setSubtitle(std::nullopt);
    // The removed widgets go away through deferred deletion, so the posted DeferredDelete events
    // are flushed before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldLeading.isNull());
    EXPECT_TRUE(oldChild.isNull());
    EXPECT_EQ(card.subtitleText(), nullptr);
}

TEST(PhraseCardTest, RefusesAMissingTrailingElement) {
    PhraseCardFields input;
    // A default PhraseCardFields has no trailing element, and the constructor throws
    // core::ArgumentError for it.
    EXPECT_THROW(PhraseCard{std::move(input)}, core::ArgumentError);
}

// --- A very long text --------------------------------------------------------------

std::string cardLetters(int count) {
    // Letters cycle a to z, so a count of 28 gives the alphabet followed by "ab".
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

// A card lays out what it can show of a text of any length, in every pass
// a list makes (measuring, sizing, laying out, painting), and keeps the
// whole text for a selection's copy.
TEST(PhraseCardTest, ALongTextIsLaidOutOnlyAsFarAsTheCardShowsItAndCopiedWhole) {
    // At 100,000 letters the text is far past kShownTextLimit, so every pass has to cut it.
    const std::string content = cardLetters(100'000);
    PhraseCardFields made = fields(true);
    made.phrase.content = content;
    made.phrase.cue = content;
    // The copy is taken before the move and given to measurePhraseCard; the trailing size reaches
    // the measurer through boxes instead.
    PhraseCardFields described = made;
    described.trailing = nullptr;
    // The probe is made before the card is built, so construction and every later pass happen
    // after it exists.
    LayoutLengthProbe probe;
    PhraseCard card(std::move(made));
    // Calling heightForWidth, show, the posted events, grab, the measurer and sizeHint runs each
    // pass a list makes.
    card.resize(400, card.heightForWidth(400));
    card.show();
    QCoreApplication::sendPostedEvents();
    (void)card.grab();
    PhraseCardBoxes boxes;
    boxes.font = card.font();
    boxes.trailing = QSize(40, 40);
    (void)measurePhraseCard(described, boxes, 400);
    (void)card.contentText()->sizeHint();
    EXPECT_GT(probe.longest(), 0);
    // The limit is kShownTextLimit plus one, for the ellipsis added at the cut.
    EXPECT_LE(probe.longest(), kShownTextLimit + 1);

    const QString whole = QString::fromStdString(content);
    // The shown text is the first kShownTextLimit characters followed by U+2026, the horizontal
    // ellipsis.
    EXPECT_EQ(card.contentText()->shownText(), whole.left(kShownTextLimit) + QChar(0x2026));
    EXPECT_EQ(card.cueText()->shownText(), whole.left(kShownTextLimit) + QChar(0x2026));
    card.selectionArea()->selectAll();
    const std::optional<QString> selected = card.selectionArea()->selectedContent();
    ASSERT_TRUE(selected);
    // Content and cue, each whole, on lines of their own.
    const QStringList parts = selected->trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 2);
    // The size is checked on its own so that a failure reports two lengths rather than printing
    // 100,000-character strings.
    EXPECT_EQ(parts[0].size(), whole.size());
    EXPECT_TRUE(parts[0] == whole && parts[1] == whole);
}

// --- Measured without a card ------------------------------------------------------

struct MeasureCase {
    // subtitle adds a subtitle line, leading adds a checkbox fixed at 48 px wide, and width is the
    // width the height is measured at.
    const char* name;
    std::string content;
    std::string cue;
    bool subtitle;
    bool leading;
    int width;
};

// Lets gtest name each parameter row by its name.
void PrintTo(const MeasureCase& row, std::ostream* os) {
    *os << row.name;
}

class PhraseCardMeasureTest : public testing::TestWithParam<MeasureCase> {};

// A long list measures its rows from their texts; the height must be the
// one the card's own layout takes, or rows would overlap or gape.
TEST_P(PhraseCardMeasureTest, TheMeasuredHeightIsTheCardsOwn) {
    const MeasureCase& given = GetParam();
    PhraseCardFields made;
    made.phrase.content = given.content;
    made.phrase.cue = given.cue;
    made.showContent = true;
    // The same 4 px top and bottom margins reach both the card and the measurer through the copied
    // fields.
    made.margin = QMargins(0, 4, 0, 4);
    if (given.subtitle) {
        made.subtitle = QStringLiteral("Added: 2024-01-02 03:04");
    }
    auto* trailing = new QPushButton(QStringLiteral("menu"));
    made.trailing = trailing;
    QWidget* leading = nullptr;
    if (given.leading) {
        leading = new QCheckBox;
        leading->setFixedWidth(48);
        made.leading = leading;
    }
    // The measurer gets only texts and flags, so the widget pointers are cleared in the copy and
    // the widgets' sizes go in through boxes.
    PhraseCardFields described = made;
    described.trailing = nullptr;
    described.leading = nullptr;
    PhraseCard card(std::move(made));
    PhraseCardBoxes boxes;
    boxes.font = card.font();
    // The sizes come from the very widgets the card holds, so both sides measure the same boxes.
    boxes.trailing = trailing->sizeHint();
    if (leading != nullptr) {
        boxes.leading = leading->sizeHint();
    }
    // A difference of even one pixel would make rows in a long list overlap or leave gaps.
    EXPECT_EQ(measurePhraseCard(described, boxes, given.width), card.heightForWidth(given.width));
}

// The cases cover one line each, an empty cue, wrapping at 260 px, line feeds with an unbreakable
// long word at 200 px, a leading checkbox, a width narrower than the controls, and texts past the
// shown limit.
INSTANTIATE_TEST_SUITE_P(
    PhraseCard, PhraseCardMeasureTest,
    testing::Values(
        MeasureCase{"OneLineEach", "Guten Morgen", "Good morning", true, false, 400},
        MeasureCase{"ContentOnly", "Hallo", "", false, false, 400},
        MeasureCase{"WrappingContentAndCue",
                    "Ein ziemlich langer Satz, der auf dieser Breite mehrmals umbrechen muss, um zu passen",
                    "A rather long sentence that has to wrap several times at this width to fit", true, false, 260},
        MeasureCase{"LineFeedsAndALongWord", "erste Zeile\nzweite Zeile\nDonaudampfschifffahrtsgesellschaft",
                    "cue", true, false, 200},
        MeasureCase{"SelectingWithTheBox", "Guten Morgen", "Good morning", true, true, 400},
        MeasureCase{"NarrowerThanTheControls", "Guten Morgen", "Good morning", true, true, 90},
        MeasureCase{"PastTheShownLimit", cardLetters(100'000), "cue " + cardLetters(3'000), true, false, 400}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
