// Every top-level screen of the route table, reached in the running
// application as the drawer reaches it, over a worker that answers from the
// screen-test model: on arrival the keyboard focus rests on nothing that
// Space or Enter would press, and those keys change no stored row; after a
// live switch of the theme each screen looks as one opened in that theme,
// shown or covered while the theme changed. Also the window's first size
// on a narrow screen, and pictures of Settings on arrival and of the window
// on a 420 × 900 screen.

#include "ui/app/mivor_app.h"

#include "ui/add_phrase/add_phrase_drafts.h"
#include "ui/add_phrase/add_phrase_form.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/decks/deck_card.h"
#include "ui/login/login_screen.h"
#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/phrases/edit_phrase_screen.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/search/search_screen.h"
#include "ui/shell/screen_shell.h"

#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/route_table.h"

#include "../practice/practice_test_support.h"
#include "../support/changing_requests.h"
#include "../support/grep_answer.h"
#include "../support/history_row_paints.h"
#include "../support/picture_difference.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/window_manager.h"
#include "arriving_app.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mivor::ui {

void PrintTo(const RouteTableEntry& entry, std::ostream* os) {
    *os << entry.name;
}

namespace {

using test::ArrivingApp;
const std::string& kDeck = test::kArrivingDeck;

// A key as the user presses it: to the window that has the keyboard.
void pressOnTheFocusWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWindow* focused = QGuiApplication::focusWindow();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    test::settle();
}

class ScreenArrivalTest : public testing::TestWithParam<RouteTableEntry> {
protected:
    ArrivingApp m_app;
};

TEST_P(ScreenArrivalTest, TheFirstFocusPressesNothingAndSpaceOrEnterChangeNoStoredRow) {
    const RouteTableEntry& entry = GetParam();
    m_app.start();
    // Arriving from another screen, as the drawer is used: the focus of the
    // screen that leaves is handed on.
    m_app.go(entry.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
    m_app.go(entry.route);
    ASSERT_EQ(m_app.app().navigator()->currentRouteName(), std::string(entry.name));

    const QWidget* focused = QApplication::focusWidget();
    RecordProperty("firstFocus", focused != nullptr
                                     ? std::string(focused->metaObject()->className()) + " " +
                                           focused->objectName().toStdString()
                                     : std::string("none"));
    EXPECT_EQ(qobject_cast<const QAbstractButton*>(focused), nullptr)
        << "focus on "
        << (focused != nullptr ? focused->objectName().toStdString() : std::string());

    const std::size_t before = m_app.sentCount();
    pressOnTheFocusWindow(Qt::Key_Space);
    pressOnTheFocusWindow(Qt::Key_Return);
    EXPECT_EQ(test::storedDataChanges(m_app.sentSince(before)), std::vector<std::string>{});
    EXPECT_EQ(m_app.app().navigator()->currentRouteName(), std::string(entry.name));
}

INSTANTIATE_TEST_SUITE_P(EveryTopLevelScreen, ScreenArrivalTest, testing::ValuesIn(kRouteTable),
                         [](const auto& row) {
                             std::string name(row.param.title);
                             std::erase(name, ' ');
                             return name;
                         });

// --- Returns leave nothing behind -------------------------------------------

// What lives in the application: all its widgets, and the screens' anchors.
struct Alive {
    qsizetype widgets = 0;
    qsizetype anchors = 0;

    friend bool operator==(const Alive&, const Alive&) = default;
    friend void PrintTo(const Alive& alive, std::ostream* os) {
        *os << alive.widgets << " widgets, " << alive.anchors << " anchors";
    }
};

Alive aliveIn(const MivorApp& app) {
    return {QApplication::allWidgets().size(), app.window().findChildren<NavigateOnKeys*>().size()};
}

TEST(ScreenReturnsTest, ReturnsToTheReviewLeaveNoScreenBehind) {
    ArrivingApp app;
    MivorApp& running = app.start();
    ASSERT_EQ(running.navigator()->currentRouteName(), routeName(TopRoute::repeat));
    const auto toRoute = [](TopRoute route) {
        return [route](AppNavigator& navigator) {
            navigator.pushReplacement(
                navigator.generateRoute(RouteSettings{routeName(route), NavDirection::forward}));
            navigator.finishTransition();
        };
    };
    // Back from a route pushed above the review, then through the drawer.
    const auto returnBothWays = [&] {
        app.navigateFromTheLoop([](AppNavigator& navigator) {
            navigator.pushNamed(routeName(TopRoute::settings));
            navigator.finishTransition();
        });
        app.navigateFromTheLoop([](AppNavigator& navigator) {
            navigator.pop();
            navigator.finishTransition();
        });
        app.navigateFromTheLoop(toRoute(TopRoute::settings));
        app.navigateFromTheLoop(toRoute(TopRoute::repeat));
    };
    // The first returns make what lives as long as the window.
    returnBothWays();
    const Alive afterOne = aliveIn(running);
    for (int i = 0; i < 5; ++i) {
        returnBothWays();
    }
    EXPECT_EQ(aliveIn(running), afterOne);
    EXPECT_EQ(running.navigator()->currentRouteName(), routeName(TopRoute::repeat));
}

// --- The focus after the drawer, the editor and an arrival -------------------

ScreenShell& currentShell(const MivorApp& app) {
    auto* shell = app.navigator()->currentRoute()->page()->findChild<ScreenShell*>();
    EXPECT_NE(shell, nullptr);
    return *shell;
}

std::string describe(const QWidget* widget) {
    return widget != nullptr ? std::string(widget->metaObject()->className()) + " " +
                                   widget->objectName().toStdString()
                             : std::string("no focus");
}

// Return, keypad Enter, Space and Down, one at a time on whatever has the
// focus: none opens a menu; the types of the changing requests they sent.
std::vector<std::string> changesOfTheKeys(ArrivingApp& app) {
    const std::size_t before = app.sentCount();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier},
                                                              {Qt::Key_Space, Qt::NoModifier},
                                                              {Qt::Key_Down, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        pressOnTheFocusWindow(key, modifiers);
        if (QWidget* menu = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "key " << key << " opened " << describe(menu);
            menu->close();
            test::settle();
        }
    }
    return test::storedDataChanges(app.sentSince(before));
}

