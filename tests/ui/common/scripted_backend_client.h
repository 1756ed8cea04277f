#pragma once

// A worker client without a worker, for tests of controllers and screens:
// every request is recorded with its limit and answered by a script, in a
// later turn of the event loop, as the real client does. A script may
// answer with a response, throw in the client's place, or stay silent:
// then the request times out after its limit on the client's timers with
// the real client's text, unless `waitsItsTurn` picks it: then it waits
// without a limit, as a request behind a worker that is busy but making
// progress, until released.
//
// After playTheWorker() the script plays only the worker: each request runs
// under the client's own limit (BackendClientBase), which the worker's
// start notices and lock-wait beats restart, and the test sends the
// worker's messages of progress itself (workerSends).

#include "core/errors.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/one_shot.h"

#include "holdable_secret_store.h"
#include "task_probe.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::test {

class ScriptedBackendClient final : public ui::BackendClientBase {
public:
    // A response, or a failure thrown in the client's place.
    using Outcome = std::variant<std::exception_ptr, app::FromWorker>;
    // Absent: the request is never answered.
    using Script = std::function<std::optional<Outcome>(const app::ToWorker&)>;

    struct Sent {
        app::ToWorker message;
        std::string requestId;
        std::chrono::milliseconds limit;
    };

    explicit ScriptedBackendClient(ui::UiTimerFactory* timers = nullptr,
                                   std::shared_ptr<HoldableSecretStore> store = std::make_shared<HoldableSecretStore>())
        : ui::BackendClientBase({}, {}, std::make_shared<ui::SecretStoreTokenStorage>("mivor", store),
                                options(timers)),
          m_store(std::move(store)) {}

    ~ScriptedBackendClient() override {
        for (auto& answer : m_silent) {
            answer.fail(std::make_exception_ptr(core::StateError("BackendClient disposed")));
        }
    }

    ScriptedBackendClient(const ScriptedBackendClient&) = delete;
    ScriptedBackendClient& operator=(const ScriptedBackendClient&) = delete;

    // Replaces the script; the default answers every request with success.
    void answerWith(Script script) { m_script = std::move(script); }

    // A successful response of the request's type with default payload.
    static app::FromWorker successFor(const app::ToWorker& request) {
        return visit(
            [](const auto& held) -> app::FromWorker {
                using T = std::decay_t<decltype(held)>;
                if constexpr (app::WorkerRequest<T>) {
                    app::ResponseOf<T> response;
                    response.requestId = held.requestId;
                    response.success = true;
                    return response;
                } else {
                    throw std::logic_error("not a worker request");
                }
            },
            request);
    }

    // A failed response of the request's type carrying `error`.
    static app::FromWorker failureFor(const app::ToWorker& request, std::string error) {
        app::FromWorker response = successFor(request);
        visit(
            [&error](auto& held) {
                using T = std::decay_t<decltype(held)>;
                if constexpr (app::WorkerResponse<T>) {
                    held.success = false;
                    held.error = std::move(error);
                }
            },
            response);
        return response;
    }

    HoldableSecretStore& store() const { return *m_store; }

    // From now on requests wait as the real client's do, under its own
    // limit (BackendClientBase::send), and the script answers as the worker
    // would: a response comes as the worker's message, after the request's
    // start notice; a request left silent waits for the messages the test
    // sends as the worker (workerSends, release), failing at its limit when
    // they show no progress; a failure the script throws still comes at
    // once, in the client's place. Call before the first request; the
    // client is ready a turn later (settle).
    void playTheWorker() {
        m_playsTheWorker = true;
        m_start.emplace(initialize("mivor", {}, {}));
    }

    // Hands `message` to the client as a message of the worker's.
    void workerSends(app::FromWorker message) { receiveFromWorker(std::move(message)); }

    // Answers a request its script left silent, as if the worker answered
    // now; false when no such request is waiting (answered or timed out).
    // After playTheWorker() the answer is the worker's response (a failure
    // in the client's place cannot come from the worker).
    bool release(const std::string& requestId, Outcome outcome) {
        if (const auto waiting = std::find(m_waitingOnWorker.begin(), m_waitingOnWorker.end(), requestId);
            waiting != m_waitingOnWorker.end()) {
            m_waitingOnWorker.erase(waiting);
            auto* response = std::get_if<app::FromWorker>(&outcome);
            if (response == nullptr) {
                throw std::logic_error("the worker answers with a response, not a failure of the client's");
            }
            const std::size_t before = pendingCount();
            receiveFromWorker(std::move(*response));
            return pendingCount() < before;
        }
        for (std::size_t i = 0; i < m_silentIds.size(); ++i) {
            if (m_silentIds[i] != requestId || m_silent[i].isCompleted()) {
                continue;
            }
            if (m_silentTimers[i]) {
                m_silentTimers[i]->stop();
            }
            if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                return m_silent[i].fail(*error);
            }
            return m_silent[i].complete(std::get<app::FromWorker>(std::move(outcome)));
        }
        return false;
    }

    // Whether a request the script left silent still waits for its answer
    // (not released, not timed out).
    bool waiting(const std::string& requestId) const {
        if (std::find(m_waitingOnWorker.begin(), m_waitingOnWorker.end(), requestId) != m_waitingOnWorker.end()) {
            return true;
        }
        for (std::size_t i = 0; i < m_silentIds.size(); ++i) {
            if (m_silentIds[i] == requestId && !m_silent[i].isCompleted()) {
                return true;
            }
        }
        return false;
    }

    std::vector<Sent> sent;
    // What was posted without an answer (wake-ups), in order.
    std::vector<app::ToWorker> posted;
    // Picks the silent requests that only wait their turn behind the
    // worker's other work: no limit runs for them. Empty: none.
    std::function<bool(const app::ToWorker&)> waitsItsTurn;

