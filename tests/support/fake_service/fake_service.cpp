// The fake service's server side: cpp-httplib listening on 127.0.0.1, one
// thread per connection, the routing of "/api/..." to the endpoints, the
// fault queue per endpoint and the request log. The endpoints' own logic is in
// the Fake* classes; this file only adds the three answers that need no state
// of their own (health, delete-account, text-to-speech).
//
// Invariants: every thread that writes to a socket has SIGPIPE blocked, so a
// peer that went away (or a dropped connection) never ends the test process.
// A stopped listener is a state, not an event: from the moment it is asked to
// stop until it listens again, every delay and hold ends at once, checked
// under the same lock as its wait, so a request that was still on its way in
// when the listener stopped cannot begin a wait the stop no longer reaches.

#include "support/fake_service/fake_service.h"

#include "support/fake_service/connection_dropper.h"
#include "support/fake_service/self_signed_certificate.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>

namespace mivor::test {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::string_view kApiPrefix = "/api";

struct Route {
    Endpoint endpoint;
    const char* method;
    const char* path;
    bool bearer;
};

constexpr std::array kRoutes = {
    Route{Endpoint::MagicCode, "POST", "/v1/auth/magic/code", false},
    Route{Endpoint::MagicVerify, "POST", "/v1/auth/magic/verify", false},
    Route{Endpoint::Token, "POST", "/v1/auth/token", false},
    Route{Endpoint::Logout, "POST", "/v1/auth/logout", false},
    Route{Endpoint::LogoutEverywhere, "POST", "/v1/auth/logout-everywhere", false},
    Route{Endpoint::DeleteAccount, "DELETE", "/v1/delete-account", true},
    Route{Endpoint::Health, "GET", "/v1/health", true},
    Route{Endpoint::SyncPull, "GET", "/v1/sync/pull", true},
    Route{Endpoint::SyncPush, "POST", "/v1/sync/push", true},
    Route{Endpoint::Info, "GET", "/v1/info", true},
    Route{Endpoint::Tts, "POST", "/v1/tts", true},
    Route{Endpoint::InputHistorySubmit, "POST", "/v1/input-history/submit", true},
    Route{Endpoint::InputHistoryRetrieve, "GET", "/v1/input-history/retrieve", true},
    Route{Endpoint::PracticeGenerateTask, "POST", "/v1/practice/generate-task", true},
    Route{Endpoint::PracticeGenerateTaskMulti, "POST", "/v1/practice/generate-task-multi", true},
    Route{Endpoint::PracticeEvaluateAnswer, "POST", "/v1/practice/evaluate-answer", true},
    Route{Endpoint::DictSupported, "POST", "/v1/dict/supported", true},
    Route{Endpoint::DictLookup, "POST", "/v1/dict/lookup", true},
    Route{Endpoint::DictLookupPoll, "GET", "/v1/dict/lookup", true},
    Route{Endpoint::DictGrep, "POST", "/v1/dict/grep", true},
    Route{Endpoint::DictGrepPoll, "GET", "/v1/dict/grep", true},
    Route{Endpoint::DictLookupUuid, "POST", "/v1/dict/lookup-uuid", true},
    Route{Endpoint::DictLookupUuidPoll, "GET", "/v1/dict/lookup-uuid", true},
};

const Route& routeOf(Endpoint endpoint) {
    for (const Route& route : kRoutes) {
        if (route.endpoint == endpoint) {
            return route;
        }
    }
    throw std::logic_error("endpoint without a route");
}

// The endpoint a request names, or the answer for a path or method the
// service does not have.
std::variant<Endpoint, FakeResponse> resolve(const std::string& method, const std::string& path) {
    bool pathKnown = false;
    if (path.rfind(kApiPrefix, 0) == 0) {
        const std::string_view rest = std::string_view(path).substr(kApiPrefix.size());
        for (const Route& route : kRoutes) {
            if (rest == route.path) {
                pathKnown = true;
                if (method == route.method) {
                    return route.endpoint;
                }
            }
        }
    }
    if (pathKnown) {
        return FakeResponse::json(405, FakeJson{{"detail", "Method Not Allowed"}});
    }
    return FakeResponse::json(404, FakeJson{{"detail", "Not Found"}});
}

// The protocol-buffers binary form of a TtsResponse whose audio is the text's
// bytes: tag 0x0A, the length as a base-128 varint, the bytes.
std::string ttsBody(const std::string& audio) {
    std::string body(1, '\x0A');
    auto length = static_cast<std::uint64_t>(audio.size());
    do {
        auto byte = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        if (length != 0) {
            byte |= 0x80;
        }
        body.push_back(static_cast<char>(byte));
    } while (length != 0);
    return body + audio;
}

std::string malformed(const std::string& body) {
    return body.empty() ? std::string("{") : body.substr(0, body.size() / 2);
}

HeaderList headersOf(const httplib::Request& request) {
    // cpp-httplib adds the connection's addresses as pseudo headers; they
    // were never sent.
    static constexpr std::array kPseudo = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        if (std::find(kPseudo.begin(), kPseudo.end(), name) == kPseudo.end()) {
            headers.emplace_back(name, value);
        }
    }
    return headers;
}

