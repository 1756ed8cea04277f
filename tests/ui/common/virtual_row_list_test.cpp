#include "ui/common/virtual_row_list.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

constexpr int kMinHeight = 20;

// Rows of mixed heights (20 to 139 px) shown as labels naming their row.
class LabelRows final : public VirtualRowList::Delegate {
public:
    int measureRow(std::size_t index, int /*width*/) override {
        ++measured;
        return kMinHeight + static_cast<int>((index * 37) % 120);
    }
    QWidget* makeRowWidget() override {
        ++made;
        return new QLabel;
    }
    void bindRowWidget(QWidget& widget, std::size_t index) override {
        static_cast<QLabel&>(widget).setText(QString::number(index));
    }

    int measured = 0;
    int made = 0;
};

std::vector<VirtualRowList::Row> keys(std::size_t count, std::size_t from = 0) {
    std::vector<VirtualRowList::Row> rows;
    for (std::size_t i = from; i < from + count; ++i) {
        rows.push_back({"r" + std::to_string(i), 1});
    }
    return rows;
}

// The list on its page under a 120 px header, with a 200 px band margin.
void standUnderAHeader(QWidget& page, VirtualRowList& list) {
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel(QStringLiteral("header"));
    header->setFixedHeight(120);
    column->addWidget(header);
    column->addWidget(&list);
    column->addStretch(1);
    list.setSpacing(4);
    list.setMargin(200);
}

// A list on a page in a shown scroll area, under a header, as on a screen.
struct ShownList {
    LabelRows delegate;
    QScrollArea area;
    QWidget* page = new QWidget;
    VirtualRowList* list = new VirtualRowList(delegate);

    ShownList(std::size_t rows, int viewport) {
        standUnderAHeader(*page, *list);
        area.setWidgetResizable(true);
        area.setWidget(page);
        area.resize(360, viewport);
        list->setRows(keys(rows));
        area.show();
        test::settle();
    }

    QScrollBar& bar() { return *area.verticalScrollBar(); }
    // The row's top on the page.
    int pageTop(std::size_t index) { return list->rowRect(index).top() + list->mapTo(page, QPoint()).y(); }
    // Every bound widget stands at its row's box.
    void expectWidgetsAtTheirRows() {
        for (std::size_t i = 0; i < list->rowCount(); ++i) {
            if (QWidget* widget = list->widgetFor(i)) {
                EXPECT_EQ(widget->geometry(), list->rowRect(i)) << "row " << i;
                EXPECT_EQ(static_cast<QLabel*>(widget)->text(), QString::number(i));
            }
        }
    }
};

struct BoundCase {
    const char* name;
    std::size_t rows;
    int viewport;
};

void PrintTo(const BoundCase& row, std::ostream* os) {
    *os << row.name;
}

class VirtualRowListBoundTest : public testing::TestWithParam<BoundCase> {};

// However many rows are loaded, the widgets are those of a viewport and its
// margins, and every row can be scrolled to and shows its own widget.
TEST_P(VirtualRowListBoundTest, WidgetsStayBoundedWhileEveryRowIsReachable) {
    const BoundCase& given = GetParam();
    ShownList shown(given.rows, given.viewport);
    // The band is the viewport and 200 px on either side; rows are at
    // least 20 px, and one row may cross each edge.
    const std::size_t bound = static_cast<std::size_t>((given.viewport + 2 * 200) / (kMinHeight + 4) + 2);
    EXPECT_LE(shown.list->widgetCount(), bound);
    std::vector<std::size_t> targets = {0, given.rows / 3, given.rows / 2, given.rows - 1};
    for (std::size_t i = 7; i < given.rows; i += given.rows / 9 + 1) {
        targets.push_back(i);
    }
    for (const std::size_t target : targets) {
        shown.bar().setValue(shown.pageTop(target));
        QWidget* widget = shown.list->widgetFor(target);
        ASSERT_NE(widget, nullptr) << "row " << target;
        EXPECT_TRUE(widget->isVisible()) << "row " << target;
        EXPECT_LE(shown.list->widgetCount(), bound) << "at row " << target;
        shown.expectWidgetsAtTheirRows();
    }
    // Scrolling made no widget beyond those the band ever needed at once.
    EXPECT_LE(static_cast<std::size_t>(shown.delegate.made), bound);
}

