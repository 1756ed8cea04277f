#pragma once

// The worker's composition object: it owns every long-lived object of the
// worker (database, API client, use cases, the synchronisation process),
// dispatches what the interface thread sends, and declares one handler per
// request of the catalogue. The handlers are defined one group a file in
// handlers/; the composition and the dispatcher live in backend_worker.cpp.
//
// Everything here runs on the worker's loop thread, which also owns the
// database connection.

#include "application/workers/connectivity_probe.h"
#include "application/workers/dto/backend_dto.h"
#include "application/workers/process_inbox.h"
#include "application/workers/request_dispatcher.h"
#include "application/workers/request_runner.h"
#include "application/workers/synchronization_process.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "core/token_storage.h"
#include "database/lock_wait.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::db {
class MivorDatabase;
}

namespace mivor::protocol {
class ApiClient;
class CurlHttpClient;
class Synchronization;
class UserTextHistorySync;
}  // namespace mivor::protocol

namespace mivor::app {

class AccountUseCases;
class AuthUseCases;
class DeckUseCases;
class DictCacheUseCases;
class DictUseCases;
class InfoUseCases;
class LogsUseCases;
class PendingResponseMap;
class PhraseUseCases;
class PracticeEvaluateAnswerUseCases;
class PracticeGenerateTaskUseCases;
class PracticeUseCases;
class RepeatUseCases;
class SearchUseCases;
class SettingsUseCases;
class StatsUseCases;
class StatsWriter;
class TtsAudioCache;
class TtsUseCases;

// What tests may change about a worker; production uses the defaults.
struct BackendWorkerTuning {
    // The synchronisation loop's waits.
    SyncLoopTimings syncTimings{};
    // How long a secret-store exchange waits for the interface thread.
    std::chrono::microseconds bridgeTimeout = std::chrono::seconds(10);
    // The name the connectivity probe resolves.
    std::string probeHost{kProbeHost};
    // The worker's UTC clock (API client, synchronisation, stamps); null:
    // the system clock. Must outlive the worker.
    const core::Clock* clock = nullptr;
    // The clock whose local date names the exported log archive; null: the
    // system clock. Must outlive the worker.
    const core::Clock* localClock = nullptr;
    // How the database waits for another connection's lock, and how often it
    // tells the interface so (DatabaseLockWaitNotification).
    db::LockWaitTiming lockWait{};
};

// Callbacks the composition root hands to the use cases, by name: the deck
// use cases take two callbacks of one type, so a positional pair would be
// easy to swap.
struct BackendWorkerCallbacks {
    // After every committed change of decks and phrases: synchronise soon.
    std::function<void()> onDataChanged;
    // A deck's language pair has no cached dictionary: refresh the list in
    // the background.
    std::function<void()> onDictLanguagesChanged;
};

// Everything BackendWorker::build needs. The references must outlive the
// worker.
struct BackendWorkerSetup {
    std::string appPrefix;
    std::string databasePath;
    std::string documentsPath;
    std::optional<std::string> downloadsPath;
    std::optional<std::string> applicationSupportPath;
    // The worker's "backend" logger.
    core::AppLogger& logger;
    // The token bridge's pending exchanges; the dispatcher completes them.
    PendingResponseMap& pendingResponses;
    // Sends a message to the interface thread.
    std::function<void(FromWorker)> sendToMain;
    // The token bridge; the API client tracks changes made through it.
    core::TokenStorage& tokenStorage;
    // The worker loop's executor (with the kernel installed).
    asio::any_io_executor executor;
    BackendWorkerTuning tuning{};
};

class BackendWorker {
public:
    // The composition root: opens the database lazily (no statement runs
    // here), builds the API client over a new HTTP client and the given
    // token storage, the synchronisation engine and its process, then every
    // use case; with an application-support path also the speech cache
    // (created or cleaned) and the speech use cases. Throws what building
    // throws, e.g. FileSystemException when the speech cache's directory
    // cannot be made.
    static asio::awaitable<std::unique_ptr<BackendWorker>> build(BackendWorkerSetup setup);

    ~BackendWorker();

    BackendWorker(const BackendWorker&) = delete;
    BackendWorker& operator=(const BackendWorker&) = delete;

    // Starts every registered process (the synchronisation loop, whose first
    // attempt starts at once). Call once, before the first handleMessage.
    void listen();

    // The dispatcher: hands the message to its one handler and returns at
    // once. Throws what a handler throws (the kernel's fatal hook reports
    // it).
    void handleMessage(ToWorker message);

    // Delivers a wake-up to every started process.
    void dispatchToProcesses(WakeUpMessage message);

    // Aborts the network transfers still running, without completing them.
    // For the end of the worker thread: the loop has stopped.
    void shutdownNetwork() noexcept;

    // --- Handlers ---------------------------------------------------------
    // One per request, each returning at once after starting its work
    // through runner(). Defined in handlers/<group>_handlers.cpp.
#define MIVOR_WORKER_REQUEST(Request, Response, group) void handle(Request request);
#include "application/workers/dto/worker_catalogue.def"

    // A wake-up: every process synchronises soon.
    void handle(WakeUpRequest request);
    // The interface thread's answers to the token bridge.
    void handle(SecureStorageGetResponse response);
    void handle(SecureStorageSetResponse response);
    void handle(SecureStorageClearResponse response);

