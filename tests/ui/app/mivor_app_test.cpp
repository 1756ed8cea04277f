// The application's start-up, failure window, notifications from the worker,
// route table and close, over a scripted channel to the worker and virtual
// timers.

#include "ui/app/mivor_app.h"
#include "ui/search/search_screen.h"

#include "support/temp_dir.h"
#include "ui/app/app_test_support.h"
#include "ui/app/mivor_paths.h"
#include "ui/app/placeholder_screen.h"
#include "ui/app/startup_maintenance_controller.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/app_window.h"
#include "ui/common/guarded_start.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/repeat/repeat_screen.h"

#include "../support/screenshots.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

using test::settle;

using namespace std::chrono_literals;

// Fixture shared by most tests here. Each test gets a fresh worker script and an in-memory secret
// store. Timers are virtual, so time passes only through advance().
class MivorAppTest : public testing::Test {
protected:
    MivorAppTest()
        : m_script(std::make_shared<test::WorkerScript>()), m_store(std::make_shared<test::MemorySecretStore>()) {
        // The globals are cleared before the script is prepared, so theme and login state left by
        // an earlier test cannot satisfy this test's expectations.
        test::resetAppGlobals();
        test::scriptStartUp(*m_script);
    }

    ~MivorAppTest() override {
        // The app is destroyed first and the globals are reset after it, so the next test starts
        // from cleared globals even if the app's teardown writes to them.
        m_app.reset();
        test::resetAppGlobals();
    }

    // `adjust` changes the environment before the application is made.
    MivorApp& startApp(const std::function<void(MivorAppEnvironment&)>& adjust = {}) {
        // The environment is built over this fixture's script, store, timers and temporary folder,
        // so tests can inspect the same objects the app uses.
        MivorAppEnvironment environment = test::fakeAppEnvironment(m_script, m_store, m_timers, m_dir.path());
        // Counts every call of onClosed; the close tests use the count to show that the app
        // reports closing exactly once.
        environment.onClosed = [this] { ++m_closedCount; };
        if (adjust) {
            adjust(environment);
        }
        m_app = std::make_unique<MivorApp>(core::AppLogger::instance("shellTest"), std::move(environment));
        // The window is shown before start(), and start() returns while start-up is still running,
        // so a caller can see the busy page before finishStart().
        m_app->window().show();
        m_app->start();
        return *m_app;
    }

    void finishStart() {
        // Waits in real time, up to kUiWaitMs, for initialization to end, whether it succeeded or
        // failed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_app->initializeFinished(); }, test::kUiWaitMs));
    }

    // Virtual time, then the event-loop turns in which awaiting code resumes.
    void advance(std::chrono::milliseconds by) {
        m_timers.advance(by);
        settle();
    }

    // Looks the label up by object name anywhere under the window, and gives null when no such
    // label exists.
    const QLabel* snackBarText() const { return m_app->window().findChild<QLabel*>(QStringLiteral("snackBarText")); }

    // Members are destroyed in reverse order, so the temporary folder outlives everything declared
    // after it.
    test::TempDir m_dir;
    std::shared_ptr<test::WorkerScript> m_script;
    std::shared_ptr<test::MemorySecretStore> m_store;
    test::ManualUiTimers m_timers;
    std::unique_ptr<MivorApp> m_app;
    int m_closedCount = 0;
};

// --- Start-up table ------------------------------------------------------

struct StartupRow {
    const char* name;
    // nullopt leaves the store without a token. An empty string is stored but still counts as
    // logged out.
    std::optional<std::string> refreshToken;
    // nullopt leaves the response's value unset, which the test expects to mean the light theme.
    std::optional<bool> nightMode;
    std::optional<std::string> email;
    // gtest prints the row's name instead of its raw bytes when a check fails.
    friend void PrintTo(const StartupRow& row, std::ostream* os) { *os << row.name; }
};

class MivorAppStartupTest : public MivorAppTest, public testing::WithParamInterface<StartupRow> {};