INSTANTIATE_TEST_SUITE_P(VirtualRowList, VirtualRowListBoundTest,
                         testing::Values(BoundCase{"FewRowsSmallView", 50, 200},
                                         BoundCase{"FewRowsTallView", 50, 800},
                                         BoundCase{"ManyRowsSmallView", 5000, 200},
                                         BoundCase{"ManyRowsTallView", 5000, 800}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VirtualRowListTest, APageAppendedWhileScrolledKeepsTheVisibleRowWhereItWas) {
    ShownList shown(50, 400);
    shown.bar().setValue(shown.pageTop(30) + 7);
    QWidget* widget = shown.list->widgetFor(30);
    ASSERT_NE(widget, nullptr);
    const QPoint before = widget->mapTo(shown.area.viewport(), QPoint());
    const int measuredBefore = shown.delegate.measured;
    shown.list->setRows(keys(100));
    test::settle();
    EXPECT_EQ(shown.list->widgetFor(30), widget);
    EXPECT_EQ(widget->mapTo(shown.area.viewport(), QPoint()), before);
    // Only the new rows were measured.
    EXPECT_EQ(shown.delegate.measured - measuredBefore, 50);
    EXPECT_GT(shown.bar().maximum(), shown.pageTop(99) - shown.area.viewport()->height());
}

TEST(VirtualRowListTest, ARowWithANewRevisionIsMeasuredAndBoundAgainAndAKeyListedTwiceShowsOnce) {
    ShownList shown(10, 400);
    QWidget* widget = shown.list->widgetFor(2);
    ASSERT_NE(widget, nullptr);
    static_cast<QLabel*>(widget)->setText(QStringLiteral("stale"));
    std::vector<VirtualRowList::Row> rows = keys(10);
    rows[2].revision = 2;
    rows.push_back({"r0", 1});
    const int measuredBefore = shown.delegate.measured;
    shown.list->setRows(rows);
    EXPECT_EQ(shown.list->rowCount(), 10U);
    EXPECT_EQ(shown.delegate.measured - measuredBefore, 1);
    EXPECT_EQ(shown.list->widgetFor(2), widget);
    EXPECT_EQ(static_cast<QLabel*>(widget)->text(), QStringLiteral("2"));
}

TEST(VirtualRowListTest, RowsAtYAreTheRowsBoxesAndTheSpacingHoldsNone) {
    ShownList shown(20, 400);
    for (std::size_t i = 0; i < 20; ++i) {
        const QRect box = shown.list->rowRect(i);
        EXPECT_EQ(shown.list->rowAtY(box.top()), i);
        EXPECT_EQ(shown.list->rowAtY(box.bottom()), i);
        if (i + 1 < 20) {
            EXPECT_EQ(shown.list->rowAtY(box.bottom() + 1), std::nullopt) << "spacing after " << i;
        }
    }
    EXPECT_EQ(shown.list->rowAtY(-1), std::nullopt);
    EXPECT_EQ(shown.list->rowAtY(shown.list->contentHeight()), std::nullopt);
}

TEST(VirtualRowListTest, ClosingTheListDestroysItsRowWidgets) {
    auto shown = std::make_unique<ShownList>(500, 400);
    std::vector<QPointer<QWidget>> widgets;
    for (std::size_t i = 0; i < 500; ++i) {
        if (QWidget* widget = shown->list->widgetFor(i)) {
            widgets.emplace_back(widget);
        }
    }
    ASSERT_FALSE(widgets.empty());
    shown.reset();
    for (const QPointer<QWidget>& widget : widgets) {
        EXPECT_TRUE(widget.isNull());
    }
}

// Rows shown as buttons naming their keys, which take the keyboard as a
// card's controls do; `keys` follows the rows the list is given.
class ButtonRows final : public VirtualRowList::Delegate {
public:
    int measureRow(std::size_t index, int /*width*/) override { return kMinHeight + static_cast<int>((index * 37) % 120); }
    QWidget* makeRowWidget() override {
        auto* button = new QPushButton;
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }
    void bindRowWidget(QWidget& widget, std::size_t index) override {
        static_cast<QPushButton&>(widget).setText(QString::fromStdString(keys.at(index)));
    }

    std::vector<std::string> keys;
};

struct DroppedRowsCase {
    const char* name;
    // The rows dropped at once, the focused one among them.
    std::vector<std::size_t> dropped;
    std::size_t focused;
};

void PrintTo(const DroppedRowsCase& row, std::ostream* os) {
    *os << row.name;
}

class VirtualRowListDroppedRowsTest : public testing::TestWithParam<DroppedRowsCase> {};

// Rows taken out while one of them holds the keyboard: Qt hands the focus
// to the next control as it hides that row's widget, and the scroll area
// scrolls it into view, which moves the page and places the widgets again
// in the middle of the drop. Every dropped row's widget goes all the same,
// and the rows left stand in their places, placed again on later scrolls.
TEST_P(VirtualRowListDroppedRowsTest, EveryDroppedRowLeavesWhileTheFocusMovesOnAndThePageScrolls) {
    const DroppedRowsCase& given = GetParam();
    ButtonRows delegate;
    QScrollArea area;
    auto* page = new QWidget;
    auto* list = new VirtualRowList(delegate);
    standUnderAHeader(*page, *list);
    area.setWidgetResizable(true);
    area.setWidget(page);
    for (const VirtualRowList::Row& row : keys(60)) {
        delegate.keys.push_back(row.key);
    }
    list->setRows(keys(60));
    area.resize(360, 400);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    test::settle();
    // The row after the focused one stands across the view's bottom edge.
    QScrollBar& bar = *area.verticalScrollBar();
    const int nextTop = list->rowRect(given.focused + 1).top() + list->mapTo(page, QPoint()).y();
    bar.setValue(nextTop + 5 - area.viewport()->height());
    test::settle();
    QWidget* focused = list->widgetFor(given.focused);
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);
    const int offset = bar.value();

    std::vector<VirtualRowList::Row> rows;
    std::vector<std::string> left;
    for (const VirtualRowList::Row& row : keys(60)) {
        const bool drop = std::any_of(given.dropped.begin(), given.dropped.end(),
                                      [&](std::size_t i) { return row.key == "r" + std::to_string(i); });
        if (!drop) {
            rows.push_back(row);
            left.push_back(row.key);
        }
    }
    delegate.keys = left;
    list->setRows(rows);
    // The focus went on, and its scroll moved the page.
    EXPECT_NE(QApplication::focusWidget(), focused);
    EXPECT_NE(bar.value(), offset);

    const auto check = [&](const char* when) {
        ASSERT_EQ(list->rowCount(), left.size()) << when;
        int shownWidgets = 0;
        for (QWidget* child : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            shownWidgets += child->isVisible() ? 1 : 0;
        }
        int bound = 0;
        for (std::size_t i = 0; i < list->rowCount(); ++i) {
            QWidget* widget = list->widgetFor(i);
            if (widget == nullptr) {
                continue;
            }
            ++bound;
            EXPECT_TRUE(widget->isVisible()) << when << ": row " << left[i];
            EXPECT_EQ(widget->geometry(), list->rowRect(i)) << when << ": row " << left[i];
            EXPECT_EQ(static_cast<QPushButton*>(widget)->text().toStdString(), left[i]) << when;
        }
        // No widget stands for a dropped row.
        EXPECT_EQ(shownWidgets, bound) << when;
        EXPECT_GT(bound, 0) << when;
    };
    check("after the drop");
    test::settle();
    check("settled");
    bar.setValue(0);
    test::settle();
    check("scrolled to the top");
    bar.setValue(bar.maximum());
    test::settle();
    check("scrolled to the end");
}

