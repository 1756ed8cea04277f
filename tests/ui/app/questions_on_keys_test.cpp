// Every question the program asks, one row each, brought up the way its
// screen brings it up (the editor, the add-phrase screen and its bulk
// dialog, the decks and login screens) over a scripted worker. The dialog
// is shown for real, so its show event picks whatever default it picks;
// then one key goes to the window that has the keyboard, with nothing
// moved. Enter and Space answer as Cancel (or dismiss a question without a
// safe answer): no request that changes stored data is sent and what the
// user had is still there. Escape does the same; a click outside closes
// only the delete questions, and a question that stays open keeps the
// keyboard, so Escape still reaches it. Asked from a button that only asks,
// pressed by key, the question gives that button the focus back, whichever
// way it is dismissed (Escape, Cancel, the window's close button), and the
// next Tab goes on from it.

#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/decks_screen.h"
#include "ui/foundation/app_globals.h"
#include "ui/login/login_screen.h"
#include "ui/phrases/edit_phrase_form.h"

#include "../add_phrase/add_phrase_test_world.h"
#include "../phrases/edit_phrase_test_world.h"
#include "../support/changing_requests.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace {

// A question brought up through its caller, and what it must not change.
class QuestionScene {
public:
    virtual ~QuestionScene() = default;
    // Brings the question up; returns the window it stands over.
    virtual QWidget* ask() = 0;
    virtual std::vector<app::ToWorker> sent() const = 0;
    // Fails the test when what the user had is gone.
    virtual void expectKept() const = 0;

    // Shows the screen alone and gives back the button through which the
    // user asks the question; null when none asks it.
    virtual QAbstractButton* showOpener() { return nullptr; }
    // Asks the question through that button, which has the focus: Space on
    // it; a row's "⋮" has its menu's entry chosen.
    virtual void askThroughOpener() {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        test::settle();
    }
    // The window the screen stands in.
    virtual QWidget* screenWindow() const = 0;
};

std::vector<app::ToWorker> messagesOf(const std::vector<test::ScriptedBackendClient::Sent>& sent) {
    std::vector<app::ToWorker> messages;
    for (const auto& item : sent) {
        messages.push_back(item.message);
    }
    return messages;
}

// --- The phrase editor ---------------------------------------------------

enum class EditorQuestion { recordWrongAnswer, discardChanges, saveChanges, deletePhrase };

class EditorScene final : public QuestionScene {
public:
    explicit EditorScene(EditorQuestion which) : m_which(which) {
        m_world.setHistory({core::Answer(edit_phrase_test::kNow - edit_phrase_test::kDay, true)});
    }

    QWidget* ask() override {
        EditPhraseScreen& screen = m_world.open();
        m_history = m_world.history();
        switch (m_which) {
            case EditorQuestion::recordWrongAnswer:
                startGuarded(screen.markForgotten(), "test", "forgot");
                break;
            case EditorQuestion::discardChanges:
                screen.form()->cueField()->setText(QStringLiteral("edited"));
                startGuarded(screen.refresh(), "test", "refresh");
                break;
            case EditorQuestion::saveChanges:
                screen.form()->cueField()->setText(QStringLiteral("edited"));
                static_cast<void>(m_world.navigator->maybePop());
                break;
            case EditorQuestion::deletePhrase:
                startGuarded(screen.deletePhrase(), "test", "delete");
                break;
        }
        test::settle();
        return m_world.window();
    }

    QAbstractButton* showOpener() override {
        EditPhraseScreen& screen = m_world.open();
        m_history = m_world.history();
        const char* name = m_which == EditorQuestion::recordWrongAnswer ? "bottom_i_forgot_iforgot"
                           : m_which == EditorQuestion::deletePhrase   ? "bottom_i_forgot_delete"
                                                                       : "";
        return screen.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    QWidget* screenWindow() const override { return m_world.window(); }

    std::vector<app::ToWorker> sent() const override { return messagesOf(m_world.client.sent); }

    void expectKept() const override {
        ASSERT_NE(m_world.screen(), nullptr);
        EXPECT_FALSE(m_world.closed);
        EXPECT_EQ(m_world.history(), m_history);
        if (m_which == EditorQuestion::discardChanges || m_which == EditorQuestion::saveChanges) {
            EXPECT_EQ(m_world.screen()->form()->cueField()->text(), QStringLiteral("edited"));
        }
    }

private:
    EditorQuestion m_which;
    edit_phrase_test::EditorWorld m_world;
    std::vector<core::Answer> m_history;
};

// --- The add-phrase screen and its bulk dialog ---------------------------

enum class AddQuestion { deleteRow, skipRow, deleteSelected, replaceText, addAgain };

const QString kTyped = QStringLiteral("typed\ncue\n\nsecond");

class AddPhraseScene final : public QuestionScene, public add_phrase_test::AddPhraseWorld {
public:
    explicit AddPhraseScene(AddQuestion which) : m_which(which) {
        addPhrases(add_phrase_test::kD1, 3);
    }

