// Menus and drop-down lists stay inside the free area of the screen: one
// row per menu with its window at each edge of the screen, the widget that
// opens it at the window's lower right corner.

#include "ui/add_phrase/add_phrase_list.h"
#include "ui/common/history_card_trailing.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks_common/deck_dropdown.h"

#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScreenWorld;

enum class Edge { left, top, right, bottom };

// Opens the menu of a widget it places in `host`; gives the pop-up window.
using MenuOpener = std::function<QWidget*(QWidget* host)>;

// One test row: the gtest name, the function that opens the menu, and the screen edge its host
// window is pushed against.
struct MenuRow {
    std::string name;
    MenuOpener open;
    Edge edge;

    friend void PrintTo(const MenuRow& row, std::ostream* os) { *os << row.name; }
};

// The long German and English texts widen the card; the empty callbacks only fill the fields,
// since no menu item is chosen.
QWidget* historyCardMenu(QWidget* host) {
    HistoryCardTrailingFields fields;
    fields.content = QStringLiteral("der Hund mit dem langen Namen");
    fields.cue = QStringLiteral("the dog with the long name");
    fields.onCopyContent = [] {};
    fields.onCopyCue = [] {};
    fields.onIForgot = [] {};
    auto* trailing = new HistoryCardTrailing(std::move(fields), host);
    host->layout()->addWidget(trailing);
    test::settle();
    // Clicking the options button opens the card's menu, and `menu()` is returned as the pop-up to
    // check.
    QTest::mouseClick(trailing->optionsButton(), Qt::LeftButton);
    return trailing->menu();
}

QWidget* addListCardMenu(QWidget* host) {
    auto* item = new AddPhraseItem(
        ScreenWorld::makePhrase("p1", "d1", "der Hund mit dem langen Namen", "the dog"),
        std::make_shared<AddPhraseListActions>(), false, false, false, host);
    host->layout()->addWidget(item);
    test::settle();
    QTest::mouseClick(item->optionsButton(), Qt::LeftButton);
    test::settle();
    return item->menu();
}

QWidget* deckDropdownMenu(QWidget* host) {
    std::vector<db::Deck> decks;
    // Twelve decks with long names give the list enough height and width to run past an edge if it
    // were placed without regard to the screen.
    for (int i = 0; i < 12; ++i) {
        decks.push_back(ScreenWorld::makeDeck("d" + std::to_string(i),
                                              "A deck with a long name " + std::to_string(i)));
    }
    auto* dropdown = new DeckDropdown(
        decks, std::string("d1"), [](const std::string&) {}, {}, host);
    host->layout()->addWidget(dropdown);
    test::settle();
    dropdown->toggleMenu();
    return dropdown->menu();
}

QWidget* languageList(QWidget* host) {
    LanguageDropdownFields fields;
    fields.selected = "eng";
    auto* dropdown = new LanguageDropdown(QStringLiteral("source"), std::move(fields), host);
    host->layout()->addWidget(dropdown);
    test::settle();
    dropdown->openMenu();
    return dropdown->menu();
}

class MenuOnScreenTest : public testing::TestWithParam<MenuRow> {};

TEST_P(MenuOnScreenTest, StaysInsideTheScreensFreeArea) {
    // In Qt, the available geometry leaves out the areas the window manager reserves, such as task
    // bars, so that is the area a pop-up must fit in.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    const QSize size(320, 160);
    // The window starts centred; the switch then moves one coordinate. With a free area of
    // 1920x1040 at 0,0, the centre is 959,519, so the window starts at 799,439.
    QPoint at = free.center() - QPoint(size.width() / 2, size.height() / 2);
    switch (GetParam().edge) {
        case Edge::left:
            at.setX(free.left());
            break;
        case Edge::top:
            at.setY(free.top());
            break;
        case Edge::right:
            // `right()` is `left + width - 1`, hence the +1. For 1920 wide: 1919 + 1 - 320 = 1600,
            // so the window spans 1600 to 1919 and touches the edge.
            at.setX(free.right() + 1 - size.width());
            break;
        case Edge::bottom:
            // The same rule for height: 1039 + 1 - 160 = 880.
            at.setY(free.bottom() + 1 - size.height());
            break;
    }
    window.setGeometry(QRect(at, size));
    window.show();
    // The window must be on screen with its final geometry before the menu is opened, or the
    // pop-up would be placed against a window that is not yet there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kUiWaitMs));

    // A QPointer reads null if the pop-up is destroyed, so the assertion below catches an opener
    // that gives no live window.
    QPointer<QWidget> popup = GetParam().open(&window);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, test::kUiWaitMs));
    test::settle();
    // `frameGeometry()` includes the window frame, and `contains` is true only if every side lies
    // inside `free`.
    EXPECT_TRUE(free.contains(popup->frameGeometry()))
        << "pop-up " << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " "
        << popup->frameGeometry().width() << "x" << popup->frameGeometry().height() << " outside "
        << free.width() << "x" << free.height();
    // The pop-up is hidden before `window`, the widget that holds its opener, leaves scope.
    popup->hide();
}

std::vector<MenuRow> rows() {
    const std::pair<const char*, MenuOpener> menus[] = {{"HistoryCard", historyCardMenu},
                                                        {"AddListCard", addListCardMenu},
                                                        {"DeckDropdown", deckDropdownMenu},
                                                        {"LanguageList", languageList}};
    const std::pair<const char*, Edge> edges[] = {
        {"Left", Edge::left}, {"Top", Edge::top}, {"Right", Edge::right}, {"Bottom", Edge::bottom}};
    std::vector<MenuRow> all;
    // Four menus times four edges give 16 rows, named such as "HistoryCardAtLeft".
    for (const auto& [menu, open] : menus) {
        for (const auto& [edgeName, edge] : edges) {
            all.push_back(MenuRow{std::string(menu) + "At" + edgeName, open, edge});
        }
    }
    return all;
}

// The row names consist of letters only, which gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(EveryMenuAtEveryEdge, MenuOnScreenTest, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<MenuRow>& row) { return row.param.name; });

}  // namespace
}  // namespace mivor::ui