enum class DrawerClose { escape, scrim, ownTile };

struct DrawerCloseRow {
    const char* name;
    DrawerClose way;
};

void PrintTo(const DrawerCloseRow& row, std::ostream* os) {
    *os << row.name;
}

const DrawerCloseRow kDrawerCloses[] = {{"Escape", DrawerClose::escape},
                                        {"Scrim", DrawerClose::scrim},
                                        {"OwnTile", DrawerClose::ownTile}};

// Opens the drawer of the shown screen with its button and closes it
// `way`; the own tile is the tile of `route`.
void openAndCloseTheDrawer(MivorApp& app, DrawerClose way, const std::string& route) {
    ScreenShell& shell = currentShell(app);
    MivorDrawer* drawer = shell.drawer();
    QTest::mouseClick(shell.topMenu()->drawerButton(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(drawer->isOpen());
    switch (way) {
        case DrawerClose::escape:
            pressOnTheFocusWindow(Qt::Key_Escape);
            break;
        case DrawerClose::scrim:
            QTest::mouseClick(drawer, Qt::LeftButton, {},
                              QPoint(drawer->width() - 10, drawer->height() / 2));
            break;
        case DrawerClose::ownTile:
            QTest::mouseClick(drawer->tile(route), Qt::LeftButton);
            break;
    }
    test::settle();
    app.navigator()->finishTransition();
    test::settle();
    ASSERT_FALSE(drawer->isOpen());
}

class DrawerFocusTest : public testing::TestWithParam<std::tuple<RouteTableEntry, DrawerCloseRow>> {
protected:
    ArrivingApp m_app;
};

// After a first key, the drawer opened and closed gives the focus back to
// what held it (the screen's anchor, or the field the screen focused), and
// no key then presses a control: on Settings, Space once restored every
// setting to its default.
TEST_P(DrawerFocusTest, ClosingGivesTheFocusBackAndNoKeyChangesAStoredRow) {
    const auto& [entry, close] = GetParam();
    m_app.start();
    m_app.go(entry.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
    m_app.go(entry.route);
    pressOnTheFocusWindow(Qt::Key_Shift);
    QWidget* held = QApplication::focusWidget();
    ASSERT_EQ(qobject_cast<QAbstractButton*>(held), nullptr) << describe(held);
    RecordProperty("held", describe(held));

    openAndCloseTheDrawer(m_app.app(), close.way, std::string(entry.name));

    ASSERT_EQ(m_app.app().navigator()->currentRouteName(), std::string(entry.name));
    QWidget* focused = QApplication::focusWidget();
    if (entry.route == TopRoute::search && close.way == DrawerClose::ownTile) {
        // The search tile on the search screen starts a new search in its
        // field.
        EXPECT_NE(qobject_cast<QLineEdit*>(focused), nullptr) << describe(focused);
    } else {
        EXPECT_EQ(focused, held) << describe(focused) << " instead of " << describe(held);
    }
    EXPECT_EQ(changesOfTheKeys(m_app), std::vector<std::string>{});
    EXPECT_EQ(m_app.app().navigator()->currentRouteName(), std::string(entry.name));
}

INSTANTIATE_TEST_SUITE_P(EveryTopLevelScreen, DrawerFocusTest,
                         testing::Combine(testing::ValuesIn(kRouteTable),
                                          testing::ValuesIn(kDrawerCloses)),
                         [](const auto& row) {
                             std::string name(std::get<0>(row.param).title);
                             std::erase(name, ' ');
                             return name + std::get<1>(row.param).name;
                         });

class DrawerByKeyFocusTest : public testing::TestWithParam<RouteTableEntry> {
protected:
    ArrivingApp m_app;
};

// The drawer opened from its button by Return and closed by Escape: the
// button has the focus again, as a dialog's closing gives it back to its
// opener, and the next Tab goes on from it, not from the top.
TEST_P(DrawerByKeyFocusTest, EscapeGivesTheFocusBackToTheDrawerButton) {
    const RouteTableEntry& entry = GetParam();
    m_app.start();
    m_app.go(entry.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
    m_app.go(entry.route);
    ScreenShell& shell = currentShell(m_app.app());
    QWidget* button = shell.topMenu()->drawerButton();
    button->setFocus(Qt::TabFocusReason);
    test::settle();
    pressOnTheFocusWindow(Qt::Key_Return);
    ASSERT_TRUE(shell.drawer()->isOpen());
    pressOnTheFocusWindow(Qt::Key_Escape);
    ASSERT_FALSE(shell.drawer()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), button) << describe(QApplication::focusWidget());
    pressOnTheFocusWindow(Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    EXPECT_TRUE(next != nullptr && next != button && shell.topMenu()->isAncestorOf(next)) << describe(next);
}

INSTANTIATE_TEST_SUITE_P(EveryTopLevelScreen, DrawerByKeyFocusTest, testing::ValuesIn(kRouteTable),
                         [](const auto& row) {
                             std::string name(row.param.title);
                             std::erase(name, ' ');
                             return name;
                         });

struct ClickedFieldRow {
    const char* name;
    TopRoute route;
    // The field of the shown screen a user clicks.
    std::function<QLineEdit*(QWidget* page)> field;
};

void PrintTo(const ClickedFieldRow& row, std::ostream* os) {
    *os << row.name;
}

const ClickedFieldRow kClickedFields[] = {
    {"LoginEmail", TopRoute::login,
     [](QWidget* page) {
         auto* login = qobject_cast<LoginScreen*>(page);
         return login != nullptr ? login->emailField() : nullptr;
     }},
    {"AddCue", TopRoute::add,
     [](QWidget* page) {
         auto* add = qobject_cast<AddPhraseScreen*>(page);
         return add != nullptr ? add->form()->cueField() : nullptr;
     }},
};

class ClickedFieldDrawerFocusTest
    : public testing::TestWithParam<std::tuple<ClickedFieldRow, DrawerCloseRow>> {
protected:
    ArrivingApp m_app;
};

// A field the user clicked and typed into has the caret again once the
// drawer closes, whichever way it closes, and the next letter lands in it
// (on Login it went nowhere).
TEST_P(ClickedFieldDrawerFocusTest, TheFieldHasTheFocusAgainAndTheNextLetterLandsInIt) {
    const auto& [row, close] = GetParam();
    MivorApp& app = m_app.start();
    m_app.go(TopRoute::settings);
    m_app.go(row.route);
    QLineEdit* field = row.field(app.navigator()->currentRoute()->page());
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());

    // A click on the field, through the window as the pointer sends it.
    QWindow* window = app.window().windowHandle();
    const QPoint inField = field->mapTo(&app.window(), field->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, inField);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), field) << describe(QApplication::focusWidget());
    const QString before = field->text();
    QTest::keyClick(QGuiApplication::focusWindow(), 'Q');
    test::settle();
    ASSERT_EQ(field->text(), before + QStringLiteral("Q"));

    openAndCloseTheDrawer(app, close.way, routeName(row.route));

    EXPECT_EQ(QApplication::focusWidget(), field) << describe(QApplication::focusWidget());
    QTest::keyClick(QGuiApplication::focusWindow(), 'Z');
    test::settle();
    EXPECT_EQ(field->text(), before + QStringLiteral("QZ"));
}

INSTANTIATE_TEST_SUITE_P(EachWayOfClosing, ClickedFieldDrawerFocusTest,
                         testing::Combine(testing::ValuesIn(kClickedFields),
                                          testing::ValuesIn(kDrawerCloses)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

// The add screen with its first phrase opened in the editor, as a tap on
// its card opens it, while the content field has the focus.
void openTheEditorFromAdd(ArrivingApp& app) {
    app.go(TopRoute::add);
    auto* add = qobject_cast<AddPhraseScreen*>(app.app().navigator()->currentRoute()->page());
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([add] { return add->list()->rowCount() > 0; }, test::kUiWaitMs));
    EXPECT_EQ(QApplication::focusWidget(), add->form()->contentField());
    pressOnTheFocusWindow(Qt::Key_Shift);
    add->tapPhrase(add->list()->item(0)->phrase());
    test::settle();
    app.app().navigator()->finishTransition();
    test::settle();
    ASSERT_NE(qobject_cast<EditPhraseScreen*>(app.app().navigator()->currentRoute()->page()),
              nullptr);
}

TEST(EditorDrawerFocusTest, ClosingGivesTheFocusBackAndNoKeyChangesAStoredRow) {
    for (const DrawerCloseRow& close : kDrawerCloses) {
        if (close.way == DrawerClose::ownTile) {
            continue;  // the editor has no tile of its own
        }
        SCOPED_TRACE(close.name);
        ArrivingApp app;
        app.start();
        openTheEditorFromAdd(app);
        pressOnTheFocusWindow(Qt::Key_Shift);
        QWidget* held = QApplication::focusWidget();
        ASSERT_EQ(qobject_cast<QAbstractButton*>(held), nullptr) << describe(held);

        openAndCloseTheDrawer(app.app(), close.way, std::string());

        EXPECT_EQ(QApplication::focusWidget(), held) << describe(QApplication::focusWidget());
        EXPECT_EQ(changesOfTheKeys(app), std::vector<std::string>{});
        EXPECT_NE(qobject_cast<EditPhraseScreen*>(app.app().navigator()->currentRoute()->page()),
                  nullptr);
    }
}

struct EditorPopRow {
    const char* name;
    std::function<void(MivorApp&)> pop;
};

void PrintTo(const EditorPopRow& row, std::ostream* os) {
    *os << row.name;
}

class EditorPopFocusTest : public testing::TestWithParam<EditorPopRow> {
protected:
    ArrivingApp m_app;
};

// Back from the editor, the content field has the focus again (the deck
// picker had it: typed text went nowhere and Return opened the deck list).
TEST_P(EditorPopFocusTest, TheAddScreenGetsItsFocusBackAndNoKeyChangesAStoredRow) {
    m_app.start();
    openTheEditorFromAdd(m_app);
    pressOnTheFocusWindow(Qt::Key_Shift);

    GetParam().pop(m_app.app());
    test::settle();
    m_app.app().navigator()->finishTransition();
    test::settle();

    auto* add = qobject_cast<AddPhraseScreen*>(m_app.app().navigator()->currentRoute()->page());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), add->form()->contentField())
        << describe(QApplication::focusWidget());
    EXPECT_EQ(changesOfTheKeys(m_app), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, EditorPopFocusTest,
    testing::Values(EditorPopRow{"TopAddButton",
                                 [](MivorApp& app) {
                                     QTest::mouseClick(currentShell(app).topMenu()->headerButton(
                                                           routeName(TopRoute::add)),
                                                       Qt::LeftButton);
                                 }},
                    EditorPopRow{
                        "AltLeft",
                        [](MivorApp&) { pressOnTheFocusWindow(Qt::Key_Left, Qt::AltModifier); }}),
    [](const auto& row) { return std::string(row.param.name); });

struct StudyArrivalRow {
    const char* name;
    TopRoute route;
    bool throughTheDrawer;
};

void PrintTo(const StudyArrivalRow& row, std::ostream* os) {
    *os << row.name;
}

class StudyArrivalFocusTest : public testing::TestWithParam<StudyArrivalRow> {
protected:
    ArrivingApp m_app;
};

// Reached from another screen, the review and practice screens hold the
// focus on their anchor, not on the deck picker's face that Qt handed it to
// (Space, Return and Down opened the deck menu there).
TEST_P(StudyArrivalFocusTest, TheAnchorHasTheFocusAndNoKeyOpensAMenu) {
    const StudyArrivalRow& row = GetParam();
    MivorApp& app = m_app.start();
    m_app.go(TopRoute::decks);
    pressOnTheFocusWindow(Qt::Key_Shift);
    const std::string route = routeName(row.route);
    if (row.throughTheDrawer) {
        QTest::mouseClick(currentShell(app).topMenu()->drawerButton(), Qt::LeftButton);
        test::settle();
        QTest::mouseClick(currentShell(app).drawer()->tile(route), Qt::LeftButton);
    } else {
        QTest::mouseClick(currentShell(app).topMenu()->headerButton(route), Qt::LeftButton);
    }
    test::settle();
    app.navigator()->finishTransition();
    test::settle();

    ASSERT_EQ(app.navigator()->currentRouteName(), route);
    EXPECT_EQ(QApplication::focusWidget(), currentShell(app).navigateOnKeys())
        << describe(QApplication::focusWidget());
    EXPECT_EQ(changesOfTheKeys(m_app), std::vector<std::string>{});
    EXPECT_EQ(app.navigator()->currentRouteName(), route);
}

INSTANTIATE_TEST_SUITE_P(
    FromDecks, StudyArrivalFocusTest,
    testing::Values(StudyArrivalRow{"RepeatByHeader", TopRoute::repeat, false},
                    StudyArrivalRow{"RepeatByDrawer", TopRoute::repeat, true},
                    StudyArrivalRow{"PracticeByHeader", TopRoute::practice, false},
                    StudyArrivalRow{"PracticeByDrawer", TopRoute::practice, true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- A live switch of the theme ---------------------------------------------

// The window once the theme's cross-fade is over and the screen has painted.
QImage settledPicture(const ArrivingApp& app) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return app.app().window().findChild<QLabel*>(QStringLiteral("themeCrossFade")) ==
                   nullptr;
        },
        test::kUiWaitMs));
    test::settle();
    return app.app().window().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the screen stands when the theme changes: shown, shown with its
// first text field clicked (a field styled for its focus keeps that look
// apart), covered by a route pushed over it and shown again after, or with
// the phrase editor opened from it, which is then what is looked at.
enum class SwitchSeen { shown, fieldFocused, covered, editorOpened };

std::string switchSeenName(SwitchSeen seen) {
    switch (seen) {
        case SwitchSeen::shown:
            return "Shown";
        case SwitchSeen::fieldFocused:
            return "FieldFocused";
        case SwitchSeen::covered:
            return "Covered";
        case SwitchSeen::editorOpened:
            return "EditorOpenedFromIt";
    }
    return {};
}

// What the screen holds when the theme changes, besides what it shows on
// arrival: a practice draw under a fixed task or a generated one, the
// decks' predictions asked for, a dictionary article opened from a grep
// with its matches highlighted, the statistics table, the review's answer
// history, whose newest answer is also the last answer shown. The same in
// both applications of a row: the worker's model is fixed, and so is
// practice's order of fixed tasks.
enum class SwitchContent {
    arrival,
    fixedTask,
    generatedTask,
    predictions,
    grepArticle,
    statsTable,
    answerHistory
};

std::string switchContentName(SwitchContent content) {
    switch (content) {
        case SwitchContent::arrival:
            return "";
        case SwitchContent::fixedTask:
            return "WithAFixedTask";
        case SwitchContent::generatedTask:
            return "WithAGeneratedTask";
        case SwitchContent::predictions:
            return "WithPredictions";
        case SwitchContent::grepArticle:
            return "WithAnArticleOfAGrep";
        case SwitchContent::statsTable:
            return "WithItsTable";
        case SwitchContent::answerHistory:
            return "WithHistoryAndLastAnswer";
    }
    return {};
}

struct ThemeSwitchRow {
    RouteTableEntry entry;
    SwitchSeen seen;
    SwitchContent content = SwitchContent::arrival;
};

void PrintTo(const ThemeSwitchRow& row, std::ostream* os) {
    *os << row.entry.name << " " << switchSeenName(row.seen) << switchContentName(row.content);
}

// 2024-03-05 10:00 UTC, in microseconds.
constexpr core::UtcMicros kPastAnswerTime = 1'709'632'800'000'000;
constexpr core::UtcMicros kHour = 3'600'000'000;

// The one article of dictionary "A", grepped for the search screen's
// query; its third line is the one opened.
constexpr const char* kGrepQuery = "Wort";
constexpr const char* kGrepOpenedLine =
    "  1. word; ein Wort mit drei Silben \u2014 a word of three syllables";
const test::GreppedArticle kGreppedArticle{
    "A", "art-wort", kGrepQuery,
    QStringLiteral("Wort\n  das; -(e)s, W\u00f6rter\n") + QString::fromUtf8(kGrepOpenedLine) +
        QStringLiteral("\n  2. (Ausspruch) words; mit einem Wort \u2014 in a word\n"
                       "  ein gutes Wort einlegen \u2014 to put in a good word")};

// The worker's answers to the grep and to the article's look-up.
std::optional<app::FromWorker> grepAnswer(test::ScreenWorld& world, const app::ToWorker& request) {
    // The search screen greps for its query as typed: "Wort".
    if (request.getIf<app::DictGrepRequest>() != nullptr) {
        app::FromWorker response = world.respond(request);
        auto& out = response.get<app::DictGrepResponse>();
        // The model's answer is addressed to the request.
        const std::string requestId = out.requestId;
        out = test::grepOfOneArticle(kGreppedArticle, QString::fromUtf8(kGrepQuery));
        out.requestId = requestId;
        return response;
    }
    if (const auto* byUuid = request.getIf<app::DictLookupByUuidRequest>();
        byUuid != nullptr && byUuid->articleUuid == kGreppedArticle.articleUuid) {
        app::FromWorker response = world.respond(request);
        dict::v1::ArticleList list;
        auto* article = list.add_articles();
        article->set_article_uuid(kGreppedArticle.articleUuid);
        article->set_title(kGreppedArticle.title);
        article->set_body(kGreppedArticle.body.toStdString());
        auto& out = response.get<app::DictLookupByUuidResponse>();
        out.success = true;
        out.articles.emplace().emplace_back(kGreppedArticle.title, list);
        return response;
    }
    return std::nullopt;
}

// Search opens on the deck's last query, whose results are cards with
// icons of their own.
void fillContent(ArrivingApp& app, SwitchContent content) {
    test::ScreenWorld& world = app.world();
    world.latestSearchQuery[kDeck] = {"Wort", ""};
    switch (content) {
        case SwitchContent::arrival:
            break;
        case SwitchContent::fixedTask:
        case SwitchContent::generatedTask:
            for (const auto& [uuid, phrase] : world.phrases) {
                world.practicePool[kDeck].push_back(uuid);
            }
            if (content == SwitchContent::generatedTask) {
                world.permissions = {"llm"};
            }
            break;
        case SwitchContent::predictions:
            world.phraseCounts[kDeck] = 3;
            world.learnedQuantities[kDeck] = 1.25;
            for (std::size_t i = 0; i < kPredictionPeriods.size(); ++i) {
                world.minReps[kPredictionPeriods[i].hours] = static_cast<std::int64_t>(7 * (i + 1));
            }
            break;
        case SwitchContent::grepArticle:
            world.dictionaries = {
                test::ScreenWorld::makeDictionary(kGreppedArticle.dictionaryUuid, "Duden")};
            app.answerFirst(
                [&world](const app::ToWorker& request) { return grepAnswer(world, request); });
            break;
        case SwitchContent::statsTable:
            for (const char* month : {"202401", "202402", "202403"}) {
                app::StatsMonthSection section;
                section.month = month;
                section.nNewPhrases = 12;
                section.nAnswers = 140;
                section.nCorrectAnswers = 121;
                section.sessionDurationSeconds = 3600;
                section.learnedPhraseQuantity = 2.5;
                world.statsSections[kDeck].push_back(section);
            }
            break;
        case SwitchContent::answerHistory: {
            const std::vector<std::string>& due = world.due[kDeck];
            world.answers[kDeck] = {core::Answer(kPastAnswerTime, false, due.at(1)),
                                    core::Answer(kPastAnswerTime - kHour, true, due.at(2))};
            break;
        }
    }
}

// Asks for every prediction, as the user does; opens the grep's
// article at its second matched line, as the grep card's link does.
void showContent(ArrivingApp& app, SwitchContent content) {
    QWidget* page = app.app().navigator()->currentRoute()->page();
    if (content == SwitchContent::grepArticle) {
        auto* screen = qobject_cast<SearchScreen*>(page);
        if (screen == nullptr) {
            screen = page->findChild<SearchScreen*>();
        }
        ASSERT_NE(screen, nullptr);
        screen->onGrepSourceSelected(kGreppedArticle.dictionaryUuid);
        test::settle();
        ASSERT_NE(screen->grepCards(), nullptr);
        screen->openGrepArticle(kGrepQuery, kGreppedArticle.articleUuid,
                                kGreppedArticle.dictionaryUuid, kGrepOpenedLine);
        test::settle();
        ASSERT_TRUE(screen->lookupArticle().has_value());
        return;
    }
    if (content != SwitchContent::predictions) {
        return;
    }
    const auto shownLink = [page]() -> QLabel* {
        for (QLabel* link : page->findChildren<QLabel*>(QStringLiteral("estimate"))) {
            if (link->isVisible()) {
                return link;
            }
        }
        return nullptr;
    };
    for (std::size_t asked = 0; asked < kPredictionPeriods.size(); ++asked) {
        QLabel* link = shownLink();
        ASSERT_NE(link, nullptr) << "after " << asked << " asked";
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        test::settle();
    }
    EXPECT_EQ(shownLink(), nullptr);
}

// The screens with content of their own, and which.
struct ContentScreen {
    TopRoute route;
    SwitchContent content;
};
constexpr ContentScreen kContentScreens[] = {
    {TopRoute::practice, SwitchContent::fixedTask},
    {TopRoute::practice, SwitchContent::generatedTask},
    {TopRoute::decks, SwitchContent::predictions},
    {TopRoute::search, SwitchContent::grepArticle},
    {TopRoute::stats, SwitchContent::statsTable},
    {TopRoute::repeat, SwitchContent::answerHistory},
};

class ThemeSwitchTest : public testing::TestWithParam<ThemeSwitchRow> {
protected:
    ThemeSwitchTest() : m_flashTime(QApplication::cursorFlashTime()), m_pointer(QCursor::pos()) {
        // A caret that does not blink is drawn alike in every picture.
        QApplication::setCursorFlashTime(0);
        // A pointer an earlier test left over where a window's corner button
        // will be would show it hovered in the pictures of one application
        // and not in the other's: it is moved away from every window first.
        QWidget away;
        away.show();
        if (QTest::qWaitForWindowExposed(&away, test::kUiWaitMs)) {
            QTest::mouseMove(away.windowHandle(), QPoint(-10000, -10000));
        }
        QCursor::setPos(QPoint(-10000, -10000));
    }
    ~ThemeSwitchTest() override {
        QApplication::setCursorFlashTime(m_flashTime);
        QCursor::setPos(m_pointer);
    }

    // The screen of the row, reached as the drawer reaches it, in an
    // application that started in `mode`.
    static QImage freshPicture(const ThemeSwitchRow& row, ThemeMode mode) {
        ArrivingApp app;
        fillContent(app, row.content);
        appThemeMode().set(mode);
        arrive(app, row);
        return settledPicture(app);
    }

    static void arrive(ArrivingApp& app, const ThemeSwitchRow& row) {
        const TopRoute route = row.entry.route;
        const SwitchSeen seen = row.seen;
        app.start();
        app.go(route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
        app.go(route);
        showContent(app, row.content);
        if (seen == SwitchSeen::fieldFocused) {
            clickTheFirstField(app);
        } else if (seen == SwitchSeen::editorOpened) {
            openTheEditorFromAdd(app);
        }
    }

    // Clicks the screen's first shown text field, when it has one.
    static void clickTheFirstField(ArrivingApp& app) {
        QWidget* page = app.app().navigator()->currentRoute()->page();
        for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
            if (field->isVisible() && field->isEnabled()) {
                QWidget& window = app.app().window();
                const QPoint point = field->mapTo(&window, field->rect().center());
                // The pointer stays where it clicked, as a user's does, so
                // no other control shows it hovering once the fade is over.
                QCursor::setPos(window.mapToGlobal(point));
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
                test::settle();
                EXPECT_TRUE(field->hasFocus());
                return;
            }
        }
    }

    // Sets `mode` as the drawer's switch does, while the screen is shown or
    // under a route pushed over it.
    static void switchTheme(ArrivingApp& app, ThemeMode mode, SwitchSeen seen) {
        if (seen == SwitchSeen::covered) {
            const TopRoute over =
                app.app().navigator()->currentRouteName() == routeName(TopRoute::settings)
                    ? TopRoute::login
                    : TopRoute::settings;
            app.navigateFromTheLoop([over](AppNavigator& navigator) {
                navigator.pushNamed(routeName(over));
                navigator.finishTransition();
            });
        }
        appThemeMode().set(mode);
        if (seen == SwitchSeen::covered) {
            settledPicture(app);
            app.navigateFromTheLoop([](AppNavigator& navigator) {
                navigator.pop();
                navigator.finishTransition();
            });
        }
    }

    void expectSamePicture(const QImage& live, const QImage& fresh, const char* what) {
        const test::PictureDifference difference = test::differenceOf(live, fresh);
        EXPECT_EQ(difference.pixels, 0)
            << what << ": differs within " << difference.box.x() << "," << difference.box.y() << " "
            << difference.box.width() << "x" << difference.box.height();
        if (difference.pixels != 0) {
            if (const std::optional<QString> folder = test::screenshotFolder()) {
                const ThemeSwitchRow& row = GetParam();
                const QString name =
                    QStringLiteral("%1/theme_switch_%2_%3_%4")
                        .arg(*folder, QString::fromUtf8(row.entry.name.substr(1)),
                             QString::fromStdString(switchSeenName(row.seen) +
                                                    switchContentName(row.content)),
                             QString::fromUtf8(what));
                live.save(name + QStringLiteral("_live.png"));
                fresh.save(name + QStringLiteral("_fresh.png"));
            }
        }
    }

private:
    int m_flashTime;
    QPoint m_pointer;
};

TEST_P(ThemeSwitchTest, AfterASwitchBothWaysTheScreenLooksAsOneOpenedInThatTheme) {
    const ThemeSwitchRow& row = GetParam();
    const QImage freshDark = freshPicture(row, ThemeMode::dark);

    ArrivingApp app;
    fillContent(app, row.content);
    arrive(app, row);
    const QImage freshLight = settledPicture(app);

    switchTheme(app, ThemeMode::dark, row.seen);
    if (row.seen != SwitchSeen::editorOpened) {
        ASSERT_EQ(app.app().navigator()->currentRouteName(), std::string(row.entry.name));
    }
    expectSamePicture(settledPicture(app), freshDark, "dark");

    switchTheme(app, ThemeMode::light, row.seen);
    expectSamePicture(settledPicture(app), freshLight, "light");
}

std::vector<ThemeSwitchRow> themeSwitchRows() {
    std::vector<ThemeSwitchRow> rows;
    for (const SwitchSeen seen :
         {SwitchSeen::shown, SwitchSeen::fieldFocused, SwitchSeen::covered}) {
        for (const RouteTableEntry& entry : kRouteTable) {
            rows.push_back({entry, seen});
        }
    }
    rows.push_back({routeEntry(TopRoute::add), SwitchSeen::editorOpened});
    for (const SwitchSeen seen : {SwitchSeen::shown, SwitchSeen::covered}) {
        for (const ContentScreen& screen : kContentScreens) {
            rows.push_back({routeEntry(screen.route), seen, screen.content});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryTopLevelScreen, ThemeSwitchTest, testing::ValuesIn(themeSwitchRows()),
                         [](const auto& row) {
                             std::string name(row.param.entry.title);
                             std::erase(name, ' ');
                             return name + switchSeenName(row.param.seen) +
                                    switchContentName(row.param.content);
                         });

// --- The window's first size ------------------------------------------------

struct FirstSizeRow {
    const char* name;
    QRect screen;
    QSize expected;

    friend void PrintTo(const FirstSizeRow& row, std::ostream* os) { *os << row.name; }
};

class WindowFirstSizeTest : public testing::TestWithParam<FirstSizeRow> {};

TEST_P(WindowFirstSizeTest, IsTheDefaultCutToTheScreen) {
    EXPECT_EQ(AppWindow::firstSize(GetParam().screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFirstSizeTest,
    testing::Values(FirstSizeRow{"Wide", QRect(0, 0, 1920, 1200), QSize(900, 640)},
                    FirstSizeRow{"Narrow", QRect(0, 0, 420, 900), QSize(420, 640)},
                    FirstSizeRow{"Low", QRect(0, 24, 1280, 500), QSize(900, 500)},
                    FirstSizeRow{"Unknown", QRect(), QSize(900, 640)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowOnANarrowScreenTest, TheRunningWindowFitsA420By900Screen) {
    ArrivingApp app;
    const QRect screen(0, 0, 420, 900);
    MivorApp& running = app.start(screen);
    // Its frame as the screen shows it, once a window manager (if any) has
    // framed it.
    ASSERT_TRUE(test::waitUntilSettled(running.window()));
    const std::optional<test::ShownGeometry> shown = test::shownGeometry(running.window());
    ASSERT_TRUE(shown.has_value());
    const QRect frame = shown->frame;
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // What the window shows lies within it: the review screen's answer
    // buttons and the header's actions too.
    EXPECT_LE(running.window().centralWidget()->width(), 420);
}

// --- The history rows on a return to the review ---------------------------

// A heavy user's history: 100 answers of the deck, newest first, each of a
// phrase whose content and cue wrap onto a second line in the window.
void fillTheHistory(test::ScreenWorld& world) {
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = "0190a000-0000-7000-8000-000000001" + std::to_string(100 + i);
        world.phrases[uuid] = test::ScreenWorld::makePhrase(
            uuid, kDeck,
            "Satz " + std::to_string(i) +
                ": Wenn es morgen früh nicht regnet, gehen wir gemeinsam über den Markt und "
                "kaufen frisches Brot, Käse und ein paar Äpfel für die Reise",
            "Sentence " + std::to_string(i) +
                ": if it does not rain tomorrow morning, we will walk across the market "
                "together and buy fresh bread, cheese and a few apples for the trip");
        world.answers[kDeck].push_back(
            core::Answer{1'717'171'717'000'000 - static_cast<std::int64_t>(i) * 60'000'000, i % 4 != 0, uuid});
    }
}

// From the shown screen to `route` as a user goes: the drawer opened by its
// button, then the route's tile clicked. The page slides in as on screen;
// what the new screen asks the worker is answered in the turns after.
void clickThroughTheDrawer(MivorApp& app, const std::string& route) {
    QTest::mouseClick(currentShell(app).topMenu()->drawerButton(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(currentShell(app).drawer()->isOpen());
    QTest::mouseClick(currentShell(app).drawer()->tile(route), Qt::LeftButton);
}

// The application with a heavy user's history, on Practice, reached
// through the drawer.
MivorApp& onPracticeWithTheHistory(ArrivingApp& app) {
    fillTheHistory(app.world());
    MivorApp& running = app.start();
    clickThroughTheDrawer(running, routeName(TopRoute::practice));
    test::settle();
    running.navigator()->finishTransition();
    test::settle();
    EXPECT_EQ(running.navigator()->currentRouteName(), routeName(TopRoute::practice));
    return running;
}

RepeatHistoryList* shownHistory(const MivorApp& app) {
    Route* route = app.navigator()->currentRoute();
    return route != nullptr && route->page() != nullptr ? route->page()->findChild<RepeatHistoryList*>()
                                                        : nullptr;
}

// Back on the review with every history row made, the slide over.
bool returnedWithTheHistory(const MivorApp& app) {
    const RepeatHistoryList* list = shownHistory(app);
    return app.navigator()->transition() == nullptr && list != nullptr && list->rowCount() == 100 &&
           list->allRowsBuilt();
}

// Back from Practice to the review through the drawer, the history of 100
// rows coming while the page slides in: at every paint of a row, during the
// slide and after it, the row is as high as its layout asks at the list's
// width and its texts are whole.
TEST(HistoryRowsOnReturnTest, EveryPaintOfARowShowsItWhole) {
    ArrivingApp app;
    MivorApp& running = onPracticeWithTheHistory(app);

    const test::HistoryRowPaints paints;
    clickThroughTheDrawer(running, routeName(TopRoute::repeat));
    ASSERT_TRUE(QTest::qWaitFor([&] { return returnedWithTheHistory(running); }, test::kUiWaitMs));
    test::settle();

    EXPECT_GT(paints.paints(), 0);
    EXPECT_EQ(paints.faultCount(), 0);
    EXPECT_EQ(paints.faults(), std::vector<std::string>{});
}

// --- Pictures ----------------------------------------------------------------

class ScreenArrivalScreenshotTest : public test::ScreenshotTest {
protected:
    static QString themeName(ThemeMode mode) {
        return mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    }

    // The window once the theme's cross-fade is over.
    void photograph(ArrivingApp& app, const QString& name, ThemeMode mode) const {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return app.app().window().findChild<QLabel*>(QStringLiteral("themeCrossFade")) ==
                       nullptr;
            },
            test::kUiWaitMs));
        test::settle();
        EXPECT_TRUE(app.app().window().grab().save(
            QStringLiteral("%1/%2_%3.png").arg(m_folder, name, themeName(mode))));
    }
};

TEST_F(ScreenArrivalScreenshotTest, SettingsOnArrivalAndTheWindowOnANarrowScreen) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        {
            ArrivingApp app;
            app.start();
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            app.go(TopRoute::login);
            app.go(TopRoute::settings);
            photograph(app, QStringLiteral("settings_on_arrival"), mode);
        }
        {
            ArrivingApp app;
            app.start(QRect(0, 0, 420, 900));
            appThemeMode().set(mode);
            QApplication::setPalette(appPalette(mode));
            photograph(app, QStringLiteral("window_on_420x900_screen"), mode);
        }
    }
}

// Search on its last query's results, and the review, Add and Stats, each
// after a live switch to the dark theme and back.
TEST_F(ScreenArrivalScreenshotTest, ScreensAfterALiveSwitchOfTheThemeBothWays) {
    for (const TopRoute route :
         {TopRoute::search, TopRoute::repeat, TopRoute::add, TopRoute::stats}) {
        ArrivingApp app;
        app.world().latestSearchQuery[kDeck] = {"Wort", ""};
        app.start();
        app.go(route == TopRoute::repeat ? TopRoute::settings : TopRoute::repeat);
        app.go(route);
        const QString name =
            QString::fromUtf8(routeName(route).substr(1)) + QStringLiteral("_after_switch");
        for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            appThemeMode().set(mode);
            photograph(app, name, mode);
        }
    }
}

// Practice with a fixed and with a generated task, Decks with its
// predictions, Search with an article opened from a grep, Stats with its
// table and the review with its history, each after a live switch to the
// dark theme and back.
TEST_F(ScreenArrivalScreenshotTest, ScreensWithTheirContentAfterALiveSwitchOfTheThemeBothWays) {
    for (const ContentScreen& screen : kContentScreens) {
        ArrivingApp app;
        fillContent(app, screen.content);
        app.start();
        app.go(screen.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
        app.go(screen.route);
        showContent(app, screen.content);
        const QString name = QString::fromStdString(std::string(routeName(screen.route).substr(1)) +
                                                    switchContentName(screen.content)) +
                             QStringLiteral("_after_switch");
        for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            appThemeMode().set(mode);
            photograph(app, name, mode);
        }
    }
}

// Login after "Q" typed into the clicked e-mail field, the drawer opened
// and closed by Escape, and "Z" typed: the caret after "QZ", nothing
// selected.
TEST_F(ScreenArrivalScreenshotTest, LoginsFieldWithItsCaretAfterTheDrawer) {
    const int flashTime = QApplication::cursorFlashTime();
    // A caret that does not blink is in every picture.
    QApplication::setCursorFlashTime(0);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        ArrivingApp app;
        MivorApp& running = app.start();
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        app.go(TopRoute::settings);
        app.go(TopRoute::login);
        QLineEdit* field = kClickedFields[0].field(running.navigator()->currentRoute()->page());
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(running.window().windowHandle(), Qt::LeftButton, {},
                          field->mapTo(&running.window(), field->rect().center()));
        test::settle();
        QTest::keyClick(QGuiApplication::focusWindow(), 'Q');
        openAndCloseTheDrawer(running, DrawerClose::escape, routeName(TopRoute::login));
        QTest::keyClick(QGuiApplication::focusWindow(), 'Z');
        test::settle();
        EXPECT_TRUE(field->hasFocus());
        EXPECT_FALSE(field->hasSelectedText());
        photograph(app, QStringLiteral("login_field_after_drawer"), mode);
    }
    QApplication::setCursorFlashTime(flashTime);
}

// The review right after a return from Practice through the drawer, with a
// history of 100 rows: as soon as its first rows are made, and once every
// row is and the page stands. The rows are painted whole at every paint
// here too, on X11.
TEST_F(ScreenArrivalScreenshotTest, HistoryRowsWhileTheReviewSlidesBackIn) {
    ArrivingApp app;
    MivorApp& running = onPracticeWithTheHistory(app);

    const test::HistoryRowPaints paints;
    clickThroughTheDrawer(running, routeName(TopRoute::repeat));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const RepeatHistoryList* list = shownHistory(running);
            return list != nullptr && list->rowCount() > 0;
        },
        test::kUiWaitMs));
    EXPECT_TRUE(test::grabScreenOver(running.window())
                    .save(QStringLiteral("%1/review_history_first_rows.png").arg(m_folder)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return returnedWithTheHistory(running); }, test::kUiWaitMs));
    test::settle();
    EXPECT_TRUE(test::grabScreenOver(running.window())
                    .save(QStringLiteral("%1/review_history_after_the_return.png").arg(m_folder)));
    EXPECT_GT(paints.paints(), 0);
    EXPECT_EQ(paints.faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mivor::ui
