// No key drops the focus, over every screen of the running application and
// the editor: each Tab stop, reached by Tab in a fresh application, pressed
// by Space or Return, leaves the keyboard on that control, on what replaced
// it or where its action sends it (a dialog, a menu, a screen, the open
// drawer), never on nothing or on the screen's anchor, from which the next
// Tab starts again at the first control. A menu that opens is closed again
// at once, by the first turn of its own event loop.

#include "ui/common/tap_target.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_table.h"

#include "../common/scoped_app_style.h"
#include "../support/focus_chain.h"
#include "../support/settle.h"
#include "arriving_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace key_keeps_focus {
namespace {

using namespace std::chrono_literals;

constexpr core::UtcMicros kAnswerTime = 1'709'632'800'000'000;
constexpr core::UtcMicros kHour = 3'600'000'000;

std::string nameOf(const QWidget* widget) {
    if (widget == nullptr) {
        return "nothing";
    }
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return name.toStdString();
}

// A key as the user presses it: to the window that has the keyboard.
void press(Qt::Key key) {
    if (QWindow* focused = QGuiApplication::focusWindow()) {
        QTest::keyClick(focused, key);
    }
    test::settle();
}

// What the screen holds: the Review's history, Practice's cards, Search's
// rows, statistics years and months, and for the editor a phrase with
// answers.
void fill(test::ScreenWorld& world, bool editor) {
    const std::string& deck = test::kArrivingDeck;
    world.latestSearchQuery[deck] = {"Wort", ""};
    for (const auto& [uuid, phrase] : world.phrases) {
        world.practicePool[deck].push_back(uuid);
    }
    const std::vector<std::string>& due = world.due[deck];
    world.answers[deck] = {core::Answer(kAnswerTime, false, due.at(1)),
                           core::Answer(kAnswerTime - kHour, true, due.at(2))};
    for (const char* month : {"202312", "202401", "202402"}) {
        app::StatsMonthSection section;
        section.month = month;
        section.nAnswers = 4;
        section.nCorrectAnswers = 3;
        world.statsSections[deck].push_back(section);
    }
    if (editor) {
        const auto newest = std::max_element(world.phrases.begin(), world.phrases.end(), [](const auto& a, const auto& b) {
            return a.second.createdAt != b.second.createdAt ? a.second.createdAt < b.second.createdAt
                                                            : a.first < b.first;
        });
        world.editorPhrase = newest->second;
        world.setEditorHistory({core::Answer(kAnswerTime - kHour, false), core::Answer(kAnswerTime, true)});
    }
}

struct SweepRow {
    const char* name;
    TopRoute route;
    // The editor of the Add list's first card, opened by Space on it.
    bool editor;
    Qt::Key key;
    friend void PrintTo(const SweepRow& row, std::ostream* os) { *os << row.name; }
};

class KeyKeepsFocusTest : public testing::TestWithParam<SweepRow> {
protected:
    // A fresh application on the row's screen, the keyboard in use.
    std::unique_ptr<test::ArrivingApp> arrive() const {
        const SweepRow& row = GetParam();
        auto app = std::make_unique<test::ArrivingApp>();
        fill(app->world(), row.editor);
        app->start();
        app->go(row.route == TopRoute::settings ? TopRoute::login : TopRoute::settings);
        app->go(row.route);
        app->timers().advance(3s);
        test::settle();
        press(Qt::Key_Shift);
        if (row.editor) {
            for (int tab = 0; tab < 60; ++tab) {
                press(Qt::Key_Tab);
                const QWidget* focused = QApplication::focusWidget();
                if (focused != nullptr && isTapTarget(*focused) &&
                    focused->objectName() == QStringLiteral("phraseCardFrame")) {
                    press(Qt::Key_Space);
                    app->app().navigator()->finishTransition();
                    test::settle();
                    break;
                }
            }
        }
        return app;
    }

    // The program's style, as the program applies it at its start.
    test::ScopedAppStyle m_style;
};

TEST_P(KeyKeepsFocusTest, EveryStopPressedByKeyLeavesTheFocusSomewhere) {
    const SweepRow& row = GetParam();
    std::size_t stops = 0;
    {
        const std::unique_ptr<test::ArrivingApp> app = arrive();
        stops = test::tabStops(&app->app().window(), false, 150).size();
    }
    ASSERT_GT(stops, 5U);
    std::string dropped;
    for (std::size_t index = 0; index < stops; ++index) {
        const std::unique_ptr<test::ArrivingApp> app = arrive();
        const QPointer<QWidget> pageBefore = app->app().navigator()->currentRoute()->page();
        for (std::size_t tab = 0; tab <= index; ++tab) {
            press(Qt::Key_Tab);
        }
        const QPointer<QWidget> pressed = QApplication::focusWidget();
        const std::string pressedName = nameOf(pressed);
        // A menu runs its own event loop until it closes: it is closed at
        // its loop's first turn.
        bool menu = false;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&menu] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menu = true;
                popup->close();
            }
        });
        closer.start();
        press(row.key);
        closer.stop();
        app->timers().advance(1s);
        test::settle();
        QWidget* focused = QApplication::focusWidget();
        const bool opened = menu || QApplication::activeModalWidget() != nullptr ||
                            QApplication::activePopupWidget() != nullptr ||
                            (focused != nullptr && focused->window() != &app->app().window());
        const bool newScreen = app->app().navigator()->currentRoute()->page() != pageBefore.data();
        const bool nowhere = focused == nullptr || qobject_cast<NavigateOnKeys*>(focused) != nullptr ||
                             focused == &app->app().window();
        if (!opened && !newScreen && nowhere) {
            dropped += "\n  " + pressedName + " (stop " + std::to_string(index) + "): the focus is on " +
                       nameOf(focused);
        }
        for (int escape = 0; escape < 3 && (QApplication::activeModalWidget() != nullptr ||
                                            QApplication::activePopupWidget() != nullptr);
             ++escape) {
            press(Qt::Key_Escape);
        }
    }
    EXPECT_TRUE(dropped.empty()) << "keys that dropped the focus:" << dropped;
}

const SweepRow kRows[] = {
    {"ReviewBySpace", TopRoute::repeat, false, Qt::Key_Space},
    {"ReviewByReturn", TopRoute::repeat, false, Qt::Key_Return},
    {"PracticeBySpace", TopRoute::practice, false, Qt::Key_Space},
    {"PracticeByReturn", TopRoute::practice, false, Qt::Key_Return},
    {"AddBySpace", TopRoute::add, false, Qt::Key_Space},
    {"AddByReturn", TopRoute::add, false, Qt::Key_Return},
    {"SearchBySpace", TopRoute::search, false, Qt::Key_Space},
    {"SearchByReturn", TopRoute::search, false, Qt::Key_Return},
    {"DecksBySpace", TopRoute::decks, false, Qt::Key_Space},
    {"DecksByReturn", TopRoute::decks, false, Qt::Key_Return},
    {"StatsBySpace", TopRoute::stats, false, Qt::Key_Space},
    {"SettingsBySpace", TopRoute::settings, false, Qt::Key_Space},
    {"SettingsByReturn", TopRoute::settings, false, Qt::Key_Return},
    {"LoginBySpace", TopRoute::login, false, Qt::Key_Space},
    {"LoginByReturn", TopRoute::login, false, Qt::Key_Return},
    {"EditorBySpace", TopRoute::add, true, Qt::Key_Space},
    {"EditorByReturn", TopRoute::add, true, Qt::Key_Return},
};

INSTANTIATE_TEST_SUITE_P(EveryScreen, KeyKeepsFocusTest, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace key_keeps_focus
}  // namespace mivor::ui
