// The Login screen over a scripted worker client: e-mail validation and
// saving, the countdown on virtual timers, the code dialog sequence, logout,
// and the account deletion's order and clean-up.

#include "ui/login/login_screen.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/error_container_box.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/login/login_validation.h"
#include "ui/login/magic_code_dialog.h"
#include "ui/shell/screen_shell.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/navigator_window.h"
#include "../support/screen_world.h"
#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;
using test::Outcome;

// Six ASCII digits, so isValidMagicCode accepts it. It is the code every test submits, and one
// test checks it never appears in a log record.
constexpr const char* kCode = "654321";

// Fixture. The Login screen is pushed over a placeholder "/settings" page inside a navigator
// window. The scripted client is served by a ScreenWorld. Failures, held requests, code verdicts
// and the stored address are set per test, mostly before open().
class LoginScreenTest : public testing::Test {
protected:
    // The "main" logger is created because the shownError and shownInfo checks read it. The
    // failure hook looks up the request's variant index in m_failures at call time. So a fail<>()
    // call made after construction still applies, and it fails every request of that type until
    // the map is cleared.
    LoginScreenTest() {
        core::AppLogger::instance("main");
        loggedInEmail().set(std::nullopt);
        m_world.fail = [this](const app::ToWorker& request) -> std::optional<std::string> {
            const auto failure = m_failures.find(request.index());
            return failure != m_failures.end() ? std::optional(failure->second) : std::nullopt;
        };
        m_world.serve(m_client);

        // "/login" builds the screen with the settings controller and the virtual timers.
        // "/settings" is an empty widget, so popping the login page has somewhere to land. Any
        // other name yields no route.
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/login") {
                    return Route::page(settings, NavDirection::forward, [this] {
                        return new LoginScreen(LoginScreenDependencies{&m_settings, &m_timers});
                    });
                }
                if (settings.name == "/settings") {
                    return Route::page(settings, NavDirection::forward, [] { return new QWidget; });
                }
                return nullptr;
            },
            nullptr, QSize(600, 900));
        m_navigator = m_window->navigator();
    }

    ~LoginScreenTest() override {
        m_window.reset();
        loggedInEmail().set(std::nullopt);
    }

    // The key is the variant index of a default-constructed Request, the same index the hook
    // computes for a real request of that type.
    template <typename Request>
    void fail(std::string text) {
        m_failures[app::ToWorker(Request{}).index()] = std::move(text);
    }

    // "/settings" goes first so the login page sits at depth 2 and a pop returns to it.
    // finishTransition completes the push without waiting for an animation. The final settle lets
    // the configuration load answer.
    LoginScreen& open() {
        m_navigator->showInitialRoute("/settings");
        m_navigator->pushNamed("/login");
        m_navigator->finishTransition();
        m_window->scope()->show();
        settle();
        return screen();
    }

    // Normally the current route's page. When a dialog route is on top, the visible LoginScreen
    // among the navigator's direct children is used; if several are visible, the last one found
    // wins.
    LoginScreen& screen() const {
        auto* shown = qobject_cast<LoginScreen*>(m_navigator->currentRoute()->page());
        if (shown == nullptr) {
            // A dialog route stands on top: the page below it.
            for (QWidget* child : m_navigator->findChildren<LoginScreen*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    shown = qobject_cast<LoginScreen*>(child);
                }
            }
        }
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static void settle() { test::settle(); }

    // Types `text` into the e-mail field as the user would.
    void typeEmail(const QString& text) const {
        QLineEdit* field = screen().emailField();
        field->setText(text);
        // setText does not emit textEdited, so the signal is emitted by hand. This runs the
        // screen's edit handling (validation and saving) as typing would.
        emit field->textEdited(text);
        settle();
    }

    // Presses Login with a valid address and waits for the code dialog.
    MagicCodeDialog* requestCode() {
        typeEmail(QStringLiteral(" a@b.c "));
        QTest::mouseClick(screen().loginButton(), Qt::LeftButton);
        settle();
        // Null when no dialog opened, for example when the code request failed.
        return screen().codeDialog();
    }

    // Return is what submits the code. A failed ASSERT here ends only this helper, not the calling
    // test.
    static void enterCode(MagicCodeDialog* dialog, const QString& code) {
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->codeField(), code);
        QTest::keyClick(dialog->codeField(), Qt::Key_Return);
        settle();
    }

    // Earlier dialogs with the same object name may still exist hidden, so only a visible one
    // counts. Returns null if none is visible.
    QDialog* openDialog(const char* name) const {
        for (QDialog* dialog : screen().findChildren<QDialog*>(QString::fromLatin1(name))) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // The button is found by object name under the dialog. The settle lets the dialog's result
    // reach the screen before the next check.
    void press(QDialog* dialog, const char* button) const {
        ASSERT_NE(dialog, nullptr);
        auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
        settle();
    }

    // Returns an empty string when the dialog or its "message" label is missing, so comparisons
    // fail instead of crashing.
    static QString messageOf(QDialog* dialog) {
        auto* label = dialog != nullptr ? dialog->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
        return label != nullptr ? label->text() : QString();
    }

    template <typename Request>
    int count() const {
        int found = 0;
        for (const auto& item : m_client.sent) {
            found += item.message.holds<Request>() ? 1 : 0;
        }
        return found;
    }

    // Only deletion and purge requests are listed, in send order, so tests can check that deletion
    // comes before the clean-up.
    std::vector<std::string> sentNames() const {
        std::vector<std::string> names;
        for (const auto& item : m_client.sent) {
            if (item.message.holds<app::AccountDeleteRequest>()) {
                names.push_back("delete");
            } else if (item.message.holds<app::AccountPurgeSyncDataRequest>()) {
                names.push_back("purge");
            }
        }
        return names;
    }

    // Each address sent in a save request, in send order, whatever the answer was.
    std::vector<std::string> savedEmails() const {
        std::vector<std::string> saved;
        for (const auto& item : m_client.sent) {
            if (const auto* save = item.message.getIf<app::SettingsSaveEmailRequest>()) {
                saved.push_back(save->email);
            }
        }
        return saved;
    }

    bool shownError(const std::string& text) const { return m_log.contains("main", core::LogLevel::severe, text); }
    bool shownInfo(const std::string& text) const { return m_log.contains("main", core::LogLevel::info, text); }

    test::LogSink m_log;
    // Declaration order matters: the client is built with the timers, the settings controller with
    // the client. The references below alias the world's fields, so tests set its state under
    // these names.
    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    test::ScreenWorld m_world;
    // The address the configuration load returns.
    std::optional<std::string>& m_savedEmail = m_world.config.email;
    // Failure texts by request type.
    std::map<std::size_t, std::string> m_failures;
    // One verdict is consumed per submitted code. "ok" accepts, "invalid" rejects, and any other
    // text becomes a verification failure.
    std::deque<std::string>& m_codeVerdicts = m_world.magicCodeVerdicts;
    // Requests matching this predicate stay unanswered until released.
    std::function<bool(const app::ToWorker&)>& m_hold = m_world.hold;
    std::unique_ptr<test::NavigatorWindow> m_window;
    AppNavigator* m_navigator = nullptr;
};

