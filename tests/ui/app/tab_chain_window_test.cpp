// The keyboard's reach over every screen and the drawer of the running
// application: Tab and Shift+Tab from the screen's anchor visit every
// control a click works, each once, and nothing else, the one way round
// the reverse of the other, and each stop draws the focus mark, read from
// the pixels. The controls a click works are read from the widgets
// themselves: every button, field, picker and list, and every widget whose
// tap the program handles itself (`markTapTarget`), shown, enabled and
// taking the pointer, less the controls that are deliberately no Tab stop
// (their own key stands for them, or Tab passes them by). While Practice
// cannot act, its gated buttons are passed by, and SKIP, focused when the
// busy phase began, keeps the focus through the greying and does nothing
// at its keys. From every stop a round of Tab, and one of Shift+Tab, comes
// back to it: no widget keeps Tab to itself. Inside the editor's answer
// table and the statistics rows the arrow keys reach every cell and row,
// each showing the mark.

#include "ui/common/decision_button.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/common/scroll_into_view.h"
#include "ui/common/tap_target.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_table.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/phrases/edit_phrase_answer_history.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_screen.h"
#include "ui/shell/screen_shell.h"
#include "ui/stats/stats_table_item_model.h"
#include "ui/stats/stats_table_view.h"

#include "../common/scoped_app_style.h"
#include "../support/changing_requests.h"
#include "../support/focus_chain.h"
#include "../support/settle.h"
#include "arriving_app.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace tab_chain {
namespace {

using namespace std::chrono_literals;

// The controls that take a click but are no Tab stop, by name: the
// refresh button (F5 and Ctrl+R), the go-up button (Home), the cue row's
// menu and History buttons (Tab goes from the content field straight to
// the cue field and back), and the review's skip dials, which act only by
// press and drag.
const std::set<QString> kNoStops = {QStringLiteral("refreshButton"), QStringLiteral("go_up_button"),
                                    QStringLiteral("cueOptions"),    QStringLiteral("cueHistory"),
                                    QStringLiteral("skipButton"),    QStringLiteral("undoAndSkipButton")};

// Whether `widget` is an unchecked member of an exclusive group (a row of
// segments): the group is one stop, its checked member, and the arrow keys
// move within it.
bool arrowsReachIt(const QWidget& widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    if (button == nullptr || !button->isCheckable() || button->isChecked()) {
        return false;
    }
    return button->autoExclusive() || (button->group() != nullptr && button->group()->exclusive());
}

// Whether `widget` is the header of an item view: part of its view's one
// stop, not a control of its own.
bool headerOfAView(const QWidget& widget) {
    return qobject_cast<const QHeaderView*>(&widget) != nullptr &&
           qobject_cast<const QAbstractItemView*>(widget.parentWidget()) != nullptr;
}

// Whether a click works `widget` as a control of its own.
bool takesClicks(const QWidget& widget) {
    if (headerOfAView(widget)) {
        return false;
    }
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(&widget) != nullptr || isTapTarget(widget);
}

// Whether the pointer reaches `widget` inside `scope`: shown, enabled, and
// neither it nor a widget around it lets the pointer through.
bool pointerReaches(const QWidget& widget, const QWidget& scope) {
    if (!widget.isVisible() || !widget.isEnabled()) {
        return false;
    }
    for (const QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
        if (current->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            return false;
        }
        if (current == &scope) {
            break;
        }
    }
    return true;
}

QString nameOf(const QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("<nothing>");
    }
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Whether `widget` is a field the user types into.
bool typesText(const QWidget& widget) {
    if (const auto* box = qobject_cast<const QComboBox*>(&widget)) {
        return box->isEditable();
    }
    return qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr;
}

// Whether `widget` is a stop of the keyboard's own that draws the mark over
// its edge (a scroll area where the arrow and page keys scroll a text or a
// card): it takes the focus by Tab and carries the ring that shows it.
bool ringedStop(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget.findChild<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly) != nullptr;
}

