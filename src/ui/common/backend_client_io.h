#pragma once

// The desktop transport of the worker client: the worker runs on its own
// thread behind a WorkerChannel (the composition root hands in the worker
// host). What the worker sends arrives on that thread through the start-up
// record's sink and is re-posted, in order, as queued calls on a guard
// object of the interface thread; the client handles it there. Once the
// transport is stopped the guard is gone, and nothing the worker sent
// afterwards, its end included, reaches anybody.

#include "application/workers/dto/worker_channel.h"
#include "ui/common/backend_client_base.h"

#include <QObject>

#include <memory>

namespace mivor::ui {

class BackendClient final : public BackendClientBase {
public:
    // `channel` must not be null and must not have been started.
    BackendClient(std::unique_ptr<app::WorkerChannel> channel, ErrorCallback onError, InfoCallback onInfo,
                  std::shared_ptr<SecretStoreTokenStorage> tokenStorage, BackendClientOptions options = {});

    // Stops the transport when dispose did not; the worker thread has ended
    // when this returns.
    ~BackendClient() override;

protected:
    // Starts the worker thread. Throws what the channel throws (StateError
    // when it was started before).
    void startTransport(TransportStart start) override;
    // Ends the worker thread and waits for it; repeated calls do nothing.
    void stopTransport() override;
    // Dropped before the start and after the stop.
    void sendToWorker(app::ToWorker message) override;

private:
    struct Relay;

    std::unique_ptr<app::WorkerChannel> m_channel;
    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<QObject> m_guard;
    bool m_running = false;
};

}  // namespace mivor::ui