// Surrounding whitespace is trimmed, including U+3000 and U+0085. Inside the address, any space,
// no-break space, U+0085 or U+FEFF makes it invalid. It needs exactly one "@" and a dot after it,
// with text on both sides of that dot. Empty and blank input are invalid.
TEST(LoginValidationTest, EmailIsTrimmedThenNeedsOneAtSignAndADotAfterIt) {
    struct Row {
        QString text;
        bool valid;
    };
    for (const Row& row : {Row{" a@b.c ", true}, Row{QStringLiteral("\u3000a@b.c.d\u0085"), true},
                           Row{"a@b", false}, Row{"a@@b.c", false}, Row{"a b@c.d", false}, Row{"a@.c", false},
                           Row{"a@b.", false}, Row{QStringLiteral("a\u00A0b@c.d"), false},
                           Row{QStringLiteral("a\u0085b@c.d"), false}, Row{QStringLiteral("a\uFEFFb@c.d"), false},
                           Row{"", false}, Row{"   ", false}}) {
        EXPECT_EQ(isValidEmail(row.text), row.valid) << row.text.toStdString();
    }
    EXPECT_EQ(trimmedEmail(QStringLiteral("\t a@b.c \n")), QStringLiteral("a@b.c"));
}

// Not trimmed: a leading space or a trailing newline rejects an otherwise valid code. Non-ASCII
// digits such as Arabic-Indic ones are rejected too.
TEST(LoginValidationTest, CodeIsExactlySixAsciiDigitsUntrimmed) {
    struct Row {
        QString text;
        bool valid;
    };
    for (const Row& row : {Row{"123456", true}, Row{"12345", false}, Row{"1234567", false}, Row{"12a456", false},
                           Row{QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666"), false},
                           Row{" 12345", false}, Row{"123456\n", false}, Row{"", false}}) {
        EXPECT_EQ(isValidMagicCode(row.text), row.valid) << row.text.toStdString();
    }
}

// Filling the field from the configuration must not count as an edit, so no save is sent. With an
// address present and no one logged in, both the hint and the account controls are hidden.
TEST_F(LoginScreenTest, TheConfigurationFillsTheFieldAndSavesNothing) {
    m_savedEmail = "saved@example.org";
    LoginScreen& shown = open();
    EXPECT_FALSE(shown.isLoading());
    EXPECT_FALSE(shown.busyIndicator()->isVisible());
    EXPECT_EQ(shown.emailField()->text(), QStringLiteral("saved@example.org"));
    EXPECT_TRUE(savedEmails().empty());
    EXPECT_FALSE(shown.emailError());
    EXPECT_FALSE(shown.noAccountHint()->isVisible());
    EXPECT_FALSE(shown.accountControls()->isVisible());
}

// Each invalid edit shows the same error and saves nothing. A valid edit is saved once, trimmed. A
// failed save nests the request's own message under "Failed to save email".
TEST_F(LoginScreenTest, EditsAreValidatedAndValidOnesSavedTrimmed) {
    LoginScreen& shown = open();
    EXPECT_TRUE(shown.noAccountHint()->isVisible());
    EXPECT_EQ(shown.noAccountHint()->text(),
              QStringLiteral("If you don't have an account yet, one will be created for you automatically"));
    for (const QString& invalid : {QStringLiteral("a@b"), QStringLiteral("a@@b.c"), QStringLiteral("a b@c.d"),
                                   QStringLiteral("a@.c"), QStringLiteral("a\u00A0b@c.d"), QString()}) {
        typeEmail(invalid);
        EXPECT_EQ(shown.emailError(), "Invalid email address") << invalid.toStdString();
        EXPECT_EQ(shown.emailErrorLabel()->text(), QStringLiteral("Invalid email address"));
    }
    EXPECT_TRUE(savedEmails().empty());

    typeEmail(QStringLiteral(" a@b.c "));
    EXPECT_FALSE(shown.emailError());
    EXPECT_FALSE(shown.emailErrorLabel()->isVisible());
    EXPECT_EQ(savedEmails(), std::vector<std::string>{"a@b.c"});

    // From here every save fails, so the next valid edit reports it.
    fail<app::SettingsSaveEmailRequest>("Exception: x");
    typeEmail(QStringLiteral("a@b.cd"));
    EXPECT_EQ(shown.errorMessage(), "Failed to save email: saveEmail failed: Exception: x");
}

// Requesting a code starts a 60-second block shown on the button. It ticks once per virtual
// second, and the button keeps its width so the layout does not shift. At zero no timer stays
// active, but the button stays disabled while the dialog is open. Cancelling sends one cancel
// request and enables it.
TEST_F(LoginScreenTest, TheButtonCountsDownOnceASecondAtOneWidth) {
    LoginScreen& shown = open();
    EXPECT_EQ(shown.loginButton()->text(), QStringLiteral("Login"));
    EXPECT_TRUE(shown.loginButton()->isEnabled());
    const int width = shown.loginButton()->width();

    MagicCodeDialog* dialog = requestCode();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(count<app::AuthRequestMagicCodeRequest>(), 1);
    EXPECT_EQ(m_client.sent.back().message.get<app::AuthRequestMagicCodeRequest>().email, "a@b.c");
    EXPECT_EQ(shown.loginButton()->text(), QStringLiteral("Next login attempt in: 60 seconds"));
    EXPECT_FALSE(shown.loginButton()->isEnabled());
    EXPECT_EQ(shown.loginButton()->width(), width);

    m_timers.advance(1s);
    EXPECT_EQ(shown.loginButton()->text(), QStringLiteral("Next login attempt in: 59 seconds"));
    EXPECT_EQ(shown.loginButton()->width(), width);
    // 1 s plus 59 s makes the full 60 s.
    m_timers.advance(59s);
    EXPECT_EQ(shown.countdownSeconds(), 0);
    EXPECT_EQ(shown.loginButton()->text(), QStringLiteral("Login"));
    EXPECT_FALSE(shown.loginButton()->isEnabled()) << "the code dialog is still open";
    EXPECT_EQ(m_timers.activeCount(), 0);

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(count<app::AuthCancelLoginRequest>(), 1);
    EXPECT_TRUE(shown.loginButton()->isEnabled());
}

// The block starts even when the request fails, and the error box shows the nested message.
TEST_F(LoginScreenTest, AFailedCodeRequestStillBlocksTheButtonForAMinute) {
    fail<app::AuthRequestMagicCodeRequest>("Exception: x");
    LoginScreen& shown = open();
    EXPECT_EQ(requestCode(), nullptr);
    EXPECT_EQ(shown.errorMessage(), "Login failed: requestMagicCode failed: Exception: x");
    EXPECT_TRUE(shown.errorBox()->isVisible());
    EXPECT_FALSE(shown.loginButton()->isEnabled());
    m_timers.advance(60s);
    EXPECT_TRUE(shown.loginButton()->isEnabled());

    // Only the login button clears the box.
    typeEmail(QStringLiteral("c@d.e"));
    // Typing a new address leaves the earlier error in place.
    EXPECT_TRUE(shown.errorMessage());
    // With failures cleared, the press succeeds and clears the box.
    m_failures.clear();
    QTest::mouseClick(shown.loginButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown.errorMessage());
}

// An invalid code keeps Submit disabled, and Return does nothing. The field stops at six
// characters, so typing "6789" after "12a45" adds only "6".
TEST_F(LoginScreenTest, AnInvalidCodeLeavesSubmitOffAndEnterWithoutEffect) {
    open();
    MagicCodeDialog* dialog = requestCode();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    enterCode(dialog, QStringLiteral("12a45"));
    EXPECT_TRUE(dialog->isVisible());
    // The counter counts characters, not digits: "12a45" shows 5/6.
    EXPECT_EQ(dialog->counterLabel()->text(), QStringLiteral("5/6"));
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(count<app::AuthSubmitMagicCodeRequest>(), 0);
    QTest::keyClicks(dialog->codeField(), QStringLiteral("6789"));
    EXPECT_EQ(dialog->codeField()->text(), QStringLiteral("12a456")) << "at most six characters";
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
}

// From the second dialog on, the error label reads "Invalid code" and the field is empty. After
// the fifth rejection no dialog remains and no cancel is sent; the error is logged and nobody is
// logged in.
TEST_F(LoginScreenTest, FiveRejectedCodesEndWithTheRedBarAndNoCancel) {
    m_codeVerdicts = {"invalid", "invalid", "invalid", "invalid", "invalid"};
    LoginScreen& shown = open();
    MagicCodeDialog* dialog = requestCode();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_NE(dialog, nullptr) << attempt;
        if (attempt == 1) {
            EXPECT_EQ(dialog->errorLabel(), nullptr);
        } else {
            ASSERT_NE(dialog->errorLabel(), nullptr);
            EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Invalid code"));
            EXPECT_TRUE(dialog->codeField()->text().isEmpty());
        }
        EXPECT_TRUE(shown.isMagicCodeFlowActive());
        enterCode(dialog, QString::fromLatin1(kCode));
        // Read again after each verdict because the screen may show a different dialog; it is null
        // after the fifth.
        dialog = shown.codeDialog();
    }
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(count<app::AuthSubmitMagicCodeRequest>(), 5);
    EXPECT_EQ(count<app::AuthCancelLoginRequest>(), 0);
    EXPECT_TRUE(shownError("Invalid code"));
    EXPECT_FALSE(shown.isMagicCodeFlowActive());
    EXPECT_FALSE(loggedInEmail().value());
}

