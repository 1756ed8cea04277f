// Start-up, frame, lifecycle and shutdown of the application. initialize()
// runs the start-up steps, build() puts up the frame, makeScreen() builds
// each top-level route's screen from the controllers created here, and
// shutDown() closes in order. Every route has its screen; the placeholder
// after makeScreen()'s switch only answers a route added to the table
// before its screen is written here.

#include "ui/app/mivor_app.h"

#include "core/config.h"
#include "core/errors.h"
#include "ui/app/mivor_paths.h"
#include "ui/add_phrase/add_phrase_screen.h"
#include "ui/app/placeholder_screen.h"
#include "ui/app/startup_maintenance_controller.h"
#include "ui/common/app_window.h"
#include "ui/common/backend_client_io.h"
#include "ui/common/guarded_start.h"
#include "ui/common/one_shot.h"
#include "ui/common/secret_store_token_storage.h"
#include "ui/common/ui_timer.h"
#include "ui/controllers/add_phrase_controller.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/orientation_lock_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks/decks_screen.h"
#include "ui/foundation/exit_handlers.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/global_pinch_zoom.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/back_input_filter.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/navigation/navigation_actions.h"
#include "ui/phrases/edit_phrase_screen.h"
#include "ui/login/login_screen.h"
#include "ui/practice/practice_screen.h"
#include "ui/repeat/repeat_screen.h"
#include "ui/search/search_screen.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_screen.h"
#include "ui/speech/audio_backend.h"
#include "ui/speech/tts_controller.h"
#include "ui/settings/log_viewer_controller.h"
#include "ui/settings/settings_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

// The logger name for start-up warnings and failures; every startGuarded and callGuarded call
// below passes it, so failures of detached tasks are logged under the same name.
constexpr const char* kStateLoggerName = "MivorApp";

// Resolves the logger by name through AppLogger::instance on each call; initialize() and its
// helpers log their warnings and the severe start-up failure through it.
core::AppLogger& stateLogger() {
    return core::AppLogger::instance(kStateLoggerName);
}

// Counts the flush's operations down and completes when none is left.
struct FlushProgress {
    // Set to the number of operations before any of them starts, then lowered once per finished
    // operation; flushAndDrainHistory sets 3, and the third oneDone takes it from 1 to 0 and
    // completes done.
    int remaining = 0;
    // Completed here when the count reaches zero or by the flush cap's timer, whichever comes
    // first; flushAndDrainHistory awaits it.
    OneShot<bool> done;

    void oneDone() {
        // Tests <= 0 rather than == 0, so a call past zero (0 becoming -1) still completes done.
        if (--remaining <= 0) {
            done.complete(true);
        }
    }
};

// Wraps one flush operation so that it always counts down. The shared_ptr keeps the progress alive
// even after flushAndDrainHistory has returned on the cap and the operation is still running.
QCoro::Task<void> settleInto(QCoro::Task<void> operation, std::shared_ptr<FlushProgress> progress) {
    try {
        co_await operation;
    } catch (...) {
        // A flush is best effort: its failures, time-outs included, are
        // swallowed.
    }
    // Reached after success and after a swallowed failure alike, so each wrapped operation counts
    // exactly once.
    progress->oneDone();
}

// Sends one FlushAllPendingHistorySyncRequest to the worker and completes when the client's send
// completes; the reply is discarded.
QCoro::Task<void> sendHistoryFlush(BackendClientBase* client) {
    // Named first: g++ 12 destroys a temporary inside co_await twice.
    app::FlushAllPendingHistorySyncRequest request;
    co_await client->send(std::move(request));
}

}  // namespace

// Only stores what it is given and creates the snack-bar host key (attached to a host later in
// build()) and the window; nothing starts until start().
MivorApp::MivorApp(core::AppLogger& logger, MivorAppEnvironment environment, QObject* parent)
    : QObject(parent),
      m_logger(&logger),
      m_logFileHost(logger),
      m_environment(std::move(environment)),
      m_snackBarHostKey(std::make_shared<SnackBarHostKey>()),
      m_window(std::make_unique<AppWindow>()) {
    // The handler captures this, which is why the destructor clears it first. Closing the window
    // goes through the flush-and-shutdown sequence instead of ending at once.
    m_window->setCloseHandler([this] { requestClose(); });
}

