#pragma once

// The fixture of the end-to-end worker tests, shared by the tests of every
// handler group: a real WorkerHost on a temporary directory, driven only
// through HeadlessClient as the interface drives it, talking to a local fake
// of the service that the fixture starts on 127.0.0.1.
//
// Layout under root(): "documents/mivor.db" (the database), "documents" (log
// files), "downloads" (log export) and "support" (speech cache). The fake's
// address is written as the apiBaseUrl settings row before the worker starts.
// Tokens come from the real magic-code flow against the fake (logIn()).
//
// The worker's tuning keeps every attempt of the synchronisation loop but the
// first and those a wake-up starts out of a test's way (an hour between
// them), probes "localhost" instead of a public name, and waits 5 s for the
// secret store. A test may change init() and hostOptions() before
// startWorker().

#include "application/workers/backend_worker.h"
#include "application/workers/dto/backend_dto.h"
#include "application/workers/headless_client.h"
#include "application/workers/worker_host.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mivor::test {

// Stops the client's worker when it goes. Declared right after a log hook,
// it stops the worker before the hook is removed, so that no line is on its
// way into a hook that is gone, also when a test returns early.
class StopWorkerOnExit {
public:
    explicit StopWorkerOnExit(HeadlessClient& client) : m_client(client) {}
    ~StopWorkerOnExit() { m_client.stop(); }
    StopWorkerOnExit(const StopWorkerOnExit&) = delete;
    StopWorkerOnExit& operator=(const StopWorkerOnExit&) = delete;

private:
    HeadlessClient& m_client;
};

// The helpers are public so that the rows of a test table can act on the
// fixture.
class WorkerE2eTest : public ::testing::Test {
public:
    // The fake service's code; the fake accepts it for every login.
    static constexpr const char* kMagicCode = FakeAuth::kDefaultMagicCode;

    WorkerE2eTest();
    // Stops the worker before the fake service goes.
    ~WorkerE2eTest() override;

    // What the worker will be started with; change before startWorker().
    app::BackendWorkerInit& init() { return m_init; }
    app::WorkerHostOptions& hostOptions() { return m_options.host; }
    HeadlessClient::Options& clientOptions() { return m_options; }

    // Writes the fake's address into the database, starts the worker and
    // waits until it is ready; a failed start fails the test (check with
    // ASSERT_NO_FATAL_FAILURE).
    void startWorker();
    // Starts the worker without writing anything into the database first
    // and without waiting for ready.
    void startWorkerAsIs();

    HeadlessClient& client() { return *m_client; }
    FakeService& service() { return *m_service; }
    const std::filesystem::path& root() const { return m_temp.path(); }
    std::filesystem::path databasePath() const { return root() / "documents" / "mivor.db"; }

    // Posts `request` and waits for its response (a missing response throws).
    template <app::WorkerRequest Request>
    app::ResponseOf<Request> send(Request request,
                                  std::chrono::milliseconds wait = HeadlessClient::kDefaultWait) {
        return m_client->send(std::move(request), wait);
    }

    // Logs in through the magic-code requests against the fake; the tokens
    // land in the client's secret store. Fails the test when a step fails.
    void logIn(const std::string& email = "user@example.com");

    // Creates through the worker; fail the test when the worker refuses.
    db::Deck createDeck(const std::string& name = "Deck", const std::string& sourceLanguage = "eng",
                        const std::vector<std::string>& targetLanguages = {"deu"});
    db::Phrase createPhrase(const std::string& deckUuid, const std::string& content,
                            const std::string& cue);

    // The first column of the first row of `sql` (a COUNT, say) as an
    // integer, read through a connection of the test's own thread: for the
    // checks that no message can make, such as the outbox's size.
    std::int64_t queryInteger(const std::string& sql) const;
    // Runs a statement the same way, e.g. to empty the outbox as a push would.
    void executeSql(const std::string& sql) const;

private:
    TempDir m_temp;
    std::unique_ptr<FakeService> m_service;
    app::BackendWorkerInit m_init;
    HeadlessClient::Options m_options;
    std::unique_ptr<HeadlessClient> m_client;
};

}  // namespace mivor::test