    QWidget* ask() override {
        AddPhraseScreen& shown = open();
        switch (m_which) {
            case AddQuestion::deleteRow:
                shown.list()->item(0)->runMenuEntry(QStringLiteral("delete"));
                break;
            case AddQuestion::skipRow:
                shown.list()->item(0)->runMenuEntry(QStringLiteral("skip"));
                break;
            case AddQuestion::deleteSelected:
                shown.selectPhrase(shown.list()->item(0)->phrase());
                shown.bulkDelete();
                break;
            case AddQuestion::replaceText:
                openBulk()->textArea()->setPlainText(kTyped);
                QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
                m_bulk->paste();
                break;
            case AddQuestion::addAgain:
                // A time-out: the phrases may be stored, so sending them
                // again asks first.
                world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
                    if (message.holds<app::PhraseBulkCreateRequest>()) {
                        return "timeout: Request r1 timed out after 10000ms";
                    }
                    return std::nullopt;
                };
                openBulk()->textArea()->setPlainText(kTyped);
                m_bulk->submit();
                test::settle();
                world.fail = nullptr;
                m_bulk->submit();
                break;
        }
        test::settle();
        return window();
    }

    QAbstractButton* showOpener() override {
        AddPhraseScreen& shown = open();
        switch (m_which) {
            case AddQuestion::deleteRow:
            case AddQuestion::skipRow:
                return shown.list()->item(0)->findChild<QAbstractButton*>(QStringLiteral("options"));
            case AddQuestion::deleteSelected:
                shown.selectPhrase(shown.list()->item(0)->phrase());
                test::settle();
                return shown.findChild<QAbstractButton*>(QStringLiteral("bulk_delete_button"));
            case AddQuestion::replaceText:
            case AddQuestion::addAgain:
                break;
        }
        return nullptr;
    }

    void askThroughOpener() override {
        if (m_which == AddQuestion::deleteRow || m_which == AddQuestion::skipRow) {
            // As the menu leaves it: closed, the focus back on its "⋮".
            screen().list()->item(0)->runMenuEntry(m_which == AddQuestion::deleteRow ? QStringLiteral("delete")
                                                                                     : QStringLiteral("skip"));
            test::settle();
            return;
        }
        QuestionScene::askThroughOpener();
    }

    QWidget* screenWindow() const override { return window(); }

    std::vector<app::ToWorker> sent() const override { return messagesOf(client.sent); }

    void expectKept() const override {
        EXPECT_EQ(screen().phrases().size(), 3U);
        if (m_which == AddQuestion::replaceText || m_which == AddQuestion::addAgain) {
            ASSERT_NE(m_bulk, nullptr);
            EXPECT_TRUE(m_bulk->isVisible());
            EXPECT_EQ(m_bulk->textArea()->toPlainText(), kTyped);
        }
    }

private:
    AddPhraseBulkDialog* openBulk() {
        screen().openBulkAddDialog();
        test::settle();
        m_bulk = dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
        EXPECT_NE(m_bulk, nullptr);
        return m_bulk;
    }

    AddQuestion m_which;
    QPointer<AddPhraseBulkDialog> m_bulk;
};

// --- The decks and login screens -----------------------------------------

// One screen on a navigator window over the screen-test world.
class ScreenScene : public QuestionScene {
public:
    ScreenScene() {
        core::AppLogger::instance("main");
        m_world.decks = {test::ScreenWorld::makeDeck("d1", "German")};
        m_world.serve(m_client);
    }