MivorApp::~MivorApp() {
    // Cleared before anything else, so a close arriving during teardown cannot reach requestClose
    // on an object being destroyed.
    m_window->setCloseHandler({});
    // The listener exists only after start(); without start() m_emailListener is still 0 and is
    // not removed.
    if (m_started) {
        loggedInEmail().removeListener(m_emailListener);
    }
    // The theme applier holds the window pointer; it is dropped before the controllers are
    // disposed.
    m_themeApplier.reset();
    // Also runs here so that a MivorApp destroyed without a finished close still disposes the
    // orientation lock, both input-history controllers and speech.
    disposeControllers();
    // The client's destructor stops the worker thread and waits for it.
}

// A non-owning pointer; null until initialize() step 5 creates the client.
BackendClientBase* MivorApp::client() const {
    return m_client.get();
}

// m_navigator is a QPointer: this is null before build() makes the frame and also after Qt has
// deleted the navigator widget.
AppNavigator* MivorApp::navigator() const {
    return m_navigator.data();
}

void MivorApp::start() {
    // A second call would register the lifecycle connection and the e-mail listener again and
    // start a second initialize().
    if (m_started) {
        return;
    }
    m_started = true;
    // qobject_cast yields null when the instance is only a QCoreApplication; then no lifecycle
    // connection is made and suspensions never flush.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, &MivorApp::onApplicationStateChanged);
    }
    // Created before initialize(), so drawerNavigator() is non-null from start() on and step 14
    // can attach its handler.
    m_drawerNavigator = std::make_unique<DrawerNavigator>(*m_logger);
    // The id is kept to remove the listener in shutDown() or the destructor.
    m_emailListener =
        loggedInEmail().addListener([this](const std::optional<std::string>& email) { onLoggedInEmailChanged(email); });
    // First build(): m_ready is still false, so this shows the busy indicator in the start-up
    // look.
    build();
    // Detached: initialize() turns its own failures into m_initError, and startGuarded logs
    // anything that still escapes.
    startGuarded(initialize(), kStateLoggerName, "Initialization failed");
}

