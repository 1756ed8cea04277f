// The composition root and the dispatcher of the worker. build() makes, in
// order, the database (lazy: no statement runs here), the API client, the
// synchronisation engine and its process, the login, account and log-export
// use cases; the constructor makes the remaining groups; build() then adds
// the speech group when the worker has an application-support directory.
// Each object is made once and lives until the worker goes.

#include "application/workers/backend_worker.h"

#include "application/stats/stats_writer.h"
#include "application/usecases/account_use_cases.h"
#include "application/usecases/auth_use_cases.h"
#include "application/usecases/deck_use_cases.h"
#include "application/usecases/dict_cache_use_cases.h"
#include "application/usecases/dict_use_cases.h"
#include "application/usecases/info_use_cases.h"
#include "application/usecases/logs_use_cases.h"
#include "application/usecases/phrase_use_cases.h"
#include "application/usecases/practice_evaluate_answer_use_cases.h"
#include "application/usecases/practice_generate_task_use_cases.h"
#include "application/usecases/practice_use_cases.h"
#include "application/usecases/repeat_use_cases.h"
#include "application/usecases/search_use_cases.h"
#include "application/usecases/settings_use_cases.h"
#include "application/usecases/stats_use_cases.h"
#include "application/usecases/tts_audio_cache.h"
#include "application/usecases/tts_use_cases.h"
#include "application/workers/pending_response_map.h"
#include "core/async/spawn_guarded.h"
#include "core/randomness.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/outbox_dao.h"
#include "database/settings_dao.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "protocol/input_history/user_text_history_sync.h"
#include "protocol/sync/synchronization.h"

#include <filesystem>
#include <utility>