// Answers for the night mode and the config are scripted from the row. The last-used-deck request
// is held, so start-up cannot finish until the test answers it.
TEST_P(MivorAppStartupTest, SetsThemeAndLoggedInEmailAndShowsRepeatBeforeTheLastDeckIsRead) {
    const StartupRow& row = GetParam();
    if (row.refreshToken) {
        m_store->entries[QStringLiteral("mivor_refresh_token")] = QString::fromStdString(*row.refreshToken);
    }
    m_script->succeed<app::SettingsGetNightModeRequest>(
        [nightMode = row.nightMode](auto& response) { response.nightMode = nightMode; });
    m_script->succeed<app::SettingsLoadConfigRequest>([email = row.email](auto& response) {
        core::Config config;
        config.email = email;
        response.config = config;
    });
    m_script->hold<app::SettingsGetLastUsedDeckUuidRequest>();

    MivorApp& app = startApp();
    // The held request arriving shows that start-up has reached that step. The settle that follows
    // lets the UI catch up.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_script->received<app::SettingsGetLastUsedDeckUuidRequest>().empty(); }, test::kUiWaitMs));
    settle();

    // Ready while the last used deck is still unanswered.
    EXPECT_FALSE(app.initializeFinished());
    ASSERT_TRUE(app.ready());
    // The frame page rather than the busy page, with the review screen as the first route.
    EXPECT_EQ(app.window().currentPage(), app.window().frame());
    ASSERT_NE(app.navigator(), nullptr);
    EXPECT_EQ(app.navigator()->currentRouteName(), "/repeat");
    ASSERT_NE(qobject_cast<RepeatScreen*>(app.navigator()->currentRoute()->page()), nullptr);
    // The search and dictionary clients exist from start-up, for every
    // screen that is made later.
    EXPECT_NE(app.dictController(), nullptr);
    EXPECT_NE(app.searchController(), nullptr);

    // For example, the "EmptyToken" rows give false here. No config request is then expected, and
    // the email stays nullopt even when row.email is "a@b".
    const bool loggedIn = row.refreshToken && !row.refreshToken->empty();
    // An unset night mode counts as off, so "NightUnset" rows expect light, just as "NightOff"
    // rows do.
    const ThemeMode theme = row.nightMode.value_or(false) ? ThemeMode::dark : ThemeMode::light;
    EXPECT_EQ(appThemeMode().value(), theme);
    // The application-wide palette is checked as well as the mode, so a mode that was set but
    // never applied still fails.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), appPalette(theme).color(QPalette::Window));
    EXPECT_EQ(loggedInEmail().value(), loggedIn ? row.email : std::nullopt);
    EXPECT_EQ(m_script->received<app::SettingsLoadConfigRequest>().size(), loggedIn ? 1U : 0U);

    // The review screen asks for the last used deck too.
    for (const auto& held : m_script->received<app::SettingsGetLastUsedDeckUuidRequest>()) {
        // Each held request is answered under its own requestId, so every caller still waiting on
        // the deck is resolved, not only the first.
        app::SettingsGetLastUsedDeckUuidResponse answer;
        answer.requestId = held.requestId;
        answer.success = true;
        answer.deckUuid = "deck-1";
        m_script->send(app::FromWorker(answer));
    }
    finishStart();
    EXPECT_FALSE(app.initError());
}