QCoro::Task<void> MivorApp::initialize() {
    // The coroutine suspends at each co_await; if the MivorApp is destroyed meanwhile, self
    // becomes null, and every resume point checks it before touching members.
    QPointer<MivorApp> self(this);
    // Set only by the outer catch; a value switches build() to the failure face.
    std::optional<std::string> failure;
    try {
        // 1. The notifiers show on this window's snack-bar host.
        ErrorNotifier::install(m_snackBarHostKey);
        InfoNotifier::install(m_snackBarHostKey);

        // 2. and 3. Where the data lives.
        m_documentsPath = m_environment.documentsPath ? m_environment.documentsPath() : getMivorDocumentsPath();
        // Read once; appPrefix is given to the database path, the worker's initialize and the log
        // viewer, and tokenStoragePrefix to the token store.
        const core::Config config = core::getStaticConfig();
        // If documentsPath throws, neither path is set, and the outer catch shows the failure
        // text.
        m_databasePath = getMivorDatabasePath(m_documentsPath, config.appPrefix);

        // 4. and 5. The tokens' store and the worker client.
        auto tokenStorage =
            std::make_shared<SecretStoreTokenStorage>(config.tokenStoragePrefix, m_environment.secretStore);
        // A missing channel factory is a fatal start-up failure; the StateError's text becomes
        // m_initError.
        if (!m_environment.makeChannel) {
            throw core::StateError("No channel to the worker");
        }
        // Worker error notifications show their own message. Every info notification shows the
        // fixed login reminder, whatever it carries.
        m_client = std::make_unique<BackendClient>(
            m_environment.makeChannel(),
            [](const app::BackendErrorNotification& notification) { ErrorNotifier::showError(notification.message); },
            [](const app::BackendInfoNotification&) { InfoNotifier::showInfo(kLoginReminderText); },
            std::move(tokenStorage), m_environment.clientOptions);

        // 6. and 7. The worker, ready within 30 s.
        m_backendStarted = true;
        // m_backendStarted was set just before this await, so a client whose initialize throws is
        // still disposed by shutDown().
        co_await m_client->initialize(config.appPrefix, m_databasePath, m_documentsPath);
        if (!self) {
            co_return;
        }

        // 8. and 9. Settings, and the saved theme.
        m_settingsController = std::make_unique<SettingsControllerImpl>(*m_client);
        // A failed read is only recorded here and logged after the self check. The theme then
        // stays on the platform hint, and start-up goes on.
        bool nightModeFailed = false;
        try {
            // nullopt means no stored preference: the mode is left as it is but still counts as
            // known; true sets dark, false light.
            const std::optional<bool> nightMode = co_await m_settingsController->getNightMode();
            if (!self) {
                co_return;
            }
            if (nightMode) {
                appThemeMode().set(*nightMode ? ThemeMode::dark : ThemeMode::light);
            }
            // From here paintStartupLook uses appThemeMode() instead of platformThemeHint(), the
            // failure face included.
            m_themeModeKnown = true;
            // Repaints the busy face at once in the stored theme.
            paintStartupLook();
        } catch (...) {
            nightModeFailed = true;
        }
        if (!self) {
            co_return;
        }
        if (nightModeFailed) {
            stateLogger().warning("Failed to load night mode preference");
        }

        // 10. Who is logged in.
        bool isLoggedIn = false;
        // A failure reading the token or the saved config is not fatal: it logs a warning, and the
        // user counts as logged out for step 20.
        bool loginStateFailed = false;
        try {
            // Logged in means a non-empty refresh token; only then is the saved config loaded for
            // its e-mail. A missing or empty token leaves isLoggedIn false.
            const std::optional<std::string> refreshToken = co_await m_client->readRefreshToken();
            if (self && refreshToken && !refreshToken->empty()) {
                const core::Config saved = co_await m_settingsController->loadConfig();
                if (self) {
                    // Setting it reaches onLoggedInEmailChanged through the listener registered in
                    // start().
                    loggedInEmail().set(saved.email);
                    isLoggedIn = true;
                }
            }
        } catch (...) {
            loginStateFailed = true;
        }
        if (!self) {
            co_return;
        }
        if (loginStateFailed) {
            // isLoggedIn is the flag runStartupMaintenance receives in step 20.
            isLoggedIn = false;
            stateLogger().warning("Failed to load logged-in email on startup");
        }

        // 11. The orientation lock, started and not waited for.
        m_orientationLockController = std::make_unique<OrientationLockControllerImpl>(*m_settingsController);
        // Not awaited, so initialize() goes on while the lock loads; its failure is only logged.
        startGuarded(m_orientationLockController->initialize(), kStateLoggerName, "Orientation lock failed");

        // 12. The shared and the add-phrase input-history controllers, and
        // the one search-history controller (no writes pending).
        m_inputHistoryController = std::make_unique<InputHistoryController>(*m_client, m_environment.timers);
        m_addPhraseInputHistoryController = std::make_unique<InputHistoryController>(*m_client, m_environment.timers);
        // This controller takes a timer factory by reference, so a null environment factory falls
        // back to systemUiTimerFactory(); the input-history controllers take the pointer as it is.
        m_searchHistoryController = std::make_unique<SearchHistoryController>(
            *m_client, core::systemClock(),
            m_environment.timers != nullptr ? *m_environment.timers : systemUiTimerFactory());

        // 13. A new last used deck moves the input history and warms
        // practice up.
        m_settingsController->setOnLastUsedDeckChanged(
            [this](std::optional<std::string> deckUuid) { onLastUsedDeckChanged(deckUuid); });

        // 14. Every top-level navigation syncs the current deck's history.
        if (m_drawerNavigator) {
            // Runs on every top-level navigation; the null check covers navigations after the
            // controller is gone.
            m_drawerNavigator->setOnNavigated([this] {
                if (m_inputHistoryController) {
                    m_inputHistoryController->syncCurrentDeck();
                }
            });
        }
        // 15. Speech, with the application's one audio player.
        m_ttsController = std::make_unique<TtsController>(
            *m_client, m_environment.makeAudioPlayer ? m_environment.makeAudioPlayer() : makeAudioPlayer());

        // 16. Decks, phrases and practice: a changed phrase drops the
        // prepared practice draws that hold it.
        m_decksController = std::make_unique<DecksController>(*m_client);
        m_phrasesController = std::make_unique<PhrasesController>(*m_client);
        // The randomness may be null; the controller gets it as given.
        m_practiceController = std::make_unique<PracticeController>(
            *m_client, core::systemClock(), m_environment.practiceRandomness);
        // Wired only after both controllers exist; the callback captures this and checks the
        // practice controller on each call.
        m_phrasesController->setOnPhraseChanged([this](const std::string& phraseUuid) {
            if (m_practiceController) {
                m_practiceController->invalidatePreloadSlotForPhrase(phraseUuid);
            }
        });

        // 17. The review, the dictionaries, the search (with a fresh
        // version 7 search id), the add-phrase screen, the statistics and
        // the log viewer.
        m_repeatController = std::make_unique<RepeatController>(*m_client);
        m_dictController = std::make_unique<DictController>(*m_client);
        m_searchController = std::make_unique<SearchController>(*m_client);
        m_addPhraseController = std::make_unique<AddPhraseController>(*m_client);
        m_statsController = std::make_unique<StatsController>(*m_client);
        // Given the documents path and the prefix so it can locate the log files it shows.
        m_logViewerController = std::make_unique<LogViewerController>(m_documentsPath, config.appPrefix, *m_client);

        // 18. Ready: the first route shows now; the rest runs while the user
        // already works.
        m_ready = true;
        // Second build(): m_ready must be set first, or build() would return with the busy face;
        // with no navigator yet, it constructs the frame and shows the initial route.
        build();

        // 19. The last used deck: its input history is synchronised, not
        // waited for.
        bool deckFailed = false;
        // Runs after the frame is already up, so a failure here only logs a warning.
        try {
            const std::optional<std::string> deckUuid = co_await m_settingsController->getLastUsedDeckUuid();
            if (self) {
                // Receives nullopt when no deck has been used yet.
                m_inputHistoryController->syncOnStartup(deckUuid);
            }
            // Same condition as onLastUsedDeckChanged: a deck and a logged-in e-mail.
            if (self && deckUuid && loggedInEmail().value()) {
                startPracticeWarmUp(*deckUuid);
            }
        } catch (...) {
            deckFailed = true;
        }
        if (!self) {
            co_return;
        }
        if (deckFailed) {
            stateLogger().warning("Failed to read initial deck UUID for history sync");
        }

        // 20. The start-up maintenance, not waited for.
        m_startupMaintenance = m_environment.createStartupMaintenanceController
                                   ? m_environment.createStartupMaintenanceController(*m_client)
                                   : std::make_unique<StartupMaintenanceController>(*m_client);
        // Receives the login state from step 10; not awaited, and a failure is only logged.
        startGuarded(m_startupMaintenance->runStartupMaintenance(isLoggedIn), kStateLoggerName,
                     "Startup maintenance failed");
    } catch (const std::exception& error) {
        // The exception's text becomes what the failure face shows.
        failure = error.what();
    } catch (...) {
        // Non-standard exceptions get a generic text so the failure face still appears.
        failure = "unknown failure";
    }
    if (!self) {
        co_return;
    }
    // Set on both paths before the failure build, so initializeFinished() is true whether start-up
    // succeeded or failed.
    m_initializeFinished = true;
    if (failure) {
        stateLogger().severe("Initialization failed");
        m_initError = failure;
        // Third build(): m_initError is checked before m_ready, so the failure face replaces even
        // a frame already shown when the failure came after step 18.
        build();
    }
}