// The controls of `scope` a click works that should be Tab stops, and the
// keyboard's own ringed stops.
std::set<const QWidget*> expectedStops(const QWidget& scope) {
    std::set<const QWidget*> stops;
    for (const QWidget* widget : scope.findChildren<QWidget*>()) {
        if ((takesClicks(*widget) || ringedStop(*widget)) && pointerReaches(*widget, scope) &&
            !kNoStops.contains(widget->objectName()) && !arrowsReachIt(*widget)) {
            stops.insert(widget);
        }
    }
    return stops;
}

std::string describe(const std::set<const QWidget*>& widgets) {
    std::vector<std::string> names;
    for (const QWidget* widget : widgets) {
        names.push_back(nameOf(widget).toStdString() + " (" + widget->metaObject()->className() + ")");
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) {
        joined += "\n  " + name;
    }
    return joined;
}

std::string describe(const std::vector<test::FocusStop>& stops) {
    std::string joined;
    for (const test::FocusStop& stop : stops) {
        joined += " > " + stop.name.toStdString();
    }
    return joined;
}

// Whether the focused `widget` draws the focus mark over `part` of it (all
// of it when empty): that area, a few pixels wider, read with the window's
// keyboard flag on and off (the flag alone shows or hides the mark).
bool drawsMark(QWidget& widget, QRect part = {}) {
    QWidget* window = widget.window();
    constexpr int kRoom = 3;
    if (part.isEmpty()) {
        part = widget.rect();
    }
    const QRect area = QRect(widget.mapTo(window, part.topLeft()), part.size())
                           .adjusted(-kRoom, -kRoom, kRoom, kRoom)
                           .intersected(window->rect());
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage shown = window->grab(area).toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage hidden = window->grab(area).toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    return shown != hidden;
}

// Walks the chain one way from where the focus is and checks it.
struct Walk {
    std::vector<test::FocusStop> stops;
    std::set<const QWidget*> reached;
    std::vector<QString> unmarked;
};

Walk walk(QWidget& window, bool backwards) {
    Walk result;
    result.stops = test::tabStops(&window, backwards, 120);
    for (const test::FocusStop& stop : result.stops) {
        if (stop.widget == nullptr) {
            continue;
        }
        result.reached.insert(stop.widget.data());
    }
    return result;
}

// Presses Tab (Shift+Tab when `backwards`) from `start` until the focus is
// back on it, at most `limit` times; answers whether it came back.
bool roundComesBack(QWidget& start, bool backwards, int limit) {
    start.setFocus(Qt::TabFocusReason);
    test::settle();
    for (int press = 0; press < limit; ++press) {
        QWidget* from = QApplication::focusWidget();
        if (from == nullptr) {
            return false;
        }
        QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        test::settle();
        if (QApplication::focusWidget() == &start) {
            return true;
        }
    }
    return false;
}

enum class Scene { screen, editor, drawer };

struct ChainRow {
    const char* name;
    Scene scene;
    TopRoute route;

    friend void PrintTo(const ChainRow& row, std::ostream* out) { *out << row.name; }
};

class TabChainWindowTest : public testing::TestWithParam<ChainRow> {
protected:
    TabChainWindowTest() {
        QApplication::setCursorFlashTime(0);
        test::ScreenWorld& world = m_app.world();
        const std::string& deck = test::kArrivingDeck;
        world.latestSearchQuery[deck] = {"Wort", ""};
        for (const auto& [uuid, phrase] : world.phrases) {
            world.practicePool[deck].push_back(uuid);
        }
        const std::vector<std::string>& due = world.due[deck];
        world.answers[deck] = {core::Answer(kAnswerTime, false, due.at(1)),
                               core::Answer(kAnswerTime - kHour, true, due.at(2))};
        // Statistics with two years, their months, and day rows in the
        // newest month.
        for (const char* month : {"202311", "202312", "202401", "202402"}) {
            app::StatsMonthSection section;
            section.month = month;
            section.nAnswers = 4;
            section.nCorrectAnswers = 3;
            world.statsSections[deck].push_back(section);
        }
        app::StatsDayRow day;
        day.day = "20240207";
        day.nAnswers = 4;
        world.statsSections[deck].back().dailyRows = std::vector<app::StatsDayRow>{day};
    }

