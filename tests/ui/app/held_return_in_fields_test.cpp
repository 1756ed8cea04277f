// Return held in a single-line field acts as one tap does, as the window
// system delivers a held key: a fresh press, then after half a second a
// repeat every 33 ms, marked by Qt or as X11 sends them (an unmarked release
// and press of one instant), each event with its own timestamp, through the
// window that has the keyboard and the application's filters, with the
// screen left to work between events. Each field is brought up twice the
// way its screen brings it up, over a scripted worker: once for a tap, once
// for the held key; both leave the same requests sent, the focus in the
// same field, the same texts and no error line the tap does not show. A
// Return held in the bulk dialog's editor still types a new line a repeat.

#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/common/form_validation.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/foundation/app_globals.h"
#include "ui/login/login_screen.h"
#include "ui/login/magic_code_dialog.h"
#include "ui/phrases/edit_phrase_form.h"

#include "../add_phrase/add_phrase_test_world.h"
#include "../phrases/edit_phrase_test_world.h"
#include "../support/changing_requests.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::held_return_test {
namespace {

using namespace std::chrono_literals;

// A single-line field brought up through its screen, and what the user
// sees of it.
class FieldScene {
public:
    virtual ~FieldScene() = default;
    // Brings the field up with its text and gives it the focus.
    virtual void open() = 0;
    // The top-level window the field stands in.
    virtual QWidget* window() const = 0;
    // The names of the requests sent so far, in order.
    virtual std::vector<std::string> sent() const { return {}; }
    // The texts and choices the field's screen holds.
    virtual std::string held() const = 0;
};

std::vector<std::string> namesOf(const std::vector<test::ScriptedBackendClient::Sent>& sent) {
    std::vector<app::ToWorker> requests;
    requests.reserve(sent.size());
    for (const auto& item : sent) {
        requests.push_back(item.message);
    }
    return test::requestNames(requests);
}

std::string quoted(const QLineEdit* field) {
    return field == nullptr ? std::string("none") : "'" + field->text().toStdString() + "'";
}

// --- The add-phrase form --------------------------------------------------

enum class AddField { content, cue };

class AddScene final : public FieldScene, public add_phrase_test::AddPhraseWorld {
public:
    AddScene(AddField field, QString content, QString cue)
        : m_field(field), m_content(std::move(content)), m_cue(std::move(cue)) {}

    void open() override {
        AddPhraseForm* form = AddPhraseWorld::open().form();
        form->contentField()->setText(m_content);
        form->cueField()->setText(m_cue);
        (m_field == AddField::content ? form->contentField() : form->cueField())->setFocus();
    }

    QWidget* window() const override { return AddPhraseWorld::window(); }
    std::vector<std::string> sent() const override { return namesOf(client.sent); }

    std::string held() const override {
        const AddPhraseForm* form = screen().form();
        return "content " + quoted(form->contentField()) + ", cue " + quoted(form->cueField()) + ", " +
               std::to_string(screen().phrases().size()) + " phrases listed";
    }

private:
    AddField m_field;
    QString m_content;
    QString m_cue;
};

// --- The phrase editor ----------------------------------------------------

class EditorScene final : public FieldScene {
public:
    void open() override {
        EditPhraseForm* form = m_world.open().form();
        form->contentField()->setText(QStringLiteral("der Hunde"));
        form->contentField()->setFocus();
    }

    QWidget* window() const override { return m_world.window(); }
    std::vector<std::string> sent() const override { return namesOf(m_world.client.sent); }

