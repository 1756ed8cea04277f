#include "ui/search/phrase_search_results.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Counts the resizes of a widget.
class ResizeCounter final : public QObject {
public:
    explicit ResizeCounter(QWidget* widget) : watched(widget) { widget->installEventFilter(this); }
    QWidget* watched;
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        count += event->type() == QEvent::Resize ? 1 : 0;
        return false;
    }
};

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
    PhraseSearchResults* list = new PhraseSearchResults({});

    explicit ShownList(int rows) {
        area.setWidgetResizable(true);
        area.setWidget(list);
        area.resize(360, 500);
        list->setValues(firstRows(rows));
        area.show();
        test::settle();
    }
};

TEST(PhraseSearchResultsTest, APageOfNewRowsIsLaidOutOnceAndWithinOneTurn) {
    ShownList shown(50);
    ResizeCounter resizes(shown.list->row("p0"));
    shown.list->setValues(firstRows(100));
    // What the screen's scroll anchoring relies on: one turn of the event
    // loop later, the new rows stand where they end up. Rows far below the
    // view have no card: their boxes are the rows' measured data.
    QCoreApplication::processEvents();
    std::vector<QRect> afterOneTurn;
    for (int i = 50; i < 100; ++i) {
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
    EXPECT_EQ(shown.list->row("p0"), resizes.watched);
}

TEST(PhraseSearchResultsTest, RowsAddedWhileHiddenShowWithTheList) {
    ShownList shown(20);
    shown.area.hide();
    shown.list->setValues(firstRows(40));
    shown.area.show();
    test::settle();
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
            EXPECT_EQ(row->height(), box->height());
        }
    }
}

}  // namespace
}  // namespace mivor::ui
