/*
 * Implements the headless test client. Its WorkerHost runs the worker, and the receive() sink
 * records each message the worker sends. The secret-store requests among them are also queued for
 * a separate answering thread. That thread takes queued requests in order, applies each to the
 * tokens held in memory, and posts the answer back through the host. Recording, waiting, the store
 * and the stop flag all share m_mutex, and m_changed is notified on every received message and on
 * stop. stop() must halt the host before it sets m_stopping and joins the answering thread, so
 * that no receive() call can arrive after that.
 */
#include "application/workers/headless_client.h"

#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"

#include <utility>
#include <variant>

namespace mivor::test {

// Only the paths are filled in; the sink stays empty until start() installs the client's own, and
// the other fields keep their defaults.
app::BackendWorkerInit HeadlessClient::initIn(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "documents");
    std::filesystem::create_directories(root / "downloads");
    return app::BackendWorkerInit{
        .databasePath = (root / "mivor.db").string(),
        .documentsPath = (root / "documents").string(),
        .appPrefix = "mivor",
        .downloadsPath = (root / "downloads").string(),
    };
}

void HeadlessClient::seedApiBaseUrl(const std::string& databasePath, const std::string& url) {
    // The database object lives only for this call, so the setting is written before any worker
    // opens the same file.
    db::MivorDatabase database(db::openMivorDatabaseConnection(databasePath));
    database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, url);
}

HeadlessClient::HeadlessClient() : HeadlessClient(Options{}) {}

HeadlessClient::HeadlessClient(Options options)
    : m_host(std::make_unique<app::WorkerHost>(std::move(options.host))),
      m_secretStoreDelay(options.secretStoreDelay),
      m_secretStoreFailure(std::move(options.secretStoreFailure)),
      m_accessToken(std::move(options.accessToken)),
      m_refreshToken(std::move(options.refreshToken)) {
    // The answering thread starts only after every field it reads has been initialised.
    m_answering = std::thread([this] { answerSecretStore(); });
}

HeadlessClient::~HeadlessClient() {
    stop();
}

void HeadlessClient::start(app::BackendWorkerInit init) {
    // Any sink in `init` is discarded; every message must go through receive() so it is recorded
    // and the secret-store requests get answered.
    init.sink = [this](app::FromWorker message) { receive(std::move(message)); };
    m_host->start(std::move(init));
}

bool HeadlessClient::waitReady(std::chrono::milliseconds timeout) {
    // The wait ends on the first ready or error notification. The count afterwards decides the
    // result, so an error with no ready notification gives false.
    return waitFor(
               [](const std::vector<app::FromWorker>& messages) {
                   for (const app::FromWorker& message : messages) {
                       if (message.holds<app::BackendReadyNotification>() ||
                           message.holds<app::BackendErrorNotification>()) {
                           return true;
                       }
                   }
                   return false;
               },
               timeout) &&
           readyCount() > 0;
}

void HeadlessClient::post(app::ToWorker message) {
    m_host->post(std::move(message));
}

std::vector<app::FromWorker> HeadlessClient::messages() const {
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

bool HeadlessClient::waitFor(const std::function<bool(const std::vector<app::FromWorker>&)>& done,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate runs under m_mutex on entry and after every notification, so `done` must not
    // call a member that locks the same mutex.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_messages); });
}

std::vector<std::string> HeadlessClient::errors() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const app::FromWorker& message : m_messages) {
        if (const auto* error = message.getIf<app::BackendErrorNotification>()) {
            texts.push_back(error->message);
        }
    }
    return texts;
}

std::vector<std::string> HeadlessClient::infos() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const app::FromWorker& message : m_messages) {
        if (const auto* info = message.getIf<app::BackendInfoNotification>()) {
            texts.push_back(info->message);
        }
    }
    return texts;
}

std::size_t HeadlessClient::readyCount() const {
    const std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const app::FromWorker& message : m_messages) {
        count += message.holds<app::BackendReadyNotification>() ? 1 : 0;
    }
    return count;
}

namespace {

template <typename Notification>
std::size_t countOf(const std::vector<app::FromWorker>& messages) {
    std::size_t count = 0;
    for (const app::FromWorker& message : messages) {
        count += message.holds<Notification>() ? 1 : 0;
    }
    return count;
}

}  // namespace

bool HeadlessClient::waitForErrors(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor(
        [count](const std::vector<app::FromWorker>& messages) {
            // Uses at least `count`, so notifications that arrived before the call also count.
            return countOf<app::BackendErrorNotification>(messages) >= count;
        },
        timeout);
}

bool HeadlessClient::waitForInfos(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor(
        [count](const std::vector<app::FromWorker>& messages) {
            return countOf<app::BackendInfoNotification>(messages) >= count;
        },
        timeout);
}