// Picks one of three faces in order: failure when m_initError is set, busy until m_ready,
// otherwise the frame, built once; later calls return at the navigator check.
void MivorApp::build() {
    if (m_initError) {
        // Dropping the theme applier leaves the failure face on the palette paintStartupLook sets
        // on the window.
        m_themeApplier.reset();
        paintStartupLook();
        m_window->showFailure(QString::fromStdString(*m_initError));
        return;
    }
    if (!m_ready) {
        paintStartupLook();
        m_window->showBusy();
        return;
    }
    // As a QPointer, a navigator Qt has deleted reads as null here, and a new frame would be
    // built.
    if (m_navigator) {
        return;
    }
    // The frame's root widget; it carries non-owning pointers to controllers held in unique_ptrs
    // declared before m_window, so they outlive every widget under it.
    auto* scope = new MivorAppScope(MivorAppScopeData{m_client.get(), m_settingsController.get(),
                                                      m_orientationLockController.get(), m_inputHistoryController.get(),
                                                      m_drawerNavigator.get()});
    // Zero margins let the zoom widget fill the scope.
    auto* layout = new QVBoxLayout(scope);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every route and dialog route is magnified by one pinch zoom around the
    // navigator; the snack bars stay outside it.
    auto* zoom = new GlobalPinchZoom(scope);
    // The navigator resolves each route name through generateRoute and reports to m_routeObserver;
    // the zoom widget is its parent.
    auto* navigator = new AppNavigator([this](const RouteSettings& settings) { return generateRoute(settings); },
                                       &m_routeObserver, zoom);
    zoom->setContent(navigator);
    layout->addWidget(zoom);
    // Parented to the navigator, so it lives exactly as long as the navigator; the pointer is not
    // kept.
    new BackInputFilter(navigator, navigator);
    // Parented to the scope but not added to its layout. Attaching it to the key the notifiers
    // were installed with in initialize() step 1 makes their messages show on this host.
    auto* snackBar = new SnackBarHost(scope, m_environment.timers);
    m_snackBarHostKey->attach(snackBar);
    // Recorded before showFrame and showInitialRoute, so navigator() is already set while the
    // initial screen is built.
    m_navigator = navigator;
    m_window->showFrame(scope);
    // Its screen comes from makeScreen through generateRoute's factory.
    navigator->showInitialRoute(routeName(kInitialRoute));
    // From here the application's palette carries the theme; a palette of
    // the window's own would stop it.
    m_window->setPalette(QPalette());
    // Reset in build()'s failure branch and in the destructor.
    m_themeApplier = std::make_unique<ThemeApplier>(m_window.get());
}