// The rows are the full cross product of three tokens, three night modes and two emails, 18 rows
// in all, named by joining the parts, for example "TokenNightOnEmail".
std::vector<StartupRow> startupRows() {
    std::vector<StartupRow> rows;
    const std::vector<std::pair<const char*, std::optional<std::string>>> tokens{
        {"NoToken", std::nullopt}, {"EmptyToken", ""}, {"Token", "t"}};
    const std::vector<std::pair<const char*, std::optional<bool>>> nightModes{
        {"NightUnset", std::nullopt}, {"NightOff", false}, {"NightOn", true}};
    const std::vector<std::pair<const char*, std::optional<std::string>>> emails{{"NoEmail", std::nullopt},
                                                                                 {"Email", "a@b"}};
    // The rows keep const char* pointers into these strings. The vector is static so the strings
    // outlive the rows, and it is reserved up front so push_back never reallocates and leaves an
    // earlier c_str() dangling.
    static std::vector<std::string> names;
    names.reserve(tokens.size() * nightModes.size() * emails.size());
    for (const auto& [tokenName, token] : tokens) {
        for (const auto& [nightName, night] : nightModes) {
            for (const auto& [emailName, email] : emails) {
                names.push_back(std::string(tokenName) + nightName + emailName);
                rows.push_back(StartupRow{names.back().c_str(), token, night, email});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, MivorAppStartupTest, testing::ValuesIn(startupRows()),
                         [](const testing::TestParamInfo<StartupRow>& row) { return std::string(row.param.name); });

TEST_F(MivorAppTest, StartUpFailuresAreWarnedAndStartUpGoesOn) {
    test::LogSink log;
    // The store failure makes reading the token fail. The test expects this to surface as the
    // logged-in email warning.
    m_store->failure = QStringLiteral("keyring locked");
    m_script->fail<app::SettingsGetNightModeRequest>("no settings");
    m_script->fail<app::SettingsGetLastUsedDeckUuidRequest>("no deck");

    MivorApp& app = startApp();
    finishStart();

    EXPECT_TRUE(app.ready());
    EXPECT_FALSE(app.initError());
    // With every source failing, the fallbacks are the light theme and no email, and start-up
    // still ends without an initError.
    EXPECT_EQ(appThemeMode().value(), ThemeMode::light);
    EXPECT_EQ(loggedInEmail().value(), std::nullopt);
    EXPECT_TRUE(log.contains("MivorApp", core::LogLevel::warning, "Failed to load night mode preference"));
    EXPECT_TRUE(log.contains("MivorApp", core::LogLevel::warning, "Failed to load logged-in email on startup"));
    EXPECT_TRUE(log.contains("MivorApp", core::LogLevel::warning, "Failed to read initial deck UUID for history sync"));
}

TEST_F(MivorAppTest, StartUpMaintenanceRunsOnceTheFirstRouteShowsWithTheLoginState) {
    // Runs once logged out and once logged in. Each pass rebuilds the state the fixture's
    // constructor and destructor would, so request counts start from zero.
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn);
        m_app.reset();
        test::resetAppGlobals();
        // A new script object gives empty received() lists for this pass.
        m_script = std::make_shared<test::WorkerScript>();
        test::scriptStartUp(*m_script);
        m_store->entries.clear();
        if (loggedIn) {
            m_store->entries[QStringLiteral("mivor_refresh_token")] = QStringLiteral("token");
        }
        int made = 0;
        bool routeShown = false;
        startApp([&](MivorAppEnvironment& environment) {
            // The hook counts how often the controller is made, and records whether the review
            // route was already current at that moment.
            environment.createStartupMaintenanceController = [&](BackendClientBase& client) {
                ++made;
                routeShown = m_app->navigator() != nullptr && m_app->navigator()->currentRouteName() == "/repeat";
                return std::make_unique<StartupMaintenanceController>(client);
            };
        });
        finishStart();
        // An extra settle lets the maintenance controller's requests reach the worker after
        // initialization has reported finishing.
        settle();
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(routeShown);
        // The dictionary cache refresh is expected on both passes. The info fetch is expected only
        // when a refresh token is stored.
        EXPECT_EQ(m_script->received<app::RefreshDictionaryCacheRequest>().size(), 1U);
        EXPECT_EQ(m_script->received<app::InfoFetchRequest>().size(), loggedIn ? 1U : 0U);
    }
}

TEST_F(MivorAppTest, HandsTheWorkerItsPathsAndCreatesTheDataDirectory) {
    MivorApp& app = startApp();
    finishStart();

    // For example, with a temporary folder /tmp/x, the documents path is /tmp/x/mivor and the
    // database is /tmp/x/mivor/mivor.db.
    const std::string documents = (m_dir.path() / "mivor").string();
    EXPECT_EQ(app.documentsPath(), documents);
    EXPECT_EQ(m_script->init().documentsPath, documents);
    EXPECT_EQ(m_script->init().databasePath, documents + "/mivor.db");
    EXPECT_EQ(m_script->init().appPrefix, "mivor");
    EXPECT_EQ(app.window().windowTitle(), QStringLiteral("Mivor"));
    EXPECT_EQ(app.window().locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    // The scope lookup from the first route's page and from the navigator must resolve to the
    // app's own client and settings controller.
    EXPECT_EQ(MivorAppScope::maybeOf(app.navigator()->currentRoute()->page()), app.client());
    EXPECT_EQ(MivorAppScope::settingsControllerOf(app.navigator()), app.settingsController());
}

// --- Start-up look ----------------------------------------------------------

// Puts the application's palette back however the test ends.
class PlatformPalette {
public:
    // The current palette is saved before the platform look is applied, so the destructor can put
    // it back.
    explicit PlatformPalette(ThemeMode mode) : m_saved(QApplication::palette()) {
        QApplication::setPalette(appPalette(mode));
    }
    ~PlatformPalette() { QApplication::setPalette(m_saved); }

    // Copying is deleted so that only one object restores the saved palette.
    PlatformPalette(const PlatformPalette&) = delete;
    PlatformPalette& operator=(const PlatformPalette&) = delete;

private:
    QPalette m_saved;
};

class MivorAppStartupLookTest : public MivorAppTest, public testing::WithParamInterface<ThemeMode> {};

// Until the stored night mode is read the start-up screen takes the
// platform's hint; then it follows the stored mode, never the toolkit's grey.
TEST_P(MivorAppStartupLookTest, TheStartUpScreenIsPaintedInTheThemeFromThePlatformThenTheStoredMode) {
    const ThemeMode platform = GetParam();
    // The stored mode is always the opposite of the platform's, so the two palettes differ and the
    // checks can tell which one is painted.
    const ThemeMode stored = platform == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
    const PlatformPalette palette(platform);
    // A stored token makes start-up load the config. Holding that request keeps the busy page up
    // after the night mode has been read.
    m_store->entries[QStringLiteral("mivor_refresh_token")] = QStringLiteral("token");
    m_script->succeed<app::SettingsGetNightModeRequest>(
        [stored](auto& response) { response.nightMode = stored == ThemeMode::dark; });
    m_script->hold<app::SettingsLoadConfigRequest>();
    // With onStart empty, the worker sends nothing when it starts, so readiness comes only from
    // the send further down.
    m_script->onStart = {};

    MivorApp& app = startApp();
    settle();
    EXPECT_EQ(app.window().currentPage(), app.window().busyPage());
    // Before the worker is ready, the busy page takes the palette that was set for the platform.
    EXPECT_EQ(app.window().palette().color(QPalette::Window), appPalette(platform).color(QPalette::Window));

    m_script->send(app::FromWorker(app::BackendReadyNotification{}));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !m_script->received<app::SettingsLoadConfigRequest>().empty(); }, test::kUiWaitMs));
    settle();
    EXPECT_EQ(app.window().currentPage(), app.window().busyPage());
    // Still on the busy page, the palette has switched to the stored mode as soon as the night
    // mode answer has been handled.
    EXPECT_EQ(app.window().palette().color(QPalette::Window), appPalette(stored).color(QPalette::Window));
}

