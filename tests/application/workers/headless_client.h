#pragma once

// A stand-in for the interface thread's worker client, without a toolkit:
// it starts a real worker thread through a WorkerHost, sends requests and
// waits for the response of each by its id, records every message the worker
// sends, and answers the worker's secret-store requests from a store in
// memory, one at a time in arrival order, each after an optional delay and
// optionally failing.
//
// All members are thread-safe. Waits use real time: the worker runs on its
// own thread and the system clock.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/worker_host.h"
#include "support/patience.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mivor::test {

class HeadlessClient {
public:
    // How long the waits below wait unless told otherwise.
    static constexpr std::chrono::milliseconds kDefaultWait = kPatience;

    struct Options {
        app::WorkerHostOptions host{};
        // The secret store's tokens at the start.
        std::optional<std::string> accessToken{};
        std::optional<std::string> refreshToken{};
        // As setSecretStoreDelay and setSecretStoreFailure, from the start.
        std::chrono::milliseconds secretStoreDelay{0};
        std::optional<std::string> secretStoreFailure{};
    };

    // A start-up record with every path under `root`: the database
    // "<root>/mivor.db", documents "<root>/documents" and downloads
    // "<root>/downloads" (both created), prefix "mivor", no
    // application-support directory. The sink is the client's own.
    static app::BackendWorkerInit initIn(const std::filesystem::path& root);

    // Stores `url` as the API base URL in the database at `databasePath`
    // (created when missing), before a worker opens it, so the worker talks
    // to a local fake service.
    static void seedApiBaseUrl(const std::string& databasePath, const std::string& url);

    HeadlessClient();
    explicit HeadlessClient(Options options);
    // stop().
    ~HeadlessClient();

    HeadlessClient(const HeadlessClient&) = delete;
    HeadlessClient& operator=(const HeadlessClient&) = delete;

    // Starts the worker with `init`, whose sink is replaced by the client's.
    void start(app::BackendWorkerInit init);

    // Waits until the worker reported ready. False when the time ran out or
    // an error notification came first.
    bool waitReady(std::chrono::milliseconds timeout = kDefaultWait);

    void post(app::ToWorker message);

    // Posts `request` and waits for the response carrying its id. Throws
    // std::runtime_error when none comes within `timeout`.
    template <app::WorkerRequest Request>
    app::ResponseOf<Request> send(Request request, std::chrono::milliseconds timeout = kDefaultWait);

    // Waits for the response of type Response carrying `requestId`; absent
    // when none comes within `timeout`.
    template <app::WorkerResponse Response>
    std::optional<Response> awaitResponse(const std::string& requestId,
                                          std::chrono::milliseconds timeout = kDefaultWait);

    // Every message received so far, in arrival order.
    std::vector<app::FromWorker> messages() const;

    // Waits until `done` holds for the messages received; returns whether it
    // did within `timeout`.
    bool waitFor(const std::function<bool(const std::vector<app::FromWorker>&)>& done,
                 std::chrono::milliseconds timeout = kDefaultWait) const;

    // The messages of the notifications received so far, in order.
    std::vector<std::string> errors() const;
    std::vector<std::string> infos() const;
    std::size_t readyCount() const;

    // Waits until at least `count` error (information) notifications came.
    bool waitForErrors(std::size_t count, std::chrono::milliseconds timeout = kDefaultWait) const;
    bool waitForInfos(std::size_t count, std::chrono::milliseconds timeout = kDefaultWait) const;

    // --- The secret store ---------------------------------------------------
    // Every later answer waits this long first (stop() cuts the wait short).
    void setSecretStoreDelay(std::chrono::milliseconds delay);
    // Every later answer fails with `error` (changing nothing); absent: they
    // succeed again.
    void setSecretStoreFailure(std::optional<std::string> error);
    void setTokens(std::optional<std::string> accessToken, std::optional<std::string> refreshToken);
    std::optional<std::string> accessToken() const;
    std::optional<std::string> refreshToken() const;
    // Secret-store requests answered so far.
    std::size_t secretStoreAnswerCount() const;

    // Stops the worker (nothing reaches the client afterwards), then the
    // answering thread. Repeated calls do nothing.
    void stop();

private:
    void receive(app::FromWorker message);
    void answerSecretStore();
    // Applies `request` to the store (unless failing) and makes its answer.
    // Needs m_mutex.
    app::ToWorker answerLocked(const app::SecureStorageRequest& request);

    template <typename Response>
    static const Response* findResponse(const std::vector<app::FromWorker>& messages,
                                        const std::string& requestId);

    std::unique_ptr<app::WorkerHost> m_host;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<app::FromWorker> m_messages;
    std::deque<app::SecureStorageRequest> m_secretStoreQueue;
    std::chrono::milliseconds m_secretStoreDelay{0};
    std::optional<std::string> m_secretStoreFailure;
    std::optional<std::string> m_accessToken;
    std::optional<std::string> m_refreshToken;
    std::size_t m_secretStoreAnswers = 0;
    bool m_stopping = false;
    std::thread m_answering;
};

template <typename Response>
const Response* HeadlessClient::findResponse(const std::vector<app::FromWorker>& messages,
                                             const std::string& requestId) {
    for (const app::FromWorker& message : messages) {
        if (const auto* response = message.getIf<Response>();
            response != nullptr && response->requestId == requestId) {
            return response;
        }
    }
    return nullptr;
}

template <app::WorkerResponse Response>
std::optional<Response> HeadlessClient::awaitResponse(const std::string& requestId,
                                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    const Response* found = nullptr;
    m_changed.wait_for(lock, timeout, [&] {
        found = findResponse<Response>(m_messages, requestId);
        return found != nullptr;
    });
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

template <app::WorkerRequest Request>
app::ResponseOf<Request> HeadlessClient::send(Request request, std::chrono::milliseconds timeout) {
    const std::string requestId = request.requestId;
    post(app::ToWorker(std::move(request)));
    std::optional<app::ResponseOf<Request>> response =
        awaitResponse<app::ResponseOf<Request>>(requestId, timeout);
    if (!response) {
        throw std::runtime_error("no response to request " + requestId + " within " +
                                 std::to_string(timeout.count()) + " ms");
    }
    return std::move(*response);
}

}  // namespace mivor::test