void MivorApp::paintStartupLook() {
    m_window->setPalette(appPalette(m_themeModeKnown ? appThemeMode().value() : platformThemeHint()));
}

std::unique_ptr<Route> MivorApp::generateRoute(const RouteSettings& settings) {
    const RouteTableEntry* entry = findRoute(settings.name);
    // A name missing from the route table yields null.
    if (entry == nullptr) {
        return nullptr;
    }
    // The original arguments are replaced: the new RouteSettings keeps the name and carries only
    // the direction, which Route::page also receives as its own argument.
    const NavDirection direction = directionFromArguments(settings.arguments);
    // The factory captures the TopRoute by value; makeScreen runs only when the page calls it,
    // building a new screen each time.
    return Route::page(RouteSettings{settings.name, direction}, direction,
                       [this, route = entry->route] { return makeScreen(route); });
}

// Each case passes raw pointers to controllers this object owns; the screens live under the
// window, which is destroyed before those controllers. Every callback captures this.
QWidget* MivorApp::makeScreen(TopRoute route) {
    switch (route) {
        case TopRoute::repeat: {
            RepeatScreenDependencies dependencies;
            dependencies.decksController = m_decksController.get();
            dependencies.repeatController = m_repeatController.get();
            dependencies.dictController = m_dictController.get();
            dependencies.settingsController = m_settingsController.get();
            dependencies.phrasesController = m_phrasesController.get();
            dependencies.routeObserver = &m_routeObserver;
            dependencies.databasePath = m_databasePath;
            dependencies.ttsController = m_ttsController.get();
            // Opening a phrase and searching go back through MivorApp, so the editor and the
            // search screen get the same controllers as everywhere else.
            dependencies.editPhrase = [this](QWidget* context, db::Phrase phrase) {
                return editPhrase(context, std::move(phrase));
            };
            dependencies.navigateToSearch = [this](AppNavigator* navigator, std::optional<std::string> query) {
                return navigateToSearch(navigator, std::move(query));
            };
            return new RepeatScreen(std::move(dependencies));
        }
        case TopRoute::practice: {
            PracticeScreenDependencies dependencies;
            dependencies.decksController = m_decksController.get();
            dependencies.settingsController = m_settingsController.get();
            dependencies.practiceController = m_practiceController.get();
            dependencies.phrasesController = m_phrasesController.get();
            dependencies.routeObserver = &m_routeObserver;
            dependencies.editPhrase = [this](QWidget* context, db::Phrase phrase) {
                return editPhrase(context, std::move(phrase));
            };
            dependencies.navigateToSearch = [this](AppNavigator* navigator, std::optional<std::string> query) {
                return navigateToSearch(navigator, std::move(query));
            };
            dependencies.timers = m_environment.timers;
            dependencies.databasePath = m_databasePath;
            return new PracticeScreen(std::move(dependencies));
        }
        case TopRoute::search:
            // The top-level search route opens without an initial query; navigateToSearch supplies
            // one.
            return new SearchScreen(searchDependencies(std::nullopt));
        case TopRoute::decks:
            // Takes references, so both controllers must exist; they do once m_ready is set.
            return new DecksScreen(*m_decksController, *m_settingsController);
        case TopRoute::settings:
            return new SettingsScreen(
                SettingsScreenDependencies{m_settingsController.get(), m_logViewerController.get()});
        case TopRoute::login:
            return new LoginScreen(LoginScreenDependencies{m_settingsController.get(), m_environment.timers});
        case TopRoute::stats: {
            StatsScreenDependencies dependencies;
            dependencies.statsController = m_statsController.get();
            dependencies.decksController = m_decksController.get();
            dependencies.settingsController = m_settingsController.get();
            dependencies.routeObserver = &m_routeObserver;
            dependencies.timers = m_environment.timers;
            dependencies.databasePath = m_databasePath;
            return new StatsScreen(dependencies);
        }
        case TopRoute::add: {
            AddPhraseScreenDependencies dependencies;
            dependencies.decksController = m_decksController.get();
            dependencies.phrasesController = m_phrasesController.get();
            dependencies.settingsController = m_settingsController.get();
            dependencies.addPhraseController = m_addPhraseController.get();
            dependencies.repeatController = m_repeatController.get();
            dependencies.routeObserver = &m_routeObserver;
            dependencies.onOpenPhrase = [this](QWidget* context, db::Phrase phrase) {
                return editPhrase(context, std::move(phrase));
            };
            dependencies.onNavigateToSearch = [this](AppNavigator* navigator, std::optional<std::string> query) {
                return navigateToSearch(navigator, std::move(query));
            };
            // The add-phrase screen gets its own input-history controller, not the shared one in
            // the scope.
            dependencies.inputHistoryController = m_addPhraseInputHistoryController.get();
            dependencies.timers = m_environment.timers;
            dependencies.databasePath = m_databasePath;
            return new AddPhraseScreen(std::move(dependencies));
        }
    }
    return new PlaceholderScreen(QString::fromUtf8(routeEntry(route).title), false);
}