// The exact code is sent, the trimmed address becomes the logged-in one, and the account controls
// appear. Every log record is then scanned for the code.
TEST_F(LoginScreenTest, AnAcceptedCodeSignsInWithTheTrimmedAddressAndNeverLogsTheCode) {
    m_codeVerdicts = {"ok"};
    LoginScreen& shown = open();
    enterCode(requestCode(), QString::fromLatin1(kCode));
    EXPECT_EQ(m_client.sent.back().message.get<app::AuthSubmitMagicCodeRequest>().code, kCode);
    EXPECT_EQ(loggedInEmail().value(), "a@b.c");
    EXPECT_TRUE(shownInfo("Logged in successfully"));
    EXPECT_TRUE(shown.accountControls()->isVisible());
    EXPECT_EQ(shown.codeDialog(), nullptr);
    EXPECT_FALSE(shown.isMagicCodeFlowActive());
    for (const auto& record : m_log.records()) {
        EXPECT_EQ(record.message.find(kCode), std::string::npos) << record.message;
    }
}

// A verdict other than "invalid" closes the dialog and ends the sequence at once. Its nested
// message goes to the error box.
TEST_F(LoginScreenTest, AnotherVerificationFailureEndsTheSequenceInTheBox) {
    m_codeVerdicts = {"Exception: service down"};
    LoginScreen& shown = open();
    enterCode(requestCode(), QString::fromLatin1(kCode));
    EXPECT_EQ(shown.errorMessage(), "Verification failed: submitMagicCode failed: Exception: service down");
    EXPECT_EQ(shown.codeDialog(), nullptr);
    EXPECT_FALSE(shown.isMagicCodeFlowActive());
    EXPECT_FALSE(shown.isVerifying());
}

