#pragma once

// A local fake of the service's HTTP API for tests: it listens on 127.0.0.1
// at an ephemeral port under "/api", answers every endpoint with the
// service's JSON (protocol-buffers JSON names, int64 as decimal text), keeps
// its own tokens, sync store, input history and long tasks, and injects
// faults per endpoint. It reads the test's clock for token times and
// "updatedAt"; delays are real time, since they race the client's real
// HTTP time limits.
//
// Each request is handled on a thread of its own; all state is behind locks,
// so tests may seed, set knobs and read the log while requests run. The
// destructor cuts short pending delays and holds and waits for every
// connection thread.

#include "core/clock.h"
#include "support/fake_service/fake_auth.h"
#include "support/fake_service/fake_dictionary.h"
#include "support/fake_service/fake_http.h"
#include "support/fake_service/fake_input_history.h"
#include "support/fake_service/fake_practice.h"
#include "support/fake_service/fake_sync_store.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

enum class Endpoint {
    MagicCode,                  // POST   /v1/auth/magic/code
    MagicVerify,                // POST   /v1/auth/magic/verify
    Token,                      // POST   /v1/auth/token
    Logout,                     // POST   /v1/auth/logout
    LogoutEverywhere,           // POST   /v1/auth/logout-everywhere
    DeleteAccount,              // DELETE /v1/delete-account
    Health,                     // GET    /v1/health
    SyncPull,                   // GET    /v1/sync/pull
    SyncPush,                   // POST   /v1/sync/push
    Info,                       // GET    /v1/info
    Tts,                        // POST   /v1/tts
    InputHistorySubmit,         // POST   /v1/input-history/submit
    InputHistoryRetrieve,       // GET    /v1/input-history/retrieve
    PracticeGenerateTask,       // POST   /v1/practice/generate-task
    PracticeGenerateTaskMulti,  // POST   /v1/practice/generate-task-multi
    PracticeEvaluateAnswer,     // POST   /v1/practice/evaluate-answer
    DictSupported,              // POST   /v1/dict/supported
    DictLookup,                 // POST   /v1/dict/lookup
    DictLookupPoll,             // GET    /v1/dict/lookup?task_id=
    DictGrep,                   // POST   /v1/dict/grep
    DictGrepPoll,               // GET    /v1/dict/grep?task_id=
    DictLookupUuid,             // POST   /v1/dict/lookup-uuid
    DictLookupUuidPoll,         // GET    /v1/dict/lookup-uuid?task_id=
};

// "POST", "GET" or "DELETE".
const char* endpointMethod(Endpoint endpoint);
// The path under the base URL, "/v1/sync/pull".
const char* endpointPath(Endpoint endpoint);
// Whether the endpoint wants "Authorization: Bearer <live access token>".
bool endpointNeedsBearer(Endpoint endpoint);

enum class DropConnection {
    Never,
    BeforeEffect,  // nothing of the request happens
    AfterEffect,   // the request takes effect (token issued, push stored), its answer is lost
};

// A fault for the next requests of one endpoint. Requests take the faults
// queued for their endpoint front first; a fault is used `times` times (-1:
// for ever; 0: never, it is not queued) and then removed.
struct EndpointFault {
    static constexpr int kAlways = -1;

    // Real time the answer waits before anything else happens.
    std::chrono::milliseconds delay{0};
    // Answered instead of the endpoint's own answer; neither the bearer check
    // nor the endpoint's effect happens.
    std::optional<FakeResponse> response{};
    DropConnection drop = DropConnection::Never;
    // The answer's body is cut to its first half ("{" for an empty body),
    // which no JSON or protocol-buffers reader accepts.
    bool malformedBody = false;
    int times = kAlways;
    // The answer waits (after `delay`) until releaseHeld(), however long
    // that takes; a stopped listener drops it. Lets a test say what happens
    // first without guessing the machine's speed.
    bool held = false;
};

// Points on a request's way through the fake at which a test can stop it, to
// turn the listener off exactly there.
enum class RequestStage {
    Arrived,  // read, but not yet in the request log
    Counted,  // in the log with its fault taken; its wait has not begun
    Waiting,  // inside its fault's delay or hold
};

class FakeService {
public:
    enum class Transport {
        Http,
        // https with a certificate the fake makes itself, which no client
        // trusts; only good for showing that a client refuses it.
        HttpsSelfSigned,
    };

    // Starts listening at once. Throws std::runtime_error when it cannot.
    explicit FakeService(const core::Clock& clock, Transport transport = Transport::Http);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:<port>/api" ("https://" for the https variant).
    std::string baseUrl() const;
    int port() const;

    // Off: connections to the port are refused (the port stays reserved);
    // delays and holds are cut short and their connections dropped, both
    // those already waiting and those of requests still on their way in. On:
    // the fake listens again at the same port. Returns once every connection
    // of the stopped listener has ended.
    void setListening(bool on);

    // For tests of the fake's own timing: the next request to reach `stage`
    // stays there until the listener is turned off; at Waiting, a request
    // with a delay or a hold waits in it as usual. One pause at a time.
    void pauseNextRequestAt(RequestStage stage);
    // Blocks until the request that pauseNextRequestAt stops is at its stage
    // (at Waiting: inside its wait, so that turning the listener off can
    // only find it there). Any thread but the paused request's own.
    void awaitPausedRequest();

    void addFault(Endpoint endpoint, EndpointFault fault);
    // Lets the held answers of every request that has arrived by now go on.
    void releaseHeld();
    void clearFaults(Endpoint endpoint);
    void clearFaults();

    // Every request that reached the fake (faulted and unknown paths
    // included), in arrival order.
    std::vector<FakeRequest> requests() const;
    std::vector<FakeRequest> requestsTo(Endpoint endpoint) const;
    int requestCount(Endpoint endpoint) const;
    void clearRequests();

    FakeAuth& auth() { return m_auth; }
    FakeSyncStore& sync() { return m_sync; }
    FakeInputHistory& inputHistory() { return m_inputHistory; }
    FakeDictionary& dictionary() { return m_dictionary; }
    FakePractice& practice() { return m_practice; }

private:
    class Server;
    friend class Server;

    FakeResponse handle(Endpoint endpoint, const FakeRequest& request);

    FakeAuth m_auth;
    FakeSyncStore m_sync;
    FakeInputHistory m_inputHistory;
    FakeDictionary m_dictionary;
    FakePractice m_practice;
    // Last: its threads call into the members above until it is gone.
    std::unique_ptr<Server> m_server;
};

}  // namespace mivor::test