    std::vector<app::ToWorker> sent() const override { return messagesOf(m_client.sent); }

    QWidget* screenWindow() const override { return m_window->scope(); }

protected:
    QWidget* openOnly(const std::string& name, std::function<QWidget*()> make) {
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [name, make](const RouteSettings& settings) -> std::unique_ptr<Route> {
                return settings.name == name ? Route::page(settings, NavDirection::forward, make)
                                             : nullptr;
            },
            nullptr, QSize(560, 900));
        m_window->navigator()->showInitialRoute(name);
        m_window->scope()->show();
        test::settle();
        return m_window->navigator()->currentRoute()->page();
    }

    test::LogSink m_log;
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
};

class DeleteDeckScene final : public ScreenScene {
public:
    QWidget* ask() override {
        QTest::mouseClick(showOpener(), Qt::LeftButton);
        test::settle();
        return m_window->scope();
    }

    QAbstractButton* showOpener() override {
        auto* screen = qobject_cast<DecksScreen*>(
            openOnly("/decks", [this] { return new DecksScreen(m_decks, m_settings); }));
        EXPECT_EQ(screen->cards().size(), 1U);
        return screen->cards().front()->deleteButton();
    }

    void expectKept() const override { EXPECT_EQ(m_world.decks.size(), 1U); }
};

enum class LoginQuestion { logoutEverywhere, deleteAccount };

class LoginScene final : public ScreenScene {
public:
    explicit LoginScene(LoginQuestion which) : m_which(which) { loggedInEmail().set("a@b.c"); }
    ~LoginScene() override {
        m_window.reset();
        loggedInEmail().set(std::nullopt);
    }

    QWidget* ask() override {
        QTest::mouseClick(showOpener(), Qt::LeftButton);
        test::settle();
        return m_window->scope();
    }

    QAbstractButton* showOpener() override {
        auto* screen = qobject_cast<LoginScreen*>(openOnly("/login", [this] {
            return new LoginScreen(LoginScreenDependencies{&m_settings, &m_timers});
        }));
        return m_which == LoginQuestion::logoutEverywhere ? screen->logoutEverywhereButton()
                                                          : screen->deleteAccountLink();
    }

    void expectKept() const override { EXPECT_EQ(loggedInEmail().value(), "a@b.c"); }

private:
    LoginQuestion m_which;
};

// --- The table ------------------------------------------------------------

struct QuestionRow {
    const char* name;
    // The dialog's objectName.
    const char* dialog;
    std::function<std::unique_ptr<QuestionScene>()> scene;
    // The key of the answer that changes nothing; empty when every answer
    // changes something (then nothing that acts is the default).
    const char* safeAnswer;
    bool outsideClickCloses;

    friend void PrintTo(const QuestionRow& row, std::ostream* os) { *os << row.name; }
};

template <typename Scene, typename... Args>
std::function<std::unique_ptr<QuestionScene>()> sceneOf(Args... args) {
    return [args...] { return std::make_unique<Scene>(args...); };
}

std::vector<QuestionRow> questionRows() {
    return {
        {"RecordAWrongAnswer", "recordWrongAnswerDialog",
         sceneOf<EditorScene>(EditorQuestion::recordWrongAnswer), "questionNo", false},
        {"DiscardUnsavedChanges", "discardChangesDialog",
         sceneOf<EditorScene>(EditorQuestion::discardChanges), "questionNo", false},
        {"SaveTheChanges", "saveChangesDialog", sceneOf<EditorScene>(EditorQuestion::saveChanges),
         "", false},
        {"DeletePhraseFromTheEditor", "confirmDeleteDialog",
         sceneOf<EditorScene>(EditorQuestion::deletePhrase), "cancelButton", true},
        {"DeletePhraseFromTheList", "confirmDeleteDialog",
         sceneOf<AddPhraseScene>(AddQuestion::deleteRow), "cancelButton", true},
        {"SkipFor", "skipDialog", sceneOf<AddPhraseScene>(AddQuestion::skipRow), "", false},
        {"DeleteSelectedPhrases", "confirmDeleteDialog",
         sceneOf<AddPhraseScene>(AddQuestion::deleteSelected), "cancelButton", true},
        {"ReplaceText", "bulkReplaceQuestion", sceneOf<AddPhraseScene>(AddQuestion::replaceText),
         "questionCancel", false},
        {"AddThesePhrasesAgain", "bulkRetryQuestion",
         sceneOf<AddPhraseScene>(AddQuestion::addAgain), "questionCancel", false},
        {"DeleteDeck", "confirmDeleteDialog", sceneOf<DeleteDeckScene>(), "cancelButton", true},
        {"LogoutEverywhere", "warningDialog", sceneOf<LoginScene>(LoginQuestion::logoutEverywhere),
         "cancelLogoutEverywhereButton", false},
        {"DeleteAccount", "warningDialog", sceneOf<LoginScene>(LoginQuestion::deleteAccount),
         "cancelDeleteAccountButton", false},
    };
}

