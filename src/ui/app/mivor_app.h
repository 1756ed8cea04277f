#pragma once

// The interface thread's composition root and the application's state: it
// starts the worker through the worker client, creates every controller
// once, shows the progress indicator while starting and the failure text
// when the start fails, then the frame with its eight routes. It also owns
// the reactions to the application being suspended, to the user logging
// out, and to the window closing. Interface thread only.
//
// Start-up runs as one coroutine (initialize) in steps between which the
// window keeps drawing. The window is ready before the last-used deck's
// history sync and the start-up maintenance run; those go on in the
// background.
//
// Closing the window hides it at once, flushes the pending input history
// (at most 5 s), disposes the worker client (at most 5 s for requests still
// pending) and then ends the application, so nothing the user submitted is
// lost to a close. A suspension of the application flushes the same way.

#include "application/workers/dto/worker_channel.h"
#include "core/app_logger.h"
#include "core/randomness.h"
#include "database/rows/phrase.h"
#include "ui/common/backend_client_base.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/route_table.h"
#include "ui/speech/audio_player.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace mivor::ui {

class AddPhraseController;
class AppNavigator;
class AppWindow;
class DecksController;
class DictController;
class DrawerNavigator;
class InputHistoryController;
class LogViewerController;
class OrientationLockControllerImpl;
class PhrasesController;
class PracticeController;
class RepeatController;
class SearchController;
class SearchHistoryController;
struct SearchScreenDependencies;
class SecretStoreBackend;
class SettingsControllerImpl;
class SnackBarHostKey;
class StartupMaintenanceController;
class StatsController;
class ThemeApplier;
class TtsController;
class UiTimerFactory;

// How long a history flush may take before the application goes on.
inline constexpr std::chrono::milliseconds kHistoryFlushCap{5000};

// The text shown for every information notification of the worker.
inline constexpr const char* kLoginReminderText = "Log in to keep your data safe and synced across devices.";

// What the application is made of; tests replace the parts that reach the
// world.
struct MivorAppEnvironment {
    // Makes the channel to the worker. Required.
    std::function<std::unique_ptr<app::WorkerChannel>()> makeChannel;
    // The data directory; empty: getMivorDocumentsPath(). It may throw.
    std::function<std::string()> documentsPath;
    // The secret store under the token storage; null: the desktop keyring.
    std::shared_ptr<SecretStoreBackend> secretStore;
    // The worker client's seams.
    BackendClientOptions clientOptions;
    // Timers of the flush cap, the snack bars and the login countdown;
    // null: real timers. Must outlive the application.
    UiTimerFactory* timers = nullptr;
    // Makes the speech player; empty: makeAudioPlayer() (libmpv, mpv's
    // choice of audio output). Tests give "null" output or a fake.
    std::function<std::unique_ptr<AudioPlayer>()> makeAudioPlayer;
    // Makes the start-up maintenance over the client; empty: its
    // constructor.
    std::function<std::unique_ptr<StartupMaintenanceController>(BackendClientBase&)>
        createStartupMaintenanceController;
    // Orders practice's fixed task plaques; null: the system's random source.
    std::shared_ptr<core::Randomness> practiceRandomness;
    // Runs once the window closed and everything is shut down; empty:
    // QCoreApplication::quit().
    std::function<void()> onClosed;
};

class MivorApp : public QObject {
    Q_OBJECT

public:
    // `logger` is the interface thread's "main" logger; while the
    // application lives it also writes the records of the thread's loggers
    // that have no documents directory.
    MivorApp(core::AppLogger& logger, MivorAppEnvironment environment, QObject* parent = nullptr);
    ~MivorApp() override;

    MivorApp(const MivorApp&) = delete;
    MivorApp& operator=(const MivorApp&) = delete;

    // Follows the application's lifecycle and the logged-in e-mail, then
    // starts initialize() without waiting for it. Call once, after which the
    // window shows the progress indicator.
    void start();

    AppWindow& window() const { return *m_window; }
    core::AppLogger& logger() const { return *m_logger; }

    bool ready() const noexcept { return m_ready; }
    bool backendStarted() const noexcept { return m_backendStarted; }
    // The text of the start-up failure, when there was one.
    const std::optional<std::string>& initError() const noexcept { return m_initError; }
    // True once initialize() has ended, successfully or not.
    bool initializeFinished() const noexcept { return m_initializeFinished; }
    const std::string& documentsPath() const noexcept { return m_documentsPath; }
    // The database file; empty until initialize() has found it.
    const std::string& databasePath() const noexcept { return m_databasePath; }

    // Null until created by initialize().
    BackendClientBase* client() const;
    SettingsControllerImpl* settingsController() const { return m_settingsController.get(); }
    OrientationLockControllerImpl* orientationLockController() const { return m_orientationLockController.get(); }
    DecksController* decksController() const { return m_decksController.get(); }
    PhrasesController* phrasesController() const { return m_phrasesController.get(); }
    RepeatController* repeatController() const { return m_repeatController.get(); }
    PracticeController* practiceController() const { return m_practiceController.get(); }
    StatsController* statsController() const { return m_statsController.get(); }
    AddPhraseController* addPhraseController() const { return m_addPhraseController.get(); }
    DictController* dictController() const { return m_dictController.get(); }
    SearchController* searchController() const { return m_searchController.get(); }
    SearchHistoryController* searchHistoryController() const { return m_searchHistoryController.get(); }
    TtsController* ttsController() const { return m_ttsController.get(); }
    LogViewerController* logViewerController() const { return m_logViewerController.get(); }
    // The shared input-history controller, and the add-phrase screen's own.
    InputHistoryController* inputHistoryController() const { return m_inputHistoryController.get(); }
    InputHistoryController* addPhraseInputHistoryController() const { return m_addPhraseInputHistoryController.get(); }