INSTANTIATE_TEST_SUITE_P(Platforms, MivorAppStartupLookTest, testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const testing::TestParamInfo<ThemeMode>& row) {
                             // Gives the instance names "Light" and "Dark".
                             return row.param == ThemeMode::dark ? std::string("Dark") : std::string("Light");
                         });

// --- Failure window ------------------------------------------------------

TEST_F(MivorAppTest, ShowsTheBusyPageFirstThenTheStartFailure) {
    test::LogSink log;
    // The worker reports an error as its first message, so initialization fails.
    m_script->onStart = {app::FromWorker(app::BackendErrorNotification{"boom"})};

    MivorApp& app = startApp();
    // Checked straight after startApp(), before any waiting, so the busy page is what start()
    // shows first.
    EXPECT_EQ(app.window().currentPage(), app.window().busyPage());
    finishStart();

    EXPECT_FALSE(app.ready());
    EXPECT_EQ(app.window().currentPage(), app.window().failureLabel());
    EXPECT_EQ(app.window().failureLabel()->text(),
              QStringLiteral("Failed to start app: Bad state: Backend error during startup: boom"));
    // Plain text keeps any markup in the worker's message from being rendered.
    EXPECT_EQ(app.window().failureLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(log.contains("MivorApp", core::LogLevel::severe, "Initialization failed"));
    // "MivorApp" keeps no file: only the worker's and the main logger write.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
        // No file or folder anywhere under the temporary folder has "MivorApp" in its name.
        EXPECT_EQ(entry.path().filename().string().find("MivorApp"), std::string::npos) << entry.path();
    }
}