INSTANTIATE_TEST_SUITE_P(VirtualRowList, VirtualRowListDroppedRowsTest,
                         testing::Values(DroppedRowsCase{"TheFocusedRowAlone", {20}, 20},
                                         DroppedRowsCase{"TheFocusedRowAndOneAbove", {18, 20}, 20},
                                         DroppedRowsCase{"TheFocusedRowAndOneBelow", {20, 23}, 20},
                                         DroppedRowsCase{"TwoAdjacentRows", {20, 21}, 20}),
                         [](const auto& row) { return std::string(row.param.name); });

// Rows whose height follows the width, as wrapped text does: 3 to 42 words
// of 60 px, 18 px a line.
int wrappedHeight(std::size_t index, int width) {
    const int words = 3 + static_cast<int>((index * 53) % 40);
    const int perLine = std::max(1, width / 60);
    return 8 + 18 * ((words + perLine - 1) / perLine);
}

class WrappingRows final : public VirtualRowList::Delegate {
public:
    int measureRow(std::size_t index, int width) override {
        ++measured;
        return wrappedHeight(index, width);
    }
    QWidget* makeRowWidget() override { return new QLabel; }
    void bindRowWidget(QWidget& widget, std::size_t index) override {
        static_cast<QLabel&>(widget).setText(QString::number(index));
    }

    int measured = 0;
};

// A list under a header on the page of a scroll area that is a child of a
// shown window, so that resizing the area is one synchronous step, as a
// window's resize reaches the page.
struct WrappedList {
    WrappingRows delegate;
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    QWidget* page = new QWidget;
    VirtualRowList* list = new VirtualRowList(delegate);

    explicit WrappedList(int width) {
        standUnderAHeader(*page, *list);
        area->setWidgetResizable(true);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setWidget(page);
        area->setGeometry(0, 0, width, 500);
        window.resize(800, 600);
        window.show();
        test::settle();
    }

