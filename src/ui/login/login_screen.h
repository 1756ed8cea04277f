#pragma once

// The Login screen: sign-in with a one-time code mailed to the address in
// the e-mail field, and, while someone is signed in (loggedInEmail), logout,
// logout on every device and deletion of the account.
//
// Flow and invariants:
// - Opening (and every refresh) loads the saved configuration and fills the
//   e-mail field from it; a failed load ends the spinner and says so in the
//   error box, which the next successful load removes.
// - Only the user's edits of the field (not the configuration's fill)
//   validate it and save a valid, trimmed address at once.
// - "Login" validates, clears the error box, starts a 60 s countdown on a
//   1 s timer that runs whatever the code request does, then runs the code
//   dialogs: Cancel or a press outside cancels the login; a rejected code
//   opens a new empty dialog saying "Invalid code", the fifth rejection ends
//   the sequence with the red bar "Invalid code".
// - The login button is enabled before the first request, or once the
//   countdown reached 0 while no dialog sequence and no verification runs.
// - The account is deleted first; only then are the local synchronisation
//   data purged, the tokens removed and loggedInEmail cleared, each tried
//   whatever the one before did, also when the screen closed meanwhile.
//   A refused deletion leaves everything as it was.
// - After every wait the screen checks that it still exists; a closed
//   screen shows nothing and changes nothing of its own. A logout that
//   succeeds after the screen closed still clears loggedInEmail.
// - The one-time code is never logged or shown outside its field.
//
// Interface thread only.

#include "ui/foundation/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mivor::ui {

class BusyIndicator;
class ErrorContainerBox;
class MagicCodeDialog;
class ScreenShell;
class SettingsControllerImpl;
class UiTimer;
class UiTimerFactory;

// What the screen is built from.
struct LoginScreenDependencies {
    // Required; must outlive the screen's actions (an account deletion
    // finishes its clean-up after the screen closed).
    SettingsControllerImpl* settingsController = nullptr;
    // The countdown's timers; null: real timers. Must outlive the screen.
    UiTimerFactory* timers = nullptr;
};

class LoginScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr int kMaxCodeAttempts = 5;

    // Starts loading the configuration at once.
    explicit LoginScreen(LoginScreenDependencies dependencies, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // --- What the screen shows (for tests and the frame) ----------------------
    const std::optional<std::string>& emailError() const noexcept { return m_emailError; }
    const std::optional<std::string>& errorMessage() const noexcept { return m_errorMessage; }
    bool isLoading() const noexcept { return m_isLoading; }
    bool isDeleting() const noexcept { return m_isDeleting; }
    const std::optional<int>& countdownSeconds() const noexcept { return m_countdownSeconds; }
    bool isMagicCodeFlowActive() const noexcept { return m_isMagicCodeFlowActive; }
    bool isVerifying() const noexcept { return m_isVerifying; }
    // "Login", or "Next login attempt in: <n> seconds" while counting down.
    QString loginButtonText() const;
    bool isLoginButtonEnabled() const;

    ScreenShell* shell() const { return m_shell; }
    // objectName "emailField".
    QLineEdit* emailField() const { return m_emailField; }
    // objectName "loginButton".
    QPushButton* loginButton() const { return m_loginButton; }
    // objectName "loginErrorBox"; hidden without an error.
    ErrorContainerBox* errorBox() const { return m_errorBox; }
    // objectName "emailError" and "noAccountHint".
    QLabel* emailErrorLabel() const { return m_emailErrorLabel; }
    QLabel* noAccountHint() const { return m_noAccountHint; }
    // objectName "accountControls", holding "logoutButton",
    // "logoutEverywhereButton" and "deleteAccountLink".
    QWidget* accountControls() const { return m_accountControls; }
    QPushButton* logoutButton() const { return m_logoutButton; }
    QPushButton* logoutEverywhereButton() const { return m_logoutEverywhereButton; }
    QPushButton* deleteAccountLink() const { return m_deleteAccountLink; }
    // objectName "loginBusy"; shown alone while loading or deleting.
    BusyIndicator* busyIndicator() const { return m_busy; }
    // The code dialog open now, or null.
    MagicCodeDialog* codeDialog() const;

    // --- Actions (what the controls and the frame call) -----------------------

    // Loads the configuration into the e-mail field. Never throws.
    QCoro::Task<void> loadConfig();
    // Each returns at once; the work goes on without being waited for.
    void login();
    void logout();
    void logoutEverywhere();
    void deleteAccount();

private:
    void buildWidgets();
    void rebuild();
    void onEmailEdited(const QString& text);
    // Sets the e-mail error for the field's text; true when it is valid.
    bool validateEmail();
    void startCountdown();
    void tick();
    QCoro::Task<void> saveEmail(QString email);
    QCoro::Task<void> runLogin();
    QCoro::Task<void> runMagicCodeSequence();
    QCoro::Task<std::optional<QString>> askForCode(std::optional<QString> errorText);
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runLogoutEverywhere();
    QCoro::Task<void> runDeleteAccount();

    SettingsControllerImpl* m_settings;
    std::unique_ptr<UiTimer> m_countdownTimer;

    std::optional<std::string> m_emailError;
    std::optional<std::string> m_errorMessage;
    // The error box's text when it tells of a failed configuration load.
    std::optional<std::string> m_configFailure;
    bool m_isLoading = true;
    bool m_isDeleting = false;
    std::optional<int> m_countdownSeconds;
    bool m_isMagicCodeFlowActive = false;
    bool m_isVerifying = false;
    int m_emailListener = 0;

    ScreenShell* m_shell = nullptr;
    BusyIndicator* m_busy = nullptr;
    QWidget* m_busyArea = nullptr;
    QWidget* m_form = nullptr;
    ErrorContainerBox* m_errorBox = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLabel* m_emailErrorLabel = nullptr;
    QLabel* m_noAccountHint = nullptr;
    QPushButton* m_loginButton = nullptr;
    QWidget* m_accountControls = nullptr;
    QPushButton* m_logoutButton = nullptr;
    QPushButton* m_logoutEverywhereButton = nullptr;
    QPushButton* m_deleteAccountLink = nullptr;
};

}  // namespace mivor::ui