    // The phrase of the Add list's first card (the newest) gets three
    // answers, which its editor shows.
    void giveTheFirstCardAnswers() {
        test::ScreenWorld& world = m_app.world();
        const auto newest = std::max_element(world.phrases.begin(), world.phrases.end(), [](const auto& a, const auto& b) {
            return a.second.createdAt != b.second.createdAt ? a.second.createdAt < b.second.createdAt
                                                            : a.first < b.first;
        });
        world.editorPhrase = newest->second;
        world.setEditorHistory({core::Answer(kAnswerTime - 2 * kHour, true), core::Answer(kAnswerTime - kHour, false),
                                core::Answer(kAnswerTime, true)});
    }

    ~TabChainWindowTest() override { QApplication::setCursorFlashTime(1000); }

    // The current page of the navigator.
    QWidget* page() const { return m_app.app().navigator()->currentRoute()->page(); }

    // A key as the user presses it: to the window that has the keyboard.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
        test::settle();
    }

    // Checks both walks over `scope` from the focus there now.
    void checkChain(QWidget& scope) {
        QWidget& window = *scope.window();
        QWidget* const anchor = QApplication::focusWidget();
        const std::set<const QWidget*> expected = expectedStops(scope);
        ASSERT_FALSE(expected.empty());

        const Walk forwards = walk(window, false);
        if (anchor != nullptr && anchor->window() == &window) {
            anchor->setFocus(Qt::OtherFocusReason);
            test::settle();
        }
        const Walk backwards = walk(window, true);

        for (const Walk* way : {&forwards, &backwards}) {
            const char* const label = way == &forwards ? "Tab" : "Shift+Tab";
            std::set<const QWidget*> missing;
            std::set<const QWidget*> extra;
            std::set_difference(expected.begin(), expected.end(), way->reached.begin(), way->reached.end(),
                                std::inserter(missing, missing.end()));
            std::set_difference(way->reached.begin(), way->reached.end(), expected.begin(), expected.end(),
                                std::inserter(extra, extra.end()));
            EXPECT_TRUE(missing.empty()) << label << " never reaches:" << describe(missing) << "\nwalk"
                                         << describe(way->stops);
            EXPECT_TRUE(extra.empty()) << label << " stops on what takes no click:" << describe(extra)
                                       << "\nwalk" << describe(way->stops);
        }
        // One way round is the other reversed (each walk ends where it
        // began, so the last stop is left out of the comparison).
        std::vector<QString> ahead = test::stopNames(forwards.stops);
        std::vector<QString> back = test::stopNames(backwards.stops);
        if (!ahead.empty() && !back.empty()) {
            ahead.pop_back();
            back.pop_back();
            std::reverse(back.begin(), back.end());
            const auto sameRound = [&] {
                if (ahead.size() != back.size()) {
                    return false;
                }
                // The two rounds start on neighbouring stops: rotate to match.
                for (std::size_t shift = 0; shift < back.size(); ++shift) {
                    std::vector<QString> turned = back;
                    std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(shift), turned.end());
                    if (turned == ahead) {
                        return true;
                    }
                }
                return false;
            };
            EXPECT_TRUE(sameRound()) << "Tab" << describe(forwards.stops) << "\nShift+Tab"
                                     << describe(backwards.stops);
        }
        // Each stop shows the focus: the mark the keyboard's use brings (a
        // field's frame shows the focus with either input). A focused push
        // button's outline as the one Return presses is no such mark.
        for (const test::FocusStop& stop : forwards.stops) {
            if (stop.widget == nullptr) {
                continue;
            }
            stop.widget->setFocus(Qt::TabFocusReason);
            // In sight, as Tab brings it.
            scrollIntoView(*stop.widget, stop.widget->rect());
            test::settle();
            EXPECT_TRUE(drawsMark(*stop.widget) || (typesText(*stop.widget) && stop.shows))
                << stop.name.toStdString() << " shows no focus";
        }
        // From every stop a round each way comes back to it.
        const int limit = static_cast<int>(forwards.stops.size()) + 4;
        for (const test::FocusStop& stop : forwards.stops) {
            if (stop.widget == nullptr) {
                continue;
            }
            EXPECT_TRUE(roundComesBack(*stop.widget, false, limit)) << "Tab from " << stop.name.toStdString();
            EXPECT_TRUE(roundComesBack(*stop.widget, true, limit)) << "Shift+Tab from " << stop.name.toStdString();
        }
    }

    // The answer table by the arrow keys: from the newest answer's "✓/✗",
    // where it takes the focus, over both controls of every row, each
    // showing the mark.
    void walkAnswerTable() {
        auto* history = page()->findChild<EditPhraseAnswerHistory*>();
        ASSERT_NE(history, nullptr);
        AnswerHistoryTable* table = history->view();
        const AnswerHistoryModel& model = *history->model();
        ASSERT_GT(model.rowCount(), 1);
        table->setFocus(Qt::TabFocusReason);
        test::settle();
        ASSERT_EQ(table->currentIndex(), model.index(0, AnswerHistoryModel::correctness));
        for (int row = 0; row < model.rowCount(); ++row) {
            if (row > 0) {
                press(Qt::Key_Down);
                press(Qt::Key_Left);
            }
            for (const auto column : {AnswerHistoryModel::correctness, AnswerHistoryModel::deletion}) {
                if (column == AnswerHistoryModel::deletion) {
                    press(Qt::Key_Right);
                }
                const QModelIndex cell = model.index(row, column);
                ASSERT_EQ(table->currentIndex(), cell) << "row " << row << " column " << column;
                EXPECT_EQ(QApplication::focusWidget(), table);
                EXPECT_TRUE(drawsMark(*table->viewport(), table->visualRect(cell)))
                    << "row " << row << " column " << column << " shows no mark";
            }
        }
    }

    // The statistics rows by the arrow keys: Tab from the period field,
    // then Down over every row, each showing the mark.
    void walkStatsRows() {
        auto* view = page()->findChild<StatsTableView*>();
        ASSERT_NE(view, nullptr);
        const int rows = view->model().rowCount();
        int toggling = 0;
        for (int row = 0; row < rows; ++row) {
            toggling += view->model().row(row).toggleable ? 1 : 0;
        }
        ASSERT_GE(toggling, 3) << "years and a month with days";
        view->setFocus(Qt::TabFocusReason);
        test::settle();
        for (int row = 0; row < rows; ++row) {
            if (row > 0) {
                press(Qt::Key_Down);
            }
            ASSERT_EQ(view->currentRow(), row);
            EXPECT_EQ(QApplication::focusWidget(), view);
            EXPECT_TRUE(drawsMark(*view, view->rowRect(row)))
                << view->model().row(row).objectName().toStdString() << " shows no mark";
        }
    }

    static constexpr core::UtcMicros kAnswerTime = 1'709'632'800'000'000;
    static constexpr core::UtcMicros kHour = 3'600'000'000;
    // The program's style, which draws the focus mark on push buttons and
    // text views, as the program applies it at its start.
    test::ScopedAppStyle m_style;
    test::ArrivingApp m_app;
};