    QScrollBar& bar() { return *area->verticalScrollBar(); }
    int viewportTop(std::size_t index) {
        return list->mapTo(area->viewport(), list->rowRect(index).topLeft()).y();
    }
    std::optional<std::size_t> firstInSight() {
        const int top = std::max(0, list->mapFrom(area->viewport(), QPoint()).y());
        for (std::size_t i = list->rowAtY(top).value_or(0); i < list->rowCount(); ++i) {
            if (list->rowRect(i).bottom() >= top) {
                return i;
            }
        }
        return std::nullopt;
    }
    // Every bound widget that crosses the viewport has the height of its
    // row at the list's width.
    void expectRowsInSightMeasured() {
        const QRect view(list->mapFrom(area->viewport(), QPoint()), area->viewport()->size());
        for (std::size_t i = 0; i < list->rowCount(); ++i) {
            QWidget* widget = list->widgetFor(i);
            if (widget != nullptr && widget->geometry().intersects(view)) {
                EXPECT_EQ(widget->height(), wrappedHeight(i, list->width())) << "row " << i;
            }
        }
    }
};

// Making the window narrower measures the rows in sight at once and the
// rest a batch at a time, each once, while the row at the top of the view
// stays where it was.
TEST(VirtualRowListTest, AResizeMeasuresTheRowsInSightAtOnceAndTheRestLaterWithoutMovingWhatIsInSight) {
    WrappedList shown(620);
    shown.list->setRows(keys(3000));
    test::settle();
    shown.bar().setValue(shown.bar().maximum() / 2);
    test::settle();
    const std::optional<std::size_t> top = shown.firstInSight();
    ASSERT_TRUE(top.has_value());
    const int y = shown.viewportTop(*top);
    const int measured = shown.delegate.measured;

    shown.area->resize(380, 500);
    EXPECT_LT(shown.delegate.measured - measured, 100);
    EXPECT_TRUE(shown.list->isMeasuring());
    EXPECT_EQ(shown.viewportTop(*top), y);
    shown.expectRowsInSightMeasured();

    test::settle();
    EXPECT_FALSE(shown.list->isMeasuring());
    EXPECT_EQ(shown.delegate.measured - measured, 3000);
    EXPECT_EQ(shown.firstInSight(), top);
    EXPECT_EQ(shown.viewportTop(*top), y);
    shown.expectRowsInSightMeasured();
    EXPECT_EQ(shown.list->contentHeight(), shown.list->rowRect(2999).bottom() + 1);
}

struct LazyCase {
    const char* name;
    std::uint32_t seed;
};

void PrintTo(const LazyCase& row, std::ostream* os) {
    *os << row.name;
}

class VirtualRowListLazyTest : public testing::TestWithParam<LazyCase> {};

// Pages appended, widths changed and scrolls in any order, with the
// batches sometimes caught up in between and sometimes not: once settled,
// every row lies where a list given the same rows at once puts it, and the
// widgets in sight stand at those boxes.
TEST_P(VirtualRowListLazyTest, AfterAppendsAndResizesTheRowsLieAsInAListBuiltFromScratch) {
    std::mt19937 random(GetParam().seed);
    WrappedList grown(500);
    std::size_t count = 0;
    for (int step = 0; step < 24; ++step) {
        switch (random() % 3) {
            case 0:
                grown.list->appendRows(keys(50, count));
                count += 50;
                break;
            case 1:
                grown.area->resize(200 + static_cast<int>(random() % 500), 500);
                break;
            default: {
                const auto range = static_cast<std::uint32_t>(grown.bar().maximum() + 1);
                grown.bar().setValue(static_cast<int>(random() % range));
                break;
            }
        }
        if (random() % 2 == 0) {
            test::settle();
        }
    }
    test::settle();
    WrappedList fresh(grown.area->width());
    fresh.list->setRows(keys(count));
    test::settle();
    ASSERT_EQ(grown.list->width(), fresh.list->width());
    ASSERT_EQ(grown.list->rowCount(), count);
    EXPECT_EQ(grown.list->contentHeight(), fresh.list->contentHeight());
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(grown.list->rowRect(i), fresh.list->rowRect(i)) << "row " << i;
    }
    fresh.bar().setValue(grown.bar().value());
    test::settle();
    for (std::size_t i = 0; i < count; ++i) {
        QWidget* widget = grown.list->widgetFor(i);
        EXPECT_EQ(widget != nullptr, fresh.list->widgetFor(i) != nullptr) << "row " << i;
        if (widget != nullptr) {
            EXPECT_EQ(widget->geometry(), fresh.list->rowRect(i)) << "row " << i;
            EXPECT_EQ(static_cast<QLabel*>(widget)->text(), QString::number(i));
        }
    }
    grown.expectRowsInSightMeasured();
}

INSTANTIATE_TEST_SUITE_P(VirtualRowList, VirtualRowListLazyTest,
                         testing::Values(LazyCase{"Seed1", 1}, LazyCase{"Seed2", 2}, LazyCase{"Seed3", 3},
                                         LazyCase{"Seed4", 4}, LazyCase{"Seed5", 5}, LazyCase{"Seed6", 6},
                                         LazyCase{"Seed7", 7}, LazyCase{"Seed8", 8}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