void write(const FakeResponse& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    if (!answer.contentType.empty()) {
        response.set_header("Content-Type", answer.contentType);
    }
    response.body = answer.body;
}

// A thread per connection instead of cpp-httplib's fixed pool, so delayed
// answers never hold up other requests; shutdown() joins them all.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    ~ThreadPerConnection() override { shutdown(); }

    void enqueue(std::function<void()> work) override {
        std::lock_guard lock(m_mutex);
        reapLocked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), done] {
            blockSigpipeOnThisThread();
            work();
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(thread), std::move(done)});
    }

    void shutdown() override {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (Worker& worker : workers) {
            worker.thread.join();
        }
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapLocked() {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Worker> m_workers;
};

// A socket bound to the port but not listening: connections are refused and
// no other test can take the port meanwhile.
class PortHolder {
public:
    explicit PortHolder(int port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int yes = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~PortHolder() { close(m_fd); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

private:
    int m_fd;
};

}  // namespace

class FakeService::Server {
public:
    Server(FakeService& owner, Transport transport) : m_owner(owner), m_tls(transport != Transport::Http) {
        if (m_tls) {
            const SelfSignedCertificate made = makeSelfSignedCertificate();
            // The server's context takes its own references to both.
            m_http = std::make_unique<httplib::SSLServer>(made.certificate.get(), made.key.get());
        } else {
            m_http = std::make_unique<httplib::Server>();
        }
        if (!m_http->is_valid()) {
            throw std::runtime_error("the fake service's server could not be set up");
        }
        m_http->new_task_queue = [] { return new ThreadPerConnection(); };
        m_http->set_keep_alive_max_count(1);
        const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
            this->dispatch(request, response);
        };
        m_http->Get(".*", dispatch);
        m_http->Post(".*", dispatch);
        m_http->Put(".*", dispatch);
        m_http->Patch(".*", dispatch);
        m_http->Delete(".*", dispatch);
        m_port = m_http->bind_to_any_port(kHost);
        if (m_port <= 0) {
            throw std::runtime_error("the fake service could not bind to 127.0.0.1");
        }
        startListener();
    }

    ~Server() {
        cutWaits();
        stopListener();
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return m_port; }
    bool tls() const { return m_tls; }

    void setListening(bool on) {
        std::lock_guard control(m_controlMutex);
        if (on == m_listener.joinable()) {
            return;
        }
        if (on) {
            // The stopped listener's connections have all ended (stopListener
            // joined them), so no wait of theirs can see the flag go back.
            {
                std::lock_guard lock(m_mutex);
                m_listenerOff = false;
            }
            m_portHolder.reset();
            if (!m_http->bind_to_port(kHost, m_port)) {
                throw std::runtime_error("the fake service could not listen again at its port");
            }
            startListener();
        } else {
            cutWaits();
            stopListener();
            m_portHolder = std::make_unique<PortHolder>(m_port);
        }
    }

    void addFault(Endpoint endpoint, EndpointFault fault) {
        if (fault.times == 0) {
            return;
        }
        std::lock_guard lock(m_mutex);
        m_faults[endpoint].push_back(std::move(fault));
    }

    void clearFaults(std::optional<Endpoint> endpoint) {
        std::lock_guard lock(m_mutex);
        if (endpoint) {
            m_faults.erase(*endpoint);
        } else {
            m_faults.clear();
        }
    }

    std::vector<FakeRequest> requests(std::optional<Endpoint> endpoint) const {
        std::lock_guard lock(m_mutex);
        std::vector<FakeRequest> list;
        for (const auto& [request, to] : m_log) {
            if (!endpoint || to == endpoint) {
                list.push_back(request);
            }
        }
        return list;
    }

    void clearRequests() {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }

    void releaseHeld() {
        std::lock_guard lock(m_mutex);
        m_releasedBelow = m_arrivals;
        m_wake.notify_all();
    }

    void pauseNextRequestAt(RequestStage stage) {
        std::lock_guard lock(m_mutex);
        m_pauseAt = stage;
        m_pauseReached = false;
    }

    void awaitPausedRequest() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_pauseReached; });
        m_pauseReached = false;
    }