    std::string held() const override {
        const EditPhraseScreen* screen = m_world.screen();
        if (screen == nullptr) {
            return "editor closed";
        }
        return "content " + quoted(screen->form()->contentField()) + ", cue " +
               quoted(screen->form()->cueField());
    }

private:
    edit_phrase_test::EditorWorld m_world;
};

// --- The login screen and its code dialog ---------------------------------

enum class LoginField { email, code };

class LoginScene final : public FieldScene {
public:
    explicit LoginScene(LoginField field) : m_field(field) {
        core::AppLogger::instance("main");
        loggedInEmail().set(std::nullopt);
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                return settings.name == "/login" ? Route::page(settings, NavDirection::forward, [this] {
                    return new LoginScreen(LoginScreenDependencies{&m_settings, &m_timers});
                })
                                                 : nullptr;
            },
            nullptr, QSize(600, 900));
    }

    ~LoginScene() override {
        m_window.reset();
        loggedInEmail().set(std::nullopt);
    }

    void open() override {
        m_window->navigator()->showInitialRoute("/login");
        m_window->scope()->show();
        test::settle();
        QLineEdit* email = screen()->emailField();
        email->setText(QStringLiteral("a@b.c"));
        emit email->textEdited(email->text());
        test::settle();
        if (m_field == LoginField::email) {
            email->setFocus();
            return;
        }
        screen()->loginButton()->click();
        test::settle();
        MagicCodeDialog* dialog = screen()->codeDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->codeField()->setText(QStringLiteral("123456"));
        dialog->codeField()->setFocus();
    }

    QWidget* window() const override {
        MagicCodeDialog* dialog = m_field == LoginField::code ? screen()->codeDialog() : nullptr;
        return dialog != nullptr ? static_cast<QWidget*>(dialog) : m_window->scope();
    }

    std::vector<std::string> sent() const override { return namesOf(m_client.sent); }

    std::string held() const override {
        return std::string("signed in as ") + loggedInEmail().value().value_or("nobody") + ", code dialog " +
               (screen()->codeDialog() != nullptr ? "open" : "closed");
    }

private:
    LoginScreen* screen() const { return m_window->scope()->findChild<LoginScreen*>(); }

    LoginField m_field;
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
};

// --- The deck dialog and its custom language dialog -----------------------

enum class DeckField { name, customLanguage };

class DeckScene final : public FieldScene {
public:
    explicit DeckScene(DeckField field) : m_field(field) { m_host.resize(600, 800); }

    ~DeckScene() override {
        delete m_dialog;
        test::settle();
    }

    void open() override {
        DeckDialogOptions options;
        options.title = QStringLiteral("New deck");
        options.confirmLabel = QStringLiteral("Create");
        m_dialog = new DeckDialog(std::move(options), &m_host);
        m_host.show();
        m_dialog->open();
        test::settle();
        m_dialog->nameField()->setText(QStringLiteral("Deck"));
        if (m_field == DeckField::name) {
            m_dialog->nameField()->setFocus();
            return;
        }
        m_dialog->targetDropdown()->openMenu();
        test::settle();
        QTest::mouseClick(
            m_dialog->targetDropdown()->menu()->findChild<QWidget*>(QStringLiteral("target_language_option_custom")),
            Qt::LeftButton);
        test::settle();
        m_custom = m_dialog->findChild<CustomLanguageDialog*>();
        ASSERT_NE(m_custom, nullptr);
        m_custom->input()->setText(QStringLiteral("xx"));
        m_custom->input()->setFocus();
    }

    QWidget* window() const override {
        return m_custom != nullptr && m_custom->isVisible() ? static_cast<QWidget*>(m_custom)
                                                            : static_cast<QWidget*>(m_dialog);
    }

    std::string held() const override {
        std::string targets;
        for (const TargetLanguageEntry& entry : m_dialog->targetEntries()) {
            targets += (entry.isCustom ? "custom " : "") + entry.code + " ";
        }
        return "name " + quoted(m_dialog->nameField()) + ", targets " + targets + ", dialog " +
               (m_dialog->isVisible() ? "open" : "closed") + (m_dialog->result() ? " with a result" : "") +
               ", custom language dialog " + (m_custom != nullptr && m_custom->isVisible() ? "open" : "closed");
    }

private:
    DeckField m_field;
    QWidget m_host;
    QPointer<DeckDialog> m_dialog;
    QPointer<CustomLanguageDialog> m_custom;
};

// --- The table ------------------------------------------------------------

struct FieldRow {
    const char* name;
    std::function<std::unique_ptr<FieldScene>()> scene;
    // What a tap leaves, as outcomeOf() tells it.
    const char* tapped;
    friend void PrintTo(const FieldRow& row, std::ostream* os) { *os << row.name; }
};

template <typename Scene, typename... Args>
std::function<std::unique_ptr<FieldScene>()> sceneOf(Args... args) {
    return [args...] { return std::make_unique<Scene>(args...); };
}

// The error lines shown under the fields of every window.
int shownErrorLines() {
    int lines = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (const FieldErrorLabel* label : top->findChildren<FieldErrorLabel*>()) {
            lines += label->isVisible() && !label->text().isEmpty() ? 1 : 0;
        }
    }
    return lines;
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) {
        all += (all.empty() ? "" : " ") + name;
    }
    return all.empty() ? "nothing" : all;
}

