#include "ui/search/phrase_search_results.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Counts the resizes of a widget.
class ResizeCounter final : public QObject {
public:
    explicit ResizeCounter(QWidget* widget) { widget->installEventFilter(this); }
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
    // loop later, the new rows stand where they end up.
    QCoreApplication::processEvents();
    std::vector<QRect> afterOneTurn;
    for (int i = 50; i < 100; ++i) {
        QWidget* row = shown.list->row("p" + std::to_string(i));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        afterOneTurn.push_back(row->geometry());
    }
    test::settle();
    for (int i = 50; i < 100; ++i) {
        const QRect settled = shown.list->row("p" + std::to_string(i))->geometry();
        EXPECT_EQ(afterOneTurn[static_cast<std::size_t>(i - 50)], settled) << "row " << i;
    }
    // Until the scroll area grows the page, every pass over the list
    // squeezes the old rows anew: once for the page, once when it has grown.
    // Shown one at a time, each new row would lay the whole list out again.
    EXPECT_LE(resizes.count, 3);
}

TEST(PhraseSearchResultsTest, RowsAddedWhileHiddenShowWithTheList) {
    ShownList shown(20);
    shown.area.hide();
    shown.list->setValues(firstRows(40));
    shown.area.show();
    test::settle();
    for (int i = 0; i < 40; ++i) {
        QWidget* row = shown.list->row("p" + std::to_string(i));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible()) << "row " << i;
        EXPECT_GT(row->height(), 0);
    }
}

}  // namespace
}  // namespace mivor::ui
