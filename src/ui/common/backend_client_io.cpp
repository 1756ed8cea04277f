// The relay is the one object both threads touch: the sink (worker thread)
// posts through it under its lock, and stopping clears its guard under the
// same lock before the guard is deleted, so no post can target a deleted
// object. Qt drops the calls still queued for a guard when it is deleted.

#include "ui/common/backend_client_io.h"

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace mivor::ui {

struct BackendClient::Relay {
    std::mutex mutex;
    QObject* guard = nullptr;
    BackendClient* client = nullptr;

    // Worker thread.
    void post(app::FromWorker message) {
        const std::lock_guard lock(mutex);
        if (guard == nullptr) {
            return;
        }
        BackendClient* target = client;
        QMetaObject::invokeMethod(
            guard, [target, message = std::move(message)]() mutable { target->receiveFromWorker(std::move(message)); },
            Qt::QueuedConnection);
    }
};

BackendClient::BackendClient(std::unique_ptr<app::WorkerChannel> channel, ErrorCallback onError,
                             InfoCallback onInfo, std::shared_ptr<SecretStoreTokenStorage> tokenStorage,
                             BackendClientOptions options)
    : BackendClientBase(std::move(onError), std::move(onInfo), std::move(tokenStorage), std::move(options)),
      m_channel(std::move(channel)),
      m_relay(std::make_shared<Relay>()) {}

BackendClient::~BackendClient() { stopTransport(); }

void BackendClient::startTransport(TransportStart start) {
    auto guard = std::make_unique<QObject>();
    {
        const std::lock_guard lock(m_relay->mutex);
        m_relay->guard = guard.get();
        m_relay->client = this;
    }
    // An earlier guard goes only now that no post can reach it.
    m_guard = std::move(guard);
    app::BackendWorkerInit init;
    init.sink = [relay = m_relay](app::FromWorker message) { relay->post(std::move(message)); };
    init.databasePath = std::move(start.databasePath);
    init.documentsPath = std::move(start.documentsPath);
    init.appPrefix = std::move(start.appPrefix);
    init.downloadsPath = std::move(start.downloadsPath);
    init.temporaryPath = std::move(start.temporaryPath);
    init.applicationSupportPath = std::move(start.applicationSupportPath);
    m_channel->start(std::move(init));
    m_running = true;
}

void BackendClient::stopTransport() {
    {
        const std::lock_guard lock(m_relay->mutex);
        m_relay->guard = nullptr;
        m_relay->client = nullptr;
    }
    m_guard.reset();
    if (m_running) {
        m_running = false;
        m_channel->stop();
    }
}

void BackendClient::sendToWorker(app::ToWorker message) {
    if (m_running) {
        m_channel->post(std::move(message));
    }
}

}  // namespace mivor::ui
