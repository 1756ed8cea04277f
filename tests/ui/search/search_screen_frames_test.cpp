// What the results area draws while a search's rows arrive and the page's
// scroll bar appears: once rows have been drawn, every later frame up to the
// settled list keeps the "Found N phrase(s)" line and rows. A frame is
// grabbed after every turn of the event loop, where a paint may come.

#include "ui/search/search_screen.h"

#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/shell/screen_shell.h"

#include "../support/settle.h"
#include "search_screen_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

// Whether `rect` of `image` holds more than one colour: something is drawn
// there.
bool drawnIn(const QImage& image, const QRect& rect) {
    const QRect inside = rect & image.rect();
    if (inside.isEmpty()) {
        return false;
    }
    std::set<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 1) {
                return true;
            }
        }
    }
    return false;
}

struct Frame {
    bool header = false;
    bool rows = false;
    // Where the count line stood, for the fault's text.
    std::string where;
};

class SearchFramesTest;

// How the search starts.
struct Start {
    const char* name;
    std::function<void(SearchFramesTest&, SearchScreen&)> go;
};

class SearchFramesTest : public SearchScreenTest, public testing::WithParamInterface<Start> {
public:
    // A search run from the test's own steps.
    void pressReturn(SearchScreen& shown) {
        QTest::keyClicks(shown.form()->field(), QStringLiteral("cat"));
        QTest::keyClick(shown.form()->field(), Qt::Key_Return);
    }
    void typeAndWait(SearchScreen& shown) {
        QTest::keyClicks(shown.form()->field(), QStringLiteral("cat"));
        m_timers.advance(300ms);
    }

protected:
    // The window as a paint now draws it: the count line and the rows where
    // they stand in the page's view.
    Frame grabFrame(SearchScreen& shown) const {
        QWidget& window = *m_window->scope();
        const QImage image = window.grab().toImage();
        const QWidget* view = shown.shell()->scrollView()->viewport();
        const QRect viewBox(view->mapTo(&window, QPoint(0, 0)), view->size());
        const auto drawn = [&](const QWidget* widget) {
            return widget != nullptr && widget->isVisible() &&
                   drawnIn(image, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()) & viewBox);
        };
        Frame frame;
        const QLabel* count = shown.results()->countLabel();
        frame.header = drawn(count);
        if (count != nullptr) {
            const QRect box(count->mapTo(&window, QPoint(0, 0)), count->size());
            frame.where = " (count line " + std::string(count->isVisible() ? "shown" : "hidden") + " at " +
                          std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
                          std::to_string(box.width()) + "x" + std::to_string(box.height()) + ", view " +
                          std::to_string(viewBox.x()) + "," + std::to_string(viewBox.y()) + " " +
                          std::to_string(viewBox.width()) + "x" + std::to_string(viewBox.height()) + ")";
        }
        for (const db::Phrase& phrase : shown.resultRows()) {
            frame.rows = frame.rows || drawn(shown.results()->row(phrase.phraseUuid));
        }
        return frame;
    }
};

TEST_P(SearchFramesTest, RowsAndTheirCountStayDrawnOnceShown) {
    // Two pages' worth: the first page overflows the view, so the scroll
    // bar appears with the rows.
    addCats(100);
    SearchScreen& shown = open();
    ASSERT_FALSE(shown.shell()->scrollView()->verticalScrollBar()->isVisible());

    GetParam().go(*this, shown);
    std::vector<std::string> faults;
    bool rowsSeen = false;
    for (int turn = 0; turn < 200; ++turn) {
        test::settle(1);
        const Frame frame = grabFrame(shown);
        if (rowsSeen && (!frame.header || !frame.rows)) {
            faults.push_back("turn " + std::to_string(turn) + (frame.header ? "" : ": no count line") +
                             (frame.rows ? "" : ": no rows") + frame.where);
        }
        rowsSeen = rowsSeen || (frame.header && frame.rows);
    }
    EXPECT_TRUE(rowsSeen);
    EXPECT_TRUE(shown.shell()->scrollView()->verticalScrollBar()->isVisible());
    EXPECT_EQ(faults, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SearchFramesTest,
    testing::Values(Start{"Return", [](SearchFramesTest& test, SearchScreen& shown) { test.pressReturn(shown); }},
                    Start{"Typing", [](SearchFramesTest& test, SearchScreen& shown) { test.typeAndWait(shown); }}),
    [](const testing::TestParamInfo<Start>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::search_test
