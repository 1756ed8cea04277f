#pragma once

// The interface thread's one way to the backend worker, without the
// transport: start-up and its four failures, requests matched to their
// responses by request id under a time limit that counts the worker's time
// on the request (see send()), the worker's notifications and
// secret-store requests, the end of the worker thread, and shutdown.
// BackendClient (backend_client_io.h) supplies the thread and the channel.
//
// Everything here runs on the interface thread, one step at a time; nothing
// takes a lock. Requests are independent: several may be in flight and their
// responses may come back in any order. A caller's await always resumes in a
// later turn of the event loop than the step that answered it.

#include "application/workers/dto/backend_dto.h"
#include "ui/common/one_shot.h"
#include "ui/common/secret_store_token_storage.h"
#include "ui/common/ui_timer.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::ui {

// How long send() gives the worker for a response unless its caller says
// otherwise (how it is counted: send()).
inline constexpr std::chrono::milliseconds kDefaultSendLimit{10000};
// How long initialize() waits for the worker to report ready.
inline constexpr std::chrono::milliseconds kReadyLimit{30000};
// How long dispose() lets pending requests finish.
inline constexpr std::chrono::milliseconds kDisposeGrace{5000};
// How long sendWakeUpWhenIdle() waits with nothing pending, and how long it
// holds its wake-up at most while requests stay pending.
inline constexpr std::chrono::milliseconds kWakeUpQuiet{50};
inline constexpr std::chrono::milliseconds kWakeUpHoldLimit{1000};

// The platform's directories handed to the worker; each absent when the
// platform names none.
struct PlatformPaths {
    std::optional<std::string> downloads;
    std::optional<std::string> temporary;
    std::optional<std::string> applicationSupport;
};

// Asks QStandardPaths for the download, temporary and application-data
// locations, in that order; an empty answer is absent. Never throws.
PlatformPaths queryPlatformPaths() noexcept;

// What the transport needs to start the worker.
struct TransportStart {
    std::string appPrefix;
    std::string databasePath;
    std::string documentsPath;
    std::optional<std::string> downloadsPath;
    std::optional<std::string> applicationSupportPath;
    std::optional<std::string> temporaryPath;
};

// Seams for tests; production leaves both empty.
struct BackendClientOptions {
    // Makes the time-limit timers; null: real timers.
    UiTimerFactory* timers = nullptr;
    // Names the platform's directories; empty: queryPlatformPaths.
    std::function<PlatformPaths()> platformPaths;
};

class BackendClientBase {
public:
    using ErrorCallback = std::function<void(const app::BackendErrorNotification&)>;
    using InfoCallback = std::function<void(const app::BackendInfoNotification&)>;

    // `onError` receives the worker's error notifications and the reports of
    // its failure or end once it was ready; `onInfo` its information
    // notifications. An exception from either is logged, never passed on.
    // `tokenStorage` answers the worker's secret-store requests and serves
    // readRefreshToken and clearTokens; it must not be null.
    BackendClientBase(ErrorCallback onError, InfoCallback onInfo,
                      std::shared_ptr<SecretStoreTokenStorage> tokenStorage, BackendClientOptions options = {});
    // Ends every wait still open (start-up, requests, dispose) with
    // StateError "BackendClient disposed"; their callers resume in a later
    // turn of the event loop and must not touch the client then.
    virtual ~BackendClientBase();

    BackendClientBase(const BackendClientBase&) = delete;
    BackendClientBase& operator=(const BackendClientBase&) = delete;

    // True once the worker reported ready in time; requests are refused
    // before.
    bool initialized() const noexcept;
    // True from markDisposing on; new requests are refused.
    bool disposing() const noexcept;
    // Requests sent and neither answered, timed out nor failed yet.
    std::size_t pendingCount() const noexcept;

    // Starts the worker and completes when it reports ready. Throws
    // TimeoutException "Backend did not become ready within 30s" (30 s),
    // StateError "Backend error during startup: <message>", "Backend isolate
    // failed during startup: <text>" or "Backend isolate exited before
    // initialization completed", or what starting the transport throws;
    // initialized() stays false after each. Call once.
    QCoro::Task<void> initialize(std::string appPrefix, std::string databasePath, std::string documentsPath);