private:
    void startListener() {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_listener = std::thread([this, ended] {
            blockSigpipeOnThisThread();
            m_http->listen_after_bind();
            ended->store(true);
        });
        // cpp-httplib's stop() does nothing before the accept loop runs, so a
        // fake stopped right after starting would never end; wait for it.
        while (!m_http->is_running() && !ended->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void stopListener() {
        if (m_listener.joinable()) {
            m_http->stop();
            m_listener.join();
        }
    }

    // Ends every wait, now and until the listener is on again.
    void cutWaits() {
        std::lock_guard lock(m_mutex);
        m_listenerOff = true;
        m_wake.notify_all();
    }

    // Marks the pause asked for at `stage` as reached; whether it was asked.
    bool reachLocked(RequestStage stage) {
        if (m_pauseAt != stage) {
            return false;
        }
        m_pauseAt.reset();
        m_pauseReached = true;
        m_wake.notify_all();
        return true;
    }

    void pauseIfAsked(RequestStage stage) {
        std::unique_lock lock(m_mutex);
        if (reachLocked(stage)) {
            m_wake.wait(lock, [&] { return m_listenerOff; });
        }
    }

    // Waits out the fault's real-time delay and then, when held, for a
    // releaseHeld after the request numbered `arrival` came. False when the
    // listener is off or goes off meanwhile.
    bool waitOut(const EndpointFault& fault, std::uint64_t arrival) {
        if (fault.delay.count() <= 0 && !fault.held) {
            return true;
        }
        std::unique_lock lock(m_mutex);
        reachLocked(RequestStage::Waiting);
        if (fault.delay.count() > 0 && m_wake.wait_for(lock, fault.delay, [&] { return m_listenerOff; })) {
            return false;
        }
        if (fault.held) {
            m_wake.wait(lock, [&] { return m_listenerOff || m_releasedBelow > arrival; });
        }
        return !m_listenerOff;
    }

    EndpointFault takeFault(Endpoint endpoint) {
        std::lock_guard lock(m_mutex);
        const auto found = m_faults.find(endpoint);
        if (found == m_faults.end() || found->second.empty()) {
            return EndpointFault{};
        }
        EndpointFault& front = found->second.front();
        const EndpointFault taken = front;
        if (front.times > 0 && --front.times == 0) {
            found->second.pop_front();
        }
        return taken;
    }

    void drop(const httplib::Request& request, httplib::Response& response) {
        if (!dropConnection(request.local_port, request.remote_port)) {
            // Should the socket not be found, make the failure visible to the
            // test instead of answering normally.
            write(FakeResponse::text(599, "the fake service could not drop the connection"), response);
        }
    }

    void dispatch(const httplib::Request& httpRequest, httplib::Response& httpResponse) {
        FakeRequest request{httpRequest.method, httpRequest.target, headersOf(httpRequest),
                            httpRequest.body};
        const auto resolved = resolve(httpRequest.method, httpRequest.path);
        const auto* endpoint = std::get_if<Endpoint>(&resolved);
        pauseIfAsked(RequestStage::Arrived);
        std::uint64_t arrival = 0;
        {
            std::lock_guard lock(m_mutex);
            m_log.emplace_back(request, endpoint ? std::optional(*endpoint) : std::nullopt);
            arrival = m_arrivals++;
        }
        if (endpoint == nullptr) {
            write(std::get<FakeResponse>(resolved), httpResponse);
            return;
        }
        const EndpointFault fault = takeFault(*endpoint);
        pauseIfAsked(RequestStage::Counted);
        if (!waitOut(fault, arrival)) {
            drop(httpRequest, httpResponse);
            return;
        }
        if (fault.drop == DropConnection::BeforeEffect) {
            drop(httpRequest, httpResponse);
            return;
        }
        FakeResponse answer = fault.response ? *fault.response : m_owner.handle(*endpoint, request);
        if (fault.drop == DropConnection::AfterEffect) {
            drop(httpRequest, httpResponse);
            return;
        }
        if (fault.malformedBody) {
            answer.body = malformed(answer.body);
        }
        write(answer, httpResponse);
    }

    FakeService& m_owner;
    const bool m_tls;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
    std::thread m_listener;
    std::unique_ptr<PortHolder> m_portHolder;
    std::mutex m_controlMutex;  // serialises setListening

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    // From the moment the listener is asked to stop until it listens again.
    bool m_listenerOff = false;
    std::optional<RequestStage> m_pauseAt;
    bool m_pauseReached = false;
    // Requests numbered in arrival order; those below m_releasedBelow may
    // answer when held.
    std::uint64_t m_arrivals = 0;
    std::uint64_t m_releasedBelow = 0;
    std::map<Endpoint, std::deque<EndpointFault>> m_faults;
    std::vector<std::pair<FakeRequest, std::optional<Endpoint>>> m_log;
};

const char* endpointMethod(Endpoint endpoint) {
    return routeOf(endpoint).method;
}

const char* endpointPath(Endpoint endpoint) {
    return routeOf(endpoint).path;
}

bool endpointNeedsBearer(Endpoint endpoint) {
    return routeOf(endpoint).bearer;
}

FakeService::FakeService(const core::Clock& clock, Transport transport)
    : m_auth(clock), m_sync(clock), m_server(std::make_unique<Server>(*this, transport)) {}

FakeService::~FakeService() = default;

std::string FakeService::baseUrl() const {
    return std::string(m_server->tls() ? "https://" : "http://") + kHost + ":" +
           std::to_string(m_server->port()) + std::string(kApiPrefix);
}

int FakeService::port() const {
    return m_server->port();
}

void FakeService::setListening(bool on) {
    m_server->setListening(on);
}

void FakeService::addFault(Endpoint endpoint, EndpointFault fault) {
    m_server->addFault(endpoint, std::move(fault));
}

void FakeService::releaseHeld() {
    m_server->releaseHeld();
}

void FakeService::pauseNextRequestAt(RequestStage stage) {
    m_server->pauseNextRequestAt(stage);
}

void FakeService::awaitPausedRequest() {
    m_server->awaitPausedRequest();
}

void FakeService::clearFaults(Endpoint endpoint) {
    m_server->clearFaults(endpoint);
}

void FakeService::clearFaults() {
    m_server->clearFaults(std::nullopt);
}

std::vector<FakeRequest> FakeService::requests() const {
    return m_server->requests(std::nullopt);
}

std::vector<FakeRequest> FakeService::requestsTo(Endpoint endpoint) const {
    return m_server->requests(endpoint);
}

int FakeService::requestCount(Endpoint endpoint) const {
    return static_cast<int>(m_server->requests(endpoint).size());
}

void FakeService::clearRequests() {
    m_server->clearRequests();
}

FakeResponse FakeService::handle(Endpoint endpoint, const FakeRequest& request) {
    if (endpointNeedsBearer(endpoint) && !m_auth.isAuthorized(request)) {
        return FakeResponse::json(401, FakeJson{{"detail", "Invalid or expired token"}});
    }
    try {
        switch (endpoint) {
            case Endpoint::MagicCode:
                return m_auth.magicCode(request);
            case Endpoint::MagicVerify:
                return m_auth.magicVerify(request);
            case Endpoint::Token:
                return m_auth.token(request);
            case Endpoint::Logout:
                return m_auth.logout(request);
            case Endpoint::LogoutEverywhere:
                return m_auth.logoutEverywhere(request);
            case Endpoint::DeleteAccount:
                // The account is gone, and with it every session.
                m_auth.revokeAll();
                return FakeResponse{204, "", "", {}};
            case Endpoint::Health:
                return FakeResponse::json(200, FakeJson{{"status", "ok"}});
            case Endpoint::SyncPull:
                return m_sync.pull(request);
            case Endpoint::SyncPush:
                return m_sync.push(request);
            case Endpoint::Info:
                return m_practice.info(request);
            case Endpoint::Tts: {
                const FakeJson body = parseJsonObject(request.body);
                return FakeResponse{200, ttsBody(stringMember(body, "text").value_or("")),
                                    "application/octet-stream", {}};
            }
            case Endpoint::InputHistorySubmit:
                return m_inputHistory.submit(request);
            case Endpoint::InputHistoryRetrieve:
                return m_inputHistory.retrieve(request);
            case Endpoint::PracticeGenerateTask:
                return m_practice.generateTask(request);
            case Endpoint::PracticeGenerateTaskMulti:
                return m_practice.generateTaskMulti(request);
            case Endpoint::PracticeEvaluateAnswer:
                return m_practice.evaluateAnswer(request);
            case Endpoint::DictSupported:
                return m_dictionary.supported(request);
            case Endpoint::DictLookup:
                return m_dictionary.start(DictTaskKind::Lookup, request);
            case Endpoint::DictLookupPoll:
                return m_dictionary.poll(DictTaskKind::Lookup, request);
            case Endpoint::DictGrep:
                return m_dictionary.start(DictTaskKind::Grep, request);
            case Endpoint::DictGrepPoll:
                return m_dictionary.poll(DictTaskKind::Grep, request);
            case Endpoint::DictLookupUuid:
                return m_dictionary.start(DictTaskKind::LookupUuid, request);
            case Endpoint::DictLookupUuidPoll:
                return m_dictionary.poll(DictTaskKind::LookupUuid, request);
        }
    } catch (const FakeBadRequest& e) {
        return FakeResponse::json(400, FakeJson{{"detail", e.what()}});
    } catch (const std::exception& e) {
        return FakeResponse::json(500, FakeJson{{"detail", e.what()}});
    }
    return FakeResponse::json(500, FakeJson{{"detail", "unrouted endpoint"}});
}

}  // namespace mivor::test