QCoro::Task<void> MivorApp::editPhrase(QWidget* context, db::Phrase phrase) {
    QWidget* origin = context;
    // A context outside any navigator falls back to the frame's navigator.
    if (AppNavigator::of(origin) == nullptr) {
        origin = m_navigator.data();
    }
    // Before the frame exists, or once its navigator is deleted, there is nowhere to open, and the
    // task completes at once.
    if (origin == nullptr || AppNavigator::of(origin) == nullptr) {
        co_return;
    }
    EditPhraseScreenDependencies dependencies;
    dependencies.phrase = std::move(phrase);
    dependencies.phrasesController = m_phrasesController.get();
    dependencies.decksController = m_decksController.get();
    dependencies.ttsController = m_ttsController.get();
    dependencies.navigateToSearch = [this](AppNavigator* navigator, std::optional<std::string> query) {
        return navigateToSearch(navigator, std::move(query));
    };
    // Taken from the original context, not from the fallback origin.
    dependencies.originRouteName = currentRouteNameOf(context);
    co_await EditPhraseScreen::navigateTo(origin, std::move(dependencies));
}

QCoro::Task<void> MivorApp::navigateToSearch(AppNavigator* navigator, std::optional<std::string> initialQuery) {
    // A null navigator completes at once without opening anything.
    if (navigator == nullptr) {
        co_return;
    }
    co_await SearchScreen::navigateTo(navigator, searchDependencies(std::move(initialQuery)));
}

