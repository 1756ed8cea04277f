// The client's state lives in one shared record that timers and secret-store
// replies hold weakly: a timer or a reply that outlives the client finds
// `owner` null and does nothing.
//
// A request's limit is one timer, restarted whenever the worker shows
// progress that counts for the request: while the request waits its turn,
// every message of the worker's own (so the limit runs from the later of the
// send and the worker's last sign of progress); once its start notice came,
// only the lock-wait beats, during which the worker's thread can run
// nothing (so the limit runs from the later of its start and the last beat).
//
// Invariants: an entry of `pending` is removed before its completion is
// ended (by a response, its time-out, the worker's exit or dispose); the
// ready signal is never ended by the start-up time-out, so a failure report
// that arrives after a timed-out start is not shown as a runtime error.

#include "ui/common/backend_client_base.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/guarded_start.h"

#include <QStandardPaths>

#include <exception>
#include <string_view>
#include <type_traits>

namespace mivor::ui {
namespace {

constexpr const char* kBackendClientBaseLogger = "BackendClient";

using Ready = OneShot<std::monostate>;

// The names of the worker side's messages, in the union's order.
constexpr std::string_view kFromWorkerNames[] = {
#define MIVOR_ALTERNATIVE(Type) #Type,
#include "application/workers/dto/from_worker.def"
};

std::string_view messageTypeName(const app::FromWorker& message) noexcept {
    const std::size_t index = message.index();
    return index < std::size(kFromWorkerNames) ? kFromWorkerNames[index] : std::string_view("unknown");
}

std::optional<std::string> standardLocation(QStandardPaths::StandardLocation location) noexcept {
    try {
        const QString path = QStandardPaths::writableLocation(location);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path.toStdString();
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t toMicros(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

}  // namespace

PlatformPaths queryPlatformPaths() noexcept {
    PlatformPaths paths;
    paths.downloads = standardLocation(QStandardPaths::DownloadLocation);
    paths.temporary = standardLocation(QStandardPaths::TempLocation);
    paths.applicationSupport = standardLocation(QStandardPaths::AppDataLocation);
    return paths;
}

struct BackendClientBase::State : std::enable_shared_from_this<State> {
    // One request sent and not ended yet.
    struct PendingRequest {
        OneShot<app::FromWorker> completion;
        std::chrono::milliseconds limit{};
        // The worker's start notice came: the request no longer waits its turn.
        bool started = false;
        // Shared with the sending coroutine, so that ending the request inside
        // the timer's own callback never destroys the timer there.
        std::shared_ptr<UiTimer> limitTimer;
    };

    // Which requests a sign of the worker's progress gives their whole limit
    // again.
    enum class Progress {
        // Any message of the worker: those still waiting their turn.
        turn,
        // A lock-wait beat: every request, started or not.
        lockWait,
    };

    BackendClientBase* owner = nullptr;
    bool initialized = false;
    bool disposing = false;
    std::map<std::string, PendingRequest> pending;
    std::optional<Ready> readySignal;
    // Ended by dispose's wait when the last pending request has ended.
    std::optional<Ready> drained;
    // A wake-up of sendWakeUpWhenIdle not sent yet, its quiet time and its
    // hold limit.
    bool wakeUpHeld = false;
    std::unique_ptr<UiTimer> wakeUpQuiet;
    std::unique_ptr<UiTimer> wakeUpLimit;

    bool readyPending() const { return readySignal && !readySignal->isCompleted(); }

    // Removes the entry of `requestId` when it still holds `completion`.
    void removePending(const std::string& requestId, const OneShot<app::FromWorker>& completion) {
        const auto found = pending.find(requestId);
        if (found != pending.end() && found->second.completion.sameAs(completion)) {
            pending.erase(found);
            noteRemoval();
        }
    }

    // (Re)starts the request's limit: it fails `limit` from now unless
    // restarted or ended first.
    void armLimit(const std::string& requestId, PendingRequest& entry) {
        entry.limitTimer->start(entry.limit, [weak = weak_from_this(), requestId,
                                              completion = entry.completion, limit = entry.limit]() mutable {
            if (auto state = weak.lock()) {
                state->removePending(requestId, completion);
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
            completion.fail(std::make_exception_ptr(core::TimeoutException(
                toMicros(limit), "Request " + requestId + " timed out after " + std::to_string(seconds) + "s")));
            if (auto state = weak.lock()) {
                state->noteCompletion();
            }
        });
    }

    // The worker showed progress: the requests it counts for get their
    // whole limit from now.
    void noteProgress(Progress progress) {
        for (auto& [requestId, entry] : pending) {
            if (!entry.started || progress == Progress::lockWait) {
                armLimit(requestId, entry);
            }
        }
    }

    // The worker began the request's own work: its limit counts from now.
    void noteStarted(const std::string& requestId) {
        const auto found = pending.find(requestId);
        if (found != pending.end()) {
            found->second.started = true;
            armLimit(found->first, found->second);
        }
    }

    // Takes every entry out, their timers stopped.
    std::map<std::string, PendingRequest> takeAllPending() {
        auto taken = std::exchange(pending, {});
        for (auto& [requestId, entry] : taken) {
            entry.limitTimer->stop();
        }
        return taken;
    }

    void noteRemoval() {
        if (pending.empty() && drained) {
            drained->complete({});
        }
    }

    // After a completion was ended: the held wake-up goes once nothing has
    // been pending for kWakeUpQuiet (the caller resumes in a later turn and
    // its next request may take a few turns more).
    void noteCompletion() {
        if (pending.empty() && wakeUpHeld) {
            wakeUpQuiet->start(kWakeUpQuiet, [weak = weak_from_this()] {
                if (const auto state = weak.lock()) {
                    state->releaseWakeUp();
                }
            });
        }
    }

    // A request went out: the quiet time starts again at its answer.
    void noteSent() {
        if (wakeUpHeld) {
            wakeUpQuiet->stop();
        }
    }

    void releaseWakeUp() {
        if (!wakeUpHeld || owner == nullptr) {
            return;
        }
        wakeUpHeld = false;
        wakeUpQuiet->stop();
        wakeUpLimit->stop();
        owner->sendWakeUp();
    }
};

BackendClientBase::BackendClientBase(ErrorCallback onError, InfoCallback onInfo,
                                     std::shared_ptr<SecretStoreTokenStorage> tokenStorage,
                                     BackendClientOptions options)
    : m_state(std::make_shared<State>()),
      m_tokenStorage(std::move(tokenStorage)),
      m_timers(options.timers != nullptr ? options.timers : &systemUiTimerFactory()),
      m_platformPaths(std::move(options.platformPaths)),
      m_onError(std::move(onError)),
      m_onInfo(std::move(onInfo)) {
    m_state->owner = this;
}

BackendClientBase::~BackendClientBase() {
    m_state->owner = nullptr;
    // Nobody may wait for a client that is gone: each waiter ends (in a later
    // turn) instead of staying suspended for good.
    const auto gone = [] { return std::make_exception_ptr(core::StateError("BackendClient disposed")); };
    if (m_state->readyPending()) {
        m_state->readySignal->fail(gone());
    }
    if (m_state->drained) {
        m_state->drained->complete({});
    }
    auto rest = m_state->takeAllPending();
    for (auto& [requestId, entry] : rest) {
        entry.completion.fail(gone());
    }
}

bool BackendClientBase::initialized() const noexcept { return m_state->initialized; }

bool BackendClientBase::disposing() const noexcept { return m_state->disposing; }

std::size_t BackendClientBase::pendingCount() const noexcept { return m_state->pending.size(); }

QCoro::Task<void> BackendClientBase::initialize(std::string appPrefix, std::string databasePath,
                                                std::string documentsPath) {
    Ready ready;
    m_state->readySignal = ready;

    PlatformPaths paths;
    try {
        paths = m_platformPaths ? m_platformPaths() : queryPlatformPaths();
    } catch (...) {
        // A directory the platform cannot name is simply absent.
        paths = PlatformPaths{};
    }
    startTransport(TransportStart{std::move(appPrefix), std::move(databasePath), std::move(documentsPath),
                                  std::move(paths.downloads), std::move(paths.applicationSupport),
                                  std::move(paths.temporary)});

    // The wait races the ready signal against the limit without ending the
    // signal itself.
    Ready outcome;
    ready.whenDone([ready, outcome]() mutable {
        if (auto failure = ready.failure()) {
            outcome.fail(failure);
        } else {
            outcome.complete({});
        }
    });
    auto limitTimer = m_timers->createTimer();
    limitTimer->start(kReadyLimit, [outcome]() mutable {
        outcome.fail(std::make_exception_ptr(
            core::TimeoutException(toMicros(kReadyLimit), "Backend did not become ready within 30s")));
    });
    const std::shared_ptr<State> state = m_state;
    co_await outcome;
    state->initialized = true;
}

QCoro::Task<app::FromWorker> BackendClientBase::sendRequest(app::ToWorker request, std::string requestId,
                                                            std::chrono::milliseconds limit) {
    if (!m_state->initialized) {
        throw core::StateError("BackendClient.send() called before initialization");
    }
    if (m_state->disposing) {
        throw core::StateError("BackendClient.send() called after dispose");
    }
    OneShot<app::FromWorker> completion;
    // Held here too until the caller resumes; see PendingRequest.
    const std::shared_ptr<UiTimer> limitTimer = m_timers->createTimer();
    auto [entry, inserted] = m_state->pending.insert_or_assign(
        requestId, State::PendingRequest{.completion = completion, .limit = limit, .limitTimer = limitTimer});
    (void)inserted;
    m_state->armLimit(entry->first, entry->second);
    m_state->noteSent();
    sendToWorker(std::move(request));

    app::FromWorker response = co_await completion;
    co_return response;
}

void BackendClientBase::sendWakeUp() { sendToWorker(app::WakeUpRequest{}); }

void BackendClientBase::sendWakeUpWhenIdle() {
    if (m_state->wakeUpHeld) {
        return;
    }
    m_state->wakeUpHeld = true;
    if (!m_state->wakeUpLimit) {
        m_state->wakeUpQuiet = m_timers->createTimer();
        m_state->wakeUpLimit = m_timers->createTimer();
    }
    m_state->wakeUpLimit->start(kWakeUpHoldLimit, [weak = std::weak_ptr<State>(m_state)] {
        if (const auto state = weak.lock()) {
            state->releaseWakeUp();
        }
    });
    m_state->noteCompletion();
}

QCoro::Task<std::optional<std::string>> BackendClientBase::readRefreshToken() {
    return m_tokenStorage->readRefreshToken();
}

QCoro::Task<void> BackendClientBase::clearTokens() { return m_tokenStorage->clearTokens(); }

void BackendClientBase::markDisposing() noexcept { m_state->disposing = true; }

QCoro::Task<void> BackendClientBase::dispose() {
    markDisposing();
    // Held across the waits: the shared record outlives them either way.
    const std::shared_ptr<State> state = m_state;
    if (!state->pending.empty()) {
        Ready drained;
        state->drained = drained;
        auto graceTimer = m_timers->createTimer();
        graceTimer->start(kDisposeGrace, [drained]() mutable { drained.complete({}); });
        co_await drained;
        state->drained.reset();
    }
    auto rest = state->takeAllPending();
    for (auto& [requestId, entry] : rest) {
        entry.completion.fail(std::make_exception_ptr(core::StateError("BackendClient disposed")));
    }
    if (state->owner != nullptr) {
        try {
            stopTransport();
        } catch (const std::exception& e) {
            core::AppLogger::instance(kBackendClientBaseLogger)
                .warning(std::string("Stopping the worker failed: ") + e.what());
        }
    }
    state->pending.clear();
}

std::string BackendClientBase::describeWorkerError(const std::vector<std::optional<std::string>>& error) {
    if (error.empty()) {
        return "unknown error";
    }
    return error.front().value_or("unknown error");
}

std::string BackendClientBase::describeWorkerError(const std::optional<std::string>& error) {
    if (!error || error->empty()) {
        return "unknown error";
    }
    return *error;
}

void BackendClientBase::receiveFromWorker(app::FromWorker message) noexcept {
    try {
        handleIncomingMessage(std::move(message));
    } catch (const std::exception& e) {
        try {
            core::AppLogger::instance(kBackendClientBaseLogger).warning(e.what());
        } catch (...) {
            // Logging never fails the listener.
        }
    } catch (...) {
        // The listener goes on with the next message.
    }
}

void BackendClientBase::handleIncomingMessage(app::FromWorker message) {
    // Every message of the worker's own shows that it makes progress; the
    // host's two reports on the thread do not.
    if (!message.holds<app::WorkerFailed>() && !message.holds<app::WorkerExited>()) {
        const bool lockWait = message.holds<app::DatabaseLockWaitNotification>();
        m_state->noteProgress(lockWait ? State::Progress::lockWait : State::Progress::turn);
    }
    // Responses are taken out of the union after the visit, whole.
    std::optional<std::string> responseId;
    visit(
        [this, &responseId, &message](auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, app::RequestStartedNotification>) {
                m_state->noteStarted(held.requestId);
            } else if constexpr (std::is_same_v<T, app::DatabaseLockWaitNotification>) {
                // Counted above.
            } else if constexpr (std::is_same_v<T, app::BackendReadyNotification>) {
                if (m_state->readyPending()) {
                    m_state->readySignal->complete({});
                }
            } else if constexpr (std::is_same_v<T, app::BackendErrorNotification>) {
                if (m_state->readyPending()) {
                    m_state->readySignal->fail(
                        std::make_exception_ptr(core::StateError("Backend error during startup: " + held.message)));
                } else if (!m_state->disposing) {
                    notifyError(held);
                }
            } else if constexpr (std::is_same_v<T, app::BackendInfoNotification>) {
                if (m_onInfo) {
                    callGuarded([this, &held] { m_onInfo(held); }, kBackendClientBaseLogger, "Info callback failed");
                }
            } else if constexpr (app::WorkerResponse<T>) {
                responseId = held.requestId;
            } else if constexpr (std::is_same_v<T, app::SecureStorageGetRequest> ||
                                 std::is_same_v<T, app::SecureStorageSetRequest> ||
                                 std::is_same_v<T, app::SecureStorageClearRequest>) {
                handleSecureStorageRequest(app::SecureStorageRequest(std::move(held)));
            } else if constexpr (std::is_same_v<T, app::WorkerFailed>) {
                handleWorkerError(describeWorkerError(std::optional<std::string>(held.text)));
            } else if constexpr (std::is_same_v<T, app::WorkerExited>) {
                handleWorkerExit();
            } else {
                throw core::ArgumentError("BackendClient received unknown message type: " +
                                          std::string(messageTypeName(message)));
            }
        },
        message);
    if (responseId) {
        handleResponse(*responseId, std::move(message));
    }
}

void BackendClientBase::handleResponse(const std::string& requestId, app::FromWorker response) {
    const auto found = m_state->pending.find(requestId);
    if (found == m_state->pending.end()) {
        return;
    }
    OneShot<app::FromWorker> completion = found->second.completion;
    found->second.limitTimer->stop();
    m_state->pending.erase(found);
    m_state->noteRemoval();
    completion.complete(std::move(response));
    m_state->noteCompletion();
}

void BackendClientBase::handleSecureStorageRequest(app::SecureStorageRequest request) {
    std::weak_ptr<State> weak = m_state;
    m_tokenStorage->answer(std::move(request), [weak](app::SecureStorageResponse response) {
        const auto state = weak.lock();
        if (!state || state->owner == nullptr) {
            return;
        }
        BackendClientBase* owner = state->owner;
        std::visit([owner](auto& reply) { owner->sendToWorker(app::ToWorker(std::move(reply))); }, response);
    });
}

void BackendClientBase::handleWorkerError(const std::string& text) {
    if (m_state->readyPending()) {
        m_state->readySignal->fail(
            std::make_exception_ptr(core::StateError("Backend isolate failed during startup: " + text)));
        return;
    }
    if (!m_state->disposing) {
        notifyError(app::BackendErrorNotification{text});
    }
}

void BackendClientBase::handleWorkerExit() {
    if (m_state->readyPending()) {
        m_state->readySignal->fail(
            std::make_exception_ptr(core::StateError("Backend isolate exited before initialization completed")));
        return;
    }
    if (m_state->disposing) {
        return;
    }
    failAllPendingRequests();
    notifyError(app::BackendErrorNotification{"Backend isolate exited unexpectedly"});
}

void BackendClientBase::notifyError(const app::BackendErrorNotification& notification) {
    if (m_onError) {
        callGuarded([this, &notification] { m_onError(notification); }, kBackendClientBaseLogger,
                    "Error callback failed");
    }
}

void BackendClientBase::failAllPendingRequests() {
    auto copy = m_state->takeAllPending();
    m_state->noteRemoval();
    for (auto& [requestId, entry] : copy) {
        entry.completion.fail(std::make_exception_ptr(core::StateError("Backend isolate exited unexpectedly")));
    }
    m_state->noteCompletion();
}

}  // namespace mivor::ui