// The point near the window's bottom-left is first checked to lie outside the dialog in global
// coordinates. The click goes to the window handle, so it arrives as a real window press.
TEST_F(LoginScreenTest, APressOutsideTheCodeDialogCancelsTheLogin) {
    LoginScreen& shown = open();
    MagicCodeDialog* dialog = requestCode();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QWindow* window = m_window->scope()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint outside(5, m_window->scope()->height() - 5);
    ASSERT_FALSE(dialog->geometry().contains(m_window->scope()->mapToGlobal(outside)));
    QTest::mouseClick(window, Qt::LeftButton, {}, outside);
    settle();
    EXPECT_EQ(shown.codeDialog(), nullptr);
    EXPECT_EQ(count<app::AuthCancelLoginRequest>(), 1);
    EXPECT_FALSE(shown.isMagicCodeFlowActive());
}

// One warning is cancelled by its button, the other rejected directly. Neither sends a request,
// and the user stays logged in.
TEST_F(LoginScreenTest, DeclinedConfirmationsSendNothing) {
    loggedInEmail().set("a@b.c");
    LoginScreen& shown = open();
    const std::size_t before = m_client.sent.size();
    QTest::mouseClick(shown.logoutEverywhereButton(), Qt::LeftButton);
    settle();
    QDialog* warning = openDialog("warningDialog");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(messageOf(warning), QStringLiteral("This signs you out on every device and ends all active sessions, "
                                                 "including this one. You will need to log in again."));
    press(warning, "cancelLogoutEverywhereButton");

    QTest::mouseClick(shown.deleteAccountLink(), Qt::LeftButton);
    settle();
    warning = openDialog("warningDialog");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(messageOf(warning),
              QStringLiteral("All your account data will be permanently deleted. This action cannot be undone."));
    warning->reject();
    settle();
    EXPECT_EQ(m_client.sent.size(), before);
    EXPECT_EQ(loggedInEmail().value(), "a@b.c");
}