QDialog* shownQuestion(QWidget* window, const char* name) {
    for (QDialog* found : window->findChildren<QDialog*>(QString::fromLatin1(name))) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// A key as the user presses it: to the window that has the keyboard.
void pressOnFocusWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* focused = QGuiApplication::focusWindow();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    test::settle();
}

class QuestionOnKeysTest : public testing::Test {
protected:
    // Brings the row's question up and checks its first state: shown and
    // active, nothing but the safe answer the default or the focus.
    QDialog* ask(const QuestionRow& row) {
        m_scene = row.scene();
        m_window = m_scene->ask();
        QDialog* dialog = shownQuestion(m_window, row.dialog);
        EXPECT_NE(dialog, nullptr) << row.dialog;
        if (dialog == nullptr) {
            return nullptr;
        }
        // The question's own window has the keyboard: under a window
        // manager that comes later than the showing, and Qt's "active"
        // already holds while the window below has it.
        EXPECT_TRUE(test::waitUntilActive(*dialog));
        test::settle();
        const QString safe = QString::fromLatin1(row.safeAnswer);
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault() || button->hasFocus()) {
                EXPECT_EQ(button->objectName(), safe) << "default " << button->isDefault();
            }
        }
        if (safe.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), dialog);
        } else {
            EXPECT_EQ(QApplication::focusWidget()->objectName(), safe);
        }
        m_before = m_scene->sent().size();
        return dialog;
    }

    void expectNothingChanged() const {
        const std::vector<app::ToWorker> all = m_scene->sent();
        const std::vector<app::ToWorker> after(all.begin() + static_cast<std::ptrdiff_t>(m_before),
                                               all.end());
        EXPECT_EQ(test::storedDataChanges(after), std::vector<std::string>{});
        m_scene->expectKept();
    }

    std::unique_ptr<QuestionScene> m_scene;
    QWidget* m_window = nullptr;
    std::size_t m_before = 0;
};

struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;

    friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

class QuestionKeyTest : public QuestionOnKeysTest,
                        public testing::WithParamInterface<std::tuple<QuestionRow, KeyRow>> {};