TEST_F(MivorAppTest, AnUncreatableDataDirectoryFailsTheStart) {
    std::filesystem::create_directories(m_dir.path());
    { std::ofstream blocker(m_dir.path() / "mivor"); }
    // The environment is filled by hand with only a channel, a documents path, the store and the
    // timers, and the window is never shown.
    MivorAppEnvironment environment;
    environment.makeChannel = [script = m_script] { return std::make_unique<test::FakeWorkerChannel>(script); };
    environment.documentsPath = [folder = m_dir.path()] { return getMivorDocumentsPath(folder); };
    environment.secretStore = m_store;
    environment.timers = &m_timers;
    m_app = std::make_unique<MivorApp>(core::AppLogger::instance("shellTest"), std::move(environment));
    m_app->start();
    finishStart();

    ASSERT_TRUE(m_app->initError());
    // rfind with position 0 checks for a prefix of the message. The message is streamed out when
    // the check fails.
    EXPECT_EQ(m_app->initError()->rfind("FileSystemException: Creation failed", 0), 0U) << *m_app->initError();
    EXPECT_FALSE(m_app->backendStarted());
    // The path fails before the worker is launched, so the script never sees a start.
    EXPECT_FALSE(m_script->started());
}

// --- Notifications of the worker -----------------------------------------

TEST_F(MivorAppTest, ShowsWorkerErrorsAsPlainTextAndEveryInfoAsTheLoginReminder) {
    MivorApp& app = startApp();
    finishStart();

    m_script->send(app::FromWorker(app::BackendErrorNotification{"<b>x</b>"}));
    settle();
    const QLabel* text = snackBarText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("<b>x</b>"));
    // Markup in a worker error is shown literally, and the snack bar takes the error kind.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    auto* host = app.snackBarHostKey()->host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->currentKind(), SnackBarKind::error);

    m_script->send(app::FromWorker(app::BackendInfoNotification{"anything"}));
    settle();
    // The error snack bar stays for kSnackBarDisplayTime. The info message is checked only after
    // that, and it shows the login reminder whatever its own text was.
    advance(kSnackBarDisplayTime);
    EXPECT_EQ(text->text(), QString::fromUtf8(kLoginReminderText));
    EXPECT_EQ(host->currentKind(), SnackBarKind::info);
}

// --- Routes --------------------------------------------------------------

TEST_F(MivorAppTest, RouteTableKnowsTheEightRoutesAndNothingElse) {
    MivorApp& app = startApp();
    finishStart();

    // Each known name yields a route of that name. The direction and the arguments stored in its
    // settings default to forward.
    for (const char* name : {"/add", "/repeat", "/practice", "/search", "/decks", "/stats", "/settings", "/login"}) {
        const auto route = app.generateRoute(RouteSettings{name, {}});
        ASSERT_NE(route, nullptr) << name;
        EXPECT_EQ(route->name(), name);
        EXPECT_EQ(route->direction(), NavDirection::forward);
        EXPECT_EQ(std::any_cast<NavDirection>(route->settings().arguments), NavDirection::forward);
    }
    EXPECT_EQ(app.generateRoute(RouteSettings{"/nope", {}}), nullptr);
    // An unknown name gives no route, and the navigator refuses to push it, so only the first
    // route stays on the stack.
    EXPECT_FALSE(app.navigator()->pushNamed("/nope"));
    EXPECT_EQ(app.navigator()->depth(), 1U);

    EXPECT_EQ(app.generateRoute(RouteSettings{"/stats", NavDirection::back})->direction(), NavDirection::back);
    // Only an argument of type NavDirection sets the direction. A string "back" is ignored and
    // gives forward.
    EXPECT_EQ(app.generateRoute(RouteSettings{"/stats", std::string("back")})->direction(), NavDirection::forward);
}