TEST_P(TabChainWindowTest, TabAndShiftTabReachEveryClickableControlOnceAndEachShowsTheMark) {
    const ChainRow& row = GetParam();
    if (row.scene == Scene::editor) {
        giveTheFirstCardAnswers();
    }
    m_app.start();
    m_app.go(row.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
    m_app.go(row.route);
    m_app.timers().advance(3s);
    test::settle();
    // The keyboard is in use, as it is for a keyboard user.
    press(Qt::Key_Shift);
    ASSERT_EQ(m_app.app().navigator()->currentRouteName(), std::string(routeName(row.route)));

    switch (row.scene) {
        case Scene::screen:
            checkChain(*page());
            if (row.route == TopRoute::stats) {
                walkStatsRows();
            }
            break;
        case Scene::editor: {
            // The list's first card, reached by Tab and opened by Space.
            QWidget* card = nullptr;
            for (int tab = 0; tab < 60 && card == nullptr; ++tab) {
                press(Qt::Key_Tab);
                QWidget* focused = QApplication::focusWidget();
                if (focused != nullptr && isTapTarget(*focused) &&
                    focused->objectName() == QStringLiteral("phraseCardFrame")) {
                    card = focused;
                }
            }
            ASSERT_NE(card, nullptr) << "Tab reaches no card";
            QWidget* const list = page();
            press(Qt::Key_Space);
            m_app.app().navigator()->finishTransition();
            test::settle();
            ASSERT_NE(page(), list) << "Space on the card opened no editor";
            checkChain(*page());
            walkAnswerTable();
            break;
        }
        case Scene::drawer: {
            auto* shell = page()->findChild<ScreenShell*>();
            ASSERT_NE(shell, nullptr);
            shell->topMenu()->drawerButton()->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Space);
            ASSERT_TRUE(shell->drawer()->isOpen());
            checkChain(*shell->drawer());
            break;
        }
    }
}