// A failed logout keeps the account controls and shows the nested message. Calling logout()
// directly then succeeds. Logging in again tests the everywhere path, which needs the confirm
// button.
TEST_F(LoginScreenTest, LogoutClearsTheAccountOrSaysWhyNot) {
    loggedInEmail().set("a@b.c");
    fail<app::AuthLogoutRequest>("Exception: offline");
    LoginScreen& shown = open();
    QTest::mouseClick(shown.logoutButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.errorMessage(), "Logout failed: logout failed: Exception: offline");
    EXPECT_TRUE(shown.accountControls()->isVisible());

    m_failures.clear();
    shown.logout();
    settle();
    EXPECT_FALSE(loggedInEmail().value());
    EXPECT_FALSE(shown.accountControls()->isVisible());
    EXPECT_TRUE(shownInfo("Logged out successfully"));

    loggedInEmail().set("a@b.c");
    QTest::mouseClick(shown.logoutEverywhereButton(), Qt::LeftButton);
    settle();
    press(openDialog("warningDialog"), "confirmLogoutEverywhereButton");
    EXPECT_EQ(count<app::AuthLogoutEverywhereRequest>(), 1);
    EXPECT_FALSE(loggedInEmail().value());
    EXPECT_TRUE(shownInfo("Logged out on all devices"));
}