    // --- What the handlers use --------------------------------------------
    const RequestRunner& runner() const noexcept { return m_runner; }
    // Sends a message to the interface thread, e.g. a response built without
    // the runner. Throws what the channel throws.
    void sendToMain(FromWorker message) const;
    const asio::any_io_executor& executor() const noexcept { return m_executor; }
    const BackendWorkerTuning& tuning() const noexcept { return m_tuning; }
    // The worker's UTC clock.
    const core::Clock& clock() const noexcept;

    db::MivorDatabase& database() noexcept { return *m_database; }
    protocol::ApiClient& apiClient() noexcept { return *m_api; }
    core::AppLogger& logger() noexcept { return m_logger; }
    PendingResponseMap& pendingResponses() noexcept { return m_pendingResponses; }

    DeckUseCases& deckUseCases() noexcept { return *m_deckUseCases; }
    PhraseUseCases& phraseUseCases() noexcept { return *m_phraseUseCases; }
    SettingsUseCases& settingsUseCases() noexcept { return *m_settingsUseCases; }
    PracticeUseCases& practiceUseCases() noexcept { return *m_practiceUseCases; }
    RepeatUseCases& repeatUseCases() noexcept { return *m_repeatUseCases; }
    SearchUseCases& searchUseCases() noexcept { return *m_searchUseCases; }
    StatsUseCases& statsUseCases() noexcept { return *m_statsUseCases; }
    StatsWriter& statsWriter() noexcept { return *m_statsWriter; }
    DictCacheUseCases& dictCacheUseCases() noexcept { return *m_dictCacheUseCases; }
    LogsUseCases& logsUseCases() noexcept { return *m_logsUseCases; }
    protocol::UserTextHistorySync& userTextHistorySync() noexcept { return *m_userTextHistorySync; }
    AuthUseCases& authUseCases() noexcept { return *m_authUseCases; }
    AccountUseCases& accountUseCases() noexcept { return *m_accountUseCases; }
    InfoUseCases& infoUseCases() noexcept { return *m_infoUseCases; }

    // The optional groups: null when absent. The dictionary and practice
    // service groups are always built; the speech group only with an
    // application-support path.
    DictUseCases* dictUseCases() noexcept { return m_dictUseCases.get(); }
    TtsUseCases* ttsUseCases() noexcept { return m_ttsUseCases.get(); }
    PracticeGenerateTaskUseCases* practiceGenerateTaskUseCases() noexcept {
        return m_practiceGenerateTaskUseCases.get();
    }
    PracticeEvaluateAnswerUseCases* practiceEvaluateAnswerUseCases() noexcept {
        return m_practiceEvaluateAnswerUseCases.get();
    }

private:
    // What build() makes before the constructor makes the rest.
    struct Foundation;

    BackendWorker(Foundation foundation, BackendWorkerSetup& setup);

    BackendWorkerCallbacks callbacks();

    // Declared so that each object goes before what it refers to.
    std::function<void(FromWorker)> m_sendToMain;
    asio::any_io_executor m_executor;
    BackendWorkerTuning m_tuning;
    core::AppLogger& m_logger;
    PendingResponseMap& m_pendingResponses;
    RequestRunner m_runner;
    std::unique_ptr<protocol::CurlHttpClient> m_http;
    std::unique_ptr<db::MivorDatabase> m_database;
    std::unique_ptr<protocol::ApiClient> m_api;
    std::unique_ptr<protocol::Synchronization> m_synchronization;
    std::unique_ptr<AuthUseCases> m_authUseCases;
    std::unique_ptr<AccountUseCases> m_accountUseCases;
    std::unique_ptr<LogsUseCases> m_logsUseCases;
    std::unique_ptr<InfoUseCases> m_infoUseCases;
    std::unique_ptr<StatsWriter> m_statsWriter;
    std::unique_ptr<DeckUseCases> m_deckUseCases;
    std::unique_ptr<PhraseUseCases> m_phraseUseCases;
    std::unique_ptr<SettingsUseCases> m_settingsUseCases;
    std::unique_ptr<PracticeUseCases> m_practiceUseCases;
    std::unique_ptr<PracticeGenerateTaskUseCases> m_practiceGenerateTaskUseCases;
    std::unique_ptr<PracticeEvaluateAnswerUseCases> m_practiceEvaluateAnswerUseCases;
    std::unique_ptr<RepeatUseCases> m_repeatUseCases;
    std::unique_ptr<SearchUseCases> m_searchUseCases;
    std::unique_ptr<StatsUseCases> m_statsUseCases;
    std::unique_ptr<DictUseCases> m_dictUseCases;
    std::unique_ptr<DictCacheUseCases> m_dictCacheUseCases;
    std::unique_ptr<TtsAudioCache> m_ttsAudioCache;
    std::unique_ptr<TtsUseCases> m_ttsUseCases;
    std::unique_ptr<protocol::UserTextHistorySync> m_userTextHistorySync;
    std::vector<std::unique_ptr<Process>> m_processes;
};

static_assert(HandlesEveryRequest<BackendWorker>);
static_assert(WorkerMessageTarget<BackendWorker>);

}  // namespace mivor::app
