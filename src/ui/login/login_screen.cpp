/*
 * Drives the Login screen. rebuild() maps its state (loading, deleting, errors, countdown, the
 * code-flow flags) and the global logged-in address onto the widgets, and every flow changes that
 * state and then calls it. Each flow is started through startScreenAction and copies the settings
 * controller to a local before waiting. Sign-in runs validateEmail, the countdown,
 * requestMagicCode and then a loop of code dialogs through runLoginDialog. Logout and deletion
 * change loggedInEmail, whose listener rebuilds the screen.
 */
#include "ui/login/login_screen.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/error_container_box.h"
#include "ui/common/ui_timer.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/question_dialog.h"
#include "ui/foundation/route_table.h"
#include "ui/login/login_dialogs.h"
#include "ui/login/login_validation.h"
#include "ui/login/magic_code_dialog.h"
#include "ui/shell/screen_shell.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <utility>

// The Login screen's widgets and its flows, one coroutine each: loading the
// configuration, saving an edited address, the code request with its
// countdown and the code dialogs, logout, logout everywhere and the account
// deletion with its local clean-up. Each flow checks after every wait that
// the screen still exists; the clean-up after a deletion holds only the
// controller so it finishes when the screen has closed. The one-time code
// must never reach a log line or any text outside its field.

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLoginTitle = "Login";
constexpr const char* kLoginHelpText =
    "The Login screen lets you sign in to your account. Enter your email address and tap Login to receive a magic "
    "code by email, then enter the 6-digit code to complete sign-in. Use Logout to sign out of your account.";
constexpr const char* kNoAccountHint =
    "If you don't have an account yet, one will be created for you automatically";
constexpr const char* kInvalidEmail = "Invalid email address";
constexpr const char* kInvalidCode = "Invalid code";
constexpr const char* kDeletedText = "Your account has been permanently deleted.";
constexpr const char* kDeletedPartlyText =
    "Your account has been permanently deleted. Some local data could not be cleared from this device.";
const QColor kDeepPink(0xE3, 0x00, 0x6E);
// Colour of the email field's error text.
const QColor kLoginErrorRed(0xF4, 0x43, 0x36);
// The busy area's least height, so the screen keeps its size while the spinner replaces the form.
constexpr int kBusyHeight = 320;

core::AppLogger& loginLogger() {
    return core::AppLogger::instance("mivor_login");
}

// Also sets the login button's width, so the text must stay the longest the button shows.
QString countdownText(int seconds) {
    return QStringLiteral("Next login attempt in: %1 seconds").arg(seconds);
}

// The local clean-up after the service deleted the account. It holds only
// the controller, so it ends even when the screen closed meanwhile. True
// when every step succeeded.
QCoro::Task<bool> cleanUpAfterDeletion(SettingsControllerImpl* settings) {
    // Both steps run even when the first fails, and the address is cleared either way, so the
    // screen always shows as logged out.
    bool complete = true;
    const Result<void> purged = co_await attempt(settings->purgeSyncData());
    if (!purged) {
        loginLogger().warning("Failed to purge local sync data after account deletion: " + purged.error());
        complete = false;
    }
    const Result<void> cleared = co_await attempt(settings->clearTokensLocally());
    if (!cleared) {
        loginLogger().warning("Failed to clear local tokens after account deletion: " + cleared.error());
        complete = false;
    }
    loggedInEmail().set(std::nullopt);
    co_return complete;
}

}  // namespace