namespace mivor::app {

// Holds what build() makes before the worker exists. The constructor moves each pointer into its
// matching member, except synchronizationProcess, which it moves into m_processes. If a step of
// build() throws, the pointers already filled are destroyed with this local.
struct BackendWorker::Foundation {
    std::unique_ptr<protocol::CurlHttpClient> http;
    std::unique_ptr<db::MivorDatabase> database;
    std::unique_ptr<protocol::ApiClient> api;
    std::unique_ptr<protocol::Synchronization> synchronization;
    std::unique_ptr<SynchronizationProcess> synchronizationProcess;
    std::unique_ptr<AuthUseCases> auth;
    std::unique_ptr<AccountUseCases> account;
    std::unique_ptr<LogsUseCases> logs;
};

namespace {

// A null clock in the tuning means the system clock. build() and clock() both resolve through
// here, so clock() returns the same object that build() handed to the database, the API client and
// the synchronisation.
const core::Clock& clockOr(const core::Clock* clock) {
    return clock != nullptr ? *clock : core::systemClock();
}

// The API client's source of randomness (it spreads early token refreshes);
// per thread, so one object serves every worker of the process.
core::Randomness& apiRandomness() {
    // The object lives until the thread that first calls this exits. The API client built in
    // build() holds a reference to it, so it must not outlive that thread.
    thread_local core::DefaultRandomness randomness;
    return randomness;
}

}  // namespace

asio::awaitable<std::unique_ptr<BackendWorker>> BackendWorker::build(BackendWorkerSetup setup) {
    const core::Clock& clock = clockOr(setup.tuning.clock);
    // Copied because the constructor later moves setup.sendToMain into m_sendToMain. Every lambda
    // below captures its own copy of `send` instead of the moved-from original.
    auto send = setup.sendToMain;

    Foundation foundation;
    foundation.http = std::make_unique<protocol::CurlHttpClient>();
    // A wait for another connection's lock blocks the worker's thread for
    // up to its total; the beats tell the interface that the worker is busy,
    // not stuck, so the requests queued behind the wait are not failed.
    auto lockWaitBeat = [send] { send(DatabaseLockWaitNotification{}); };
    // The lock-wait beat is moved into the connection. Each beat posts a
    // DatabaseLockWaitNotification through the copied `send`.
    foundation.database = std::make_unique<db::MivorDatabase>(
        db::openMivorDatabaseConnection(setup.databasePath, setup.tuning.lockWait,
                                        std::move(lockWaitBeat)),
        clock);
    // This reference and `api` below stay valid after the unique_ptrs move into the worker,
    // because moving a unique_ptr does not move the object it owns.
    db::MivorDatabase& database = *foundation.database;
    foundation.api = std::make_unique<protocol::ApiClient>(
        setup.tokenStorage, *foundation.http, database.settingsDao(), clock, apiRandomness());
    protocol::ApiClient& api = *foundation.api;

    foundation.synchronization = std::make_unique<protocol::Synchronization>(
        api, database,
        [send](const std::string& text) { send(BackendErrorNotification{.message = text}); },
        clock);
    // The process receives its sync attempt and its pull-failure query from the synchronisation
    // engine. It reads the oldest queued outbox time through the database object itself. The
    // process does not start here; listen() starts it.
    foundation.synchronizationProcess = std::make_unique<SynchronizationProcess>(
        SynchronizationProcess::attemptOf(*foundation.synchronization),
        [&database] { return database.outboxDao().oldestQueuedAt(); },
        [send](const std::string& text) { send(BackendErrorNotification{.message = text}); },
        [send](const std::string& text) { send(BackendInfoNotification{.message = text}); },
        clock, setup.tuning.syncTimings,
        SyncLoopReporting{
            .pullsFailingSince =
                SynchronizationProcess::pullsFailingSinceOf(*foundation.synchronization),
            .failureLog = &setup.logger});

    // Login, logout and the log export reach the tokens through the API
    // client's tracking view, so that a refresh on its way cannot write its
    // tokens back after a logout.
    foundation.auth =
        std::make_unique<AuthUseCases>(api, setup.logger, api.tokenStorage());
    foundation.account = std::make_unique<AccountUseCases>(database, api);
    // The downloads directory is converted to a path only when the setup gives one; otherwise
    // LogsUseCases gets an empty optional.
    std::optional<std::filesystem::path> downloads;
    if (setup.downloadsPath) {
        downloads = std::filesystem::path(*setup.downloadsPath);
    }
    // The log export uses the local clock, a separate tuning entry from the worker's UTC clock.
    foundation.logs = std::make_unique<LogsUseCases>(
        std::filesystem::path(setup.documentsPath), setup.appPrefix, api.tokenStorage(),
        std::move(downloads), clockOr(setup.tuning.localClock));

    // Built with new because the constructor is private; make_unique could not reach it.
    std::unique_ptr<BackendWorker> worker(new BackendWorker(std::move(foundation), setup));

    // The speech group is added after construction. m_ttsAudioCache is declared before
    // m_ttsUseCases, so the use cases are destroyed before the cache they refer to. If
    // initialize() throws, the coroutine ends and this worker is destroyed.
    if (setup.applicationSupportPath) {
        worker->m_ttsAudioCache =
            std::make_unique<TtsAudioCache>(std::filesystem::path(*setup.applicationSupportPath));
        worker->m_ttsAudioCache->initialize();
        worker->m_ttsUseCases =
            std::make_unique<TtsUseCases>(*worker->m_api, *worker->m_ttsAudioCache);
    }
    co_return worker;
}

// `setup` is taken by non-const reference so the constructor can move sendToMain and tuning out of
// it. Members are initialised in declaration order, not list order, so m_sendToMain and m_executor
// already exist when m_runner is built from them.
BackendWorker::BackendWorker(Foundation foundation, BackendWorkerSetup& setup)
    : m_sendToMain(std::move(setup.sendToMain)),
      m_executor(setup.executor),
      m_tuning(std::move(setup.tuning)),
      m_logger(setup.logger),
      m_pendingResponses(setup.pendingResponses),
      m_runner(m_executor, ResponseSender(m_sendToMain)),
      m_http(std::move(foundation.http)),
      m_database(std::move(foundation.database)),
      m_api(std::move(foundation.api)),
      m_synchronization(std::move(foundation.synchronization)),
      m_authUseCases(std::move(foundation.auth)),
      m_accountUseCases(std::move(foundation.account)),
      m_logsUseCases(std::move(foundation.logs)) {
    db::MivorDatabase& database = *m_database;
    protocol::ApiClient& api = *m_api;
    // Each hook captures `this`, so the use cases holding copies of them must not outlive the
    // worker.
    const BackendWorkerCallbacks hooks = callbacks();

    m_infoUseCases = std::make_unique<InfoUseCases>(api, m_logger, *m_authUseCases);
    // Deck use cases get the dictionary hook before m_dictUseCases exists; that hook checks for
    // null, as seen in callbacks().
    m_deckUseCases = std::make_unique<DeckUseCases>(database, hooks.onDictLanguagesChanged,
                                                    hooks.onDataChanged, database.settingsDao());
    // Both UUID generators below make version-7 UUIDs from the database's clock. They capture it
    // by reference, so that clock must outlive the stats writer and the phrase use cases.
    const core::Clock& uuidClock = database.clock();
    // The stats writer is made before the phrase and stats use cases that take it by reference. It
    // is also declared before them, so it is destroyed after them.
    m_statsWriter = std::make_unique<StatsWriter>(
        database, [&uuidClock] { return core::uuidV7(uuidClock); }, m_executor);
    m_phraseUseCases = std::make_unique<PhraseUseCases>(
        database, [&uuidClock] { return core::uuidV7(uuidClock); }, hooks.onDataChanged,
        *m_statsWriter, m_logger);
    m_settingsUseCases = std::make_unique<SettingsUseCases>(
        database.connection(), database.settingsDao(), database.dictLookupCacheDao(),
        database.dictArticleCacheDao(), database.dictGrepCacheDao());
    // Practice gets its own "practice-usecases" logger instead of m_logger.
    m_practiceUseCases =
        std::make_unique<PracticeUseCases>(database, core::AppLogger::instance("practice-usecases"));
    m_practiceGenerateTaskUseCases = std::make_unique<PracticeGenerateTaskUseCases>(api, m_logger);
    m_practiceEvaluateAnswerUseCases =
        std::make_unique<PracticeEvaluateAnswerUseCases>(api, m_logger);
    m_repeatUseCases = std::make_unique<RepeatUseCases>(database);
    m_searchUseCases = std::make_unique<SearchUseCases>(database);
    m_statsUseCases = std::make_unique<StatsUseCases>(database, *m_statsWriter);
    m_dictUseCases = std::make_unique<DictUseCases>(api, database, m_logger);
    m_dictCacheUseCases = std::make_unique<DictCacheUseCases>(database);
    m_userTextHistorySync = std::make_unique<protocol::UserTextHistorySync>(api, database, m_logger);

    // Registered last and left stopped; listen() starts it on the executor.
    m_processes.push_back(std::move(foundation.synchronizationProcess));
}

BackendWorker::~BackendWorker() = default;

BackendWorkerCallbacks BackendWorker::callbacks() {
    return BackendWorkerCallbacks{
        .onDataChanged = [this] { dispatchToProcesses(WakeUpMessage{}); },
        .onDictLanguagesChanged =
            [this] {
                // Guards the window in the constructor between handing this hook to DeckUseCases
                // and creating m_dictUseCases. If the hook fires in that window, it does nothing.
                if (m_dictUseCases == nullptr) {
                    return;
                }
                DictUseCases& dict = *m_dictUseCases;
                // The refresh runs later on the worker's executor and holds `dict` by reference,
                // so the worker must outlive the spawned coroutine.
                core::async::spawnGuarded(m_executor,
                                          [&dict]() -> asio::awaitable<void> { co_await dict.refresh(); });
            },
    };
}

void BackendWorker::listen() {
    // Only the synchronisation process is registered above, so this starts one loop.
    for (const auto& process : m_processes) {
        process->start(m_executor);
    }
}

void BackendWorker::handleMessage(ToWorker message) {
    // dispatchToWorker picks the handle() overload that matches the message's alternative.
    dispatchToWorker(*this, std::move(message));
}

void BackendWorker::dispatchToProcesses(WakeUpMessage message) {
    for (const auto& process : m_processes) {
        process->deliver(message);
    }
}

void BackendWorker::shutdownNetwork() noexcept {
    // Checked for null before aborting, since this is noexcept and runs at the thread's end.
    if (m_http != nullptr) {
        m_http->shutdown();
    }
}

void BackendWorker::sendToMain(FromWorker message) const {
    m_sendToMain(std::move(message));
}

const core::Clock& BackendWorker::clock() const noexcept {
    return clockOr(m_tuning.clock);
}

void BackendWorker::handle(WakeUpRequest /*request*/) {
    // A wake-up from the interface is treated like a data change: every process is told to
    // synchronise soon.
    dispatchToProcesses(WakeUpMessage{});
}

void BackendWorker::handle(SecureStorageGetResponse response) {
    // The id is copied before the response is moved into complete(); otherwise the key could be
    // read from an already moved-from response. The same pattern applies to the next two handlers.
    std::string id = response.requestId;
    m_pendingResponses.complete(id, std::move(response));
}

void BackendWorker::handle(SecureStorageSetResponse response) {
    std::string id = response.requestId;
    m_pendingResponses.complete(id, std::move(response));
}

void BackendWorker::handle(SecureStorageClearResponse response) {
    std::string id = response.requestId;
    m_pendingResponses.complete(id, std::move(response));
}

}  // namespace mivor::app
