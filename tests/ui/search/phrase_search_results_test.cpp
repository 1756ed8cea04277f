/*
 * Checks PhraseSearchResults inside a shown scroll area, as the search screen uses it. setValues
 * and appendPage lay out the phrases as rows. rowBox gives each row's box, even for rows far from
 * the view that have no card. row gives a row's card widget or null. The tests require that new
 * rows stand in their final boxes one event-loop turn after a page is set, and that rows added
 * while hidden appear with the list. They also require that a list built page by page matches one
 * given the same values at once.
 */
#include "ui/search/phrase_search_results.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Counts the resizes of a widget.
class ResizeCounter final : public QObject {
public:
    // The filter goes on the given widget only. The widget pointer is kept so a test can later
    // check the list still holds the same card.
    explicit ResizeCounter(QWidget* widget) : watched(widget) { widget->installEventFilter(this); }
    QWidget* watched;
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        count += event->type() == QEvent::Resize ? 1 : 0;
        // Returning false lets every event reach the widget unchanged.
        return false;
    }
};

// Every third phrase, those with i % 3 == 0, is long enough to wrap, so row heights vary.
// totalCount stays at 1000, above every count the tests pass.
PhraseSearchResultsValues firstRows(int count) {
    PhraseSearchResultsValues values;
    for (int i = 0; i < count; ++i) {
        db::Phrase phrase;
        phrase.phraseUuid = "p" + std::to_string(i);
        phrase.content = "Phrase " + std::to_string(i) +
                         (i % 3 == 0 ? " that is long enough to wrap onto a second line" : "");
        phrase.cue = "Cue " + std::to_string(i);
        values.phrases.push_back(phrase);
    }
    values.totalCount = 1000;
    return values;
}

// A list in a shown scroll area, as on the search screen.
struct ShownList {
    QScrollArea area;
    // The area takes ownership of the list in setWidget; the pointer stays for the tests' calls.
    PhraseSearchResults* list = new PhraseSearchResults({});

    explicit ShownList(int rows) {
        // The list takes the area's width, 360 px less the frame, so wrapping is the same in every
        // ShownList.
        area.setWidgetResizable(true);
        area.setWidget(list);
        area.resize(360, 500);
        // Values are set before the area is shown.
        list->setValues(firstRows(rows));
        area.show();
        test::settle();
    }
};

TEST(PhraseSearchResultsTest, APageOfNewRowsIsLaidOutOnceAndWithinOneTurn) {
    ShownList shown(50);
    // The counter watches the first row's card, which the rows appended below are expected to
    // leave alone.
    ResizeCounter resizes(shown.list->row("p0"));
    shown.list->setValues(firstRows(100));
    // What the screen's scroll anchoring relies on: one turn of the event
    // loop later, the new rows stand where they end up. Rows far below the
    // view have no card: their boxes are the rows' measured data.
    QCoreApplication::processEvents();
    std::vector<QRect> afterOneTurn;
    for (int i = 50; i < 100; ++i) {
        // Boxes are taken in the list's own coordinates.
        const std::optional<QRect> box = shown.list->rowBox("p" + std::to_string(i), shown.list);
        ASSERT_TRUE(box.has_value());
        EXPECT_GT(box->height(), 0);
        afterOneTurn.push_back(*box);
    }
    test::settle();
    for (int i = 50; i < 100; ++i) {
        const std::optional<QRect> settled = shown.list->rowBox("p" + std::to_string(i), shown.list);
        EXPECT_EQ(afterOneTurn[static_cast<std::size_t>(i - 50)], settled) << "row " << i;
    }
    // The first row's card stays as it was: appending does not lay the
    // loaded rows out again.
    EXPECT_LE(resizes.count, 3);
    // The same pointer as before, so the card was kept and not replaced.
    EXPECT_EQ(shown.list->row("p0"), resizes.watched);
}

TEST(PhraseSearchResultsTest, RowsAddedWhileHiddenShowWithTheList) {
    ShownList shown(20);
    shown.area.hide();
    shown.list->setValues(firstRows(40));
    shown.area.show();
    test::settle();
    // The viewport in its own coordinates, to match boxes asked for relative to the viewport.
    const QRect view(QPoint(0, 0), shown.area.viewport()->size());
    for (int i = 0; i < 40; ++i) {
        const std::string key = "p" + std::to_string(i);
        const std::optional<QRect> box = shown.list->rowBox(key, shown.area.viewport());
        ASSERT_TRUE(box.has_value());
        EXPECT_GT(box->height(), 0);
        if (box->intersects(view)) {
            QWidget* row = shown.list->row(key);
            ASSERT_NE(row, nullptr) << "row " << i;
            EXPECT_TRUE(row->isVisible()) << "row " << i;
            // The card's height must match the box the list reports for it.
            EXPECT_EQ(row->height(), box->height());
        }
    }
}