class HeldReturnInFieldTest : public testing::TestWithParam<std::tuple<FieldRow, test::Repeats>> {
protected:
    // Brings the row's field up in the window that has the keyboard.
    void open(FieldScene& scene) {
        scene.open();
        test::settle();
        QWidget* window = scene.window();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::kUiWaitMs));
        // A window may be told it is active before the focus reaches its
        // field (a loaded X server): until then a key would go to the field
        // of the window below.
        ASSERT_TRUE(QTest::qWaitFor(
            [window] {
                const auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return field != nullptr && field->window() == window->window();
            },
            test::kUiWaitMs));
        test::settle();
        m_sentBefore = scene.sent().size();
    }

    // The screen works between two key events. A dialog that closed leaves
    // the keyboard to the window below it, as the window manager does.
    static void work(const FieldScene& scene) {
        test::settle();
        QWidget* window = scene.window();
        if (QGuiApplication::focusWindow() == nullptr && window != nullptr && window->isVisible()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::kUiWaitMs));
            test::settle();
        }
    }

    // What the user has after the key: the requests it sent, where the
    // focus is, the error lines, and what the screen holds.
    std::string outcomeOf(const FieldScene& scene) const {
        const std::vector<std::string> all = scene.sent();
        const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(m_sentBefore), all.end());
        const QWidget* focus = QApplication::focusWidget();
        return "sent " + joined(after) + "; focus " +
               (focus != nullptr ? focus->objectName().toStdString() : std::string("nowhere")) + "; " +
               std::to_string(shownErrorLines()) + " error lines; " + scene.held();
    }

    test::ScopedHeldControlKeys m_heldKeys;
    std::size_t m_sentBefore = 0;
};

TEST_P(HeldReturnInFieldTest, AHeldReturnDoesWhatATapDoes) {
    const auto& [row, repeats] = GetParam();

    const std::unique_ptr<FieldScene> tapped = row.scene();
    open(*tapped);
    test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Return, 10'000);
    work(*tapped);
    test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Return, 10'060);
    work(*tapped);
    EXPECT_EQ(outcomeOf(*tapped), row.tapped) << "tapped";

    const std::unique_ptr<FieldScene> held = row.scene();
    open(*held);
    test::holdKeyAt(
        Qt::Key_Return, 20'000, 1000ms, [this, &held](ulong) { work(*held); }, repeats, 500ms, 33ms,
        test::Delivery::asWindowSystem);
    work(*held);
    EXPECT_EQ(outcomeOf(*held), row.tapped) << "held";
}

std::vector<FieldRow> fieldRows() {
    return {
        // Return in the content moves on to the cue.
        {"AddContent", sceneOf<AddScene>(AddField::content, QStringLiteral("Milchkanne"), QString()),
         "sent nothing; focus add_phrase_form_cue_field; 0 error lines; content 'Milchkanne', cue '', 0 phrases "
         "listed"},
        // Return in the cue adds the phrase, empties the fields and gives the
        // content the focus.
        {"AddCueWithBothFilled",
         sceneOf<AddScene>(AddField::cue, QStringLiteral("Milchkanne"), QStringLiteral("milk can")),
         "sent PhraseCreateRequest RecordHistoryItemRequest PhraseListByDeckRequest SyncInputHistoryRequest; focus "
         "add_phrase_form_phrase_field; 0 error lines; content '', cue '', 1 phrases listed"},
        // Return in the edited content only moves on; the cue's would save.
        {"EditorContent", sceneOf<EditorScene>(),
         "sent nothing; focus edit_phrase_cue_field; 0 error lines; content 'der Hunde', cue 'the dog'"},
        {"LoginEmail", sceneOf<LoginScene>(LoginField::email),
         "sent nothing; focus emailField; 0 error lines; signed in as nobody, code dialog closed"},
        {"LoginCode", sceneOf<LoginScene>(LoginField::code),
         "sent AuthSubmitMagicCodeRequest; focus NavigateOnKeys(Login); 0 error lines; signed in as a@b.c, code "
         "dialog closed"},
        // Return in the name moves on to the next control in reading order.
        {"DeckName", sceneOf<DeckScene>(DeckField::name),
         "sent nothing; focus source_language_dropdown; 0 error lines; name 'Deck', targets eng , dialog open, custom language "
         "dialog closed"},
        // Its confirm closes it, and the focus goes back to the picker that
        // opened it.
        {"CustomLanguage", sceneOf<DeckScene>(DeckField::customLanguage),
         "sent nothing; focus target_language_dropdown; 0 error lines; name 'Deck', targets eng custom xx , dialog "
         "open, custom language dialog closed"},
    };
}