    // Sends `request` and returns the response of its type, whatever its
    // `success`. Throws StateError "BackendClient.send() called before
    // initialization" or "... called after dispose" (nothing is sent), or
    // TimeoutException "Request <id> timed out after <whole seconds>s" with
    // `limit` as its duration when the worker fails to answer in time (a
    // later response is dropped). While it waits, StateError "Backend
    // isolate exited unexpectedly" when the worker ends, and "BackendClient
    // disposed" when dispose gives up on it. Any limit is taken as given.
    //
    // "In time" counts the worker's time on the request, not the time the
    // request waits its turn behind the worker's other work:
    // - until the worker's start notice for the request comes, the request
    //   fails once `limit` has passed since the later of its send and the
    //   worker's last sign of progress (any message of the worker: a
    //   response, a start notice, a lock-wait beat, a notification, a
    //   secret-store request). A request the worker never takes up (it has
    //   ended) therefore fails `limit` after its send;
    // - once started, it fails once `limit` has passed since the later of
    //   its start and the worker's last lock-wait beat (while the worker's
    //   thread waits for the database it can run no request's work).
    // So no request waits longer than `limit` after the worker's last sign
    // of progress, and a stuck worker, which sends nothing, fails every
    // request waiting on it.
    template <app::WorkerRequest Request>
    QCoro::Task<app::ResponseOf<Request>> send(Request request, std::chrono::milliseconds limit = kDefaultSendLimit) {
        std::string requestId = request.requestId;
        app::ToWorker message(std::move(request));
        app::FromWorker response = co_await sendRequest(std::move(message), std::move(requestId), limit);
        co_return std::move(response).template get<app::ResponseOf<Request>>();
    }

    // Asks the worker to synchronise soon; no check, nothing comes back.
    void sendWakeUp();

    // The same once no request has been pending for kWakeUpQuiet (a
    // screen's next load may go out a few turns after the answer to its
    // first), or after kWakeUpHoldLimit at the latest: the synchronisation's
    // work then does not hold up the loads of the screen the user just
    // opened. Calls while one is held send one wake-up.
    void sendWakeUpWhenIdle();

    // The stored refresh token (absent when none), through the token
    // storage's queue. Throws SecretStoreException when the store fails.
    QCoro::Task<std::optional<std::string>> readRefreshToken();

    // Removes both tokens, through the token storage's queue. Throws
    // SecretStoreException when the store fails.
    QCoro::Task<void> clearTokens();

    // From now on new requests are refused and error notifications and
    // worker failures are no longer passed to onError.
    void markDisposing() noexcept;

    // Shuts the channel down: lets pending requests finish for at most 5 s,
    // fails the rest with StateError "BackendClient disposed", then stops
    // the transport. Never throws.
    QCoro::Task<void> dispose();

    // The text of an uncaught failure of the worker thread, reported as a
    // list (failure text, stack trace): the first element's text, or
    // "unknown error" when it is absent; the stack trace is not used.
    static std::string describeWorkerError(const std::vector<std::optional<std::string>>& error);
    // The same for a failure reported as one text: the text, or "unknown
    // error" when there is none.
    static std::string describeWorkerError(const std::optional<std::string>& error);

protected:
    // Starts the worker with its start-up record. Throws when it cannot.
    virtual void startTransport(TransportStart start) = 0;
    // Ends the worker and forgets it; nothing it sent afterwards arrives.
    // Repeated calls do nothing.
    virtual void stopTransport() = 0;
    // Posts a message to the worker; dropped when no worker runs.
    virtual void sendToWorker(app::ToWorker message) = 0;

    // The request path under send(): registers `requestId`, posts the
    // message and waits for the response within `limit`, counted as send()
    // says. Virtual so that tests of the callers can script the answers.
    virtual QCoro::Task<app::FromWorker> sendRequest(app::ToWorker request, std::string requestId,
                                                     std::chrono::milliseconds limit);

    // Hands one message of the worker's side to the client, in arrival
    // order: notifications (the start notices and lock-wait beats among
    // them), secret-store requests, responses, and the reports of the
    // worker thread's failure and end. A message the client
    // does not know is logged as "BackendClient received unknown message
    // type: <name>" and dropped. Never throws.
    void receiveFromWorker(app::FromWorker message) noexcept;

    UiTimerFactory& timers() const noexcept { return *m_timers; }

private:
    struct State;

    // Throws ArgumentError for a message of an unknown type.
    void handleIncomingMessage(app::FromWorker message);
    void handleResponse(const std::string& requestId, app::FromWorker response);
    void handleSecureStorageRequest(app::SecureStorageRequest request);
    void handleWorkerError(const std::string& text);
    void handleWorkerExit();
    void failAllPendingRequests();
    void notifyError(const app::BackendErrorNotification& notification);

    std::shared_ptr<State> m_state;
    std::shared_ptr<SecretStoreTokenStorage> m_tokenStorage;
    UiTimerFactory* m_timers;
    std::function<PlatformPaths()> m_platformPaths;
    ErrorCallback m_onError;
    InfoCallback m_onInfo;
};

}  // namespace mivor::ui