TEST_F(MivorAppTest, EditPhraseAndSearchCompleteWhenTheirScreenIsClosed) {
    MivorApp& app = startApp();
    finishStart();
    AppNavigator* navigator = app.navigator();
    QWidget* repeat = navigator->currentRoute()->page();

    bool edited = false;
    // The coroutine takes its flag by reference, so the test sees when the co_await resumes.
    startGuarded(
        [](MivorApp& shell, QWidget* context, bool& done) -> QCoro::Task<void> {
            // Named first: g++ 12 destroys a temporary inside co_await twice.
            db::Phrase phrase;
            co_await shell.editPhrase(context, phrase);
            done = true;
        }(app, repeat, edited),
        "test", "edit");
    settle();
    // The edit screen is pushed, but editPhrase does not finish until that screen is popped.
    EXPECT_EQ(navigator->depth(), 2U);
    EXPECT_FALSE(edited);
    EXPECT_TRUE(navigator->maybePop());
    settle();
    EXPECT_TRUE(edited);

    bool searched = false;
    startGuarded(
        [](MivorApp& shell, AppNavigator* on, bool& done) -> QCoro::Task<void> {
            std::optional<std::string> query = "query";
            co_await shell.navigateToSearch(on, query);
            done = true;
        }(app, navigator, searched),
        "test", "search");
    settle();
    EXPECT_EQ(navigator->depth(), 2U);
    // Ends the push animation at once, so currentRoute() is the search screen rather than the
    // route being left.
    navigator->finishTransition();
    EXPECT_NE(qobject_cast<SearchScreen*>(navigator->currentRoute()->page()), nullptr);
    EXPECT_TRUE(navigator->maybePop());
    settle();
    EXPECT_TRUE(searched);
    EXPECT_EQ(navigator->currentRouteName(), "/repeat");
}

// --- Close and suspension ------------------------------------------------

TEST_F(MivorAppTest, ClosingHidesAtOnceFlushesAndQuitsWithinBothCaps) {
    // The flush is held, so the close can end only through its time limits.
    m_script->hold<app::FlushAllPendingHistorySyncRequest>();
    MivorApp& app = startApp();
    finishStart();

    app.window().close();
    // Hiding happens synchronously in close(), before any event is processed.
    EXPECT_FALSE(app.window().isVisible());
    settle();
    EXPECT_EQ(m_script->received<app::FlushAllPendingHistorySyncRequest>().size(), 1U);

    // One millisecond short of the flush's 5000 ms limit, close has not completed.
    advance(4999ms);
    EXPECT_EQ(m_closedCount, 0);
    advance(1ms);  // the flush's cap; the client's dispose now waits for the flush request
    EXPECT_EQ(m_closedCount, 0);
    EXPECT_FALSE(m_script->stopped());
    advance(5000ms);  // the dispose's grace
    // The two limits add up: 5000 ms for the flush plus 5000 ms for the dispose, 10000 virtual ms
    // in all, before onClosed runs and the worker is stopped.
    EXPECT_EQ(m_closedCount, 1);
    EXPECT_TRUE(app.closed());
    EXPECT_TRUE(m_script->stopped());

    // A second close after the app has closed must not call onClosed again.
    app.window().close();
    settle();
    EXPECT_EQ(m_closedCount, 1);
}

TEST_F(MivorAppTest, ClosingAfterAFailedStartQuitsWithoutWaiting) {
    // The worker exits before reporting ready, so initialization fails with the message asserted
    // below.
    m_script->onStart = {app::FromWorker(app::WorkerExited{})};
    MivorApp& app = startApp();
    finishStart();
    ASSERT_EQ(app.initError(), "Bad state: Backend isolate exited before initialization completed");

    app.window().close();
    settle();
    // After a failed start, close completes within one settle and sends no flush request.
    EXPECT_EQ(m_closedCount, 1);
    EXPECT_TRUE(m_script->received<app::FlushAllPendingHistorySyncRequest>().empty());
}