INSTANTIATE_TEST_SUITE_P(
    EveryField, HeldReturnInFieldTest,
    testing::Combine(testing::ValuesIn(fieldRows()),
                     testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               "_" + std::string(test::repeatsName(std::get<1>(row.param)));
    });

// The bulk dialog's editor is many lines: a held Return types a new line at
// every repeat, as in any editor, and sends nothing.
class HeldReturnInBulkTest : public testing::TestWithParam<test::Repeats>, public add_phrase_test::AddPhraseWorld {
protected:
    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(HeldReturnInBulkTest, TypesANewLineAtEveryRepeat) {
    AddPhraseWorld::open().openBulkAddDialog();
    test::settle();
    auto* bulk = dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
    ASSERT_NE(bulk, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*bulk));
    bulk->textArea()->setFocus();
    bulk->textArea()->setPlainText(QStringLiteral("Milchkanne"));
    bulk->textArea()->moveCursor(QTextCursor::End);
    const std::size_t sentBefore = client.sent.size();

    int presses = 0;
    test::holdKeyAt(
        Qt::Key_Return, 10'000, 1000ms,
        [&presses](ulong) {
            ++presses;
            test::settle();
        },
        GetParam(), 500ms, 33ms, test::Delivery::asWindowSystem);
    // The hook also ran before the release.
    --presses;
    EXPECT_GT(presses, 1);
    EXPECT_EQ(bulk->textArea()->blockCount(), 1 + presses);
    EXPECT_EQ(client.sent.size(), sentBefore);
}

INSTANTIATE_TEST_SUITE_P(MarkedAndUnmarked, HeldReturnInBulkTest,
                         testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11, test::Repeats::pressesAlone),
                         [](const auto& row) {
                             return std::string(test::repeatsName(row.param));
                         });

// A held Return on the bulk dialog's "Add", over a block of three lines,
// opens "Too many lines", a dialog with one way out, once; its repeats
// neither close it nor open another, and nothing is sent.
class AddPhraseBulkHeldReturnTest : public testing::TestWithParam<test::Repeats>,
                                    public add_phrase_test::AddPhraseWorld {
protected:
    test::ScopedHeldControlKeys m_heldKeys;
};

TEST_P(AddPhraseBulkHeldReturnTest, OpensTooManyLinesOnceAndItsRepeatsLeaveItOpen) {
    AddPhraseWorld::open().openBulkAddDialog();
    test::settle();
    auto* bulk = dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
    ASSERT_NE(bulk, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*bulk));
    bulk->textArea()->setPlainText(QStringLiteral("one\ntwo\nthree"));
    auto* add = bulk->findChild<QPushButton*>(QStringLiteral("bulkAdd"));
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);
    test::settle();
    const std::size_t sentBefore = client.sent.size();

    int shows = 0;
    QPointer<QDialog> shownBefore;
    // Return presses "Add" as Space does, at its release: with repeats that
    // Qt marks (or presses alone) that is the last release, with X11's the
    // first repeat's. Each step looks for a newly shown dialog, and so does
    // the end.
    const auto countShown = [&] {
        test::settle();
        const QList<QDialog*> overlong = bulk->findChildren<QDialog*>(QStringLiteral("bulkAddOverlongDialog"));
        for (QDialog* shown : overlong) {
            if (shown->isVisible() && shown != shownBefore) {
                ++shows;
                shownBefore = shown;
            }
        }
        if (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            top != nullptr && QGuiApplication::focusWindow() != top->windowHandle()) {
            EXPECT_TRUE(test::waitUntilActive(*top));
            test::settle();
        }
    };
    test::holdKeyAt(
        Qt::Key_Return, 10'000, 660ms + 1200ms, [&](ulong) { countShown(); }, GetParam(), 660ms, 40ms,
        test::Delivery::asWindowSystem);
    countShown();

    EXPECT_EQ(shows, 1);
    ASSERT_NE(shownBefore, nullptr);
    EXPECT_TRUE(shownBefore->isVisible());
    EXPECT_TRUE(bulk->isVisible());
    EXPECT_EQ(client.sent.size(), sentBefore);
    shownBefore->reject();
    test::settle();
}

INSTANTIATE_TEST_SUITE_P(MarkedAndUnmarked, AddPhraseBulkHeldReturnTest,
                         testing::Values(test::Repeats::marked, test::Repeats::unmarkedAsOnX11,
                                         test::Repeats::pressesAlone),
                         [](const auto& row) { return std::string(test::repeatsName(row.param)); });

}  // namespace
}  // namespace mivor::ui::held_return_test
