#pragma once

// Fakes for the application shell's tests: a scripted channel to the worker
// (what it answers is decided per request type; everything else is held),
// an in-memory secret store, and a sink that collects log records.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_channel.h"
#include "core/app_logger.h"
#include "ui/common/secret_store_backend.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivor::test {

// Shared by the test and the channel the client owns.
class WorkerScript {
public:
    // Sent, in order, when the worker starts.
    std::vector<app::FromWorker> onStart{app::FromWorker(app::BackendReadyNotification{})};

    // Answers every `Request` with `make(request)`; a later rule for the same
    // type wins. Unruled requests are held (never answered).
    template <app::WorkerRequest Request>
    void answer(std::function<app::ResponseOf<Request>(const Request&)> make) {
        m_rules.insert(m_rules.begin(), [make](const app::ToWorker& message, std::optional<app::FromWorker>& reply) {
            const auto* request = message.getIf<Request>();
            if (request == nullptr) {
                return false;
            }
            reply.emplace(make(*request));
            return true;
        });
    }

    // Answers every `Request` with success and the defaults, after `fill`.
    template <app::WorkerRequest Request>
    void succeed(std::function<void(app::ResponseOf<Request>&)> fill = {}) {
        answer<Request>([fill](const Request& request) {
            app::ResponseOf<Request> response;
            response.requestId = request.requestId;
            response.success = true;
            if (fill) {
                fill(response);
            }
            return response;
        });
    }

    // Answers every `Request` with success false and `error`.
    template <app::WorkerRequest Request>
    void fail(std::string error) {
        answer<Request>([error](const Request& request) {
            app::ResponseOf<Request> response;
            response.requestId = request.requestId;
            response.error = error;
            return response;
        });
    }

    // Answers every request that no rule takes with `make`'s answer (a
    // model of the worker), instead of holding it.
    void answerTheRest(std::function<app::FromWorker(const app::ToWorker&)> make) { m_rest = std::move(make); }

    // Holds every `Request` from now on.
    template <app::WorkerRequest Request>
    void hold() {
        m_rules.insert(m_rules.begin(), [](const app::ToWorker& message, std::optional<app::FromWorker>&) {
            return message.holds<Request>();
        });
    }

    // Everything posted of type `T`, in order.
    template <typename T>
    std::vector<T> received() const {
        std::vector<T> found;
        for (const auto& message : m_received) {
            if (const auto* typed = message.getIf<T>()) {
                found.push_back(*typed);
            }
        }
        return found;
    }

    // Sends a message from the worker's side now.
    void send(app::FromWorker message) {
        if (m_sink && !m_stopped) {
            m_sink(std::move(message));
        }
    }

    bool started() const { return m_started; }
    bool stopped() const { return m_stopped; }
    const app::BackendWorkerInit& init() const { return m_init; }

    // The channel's side.
    void start(app::BackendWorkerInit init) {
        m_started = true;
        m_sink = init.sink;
        m_init = std::move(init);
        for (const auto& message : onStart) {
            send(message);
        }
    }

    void post(app::ToWorker message) {
        if (m_stopped) {
            return;
        }
        m_received.push_back(message);
        for (const auto& rule : m_rules) {
            std::optional<app::FromWorker> reply;
            if (rule(message, reply)) {
                if (reply) {
                    send(std::move(*reply));
                }
                return;
            }
        }
        // A message the worker answers nothing (a wake-up) asks no model.
        const bool request =
            visit([](const auto& held) { return app::WorkerRequest<std::decay_t<decltype(held)>>; }, message);
        if (m_rest && request) {
            send(m_rest(message));
        }
    }

    // Everything posted, in order.
    const std::vector<app::ToWorker>& receivedAll() const { return m_received; }

    void stop() {
        m_stopped = true;
        m_sink = {};
    }

private:
    // Returns whether it applies to the message, and sets the reply unless it
    // holds the message.
    using Rule = std::function<bool(const app::ToWorker&, std::optional<app::FromWorker>&)>;

    std::vector<Rule> m_rules;
    std::vector<app::ToWorker> m_received;
    std::function<void(app::FromWorker)> m_sink;
    std::function<app::FromWorker(const app::ToWorker&)> m_rest;
    app::BackendWorkerInit m_init;
    bool m_started = false;
    bool m_stopped = false;
};

class FakeWorkerChannel final : public app::WorkerChannel {
public:
    explicit FakeWorkerChannel(std::shared_ptr<WorkerScript> script) : m_script(std::move(script)) {}

    void start(app::BackendWorkerInit init) override { m_script->start(std::move(init)); }
    void post(app::ToWorker message) override { m_script->post(std::move(message)); }
    void stop() override { m_script->stop(); }

private:
    std::shared_ptr<WorkerScript> m_script;
};

// A secret store in memory that answers at once.
class MemorySecretStore final : public ui::SecretStoreBackend {
public:
    std::map<QString, QString> entries;
    // When set, every operation fails with this text.
    std::optional<QString> failure;

    void readEntry(const QString& key, Reply reply) override {
        if (failure) {
            reply({QKeychain::OtherError, *failure, {}});
            return;
        }
        const auto found = entries.find(key);
        if (found == entries.end()) {
            reply({QKeychain::EntryNotFound, QStringLiteral("Entry not found"), {}});
            return;
        }
        reply({QKeychain::NoError, {}, found->second});
    }
    void writeEntry(const QString& key, const QString& value, Reply reply) override {
        if (failure) {
            reply({QKeychain::OtherError, *failure, {}});
            return;
        }
        entries[key] = value;
        reply({});
    }
    void deleteEntry(const QString& key, Reply reply) override {
        if (failure) {
            reply({QKeychain::OtherError, *failure, {}});
            return;
        }
        entries.erase(key);
        reply({});
    }
};

// Collects the records of every logger while it lives.
class LogSink {
public:
    LogSink()
        : m_hook([this](const core::LogRecord& record) {
              const std::lock_guard lock(m_mutex);
              m_records.push_back(record);
          }) {}

    std::vector<core::LogRecord> records() const {
        const std::lock_guard lock(m_mutex);
        return m_records;
    }

    bool contains(const std::string& logger, core::LogLevel level, const std::string& message) const {
        for (const auto& record : records()) {
            if (record.loggerName == logger && record.level == level && record.message == message) {
                return true;
            }
        }
        return false;
    }

    // As contains, for a message that begins with `prefix` (a failure text
    // followed by its reason).
    bool containsStartingWith(const std::string& logger, core::LogLevel level, const std::string& prefix) const {
        for (const auto& record : records()) {
            if (record.loggerName == logger && record.level == level && record.message.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<core::LogRecord> m_records;
    core::ScopedLogRecordHook m_hook;
};

}  // namespace mivor::test