// The logout stays held until the screen is destroyed; the QPointer turns null when that happens.
// A successful answer after that still clears the logged-in address, but no success message is
// logged.
TEST_F(LoginScreenTest, ALogoutAnsweredAfterTheScreenClosedStillSignsOut) {
    loggedInEmail().set("a@b.c");
    m_hold = [](const app::ToWorker& request) { return request.holds<app::AuthLogoutRequest>(); };
    LoginScreen& shown = open();
    shown.logout();
    settle();
    const QPointer<LoginScreen> closed(&shown);
    m_navigator->pop();
    m_navigator->finishTransition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, test::kUiWaitMs));
    // The held logout is the last request sent.
    const auto& held = m_client.sent.back();
    ASSERT_TRUE(held.message.holds<app::AuthLogoutRequest>());
    m_client.release(held.requestId, Outcome(ScriptedBackendClient::successFor(held.message)));
    settle();
    EXPECT_FALSE(loggedInEmail().value());
    EXPECT_FALSE(shownInfo("Logged out successfully"));
}

// The secret store answers with an error, so the local clean-up after deletion partly fails.
// Deletion still comes before the purge, the address is cleared, and the message says so. OK
// replaces the stack with a single new "/login" page and destroys the old screen.
TEST_F(LoginScreenTest, DeletionDeletesFirstThenCleansUpAndLeavesAFreshLoginAlone) {
    loggedInEmail().set("a@b.c");
    LoginScreen& shown = open();
    m_client.store().failure = SecretStoreReply{QKeychain::OtherError, QStringLiteral("keyring locked"), {}};
    const QPointer<LoginScreen> first(&shown);
    QTest::mouseClick(shown.deleteAccountLink(), Qt::LeftButton);
    settle();
    press(openDialog("warningDialog"), "confirmDeleteAccountButton");

    QDialog* done = openDialog("messageDialog");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(messageOf(done), QStringLiteral("Your account has been permanently deleted. Some local data could not "
                                              "be cleared from this device."));
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"delete", "purge"}));
    EXPECT_FALSE(loggedInEmail().value());
    press(done, "okButton");
    m_navigator->finishTransition();
    settle();
    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_EQ(m_navigator->currentRouteName(), "/login");
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, test::kUiWaitMs));
    EXPECT_NE(qobject_cast<LoginScreen*>(m_navigator->currentRoute()->page()), nullptr);
}