TEST_P(QuestionKeyTest, WithNothingMovedTheKeyAnswersAsCancelAndChangesNothing) {
    const auto& [row, key] = GetParam();
    QPointer<QDialog> dialog = ask(row);
    ASSERT_NE(dialog, nullptr);
    pressOnFocusWindow(key.key, key.modifiers);
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    expectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, QuestionKeyTest,
    testing::Combine(testing::ValuesIn(questionRows()),
                     testing::Values(KeyRow{"Return", Qt::Key_Return, Qt::NoModifier},
                                     KeyRow{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                                     KeyRow{"Space", Qt::Key_Space, Qt::NoModifier})),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

class QuestionDismissTest : public QuestionOnKeysTest,
                            public testing::WithParamInterface<QuestionRow> {};

TEST_P(QuestionDismissTest, EscapeDismissesAndChangesNothing) {
    QPointer<QDialog> dialog = ask(GetParam());
    ASSERT_NE(dialog, nullptr);
    pressOnFocusWindow(Qt::Key_Escape);
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    expectNothingChanged();
}

// The press goes to the window below through the window system's path; the
// X11 platform then activates that window, which the test does as it does.
TEST_P(QuestionDismissTest, AClickOutsideClosesOnlyADeleteQuestionAndOneThatStaysKeepsTheKeyboard) {
    const QuestionRow& row = GetParam();
    QPointer<QDialog> dialog = ask(row);
    ASSERT_NE(dialog, nullptr);
    QWindow* below = m_window->windowHandle();
    ASSERT_FALSE(dialog->frameGeometry().contains(m_window->mapToGlobal(QPoint(4, 4))));
    QTest::mouseClick(below, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    below->requestActivate();
    test::settle();
    if (row.outsideClickCloses) {
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    } else {
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == dialog->windowHandle(); },
            test::kUiWaitMs));
        pressOnFocusWindow(Qt::Key_Escape);
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    }
    expectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(EveryQuestion, QuestionDismissTest, testing::ValuesIn(questionRows()),
                         [](const auto& row) { return std::string(row.param.name); });

// --- The focus back on the button that asked ------------------------------

enum class WayOut { escape, cancel, windowClose };

struct WayOutRow {
    const char* name;
    WayOut way;
    friend void PrintTo(const WayOutRow& row, std::ostream* os) { *os << row.name; }
};

std::string focusName(const QWidget* widget) {
    return widget != nullptr ? widget->objectName().toStdString() : std::string("nothing");
}

class QuestionFocusBackTest : public QuestionOnKeysTest,
                              public testing::WithParamInterface<std::tuple<QuestionRow, WayOutRow>> {};

TEST_P(QuestionFocusBackTest, TheButtonThatAskedHasTheFocusAgainAndTabGoesOnFromIt) {
    const auto& [row, way] = GetParam();
    m_scene = row.scene();
    QAbstractButton* opener = m_scene->showOpener();
    ASSERT_NE(opener, nullptr);
    QWidget* window = m_scene->screenWindow();
    window->activateWindow();
    ASSERT_TRUE(test::waitUntilActive(*window));
    test::settle();
    // Where Tab goes from the button, as the user reached it.
    opener->setFocus(Qt::TabFocusReason);
    test::settle();
    pressOnFocusWindow(Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, opener);
    opener->setFocus(Qt::BacktabFocusReason);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), opener);

    m_scene->askThroughOpener();
    QPointer<QDialog> dialog = shownQuestion(window, row.dialog);
    ASSERT_NE(dialog, nullptr) << row.dialog;
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    test::settle();
    m_before = m_scene->sent().size();
    switch (way.way) {
        case WayOut::escape:
            pressOnFocusWindow(Qt::Key_Escape);
            break;
        case WayOut::cancel: {
            auto* cancel = dialog->findChild<QAbstractButton*>(QString::fromLatin1(row.safeAnswer));
            ASSERT_NE(cancel, nullptr) << row.safeAnswer;
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        }
        case WayOut::windowClose:
            dialog->windowHandle()->close();
            break;
    }
    test::settle();
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    ASSERT_TRUE(test::waitUntilActive(*window));
    test::settle();
    expectNothingChanged();

    EXPECT_EQ(QApplication::focusWidget(), opener) << focusName(QApplication::focusWidget());
    pressOnFocusWindow(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << focusName(QApplication::focusWidget());
}

// The questions a button asks, each with a Cancel; "Skip for..." has none
// and is dismissed by Escape or its window's close button only.
std::vector<std::tuple<QuestionRow, WayOutRow>> focusBackRows() {
    const std::vector<std::string> asked = {"RecordAWrongAnswer",    "DeletePhraseFromTheEditor",
                                            "DeletePhraseFromTheList", "SkipFor",
                                            "DeleteSelectedPhrases", "DeleteDeck",
                                            "LogoutEverywhere",      "DeleteAccount"};
    std::vector<std::tuple<QuestionRow, WayOutRow>> rows;
    for (const QuestionRow& row : questionRows()) {
        if (std::find(asked.begin(), asked.end(), row.name) == asked.end()) {
            continue;
        }
        for (const WayOutRow way : {WayOutRow{"Escape", WayOut::escape}, WayOutRow{"Cancel", WayOut::cancel},
                                    WayOutRow{"WindowClose", WayOut::windowClose}}) {
            if (way.way == WayOut::cancel && std::string(row.safeAnswer).empty()) {
                continue;
            }
            rows.emplace_back(row, way);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    EveryAskingButton, QuestionFocusBackTest, testing::ValuesIn(focusBackRows()),
    [](const auto& row) { return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name; });

}  // namespace
}  // namespace mivor::ui