protected:
    void startTransport(ui::TransportStart) override {
        if (m_playsTheWorker) {
            receiveFromWorker(app::BackendReadyNotification{});
        }
    }
    void stopTransport() override {}
    void sendToWorker(app::ToWorker message) override {
        if (!m_sendingRequest) {
            posted.push_back(std::move(message));
        }
    }

    QCoro::Task<app::FromWorker> sendRequest(app::ToWorker request, std::string requestId,
                                             std::chrono::milliseconds limit) override {
        sent.push_back(Sent{request, requestId, limit});
        std::optional<Outcome> outcome = m_script ? m_script(request) : Outcome(successFor(request));
        if (m_playsTheWorker && !(outcome && std::holds_alternative<std::exception_ptr>(*outcome))) {
            co_return co_await sendToTheWorker(std::move(request), std::move(requestId), limit, std::move(outcome));
        }
        ui::OneShot<app::FromWorker> answer;
        if (!outcome) {
            std::unique_ptr<ui::UiTimer> limitTimer;
            if (!waitsItsTurn || !waitsItsTurn(request)) {
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
                limitTimer = timers().createTimer();
                limitTimer->start(limit, [answer, requestId, limit, seconds]() mutable {
                    answer.fail(std::make_exception_ptr(core::TimeoutException(
                        std::chrono::duration_cast<std::chrono::microseconds>(limit).count(),
                        "Request " + requestId + " timed out after " + std::to_string(seconds) + "s")));
                });
            }
            m_silentTimers.push_back(std::move(limitTimer));
            m_silent.push_back(answer);
            m_silentIds.push_back(requestId);
        } else if (auto* error = std::get_if<std::exception_ptr>(&*outcome)) {
            answer.fail(*error);
        } else {
            answer.complete(std::get<app::FromWorker>(std::move(*outcome)));
        }
        app::FromWorker response = co_await answer;
        co_return response;
    }

private:
    static ui::BackendClientOptions options(ui::UiTimerFactory* timers) {
        ui::BackendClientOptions result;
        result.timers = timers;
        result.platformPaths = [] { return ui::PlatformPaths{}; };
        return result;
    }

    // The real client's send, with the script's response (if any) as the
    // worker's messages.
    QCoro::Task<app::FromWorker> sendToTheWorker(app::ToWorker request, std::string requestId,
                                                 std::chrono::milliseconds limit, std::optional<Outcome> outcome) {
        m_sendingRequest = true;
        QCoro::Task<app::FromWorker> waiting = ui::BackendClientBase::sendRequest(std::move(request), requestId, limit);
        m_sendingRequest = false;
        if (outcome) {
            receiveFromWorker(app::RequestStartedNotification{.requestId = requestId});
            receiveFromWorker(std::get<app::FromWorker>(std::move(*outcome)));
        } else {
            m_waitingOnWorker.push_back(std::move(requestId));
        }
        co_return co_await std::move(waiting);
    }

    std::shared_ptr<HoldableSecretStore> m_store;
    Script m_script;
    std::vector<std::unique_ptr<ui::UiTimer>> m_silentTimers;
    std::vector<ui::OneShot<app::FromWorker>> m_silent;
    std::vector<std::string> m_silentIds;
    bool m_playsTheWorker = false;
    // True while the real client's send hands its request on: the request
    // is in `sent`, not in `posted`.
    bool m_sendingRequest = false;
    std::optional<TaskProbe<void>> m_start;
    // The requests left silent under the client's own limit.
    std::vector<std::string> m_waitingOnWorker;
};

// What a script gives for a request.
using Outcome = ScriptedBackendClient::Outcome;

// A failure the client throws in its own name, for scripts.
template <typename Exception>
ScriptedBackendClient::Outcome clientFailure(Exception exception) {
    return std::make_exception_ptr(std::move(exception));
}

}  // namespace mivor::test