// Shared by the top-level search route and navigateToSearch, so both get the same dependencies
// apart from initialQuery.
SearchScreenDependencies MivorApp::searchDependencies(std::optional<std::string> initialQuery) {
    SearchScreenDependencies dependencies;
    dependencies.searchController = m_searchController.get();
    dependencies.decksController = m_decksController.get();
    dependencies.settingsController = m_settingsController.get();
    dependencies.phrasesController = m_phrasesController.get();
    dependencies.dictController = m_dictController.get();
    dependencies.searchHistoryController = m_searchHistoryController.get();
    dependencies.onOpenPhrase = [this](QWidget* context, db::Phrase phrase) {
        return editPhrase(context, std::move(phrase));
    };
    dependencies.ttsController = m_ttsController.get();
    dependencies.initialQuery = std::move(initialQuery);
    dependencies.timers = m_environment.timers;
    return dependencies;
}

QCoro::Task<void> MivorApp::flushAndDrainHistory() {
    auto progress = std::make_shared<FlushProgress>();
    // Three slots: the two input-history controllers and the worker-side flush request.
    progress->remaining = 3;
    for (InputHistoryController* controller :
         {m_inputHistoryController.get(), m_addPhraseInputHistoryController.get()}) {
        // A missing controller counts down at once, so the count can still reach zero.
        if (controller != nullptr) {
            startGuarded(settleInto(controller->flushPendingSubmission(true), progress), kStateLoggerName,
                         "History flush");
        } else {
            progress->oneDone();
        }
    }
    // Without a client the third slot is counted at once.
    if (m_client) {
        startGuarded(settleInto(sendHistoryFlush(m_client.get()), progress), kStateLoggerName, "History flush");
    } else {
        progress->oneDone();
    }
    // The cap uses the environment's factory when given, otherwise the system's; it is kept alive
    // until after the wait.
    const std::unique_ptr<UiTimer> cap =
        (m_environment.timers != nullptr ? *m_environment.timers : systemUiTimerFactory()).createTimer();
    // If one operation hangs while the others finish in 200 ms, done completes at 5000 ms. Later
    // oneDone calls then reach an already completed progress kept alive by its shared_ptr.
    cap->start(kHistoryFlushCap, [done = progress->done]() mutable { done.complete(true); });
    co_await progress->done;
    // Stopped after the wait so the cap cannot fire once this has returned.
    cap->stop();
}

void MivorApp::requestClose() {
    // Guards against a second close while shutDown() is still running.
    if (m_closing) {
        return;
    }
    m_closing = true;
    // Hidden before any asynchronous work; the process runs on until onClosed.
    m_window->hide();
    startGuarded(shutDown(), kStateLoggerName, "Shutdown failed");
}