const ChainRow kChainRows[] = {
    {"Review", Scene::screen, TopRoute::repeat},    {"Practice", Scene::screen, TopRoute::practice},
    {"Add", Scene::screen, TopRoute::add},          {"Search", Scene::screen, TopRoute::search},
    {"Decks", Scene::screen, TopRoute::decks},      {"Stats", Scene::screen, TopRoute::stats},
    {"Settings", Scene::screen, TopRoute::settings}, {"Login", Scene::screen, TopRoute::login},
    {"EditorFromAdd", Scene::editor, TopRoute::add}, {"Drawer", Scene::drawer, TopRoute::repeat},
};

INSTANTIATE_TEST_SUITE_P(EveryScreen, TabChainWindowTest, testing::ValuesIn(kChainRows),
                         [](const auto& row) { return std::string(row.param.name); });

// While Practice cannot act, Tab passes its gated buttons by; SKIP, which
// had the focus as the busy phase began, keeps it through the greying
// (longer than the 2 s after which the panel looks disabled), and Space on
// it skips nothing and moves the focus nowhere.
TEST_F(TabChainWindowTest, WhilePracticeCannotActTabPassesTheGatedButtonsAndAFocusedSkipKeepsTheFocus) {
    m_app.start();
    m_app.go(TopRoute::settings);
    m_app.go(TopRoute::practice);
    m_app.timers().advance(3s);
    test::settle();
    press(Qt::Key_Shift);
    auto* screen = page()->findChild<PracticeScreen*>();
    if (screen == nullptr) {
        screen = qobject_cast<PracticeScreen*>(page());
    }
    ASSERT_NE(screen, nullptr);
    PracticeReviewPanel* panel = screen->panel();
    QAbstractButton* skip = panel->skipButton();
    ASSERT_TRUE(skip->isVisible());

    skip->setFocus(Qt::TabFocusReason);
    test::settle();
    PracticeReviewPanelFields busy = panel->fields();
    busy.canAct = false;
    panel->setFields(busy);
    test::settle();
    m_app.timers().advance(3s);
    test::settle();
    ASSERT_TRUE(panel->greyed());
    EXPECT_EQ(QApplication::focusWidget(), skip);

    const std::size_t before = m_app.sentCount();
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), skip) << "focus on " << nameOf(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(test::storedDataChanges(m_app.sentSince(before)), std::vector<std::string>{});

    // The gated buttons are passed by, both ways.
    const std::vector<QWidget*> gated = {panel->taskDoneButton(), panel->taskDoneButton(true),
                                         panel->forgotButton(), panel->forgotButton(true), skip};
    for (const bool backwards : {false, true}) {
        skip->setFocus(Qt::OtherFocusReason);
        test::settle();
        const std::vector<test::FocusStop> stops = test::tabStops(&m_app.app().window(), backwards, 120);
        for (const test::FocusStop& stop : stops) {
            if (stop.widget == skip && &stop == &stops.back()) {
                continue;  // the walk ends where it began
            }
            EXPECT_EQ(std::find(gated.begin(), gated.end(), stop.widget.data()), gated.end())
                << (backwards ? "Shift+Tab" : "Tab") << " stops on gated " << stop.name.toStdString() << ":"
                << describe(stops);
        }
    }
}

}  // namespace
}  // namespace tab_chain
}  // namespace mivor::ui