// Uses the injected timer factory when there is one, otherwise the system one. The listener
// rebuilds the screen whenever the global address changes.
LoginScreen::LoginScreen(LoginScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_settings(dependencies.settingsController),
      m_countdownTimer((dependencies.timers != nullptr ? *dependencies.timers : systemUiTimerFactory()).createTimer()) {
    setObjectName(QStringLiteral("loginScreen"));
    buildWidgets();
    m_emailListener = loggedInEmail().addListener([this](const std::optional<std::string>&) { rebuild(); });
    rebuild();
    startScreenAction(loadConfig(), "Loading the configuration failed");
}

LoginScreen::~LoginScreen() {
    // Removes the listener so a later change of address cannot rebuild a deleted screen.
    loggedInEmail().removeListener(m_emailListener);
}

void LoginScreen::buildWidgets() {
    m_busyArea = new QWidget;
    m_busyArea->setMinimumHeight(kBusyHeight);
    auto* busyColumn = new QVBoxLayout(m_busyArea);
    m_busy = new BusyIndicator(m_busyArea);
    m_busy->setObjectName(QStringLiteral("loginBusy"));
    busyColumn->addWidget(m_busy, 0, Qt::AlignCenter);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_errorBox = new ErrorContainerBox(m_form);
    m_errorBox->setObjectName(QStringLiteral("loginErrorBox"));
    column->addWidget(m_errorBox);

    auto* emailLabel = new QLabel(QStringLiteral("Email"), m_form);
    column->addWidget(emailLabel);
    m_emailField = new QLineEdit(m_form);
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailLabel->setBuddy(m_emailField);
    // Only the user's edits count; the configuration's fill is not one.
    connect(m_emailField, &QLineEdit::textEdited, this, &LoginScreen::onEmailEdited);
    // Any change of text rebuilds, so the no-account hint follows the field, whether the user
    // typed it or the configuration filled it in.
    connect(m_emailField, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(m_emailField);

    m_emailErrorLabel = new QLabel(m_form);
    m_emailErrorLabel->setObjectName(QStringLiteral("emailError"));
    m_emailErrorLabel->setTextFormat(Qt::PlainText);
    QPalette red = m_emailErrorLabel->palette();
    red.setColor(QPalette::WindowText, kLoginErrorRed);
    m_emailErrorLabel->setPalette(red);
    column->addWidget(m_emailErrorLabel);

    m_noAccountHint = new QLabel(QString::fromUtf8(kNoAccountHint), m_form);
    m_noAccountHint->setObjectName(QStringLiteral("noAccountHint"));
    m_noAccountHint->setWordWrap(true);
    QFont small = m_noAccountHint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_noAccountHint->setFont(small);
    column->addWidget(m_noAccountHint);

    m_loginButton = new QPushButton(m_form);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setToolTip(QStringLiteral("Request a magic code sent to your email to sign in"));
    // As wide as its longest label, so it keeps its width while counting.
    m_loginButton->setText(countdownText(kCountdownSeconds));
    m_loginButton->setFixedWidth(m_loginButton->sizeHint().width());
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    column->addWidget(m_loginButton, 0, Qt::AlignLeft);

    m_accountControls = new QWidget(m_form);
    m_accountControls->setObjectName(QStringLiteral("accountControls"));
    auto* account = new QVBoxLayout(m_accountControls);
    account->setContentsMargins(0, 8, 0, 0);
    account->setSpacing(8);
    m_logoutButton = new QPushButton(QStringLiteral("Logout"), m_accountControls);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setToolTip(QStringLiteral("Sign out of your current account"));
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { logout(); });
    account->addWidget(m_logoutButton, 0, Qt::AlignLeft);
    m_logoutEverywhereButton = new QPushButton(QStringLiteral("Logout everywhere"), m_accountControls);
    m_logoutEverywhereButton->setObjectName(QStringLiteral("logoutEverywhereButton"));
    m_logoutEverywhereButton->setToolTip(
        QStringLiteral("Sign out of your account on every device, terminating all active sessions"));
    // It and "Delete account" ask first.
    markOpensOnly(*m_logoutEverywhereButton);
    connect(m_logoutEverywhereButton, &QPushButton::clicked, this, [this] { logoutEverywhere(); });
    account->addWidget(m_logoutEverywhereButton, 0, Qt::AlignLeft);
    auto* divider = new QFrame(m_accountControls);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    account->addWidget(divider);
    m_deleteAccountLink = new QPushButton(QStringLiteral("Delete account"), m_accountControls);
    m_deleteAccountLink->setObjectName(QStringLiteral("deleteAccountLink"));
    m_deleteAccountLink->setFlat(true);
    m_deleteAccountLink->setCursor(Qt::PointingHandCursor);
    QPalette pink = m_deleteAccountLink->palette();
    pink.setColor(QPalette::ButtonText, kDeepPink);
    m_deleteAccountLink->setPalette(pink);
    QFont linkFont = m_deleteAccountLink->font();
    linkFont.setPointSizeF(linkFont.pointSizeF() * 0.85);
    m_deleteAccountLink->setFont(linkFont);
    markOpensOnly(*m_deleteAccountLink);
    connect(m_deleteAccountLink, &QPushButton::clicked, this, [this] { deleteAccount(); });
    account->addWidget(m_deleteAccountLink, 0, Qt::AlignHCenter);
    column->addWidget(m_accountControls);

    ScreenShellOptions options;
    options.title = QString::fromUtf8(kLoginTitle);
    options.helpText = QString::fromUtf8(kLoginHelpText);
    options.children = {m_busyArea, m_form};
    options.onRefresh = [this] { return loadConfig(); };
    m_shell = new ScreenShell(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
}

// An unset countdown or one below 1 shows "Login"; otherwise it shows the remaining seconds.
QString LoginScreen::loginButtonText() const {
    if (!m_countdownSeconds || *m_countdownSeconds < 1) {
        return QStringLiteral("Login");
    }
    return countdownText(*m_countdownSeconds);
}

// Example: before any login attempt, the button is enabled. After one, it waits for the countdown
// to reach 0, and even then stays disabled while a code dialog is open or a code is being
// verified.
bool LoginScreen::isLoginButtonEnabled() const {
    return !m_countdownSeconds || (*m_countdownSeconds == 0 && !m_isMagicCodeFlowActive && !m_isVerifying);
}

// Returns the first visible code dialog among the screen's children; askForCode parents each
// dialog to the screen.
MagicCodeDialog* LoginScreen::codeDialog() const {
    for (MagicCodeDialog* dialog : findChildren<MagicCodeDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The only place the widgets follow the state. The form and busy area swap on loading or deleting,
// and the account controls show only while an address is logged in.
void LoginScreen::rebuild() {
    const bool busy = m_isLoading || m_isDeleting;
    m_busyArea->setVisible(busy);
    m_form->setVisible(!busy);
    m_errorBox->setVisible(m_errorMessage.has_value());
    m_errorBox->setText(m_errorMessage ? QString::fromStdString(*m_errorMessage) : QString());
    m_emailErrorLabel->setVisible(m_emailError.has_value());
    m_emailErrorLabel->setText(m_emailError ? QString::fromStdString(*m_emailError) : QString());
    m_noAccountHint->setVisible(m_emailField->text().isEmpty());
    m_loginButton->setText(loginButtonText());
    m_loginButton->setEnabled(isLoginButtonEnabled());
    m_accountControls->setVisible(loggedInEmail().value().has_value());
}

// --- Configuration and e-mail ----------------------------------------------------

QCoro::Task<void> LoginScreen::loadConfig() {
    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    // An address typed while the configuration is read (a refresh leaves the
    // field open) is newer than the stored one, and already being saved.
    const QString typedBefore = m_emailField->text();
    // The settings controller was copied to a local before the wait, so the call does not read the
    // screen's members.
    Result<core::Config> config = co_await attempt(settings->loadConfig());
    if (!screen.alive()) {
        co_return;
    }
    // Cleared on success and on failure alike, so the form replaces the spinner either way.
    m_isLoading = false;
    if (!config) {
        // Without this the spinner would stay and say nothing.
        m_configFailure = "Failed to load configuration: " + config.error();
        m_errorMessage = m_configFailure;
        rebuild();
        co_return;
    }
    // The error is cleared only while it is still the configuration failure, so a newer error
    // stays on screen.
    if (m_configFailure && m_errorMessage == m_configFailure) {
        m_errorMessage.reset();
    }
    m_configFailure.reset();
    // setText emits textChanged but not textEdited, so this fill rebuilds the screen without
    // saving the address again.
    if (m_emailField->text() == typedBefore) {
        m_emailField->setText(QString::fromStdString(config.value().email.value_or("")));
    }
    rebuild();
}

bool LoginScreen::validateEmail() {
    const bool valid = isValidEmail(m_emailField->text());
    m_emailError = valid ? std::nullopt : std::optional<std::string>(kInvalidEmail);
    return valid;
}

// Runs on every keystroke: the error label follows the text, and only a valid address is saved,
// trimmed.
void LoginScreen::onEmailEdited(const QString& text) {
    const bool valid = validateEmail();
    rebuild();
    if (valid) {
        startScreenAction(saveEmail(trimmedEmail(text)), "Saving the email failed");
    }
}

QCoro::Task<void> LoginScreen::saveEmail(QString email) {
    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    const Result<void> saved = co_await attempt(settings->saveEmail(email.toStdString()));
    // A failure is shown only while the screen exists; a success says nothing.
    if (!saved && screen.alive()) {
        m_errorMessage = "Failed to save email: " + saved.error();
        rebuild();
    }
}

// --- Sign-in -----------------------------------------------------------------------

void LoginScreen::login() {
    // Guards against a click that reaches the button after it was disabled.
    if (!isLoginButtonEnabled()) {
        return;
    }
    startScreenAction(runLogin(), "Login failed");
}

void LoginScreen::startCountdown() {
    // Stopped first, so a new countdown replaces any running one instead of adding a second.
    m_countdownTimer->stop();
    m_countdownTimer->start(1s, [this] { tick(); });
}

// Example: 2 becomes 1 and re-arms the timer; 1 becomes 0 and stops it. From 0,
// isLoginButtonEnabled lets the button work again once no code flow is running.
void LoginScreen::tick() {
    // The timer belongs to the screen: it cannot tick once the screen went.
    if (m_countdownSeconds && *m_countdownSeconds > 0) {
        *m_countdownSeconds -= 1;
    }
    if (m_countdownSeconds && *m_countdownSeconds > 0) {
        m_countdownTimer->start(1s, [this] { tick(); });
    }
    rebuild();
}

QCoro::Task<void> LoginScreen::runLogin() {
    const bool valid = validateEmail();
    // Both errors are cleared, so a configuration failure shown earlier disappears with a new
    // attempt.
    m_errorMessage.reset();
    m_configFailure.reset();
    rebuild();
    if (!valid) {
        co_return;
    }
    const std::string email = trimmedEmail(m_emailField->text()).toStdString();
    // The countdown starts before the request, so the button is already disabled while waiting,
    // and it keeps counting after a failed request.
    m_countdownSeconds = kCountdownSeconds;
    startCountdown();
    rebuild();

    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    const Result<void> requested = co_await attempt(settings->requestMagicCode(email));
    if (!screen.alive()) {
        co_return;
    }
    if (!requested) {
        m_errorMessage = "Login failed: " + requested.error();
        rebuild();
        co_return;
    }
    co_await runMagicCodeSequence();
}

QCoro::Task<std::optional<QString>> LoginScreen::askForCode(std::optional<QString> errorText) {
    auto* dialog = new MagicCodeDialog(std::move(errorText), this);
    // Taken when the dialog accepts, before anything can delete it.
    auto code = std::make_shared<std::optional<QString>>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, code] { *code = dialog->code(); });
    const int result = co_await runLoginDialog(this, dialog);
    // A rejection, or a dialog destroyed first, counts as no code.
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    std::optional<QString> accepted = *code;
    co_return accepted;
}

QCoro::Task<void> LoginScreen::runMagicCodeSequence() {
    const ScreenLifetime screen(this);
    // However the sequence ends, a failure passing through included, the
    // flags are cleared while the screen exists (verifying first) and the
    // screen redrawn.
    const BusyScope flow(screen, m_isMagicCodeFlowActive, [this] { rebuild(); });

    SettingsControllerImpl* settings = m_settings;
    std::optional<QString> errorText;
    int rejections = 0;
    // Each pass asks for a code. A rejected code reopens the dialog with "Invalid code" until
    // kMaxCodeAttempts rejections have occurred; the last one ends the flow with an error message.
    while (true) {
        const std::optional<QString> code = co_await askForCode(errorText);
        if (!screen.alive()) {
            co_return;
        }
        // A dismissed dialog ends the attempt on the service's side too.
        if (!code) {
            // A failed cancellation is not shown.
            co_await attempt(settings->cancelLogin());
            co_return;
        }
        // The outcome is set inside the try so that a failure's text is built from the exception,
        // never from the code.
        enum class Verdict { accepted, rejected, failed };
        Verdict verdict = Verdict::failed;
        std::string failure;
        {
            // The inner scope ends m_isVerifying before the outcome is handled, so the
            // verification flag is already cleared when the loop reopens the dialog.
            const BusyScope verifying(screen, m_isVerifying);
            rebuild();
            try {
                co_await settings->submitMagicCode(code->toStdString());
                verdict = Verdict::accepted;
            } catch (const InvalidMagicCodeException&) {
                verdict = Verdict::rejected;
            } catch (...) {
                failure = core::failureText(std::current_exception());
            }
            if (!screen.alive()) {
                co_return;
            }
        }
        switch (verdict) {
            case Verdict::accepted:
                // Sets the global address, whose listener rebuilds the screen and shows the
                // account controls.
                loggedInEmail().set(trimmedEmail(m_emailField->text()).toStdString());
                showActionInfo("Logged in successfully");
                co_return;
            case Verdict::rejected:
                ++rejections;
                if (rejections < kMaxCodeAttempts) {
                    errorText = QString::fromUtf8(kInvalidCode);
                    rebuild();
                    continue;
                }
                showActionError(kInvalidCode);
                co_return;
            case Verdict::failed:
                // No rebuild here: the flow's BusyScope redraws the screen as it ends, showing
                // this message.
                m_errorMessage = "Verification failed: " + failure;
                co_return;
        }
    }
}

// --- Account -------------------------------------------------------------------------

void LoginScreen::logout() {
    // startScreenAction logs "Logout failed" for anything runLogout lets escape.
    startScreenAction(runLogout(), "Logout failed");
}

QCoro::Task<void> LoginScreen::runLogout() {
    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    const Result<void> done = co_await attempt(settings->logout());
    // The global address is cleared even if the screen has gone; it is application state, not the
    // screen's.
    if (done) {
        loggedInEmail().set(std::nullopt);
        if (screen.alive()) {
            showActionInfo("Logged out successfully");
        }
        co_return;
    }
    if (screen.alive()) {
        m_errorMessage = "Logout failed: " + done.error();
        rebuild();
    }
}

void LoginScreen::logoutEverywhere() {
    startScreenAction(runLogoutEverywhere(), "Logout everywhere failed");
}

QCoro::Task<void> LoginScreen::runLogoutEverywhere() {
    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    const bool confirmed = co_await confirmQuestion(
        this, QStringLiteral("warningDialog"), QStringLiteral("Warning"),
        QStringLiteral("This signs you out on every device and ends all active sessions, including this one. You "
                       "will need to log in again."),
        QStringLiteral("cancelLogoutEverywhereButton"),
        QuestionAnswer{QStringLiteral("Logout everywhere"), QStringLiteral("confirmLogoutEverywhereButton")});
    // Also stops when the screen went away while the question was open.
    if (!confirmed || !screen.alive()) {
        co_return;
    }
    const Result<void> done = co_await attempt(settings->logoutEverywhere());
    if (done) {
        loggedInEmail().set(std::nullopt);
        if (screen.alive()) {
            showActionInfo("Logged out on all devices");
        }
        co_return;
    }
    if (screen.alive()) {
        m_errorMessage = "Logout everywhere failed: " + done.error();
        rebuild();
    }
}

void LoginScreen::deleteAccount() {
    startScreenAction(runDeleteAccount(), "Account deletion failed");
}

QCoro::Task<void> LoginScreen::runDeleteAccount() {
    const ScreenLifetime screen(this);
    SettingsControllerImpl* settings = m_settings;
    const bool confirmed = co_await confirmQuestion(
        this, QStringLiteral("warningDialog"), QStringLiteral("Warning"),
        QStringLiteral("All your account data will be permanently deleted. This action cannot be undone."),
        QStringLiteral("cancelDeleteAccountButton"),
        QuestionAnswer{QStringLiteral("Delete account"), QStringLiteral("confirmDeleteAccountButton"), kDeepPink});
    if (!confirmed || !screen.alive()) {
        co_return;
    }
    // Shows the busy area in place of the form while the service deletes the account and the local
    // data is cleared.
    m_isDeleting = true;
    rebuild();
    // The service deletes first: purging before a refusal would lose the
    // changes not yet sent.
    const Result<void> deleted = co_await attempt(settings->deleteAccount());
    if (!deleted) {
        // Logged even if the screen is gone, because the user asked for the deletion.
        loginLogger().severe("Account deletion failed: " + deleted.error());
        if (!screen.alive()) {
            co_return;
        }
        m_isDeleting = false;
        rebuild();
        // The form is back before the message opens, so closing the message leaves a usable
        // screen.
        co_await showLoginMessage(this, QString(), QStringLiteral("Account deletion failed. Please try again."));
        co_return;
    }
    // Runs whatever happens to the screen, since cleanUpAfterDeletion holds only the controller.
    const bool cleanedUp = co_await cleanUpAfterDeletion(settings);
    if (!screen.alive()) {
        co_return;
    }
    m_isDeleting = false;
    rebuild();
    // The text says whether every local clean-up step succeeded.
    co_await showLoginMessage(this, QStringLiteral("Account deleted"),
                              QString::fromUtf8(cleanedUp ? kDeletedText : kDeletedPartlyText));
    if (!screen.alive()) {
        co_return;
    }
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        // Replaces the whole navigation stack with a fresh Login route, dropping screens that
        // belonged to the deleted account.
        navigator->pushAndRemoveAll(navigator->generateRoute(RouteSettings{routeName(TopRoute::login), {}}));
    }
}

}  // namespace mivor::ui