QCoro::Task<void> MivorApp::shutDown() {
    QPointer<MivorApp> self(this);
    // The flush comes first so pending input reaches the worker before the controllers and the
    // client are disposed.
    co_await flushAndDrainHistory();
    if (!self) {
        co_return;
    }
    // The screens' own last writes (each waits a bounded time).
    co_await ExitHandlers::instance().runAll();
    if (!self) {
        co_return;
    }
    // Detached before disposal, so a logout or suspension during the last steps no longer reaches
    // disposed controllers.
    if (m_started) {
        loggedInEmail().removeListener(m_emailListener);
        // Drops every connection from the application instance to this, including the
        // applicationStateChanged one from start().
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
    }
    disposeControllers();
    // Only a client whose start began in step 6 is disposed; a missing or never started client is
    // skipped.
    if (m_client && m_backendStarted) {
        co_await m_client->dispose();
        if (!self) {
            co_return;
        }
    }
    // Set only after every step, so closed() stays false if the object is destroyed mid-way.
    m_closed = true;
    // An exception from the closing callback is logged through callGuarded.
    callGuarded(
        m_environment.onClosed ? m_environment.onClosed : [] { QCoreApplication::quit(); }, kStateLoggerName,
        "Quitting failed");
}

void MivorApp::onApplicationStateChanged(Qt::ApplicationState state) {
    // Only a suspension flushes; becoming active, inactive or hidden does
    // nothing.
    if (state == Qt::ApplicationSuspended) {
        // Detached: the handler returns at once while the flush runs for up to the 5 s cap.
        startGuarded(flushAndDrainHistory(), kStateLoggerName, "History flush");
    }
}

void MivorApp::onLoggedInEmailChanged(const std::optional<std::string>& email) {
    // Only a logout (nullopt) acts; any e-mail value returns here.
    if (email) {
        return;
    }
    for (InputHistoryController* controller :
         {m_inputHistoryController.get(), m_addPhraseInputHistoryController.get()}) {
        if (controller != nullptr) {
            // Pending submissions are cancelled, not flushed.
            controller->cancelPendingSubmission();
        }
    }
    if (m_drawerNavigator) {
        m_drawerNavigator->clear();
    }
    if (m_practiceController) {
        m_practiceController->onLogout();
    }
}

void MivorApp::onLastUsedDeckChanged(const std::optional<std::string>& deckUuid) {
    if (m_inputHistoryController) {
        m_inputHistoryController->onDeckChanged(deckUuid);
    }
    // nullopt means the deck was cleared; the warm-up needs a deck and a logged-in e-mail.
    if (deckUuid && loggedInEmail().value()) {
        startPracticeWarmUp(*deckUuid);
    }
}

void MivorApp::startPracticeWarmUp(const std::string& deckUuid) {
    // The deck-change callback is registered in step 13, before these controllers exist in step
    // 16; a change in between is ignored here.
    if (!m_decksController || !m_practiceController) {
        return;
    }
    // Not waited for; a failure is not reported.
    auto warmUp = [](QPointer<MivorApp> self, DecksController* decks, std::string uuid) -> QCoro::Task<void> {
        std::vector<db::Deck> all;
        try {
            all = co_await decks->getAll();
        } catch (...) {
            // A failed deck read ends the warm-up silently.
            co_return;
        }
        // Checked after the await: the application or its practice controller may be gone.
        if (!self || !self->m_practiceController) {
            co_return;
        }
        // The first deck with the given uuid is prewarmed; when none matches, for instance a deck
        // deleted meanwhile, nothing happens.
        for (const db::Deck& deck : all) {
            if (deck.deckUuid == uuid) {
                self->m_practiceController->prewarm(deck);
                co_return;
            }
        }
    };
    startGuarded(warmUp(QPointer<MivorApp>(this), m_decksController.get(), deckUuid), kStateLoggerName,
                 "Practice warm-up failed");
}

// Each controller is null-checked, so this can run before initialize() created them; only these
// four controllers receive a dispose call here.
void MivorApp::disposeControllers() {
    if (m_orientationLockController) {
        m_orientationLockController->dispose();
    }
    for (InputHistoryController* controller :
         {m_inputHistoryController.get(), m_addPhraseInputHistoryController.get()}) {
        if (controller != nullptr) {
            controller->dispose();
        }
    }
    if (m_ttsController) {
        m_ttsController->dispose();
    }
}

}  // namespace mivor::ui