// A refused deletion sends no purge and shows an untitled message. It logs under "mivor_login" and
// keeps the address, the account controls and the depth of 2.
TEST_F(LoginScreenTest, ARefusedDeletionKeepsEverything) {
    loggedInEmail().set("a@b.c");
    fail<app::AccountDeleteRequest>("Exception: 500");
    LoginScreen& shown = open();
    shown.deleteAccount();
    settle();
    press(openDialog("warningDialog"), "confirmDeleteAccountButton");
    QDialog* refused = openDialog("messageDialog");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(messageOf(refused), QStringLiteral("Account deletion failed. Please try again."));
    EXPECT_EQ(refused->findChild<QLabel*>(QStringLiteral("title")), nullptr);
    EXPECT_TRUE(m_log.contains("mivor_login", core::LogLevel::severe,
                               "Account deletion failed: deleteAccount failed: Exception: 500"));
    press(refused, "okButton");
    EXPECT_EQ(sentNames(), std::vector<std::string>{"delete"});
    EXPECT_EQ(loggedInEmail().value(), "a@b.c");
    EXPECT_FALSE(shown.isDeleting());
    EXPECT_TRUE(shown.accountControls()->isVisible());
    EXPECT_EQ(m_navigator->depth(), 2U);
}

// The deletion stays held until the screen is destroyed. The hold is then cleared so the purge is
// answered. The late success still purges, empties the store including the stored token, and
// clears the address. With no dialog shown, the stack is left at "/settings".
TEST_F(LoginScreenTest, ADeletionAnsweredAfterTheScreenClosedStillCleansUp) {
    loggedInEmail().set("a@b.c");
    m_client.store().entries[QStringLiteral("mivor_refresh_token")] = QStringLiteral("r");
    m_hold = [](const app::ToWorker& request) { return request.holds<app::AccountDeleteRequest>(); };
    LoginScreen& shown = open();
    shown.deleteAccount();
    settle();
    press(openDialog("warningDialog"), "confirmDeleteAccountButton");
    EXPECT_TRUE(shown.isDeleting());
    EXPECT_TRUE(shown.busyIndicator()->isVisible());

    const QPointer<LoginScreen> closed(&shown);
    m_navigator->pop();
    m_navigator->finishTransition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, test::kUiWaitMs));
    m_hold = {};
    const auto& held = m_client.sent.back();
    ASSERT_TRUE(held.message.holds<app::AccountDeleteRequest>());
    m_client.release(held.requestId, Outcome(ScriptedBackendClient::successFor(held.message)));
    settle();
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"delete", "purge"}));
    EXPECT_TRUE(m_client.store().entries.empty());
    EXPECT_FALSE(loggedInEmail().value());
    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_EQ(m_navigator->currentRouteName(), "/settings");
}

// A refresh reads the configuration while the field stays open: an address
// typed before the answer comes stays (it is the one saved), and a save the
// worker answers late is not reported as failed.
TEST_F(LoginScreenTest, WhileTheWorkerIsBusyTheTypedAddressStaysAndALateSaveIsNoFailure) {
    m_savedEmail = "old@example.org";
    LoginScreen& shown = open();
    const auto isLoad = [](const app::ToWorker& request) { return request.holds<app::SettingsLoadConfigRequest>(); };
    const auto isSave = [](const app::ToWorker& request) { return request.holds<app::SettingsSaveEmailRequest>(); };
    m_hold = [isLoad, isSave](const app::ToWorker& request) { return isLoad(request) || isSave(request); };
    // F5 in the field reloads the configuration. That load is held, and so is the save caused by
    // the typing below.
    QTest::keyClick(shown.emailField(), Qt::Key_F5);
    settle();
    // Selecting all makes the typing replace the old address.
    shown.emailField()->selectAll();
    QTest::keyClicks(shown.emailField(), QStringLiteral("new@example.org"));
    settle();
    // Only the load is answered; the save stays held.
    m_world.release(m_client, isLoad);
    settle();
    EXPECT_EQ(shown.emailField()->text(), QStringLiteral("new@example.org"));

    // Ten virtual seconds pass with the save still unanswered, and no error appears.
    m_timers.advance(std::chrono::seconds(10));
    settle();
    EXPECT_FALSE(shown.errorMessage());
    m_hold = {};
    m_world.release(m_client, isSave);
    settle();
    ASSERT_FALSE(savedEmails().empty());
    EXPECT_EQ(savedEmails().back(), "new@example.org");
    EXPECT_EQ(shown.emailField()->text(), QStringLiteral("new@example.org"));
    EXPECT_FALSE(shown.errorMessage());
    EXPECT_FALSE(shown.errorBox()->isVisible());
}