struct PageCase {
    const char* name;
    // The seed fixes the random page sizes, repeats and settles, so each case replays the same
    // sequence.
    std::uint32_t seed;
    bool selectionMode;
};

// Found by argument-dependent lookup, so failures print the case's name.
void PrintTo(const PageCase& row, std::ostream* os) {
    *os << row.name;
}

class PhraseSearchResultsPageTest : public testing::TestWithParam<PageCase> {};

// Pages appended one by one (some phrases listed again, the progress row
// shown and hidden between them, quick views and selections open) show the
// same rows in the same boxes as the values given at once.
TEST_P(PhraseSearchResultsPageTest, AppendedPagesShowWhatTheSameValuesGivenAtOnceShow) {
    std::mt19937 random(GetParam().seed);
    PhraseSearchResultsValues all = firstRows(400);
    // Every seventh phrase gets a quick view; in selection mode every fifth is selected.
    for (int i = 0; i < 400; i += 7) {
        all.quickViewUuids.insert("p" + std::to_string(i));
    }
    if (GetParam().selectionMode) {
        all.selectionMode = true;
        for (int i = 0; i < 400; i += 5) {
            all.selectedUuids.insert("p" + std::to_string(i));
        }
    }
    PhraseSearchResultsValues start = all;
    start.phrases.resize(50);
    ShownList paged(0);
    paged.list->setValues(start);
    // given holds everything passed to the list, in order, repeats included.
    std::vector<db::Phrase> given(start.phrases);
    std::size_t next = 50;
    while (next < all.phrases.size()) {
        // Pages hold 1 to 50 phrases. For example, next 50 with random() % 50 giving 9 yields end
        // 60, a page of 10. The last page clamps at 400.
        const std::size_t end = std::min(next + 1 + random() % 50, all.phrases.size());
        std::vector<db::Phrase> page(all.phrases.begin() + static_cast<std::ptrdiff_t>(next),
                                     all.phrases.begin() + static_cast<std::ptrdiff_t>(end));
        next += page.size();
        if (random() % 4 == 0) {
            // Roughly one page in four repeats a phrase already given. The repeat is recorded in
            // given, yet the row count must stay at 400.
            page.push_back(given[random() % given.size()]);  // listed again
        }
        // The progress row is shown before each page; about half the time a settle lets it lay out
        // first.
        paged.list->setLoadingMore(true);
        if (random() % 2 == 0) {
            test::settle();
        }
        // The second argument is true for roughly one page in five.
        paged.list->appendPage(page, random() % 5 == 0);
        given.insert(given.end(), page.begin(), page.end());
        if (random() % 3 == 0) {
            test::settle();
        }
    }
    test::settle();
    PhraseSearchResultsValues atOnce = all;
    atOnce.phrases = given;
    // Copied from the paged list, so both lists agree on the progress row however the appends left
    // it.
    atOnce.isLoadingMore = paged.list->values().isLoadingMore;
    ShownList whole(0);
    whole.list->setValues(atOnce);
    test::settle();

    // The values keep the repeats in order, even though no extra rows appear.
    EXPECT_EQ(paged.list->values().phrases, given);
    ASSERT_EQ(paged.list->rowCount(), whole.list->rowCount());
    EXPECT_EQ(paged.list->rowCount(), 400);
    EXPECT_EQ(paged.list->loadingMoreRow() != nullptr, whole.list->loadingMoreRow() != nullptr);
    for (const db::Phrase& phrase : all.phrases) {
        EXPECT_EQ(paged.list->rowBox(phrase.phraseUuid, paged.list), whole.list->rowBox(phrase.phraseUuid, whole.list))
            << phrase.phraseUuid;
    }
    ASSERT_NE(paged.list->row("p0"), nullptr);
    for (int i = 0; i < 400; ++i) {
        QWidget* row = paged.list->row("p" + std::to_string(i));
        EXPECT_EQ(row != nullptr, whole.list->row("p" + std::to_string(i)) != nullptr) << "row " << i;
        if (row != nullptr) {
            // Object names follow the phrase id, so each card is the one for its own phrase.
            EXPECT_EQ(row->objectName(), QStringLiteral("result_item_p") + QString::number(i));
        }
    }
}

// Two fixed seeds per mode, browsing and selecting.
INSTANTIATE_TEST_SUITE_P(PhraseSearchResults, PhraseSearchResultsPageTest,
                         testing::Values(PageCase{"Seed1Browsing", 1, false}, PageCase{"Seed2Browsing", 2, false},
                                         PageCase{"Seed3Selecting", 3, true}, PageCase{"Seed4Selecting", 4, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