    // The navigator of the frame; null until ready.
    AppNavigator* navigator() const;
    RouteObserver& routeObserver() noexcept { return m_routeObserver; }
    // The top menu's and the drawer's navigator; null until start().
    DrawerNavigator* drawerNavigator() const { return m_drawerNavigator.get(); }
    const std::shared_ptr<SnackBarHostKey>& snackBarHostKey() const noexcept { return m_snackBarHostKey; }

    // The route of a name in the route table, with the direction its
    // arguments carry (forward unless they are a NavDirection), or null.
    std::unique_ptr<Route> generateRoute(const RouteSettings& settings);

    // Opens the phrase editor over the screen of `context` and completes
    // when it is closed.
    QCoro::Task<void> editPhrase(QWidget* context, db::Phrase phrase);
    // Opens the search screen on `navigator` and completes when it is
    // closed.
    QCoro::Task<void> navigateToSearch(AppNavigator* navigator, std::optional<std::string> initialQuery);

    // Flushes the pending input history: the input-history controllers'
    // pending submissions and a FlushAllPendingHistorySyncRequest, at once.
    // Completes when all are done or after 5 s; never throws (a missing
    // controller or client counts as done, every failure is swallowed).
    QCoro::Task<void> flushAndDrainHistory();

    // The window's close: hides it at once, flushes, disposes the client,
    // then runs onClosed. Later calls do nothing.
    void requestClose();
    // True once the close has run to its end.
    bool closed() const noexcept { return m_closed; }

private:
    // What a search screen is built from: the application's controllers.
    SearchScreenDependencies searchDependencies(std::optional<std::string> initialQuery);
    // A new screen for `route`: its factory, one per row of the route table.
    QWidget* makeScreen(TopRoute route);
    QCoro::Task<void> initialize();
    QCoro::Task<void> shutDown();
    void build();
    // Paints the window for the start-up and failure faces in the theme's
    // colours: the stored mode once known, else the platform's hint.
    void paintStartupLook();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onLoggedInEmailChanged(const std::optional<std::string>& email);
    void onLastUsedDeckChanged(const std::optional<std::string>& deckUuid);
    void startPracticeWarmUp(const std::string& deckUuid);
    void disposeControllers();

    core::AppLogger* m_logger;
    // While the application lives, the interface's loggers of their own
    // names (the drawer's, the screens') write into m_logger's file, the
    // one the log viewer shows; made without a documents directory, they
    // would write nowhere.
    core::ScopedThreadLogFileHost m_logFileHost;
    MivorAppEnvironment m_environment;
    std::shared_ptr<SnackBarHostKey> m_snackBarHostKey;
    RouteObserver m_routeObserver;
    std::unique_ptr<DrawerNavigator> m_drawerNavigator;

    std::unique_ptr<BackendClientBase> m_client;
    std::unique_ptr<SettingsControllerImpl> m_settingsController;
    std::unique_ptr<OrientationLockControllerImpl> m_orientationLockController;
    std::unique_ptr<InputHistoryController> m_inputHistoryController;
    std::unique_ptr<InputHistoryController> m_addPhraseInputHistoryController;
    std::unique_ptr<DecksController> m_decksController;
    std::unique_ptr<PhrasesController> m_phrasesController;
    std::unique_ptr<RepeatController> m_repeatController;
    std::unique_ptr<PracticeController> m_practiceController;
    std::unique_ptr<StatsController> m_statsController;
    std::unique_ptr<AddPhraseController> m_addPhraseController;
    std::unique_ptr<DictController> m_dictController;
    std::unique_ptr<SearchController> m_searchController;
    std::unique_ptr<SearchHistoryController> m_searchHistoryController;
    std::unique_ptr<TtsController> m_ttsController;
    std::unique_ptr<LogViewerController> m_logViewerController;
    // Made at the end of the start; goes before the client it waits on.
    std::unique_ptr<StartupMaintenanceController> m_startupMaintenance;
    std::string m_documentsPath;
    std::string m_databasePath;
    bool m_ready = false;
    bool m_backendStarted = false;
    bool m_themeModeKnown = false;
    std::optional<std::string> m_initError;
    bool m_initializeFinished = false;
    bool m_started = false;
    bool m_closing = false;
    bool m_closed = false;
    int m_emailListener = 0;

    // Declared last: the window and its screens go before the controllers
    // and the client they point to.
    std::unique_ptr<AppWindow> m_window;
    QPointer<AppNavigator> m_navigator;
    std::unique_ptr<ThemeApplier> m_themeApplier;
};

}  // namespace mivor::ui