TEST_F(MivorAppTest, OnlyASuspensionFlushesTheHistory) {
    startApp();
    finishStart();

    // Inactive and hidden states do not flush.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    settle();
    EXPECT_TRUE(m_script->received<app::FlushAllPendingHistorySyncRequest>().empty());

    // Each suspension flushes on its own, so two suspensions in a row send two requests, not one.
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    settle();
    EXPECT_EQ(m_script->received<app::FlushAllPendingHistorySyncRequest>().size(), 2U);
}

TEST_F(MivorAppTest, FlushEndsAfterFiveSecondsWhenTheWorkerIsSilent) {
    // With the flush held, only the 5000 ms limit can end flushAndDrainHistory.
    m_script->hold<app::FlushAllPendingHistorySyncRequest>();
    MivorApp& app = startApp();
    finishStart();

    bool flushed = false;
    startGuarded(
        [](MivorApp& shell, bool& done) -> QCoro::Task<void> {
            co_await shell.flushAndDrainHistory();
            done = true;
        }(app, flushed),
        "test", "flush");
    // 4999 ms is one short of the limit, so the coroutine is still waiting. The next millisecond
    // ends it.
    advance(4999ms);
    EXPECT_FALSE(flushed);
    advance(1ms);
    EXPECT_TRUE(flushed);
}

// --- Pictures ------------------------------------------------------------

// For looking at by eye: written only when MIVOR_SCREENSHOT_DIR names a
// folder (the Xvfb run sets it).
TEST_F(MivorAppTest, Screenshots) {
    // Empty when no screenshot folder is configured, and the test is then skipped.
    const std::optional<QString> folder = test::screenshotFolder();
    if (!folder) {
        GTEST_SKIP() << test::kNoScreenshotFolder;
    }
    const auto save = [folder](QWidget& window, const char* name) {
        // Pending paint events are processed so the grab shows the current state.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QStringLiteral("%1/shell_%2.png").arg(*folder, name)));
    };

    {
        // A platform with a dark palette: the start-up screen is dark too.
        const PlatformPalette dark(ThemeMode::dark);
        // No start messages, so the app stays on the busy page while the dark picture is taken.
        m_script->onStart = {};
        startApp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_app->window()));
        save(m_app->window(), "busy_dark");
        // The app is destroyed inside the block, before PlatformPalette restores the saved palette
        // at the block's end.
        m_app.reset();
        // A new script for the next app, prepared the same way as in the fixture's constructor.
        m_script = std::make_shared<test::WorkerScript>();
        test::scriptStartUp(*m_script);
    }
    m_script->onStart = {};
    startApp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_app->window()));
    save(m_app->window(), "busy");
    m_script->send(app::FromWorker(app::BackendReadyNotification{}));
    finishStart();
    // Ends the first route's transition so the picture shows the settled review screen.
    m_app->navigator()->finishTransition();
    save(m_app->window(), "repeat_light");
    // Switching the global mode restyles the running app.
    appThemeMode().set(ThemeMode::dark);
    // The switch fades out a picture of the light window: wait until it is gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_app->window().findChild<QLabel*>(QStringLiteral("themeCrossFade")) == nullptr; },
        test::kUiWaitMs));
    settle();
    save(m_app->window(), "repeat_dark");
    // The app is destroyed before the mode is set back to light, so the next app starts in the
    // light theme.
    m_app.reset();
    appThemeMode().set(ThemeMode::light);

    m_script = std::make_shared<test::WorkerScript>();
    // This script is not passed through scriptStartUp. Its only start message is the error, so the
    // last picture shows the failure page.
    m_script->onStart = {app::FromWorker(app::BackendErrorNotification{"boom"})};
    startApp();
    finishStart();
    save(m_app->window(), "failure");
}

}  // namespace
}  // namespace mivor::ui
