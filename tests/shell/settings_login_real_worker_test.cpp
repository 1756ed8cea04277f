// The Settings and Login screens over the real worker and the fake service:
// the worker's own log file is listed and exported as a ZIP into the
// downloads folder; a sign-in with the fake's code and an account deletion
// end on a fresh Login screen with the tokens gone.

#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "shell/real_worker_app.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/shell_fakes.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/route_table.h"
#include "ui/login/login_screen.h"
#include "ui/login/magic_code_dialog.h"
#include "ui/settings/settings_screen.h"
#include "ui/support/settle.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

namespace mivor::ui {
namespace {

// The application over a real worker whose service is the fake.
class LoginRealApp {
public:
    // The worker is pointed at the fake service by writing its base URL into the database before
    // the worker starts. m_documents can use m_dir here only because m_dir is declared before it,
    // and member initialisation follows declaration order.
    LoginRealApp() : m_service(core::systemClock()), m_documents(getMivorDocumentsPath(m_dir.path())) {
        {
            db::MivorDatabase database(
                db::openMivorDatabaseConnection(getMivorDatabasePath(m_documents, "mivor")));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
        }
        // The downloads folder is made before start, so the log export has somewhere to write.
        std::filesystem::create_directories(downloads());
        // The shared secret store is handed in so the tests can read the tokens the worker keeps.
        m_app.start({.documents = m_documents, .downloads = downloads(), .secrets = m_store});
    }

    // The app is closed before the members are destroyed. The global theme mode is reset to light
    // so it does not carry over into later tests.
    ~LoginRealApp() {
        EXPECT_TRUE(m_app.close());
        appThemeMode().set(ThemeMode::light);
    }

    // Not copyable: each instance owns one temporary folder and one running app.
    LoginRealApp(const LoginRealApp&) = delete;
    LoginRealApp& operator=(const LoginRealApp&) = delete;

    bool started() const { return m_app.started(); }

    // Pushes the route and finishes its transition, so the page is already on top. The
    // qobject_cast yields null when the page is not a Screen, and the callers assert on that.
    template <typename Screen>
    Screen* open(TopRoute route) {
        AppNavigator* navigator = m_app->navigator();
        navigator->pushNamed(routeName(route));
        navigator->finishTransition();
        return qobject_cast<Screen*>(navigator->currentRoute()->page());
    }

    std::filesystem::path downloads() const { return m_dir.path() / "downloads"; }
    MivorApp& app() { return m_app.app(); }
    test::FakeService& service() { return m_service; }
    test::MemorySecretStore& store() { return *m_store; }
    const test::LogSink& log() const { return m_log; }

private:
    // Members are destroyed in reverse order, so m_app goes first and m_dir goes last. The folder
    // therefore outlives the app. m_log is built before m_app, so it captures the worker's
    // startup.
    test::TempDir m_dir;
    test::FakeService m_service;
    std::string m_documents;
    std::shared_ptr<test::MemorySecretStore> m_store = std::make_shared<test::MemorySecretStore>();
    test::LogSink m_log;
    test::RealWorkerApp m_app;
};

// Spins the Qt event loop until the condition holds. Returns false once kUiWaitMs runs out.
bool waitUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, test::kUiWaitMs);
}

// The visible dialog named `name` over `screen`.
QDialog* dialogOf(QWidget* screen, const char* name) {
    // Only a visible dialog with that object name counts. If none is visible, the result is null.
    for (QDialog* dialog : screen->findChildren<QDialog*>(QString::fromLatin1(name))) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Returns false on a timeout or a missing button, so the caller's ASSERT fails at that step
// instead of later.
bool clickIn(QWidget* screen, const char* dialogName, const char* button) {
    QDialog* dialog = nullptr;
    if (!waitUntil([&] { return (dialog = dialogOf(screen, dialogName)) != nullptr; })) {
        return false;
    }
    auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    if (found == nullptr) {
        return false;
    }
    QTest::mouseClick(found, Qt::LeftButton);
    return true;
}

TEST(SettingsRealWorkerTest, ListsTheWorkersLogAndSavesAllLogsAsAZip) {
    LoginRealApp real;
    ASSERT_TRUE(real.started());
    auto* screen = real.open<SettingsScreen>(TopRoute::settings);
    ASSERT_NE(screen, nullptr);

    // The expected backend log file name is built from today's local date in yyyy-MM-dd form.
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string backendLog = "mivor-backend-" + today + ".log";
    // The file listing and the log text load asynchronously, so the test waits for both.
    ASSERT_TRUE(waitUntil([&] {
        return screen->selectedLogFile() && !screen->logText().isEmpty();
    })) << "no log shown";
    EXPECT_EQ(std::filesystem::path(screen->selectedLogFile()->filePath).filename().string(), backendLog);
    EXPECT_EQ(screen->selectedLogFile()->isolateName, "backend");
    EXPECT_TRUE(screen->logText().contains(QStringLiteral("\"isolate\"")));

    screen->save();
    ASSERT_TRUE(waitUntil([&] { return !screen->isExporting(); }));
    // The downloads folder starts empty, so the last entry seen is the export itself.
    std::filesystem::path saved;
    for (const auto& entry : std::filesystem::directory_iterator(real.downloads())) {
        saved = entry.path();
    }
    ASSERT_EQ(saved.extension(), ".zip");
    EXPECT_GT(std::filesystem::file_size(saved), 0U);
    EXPECT_TRUE(real.log().contains("main", core::LogLevel::info, "Saved to " + saved.string()));
}

TEST(LoginRealWorkerTest, SignsInWithTheMailedCodeThenDeletesTheAccount) {
    LoginRealApp real;
    ASSERT_TRUE(real.started());
    auto* screen = real.open<LoginScreen>(TopRoute::login);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));

    const QString email = QStringLiteral("user@example.org");
    screen->emailField()->setText(email);
    // setText does not emit textEdited, so the signal is emitted by hand. This lets the screen
    // react as it would to typing.
    emit screen->emailField()->textEdited(email);
    screen->login();
    MagicCodeDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen->codeDialog()) != nullptr; }));
    // The fake accepts its default magic code. Pressing Enter submits the dialog.
    QTest::keyClicks(dialog->codeField(), QString::fromLatin1(test::FakeAuth::kDefaultMagicCode));
    QTest::keyClick(dialog->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return loggedInEmail().value().has_value(); }));
    EXPECT_EQ(loggedInEmail().value(), "user@example.org");
    // A successful sign-in leaves tokens in the secret store.
    EXPECT_FALSE(real.store().entries.empty());

    screen->deleteAccount();
    // Deleting needs two steps: the warning is confirmed first, then the message that follows is
    // acknowledged.
    ASSERT_TRUE(clickIn(screen, "warningDialog", "confirmDeleteAccountButton"));
    ASSERT_TRUE(clickIn(screen, "messageDialog", "okButton"));
    AppNavigator* navigator = real.app().navigator();
    // The stack drops back to one route. The transition is then finished before the route is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1U; }));
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), routeName(TopRoute::login));
    EXPECT_NE(qobject_cast<LoginScreen*>(navigator->currentRoute()->page()), nullptr);
    // Exactly one delete request reached the fake service.
    EXPECT_EQ(real.service().requestCount(test::Endpoint::DeleteAccount), 1);
    EXPECT_TRUE(real.store().entries.empty());
    EXPECT_FALSE(loggedInEmail().value());
}

}  // namespace
}  // namespace mivor::ui
