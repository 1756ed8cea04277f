#include "ui/common/phrase_card.h"

#include "core/errors.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace mivor::ui {
namespace {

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
    EXPECT_EQ(card.subtitleText()->font().pixelSize(), 12);
    EXPECT_TRUE(card.isAncestorOf(child));
}

TEST(PhraseCardTest, TapOnTheCardCallsOnTapButNotOnItsTrailingControls) {
    int taps = 0;
    PhraseCardFields input = fields(true);
    auto* trailing = static_cast<QPushButton*>(input.trailing);
    input.onTap = [&taps] { ++taps; };
    PhraseCard card(std::move(input));
    card.resize(400, 120);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    QTest::mouseClick(card.cueText(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(trailing, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(PhraseCardTest, SettersChangeTheCardInPlaceAndKeepTapsWorking) {
    int taps = 0;
    PhraseCardFields input = fields(true);
    input.ownSelectionArea = false;
    PhraseCard card(std::move(input));
    EXPECT_EQ(card.selectionArea(), nullptr);
    card.resize(400, 160);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    SelectableText* cue = card.cueText();

    db::Phrase onlyCue;
    onlyCue.cue = "Only a cue";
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
    QTest::mouseClick(card.subtitleText(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    QPointer<QWidget> oldLeading(leading);
    QPointer<QWidget> oldChild(child);
    card.setLeading(nullptr);
    card.setChildren({});
    card.setSubtitle(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldLeading.isNull());
    EXPECT_TRUE(oldChild.isNull());
    EXPECT_EQ(card.subtitleText(), nullptr);
}

TEST(PhraseCardTest, RefusesAMissingTrailingElement) {
    PhraseCardFields input;
    EXPECT_THROW(PhraseCard{std::move(input)}, core::ArgumentError);
}

}  // namespace
}  // namespace mivor::ui