// A failed load still ends loading and leaves the field empty. Once the failures are cleared, a
// reload fills it and clears the box.
TEST_F(LoginScreenTest, AFailedConfigurationLoadIsSaidAndARefreshRemovesIt) {
    fail<app::SettingsLoadConfigRequest>("Exception: x");
    LoginScreen& shown = open();
    EXPECT_FALSE(shown.isLoading());
    EXPECT_FALSE(shown.busyIndicator()->isVisible());
    EXPECT_EQ(shown.errorMessage(), "Failed to load configuration: loadConfig failed: Exception: x");
    EXPECT_TRUE(shown.errorBox()->isVisible());
    EXPECT_TRUE(shown.emailField()->text().isEmpty());

    m_failures.clear();
    m_savedEmail = "a@b.c";
    QTest::keyClick(shown.emailField(), Qt::Key_F5);
    settle();
    EXPECT_EQ(shown.emailField()->text(), QStringLiteral("a@b.c"));
    EXPECT_FALSE(shown.errorMessage());
    EXPECT_FALSE(shown.errorBox()->isVisible());
}

// Pictures for looking at by eye, signed out while counting down and signed
// in, written only when MIVOR_SCREENSHOT_DIR names a folder (the Xvfb run
// sets it).
TEST_F(LoginScreenTest, ScreenshotSignedOutAndInInBothThemes) {
    // Skips unless a screenshot folder is configured.
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    const QString base = *folder;
    // Each theme replaces the application palette, so the original is restored at the end.
    const QPalette palette = QApplication::palette();
    // The failing code request makes the signed-out picture show the error box and the countdown.
    fail<app::AuthRequestMagicCodeRequest>("Exception: Failed host lookup: 'api.example.org'");
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        loggedInEmail().set(std::nullopt);
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window->scope()));
        EXPECT_EQ(requestCode(), nullptr);
        // After 18 of the 60 seconds, the button reads 42 seconds.
        m_timers.advance(18s);
        // An invalid address so the picture also shows the field error.
        typeEmail(QStringLiteral("a@b"));
        settle();
        EXPECT_TRUE(m_window->scope()->grab().save(QStringLiteral("%1/login_signed_out_%2.png").arg(base, theme)));

        // The second code dialog, after one rejected code.
        m_failures.clear();
        m_codeVerdicts = {"invalid"};
        // Another 60 s ends the running countdown so Login can be pressed again.
        m_timers.advance(60s);
        MagicCodeDialog* dialog = requestCode();
        enterCode(dialog, QString::fromLatin1(kCode));
        dialog = screen().codeDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->codeField(), QStringLiteral("12"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(dialog->grab().save(QStringLiteral("%1/login_code_dialog_%2.png").arg(base, theme)));
        dialog->reject();
        settle();
        // Restores the failure for the next theme's signed-out picture.
        fail<app::AuthRequestMagicCodeRequest>("Exception: Failed host lookup: 'api.example.org'");

        loggedInEmail().set("user@example.org");
        open();
        typeEmail(QStringLiteral("user@example.org"));
        settle();
        EXPECT_TRUE(m_window->scope()->grab().save(QStringLiteral("%1/login_signed_in_%2.png").arg(base, theme)));
    }
    QApplication::setPalette(palette);
}

}  // namespace
}  // namespace mivor::ui