void HeadlessClient::setSecretStoreDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(m_mutex);
    // Read by the answering thread before each answer, so the change affects requests not yet
    // answered.
    m_secretStoreDelay = delay;
}

void HeadlessClient::setSecretStoreFailure(std::optional<std::string> error) {
    const std::lock_guard lock(m_mutex);
    m_secretStoreFailure = std::move(error);
}

void HeadlessClient::setTokens(std::optional<std::string> accessToken,
                               std::optional<std::string> refreshToken) {
    const std::lock_guard lock(m_mutex);
    m_accessToken = std::move(accessToken);
    m_refreshToken = std::move(refreshToken);
}

std::optional<std::string> HeadlessClient::accessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_accessToken;
}

std::optional<std::string> HeadlessClient::refreshToken() const {
    const std::lock_guard lock(m_mutex);
    return m_refreshToken;
}

std::size_t HeadlessClient::secretStoreAnswerCount() const {
    const std::lock_guard lock(m_mutex);
    return m_secretStoreAnswers;
}

void HeadlessClient::stop() {
    // The worker first: once it is gone nothing calls receive() any more.
    m_host->stop();
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock so the answering thread's waits see it. The notification wakes both
        // the wait for the queue and the delay wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_answering.joinable()) {
        m_answering.join();
    }
}

// On the worker thread: keep it short, never wait for the worker.
void HeadlessClient::receive(app::FromWorker message) {
    {
        const std::lock_guard lock(m_mutex);
        // Queues a copy of each secret-store request while the message itself is still recorded
        // with the rest.
        if (const auto* get = message.getIf<app::SecureStorageGetRequest>()) {
            m_secretStoreQueue.emplace_back(*get);
        } else if (const auto* set = message.getIf<app::SecureStorageSetRequest>()) {
            m_secretStoreQueue.emplace_back(*set);
        } else if (const auto* clear = message.getIf<app::SecureStorageClearRequest>()) {
            m_secretStoreQueue.emplace_back(*clear);
        }
        m_messages.push_back(std::move(message));
    }
    // Notifies after releasing the lock, so woken waiters do not block straight away on the mutex.
    m_changed.notify_all();
}

// The answering thread: one request at a time, in arrival order, so a clear
// never overtakes an earlier write.
void HeadlessClient::answerSecretStore() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Woken on every received message, not only secret-store requests, and the predicate
        // filters the wakeups.
        m_changed.wait(lock, [this] { return m_stopping || !m_secretStoreQueue.empty(); });
        if (m_stopping) {
            return;
        }
        const std::chrono::milliseconds delay = m_secretStoreDelay;
        // This wait returns true only when stopping; on timeout the request goes ahead. Requests
        // still queued at stop are left unanswered.
        if (delay.count() > 0 &&
            m_changed.wait_for(lock, delay, [this] { return m_stopping; })) {
            return;
        }
        app::SecureStorageRequest request = std::move(m_secretStoreQueue.front());
        m_secretStoreQueue.pop_front();
        app::ToWorker reply = answerLocked(request);
        // Counts failed answers too.
        ++m_secretStoreAnswers;
        // The lock is released while posting, because the worker thread's receive() takes the same
        // mutex.
        lock.unlock();
        // The answer travels back as the interface thread's would.
        post(std::move(reply));
        lock.lock();
    }
}

app::ToWorker HeadlessClient::answerLocked(const app::SecureStorageRequest& request) {
    // An engaged failure makes every answer unsuccessful with that text and leaves the tokens
    // unchanged.
    const std::optional<std::string>& failure = m_secretStoreFailure;
    if (const auto* get = std::get_if<app::SecureStorageGetRequest>(&request)) {
        std::optional<std::string> value;
        if (!failure) {
            // The access-token key reads the access token; any other key reads the refresh token.
            value = get->key == app::SecureStorageKey::accessToken ? m_accessToken : m_refreshToken;
        }
        return app::SecureStorageGetResponse{
            .requestId = get->requestId, .success = !failure, .value = value, .error = failure};
    }
    if (const auto* set = std::get_if<app::SecureStorageSetRequest>(&request)) {
        if (!failure) {
            // A write replaces the access token even with an absent value, but replaces the
            // refresh token only when one is given.
            m_accessToken = set->accessToken;
            if (set->refreshToken) {
                m_refreshToken = set->refreshToken;
            }
        }
        return app::SecureStorageSetResponse{
            .requestId = set->requestId, .success = !failure, .error = failure};
    }
    // Whatever is neither a get nor a set is answered as a clear, which empties both tokens.
    const auto& clear = std::get<app::SecureStorageClearRequest>(request);
    if (!failure) {
        m_accessToken.reset();
        m_refreshToken.reset();
    }
    return app::SecureStorageClearResponse{
        .requestId = clear.requestId, .success = !failure, .error = failure};
}

}  // namespace mivor::test
