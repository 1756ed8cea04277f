/*
 * Exercises the curl HTTP client end to end over real loopback sockets, against a fake service and
 * a raw socket server that sends fixed bytes. Each request is started on a worker loop as a
 * coroutine whose outcome lands in a std::future, so the test thread can wait on it with a bounded
 * patience. The fixture checks that the worker loop reported no fatal failure once the loop is
 * gone. The cases cover what reaches the wire, redirects, time limits, parallel transfers,
 * transport and URL failures, body size limits, argument checks, certificate refusal, shutdown and
 * completions for a loop that no longer exists.
 */
#include "protocol/curl_http_client_io.h"

#include "core/async/scheduler.h"
#include "core/async/spawn_guarded.h"
#include "core/async/worker_loop.h"
#include "core/clock.h"
#include "core/errors.h"
#include "protocol/http_errors.h"
#include "support/fake_service/fake_service.h"
#include "support/patience.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mivor::protocol {
namespace {

using namespace std::chrono_literals;
using test::Endpoint;
using test::EndpointFault;
using test::FakeResponse;
using test::FakeService;
using testing::HasSubstr;
using testing::StartsWith;

// Answers one connection with fixed bytes, whatever was asked, and closes
// it: for answers no HTTP server library would give.
class CannedReplyServer {
public:
    // The address's port is left at zero, so bind() lets the kernel choose a free loopback port,
    // which getsockname() then reads back into the same structure. Any failing step throws before
    // the answering thread exists.
    explicit CannedReplyServer(std::string reply) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_fd, 1) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the canned server could not listen");
        }
        m_port = ntohs(address.sin_port);
        // The thread starts only once m_port is set, and it serves exactly one connection.
        m_thread = std::thread([this, reply = std::move(reply)] { answerOnce(reply); });
    }

    // The thread is joined before the socket is closed, so accept() never runs on a descriptor
    // that is already closed.
    ~CannedReplyServer() {
        // Ends a pending accept() should no client have come.
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }

    CannedReplyServer(const CannedReplyServer&) = delete;
    CannedReplyServer& operator=(const CannedReplyServer&) = delete;

    int port() const { return m_port; }

private:
    // Reads until the blank line that ends the request head, or until the peer closes or fails,
    // then sends the reply whatever was received. Any request body is left unread. MSG_NOSIGNAL
    // keeps a client that has already hung up from raising SIGPIPE in the test process.
    void answerOnce(const std::string& reply) {
        const int connection = accept(m_fd, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        std::string received;
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
        send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(connection);
    }

    // The listening socket. The shutdown() in the destructor also wakes a thread still blocked in
    // accept() on it.
    int m_fd;
    int m_port = 0;
    std::thread m_thread;
};

// A real worker loop on the system's time: the transfers' completions come
// from curl's thread, which virtual time would not wait for.
class CurlHttpClientTest : public testing::Test {
protected:
    // Resetting the loop first ends its work, so every fatal report its hook can make is recorded
    // before the check. Any recorded text fails the test.
    ~CurlHttpClientTest() override {
        m_loop.reset();
        EXPECT_THAT(fatalTexts(), testing::IsEmpty());
    }

    // The path is appended to the fake's base URL, and every request carries a JSON Content-Type
    // field.
    HttpRequest requestTo(std::string path, HttpMethod method = HttpMethod::Get) {
        HttpRequest request;
        request.method = method;
        request.url = m_service.baseUrl() + path;
        request.headers = {{"Content-Type", "application/json"}};
        return request;
    }

    // Sends on the worker loop; the future holds the outcome.
    std::future<HttpResponse> start(HttpRequest request, core::async::WorkerLoop& loop) {
        // The promise is shared with the coroutine. If the coroutine is destroyed without
        // finishing, the promise goes with it and the future throws std::future_error, which the
        // shutdown and lost-loop cases rely on.
        auto promise = std::make_shared<std::promise<HttpResponse>>();
        std::future<HttpResponse> outcome = promise->get_future();
        auto work = [client = m_client.get(), promise,
                     request = std::move(request)]() -> asio::awaitable<void> {
            try {
                promise->set_value(co_await client->send(request));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        };
        const asio::any_io_executor executor = loop.executor();
        // The posted lambda spawns the coroutine on the loop's own thread rather than the test
        // thread. The client pointer is read when start() is called, so a client swapped in before
        // that is the one used.
        asio::post(executor, [executor, work = std::move(work)] {
            core::async::spawnGuarded(executor, std::move(work));
        });
        return outcome;
    }

    std::future<HttpResponse> start(HttpRequest request) {
        return start(std::move(request), *m_loop);
    }

    // Waits at most test::kPatience. get() then returns the response or rethrows whatever the
    // coroutine stored with set_exception().
    static HttpResponse outcomeOf(std::future<HttpResponse>& pending) {
        if (pending.wait_for(test::kPatience) != std::future_status::ready) {
            throw std::runtime_error("no completion within " +
                                     std::to_string(test::kPatience.count()) + " s");
        }
        return pending.get();
    }

    HttpResponse send(HttpRequest request) {
        auto pending = start(std::move(request));
        return outcomeOf(pending);
    }

    // Whether `count` requests have reached `endpoint` (through real
    // sockets) within the tests' patience.
    bool arrived(Endpoint endpoint, int count) {
        // Polls the fake's counter every 5 ms until it reaches `count` or the deadline passes.
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (m_service.requestCount(endpoint) < count) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // The text of the failure of type E that the request ends with; another
    // outcome fails the test.
    template <typename E>
    std::string failureOf(HttpRequest request) {
        // An answer records a test failure and yields an empty string. An exception of any type
        // other than E propagates and fails the test itself.
        try {
            const HttpResponse response = send(std::move(request));
            ADD_FAILURE() << "answered with status " << response.statusCode;
        } catch (const E& failure) {
            return failure.what();
        }
        return {};
    }

    // The hook runs on the worker loop's thread while the test thread reads the texts, so both
    // sides take m_fatalMutex.
    core::async::FatalHook recordFatal() {
        return [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                const std::lock_guard lock(m_fatalMutex);
                m_fatalTexts.emplace_back(error.what());
            }
        };
    }

    std::vector<std::string> fatalTexts() {
        const std::lock_guard lock(m_fatalMutex);
        return m_fatalTexts;
    }

    FakeService m_service{core::systemClock()};
    core::async::SystemScheduler m_scheduler;
    std::mutex m_fatalMutex;
    std::vector<std::string> m_fatalTexts;
    std::unique_ptr<CurlHttpClient> m_client = std::make_unique<CurlHttpClient>();
    // Declared last, so it is built after the scheduler, the fatal record its hook writes to and
    // the client, and it is destroyed before all of them.
    std::unique_ptr<core::async::WorkerLoop> m_loop =
        std::make_unique<core::async::WorkerLoop>(m_scheduler, recordFatal());
};

TEST_F(CurlHttpClientTest, StatusHeadersAndBodyBytesTravelBothWays) {
    // The explicit length keeps every listed byte, including those after the first zero byte,
    // where the C-string constructor would stop.
    const std::string answer("caf\xC3\xA9 \x00\xFF end", 11);
    m_service.addFault(
        Endpoint::Logout,
        EndpointFault{.response = FakeResponse{
                          418, answer, "text/plain; charset=utf-8", {{"X-Reply", "one"}}}});
    HttpRequest request = requestTo("/v1/auth/logout", HttpMethod::Post);
    request.headers.emplace_back("X-Probe", "a b");
    // The caller's Connection field gives way to "close".
    request.headers.emplace_back("Connection", "keep-alive");
    request.body = "{\"k\":\"\xC3\xA9\"}";

    // The sent request ends up at the fake as target /api/v1/auth/logout, so baseUrl() carries the
    // /api prefix.
    const HttpResponse response = send(request);

    EXPECT_EQ(response.statusCode, 418);
    EXPECT_EQ(response.body, answer);
    // The lowercase lookup finds the field the fake sent as "X-Reply".
    EXPECT_EQ(findHeader(response.headers, "x-reply"), "one");
    EXPECT_EQ(response.contentType(), "text/plain; charset=utf-8");

    const auto received = m_service.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/api/v1/auth/logout");
    EXPECT_EQ(received[0].body, *request.body);
    EXPECT_EQ(received[0].header("X-Probe"), "a b");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    // No Expect field reaches the server with the POST body.
    EXPECT_EQ(received[0].header("Expect"), std::nullopt);
    // Exactly one Connection field arrives, and its value is "close", although the request also
    // carried its own "keep-alive".
    int connectionFields = 0;
    for (const auto& [name, value] : received[0].headers) {
        if (name == "Connection") {
            ++connectionFields;
            EXPECT_EQ(value, "close");
        }
    }
    EXPECT_EQ(connectionFields, 1);
}

// `body` is what the request carries and `sentBody` is what the server must receive. PrintTo lets
// gtest show a row by its name.
struct MethodRow {
    const char* name;
    HttpMethod method;
    std::optional<std::string> body;
    std::string sentBody;
    friend void PrintTo(const MethodRow& row, std::ostream* os) { *os << row.name; }
};

class CurlHttpClientMethodTest : public CurlHttpClientTest,
                                 public testing::WithParamInterface<MethodRow> {};

// The unknown path keeps the fake from acting on the request, so only the method and body it
// received are checked.
TEST_P(CurlHttpClientMethodTest, SendsTheBodyWhereTheMethodTakesOne) {
    HttpRequest request = requestTo("/v1/no-such-endpoint", GetParam().method);
    request.body = GetParam().body;

    // The fake's own answer to a path it does not know.
    EXPECT_EQ(send(request).statusCode, 404);

    const auto received = m_service.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, httpMethodName(GetParam().method));
    EXPECT_EQ(received[0].body, GetParam().sentBody);
    EXPECT_EQ(received[0].header("Connection"), "close");
}

// The GET row carries a body yet expects an empty one on the wire. Every other method forwards its
// body as given, or nothing when it has none.
INSTANTIATE_TEST_SUITE_P(
    Methods, CurlHttpClientMethodTest,
    testing::Values(MethodRow{"GetNeverSendsABody", HttpMethod::Get, "ignored", ""},
                    MethodRow{"PostWithBody", HttpMethod::Post, "{\"a\":1}", "{\"a\":1}"},
                    MethodRow{"PostWithoutBody", HttpMethod::Post, std::nullopt, ""},
                    MethodRow{"DeleteWithoutBody", HttpMethod::Delete, std::nullopt, ""},
                    MethodRow{"DeleteWithBody", HttpMethod::Delete, "d", "d"},
                    MethodRow{"Put", HttpMethod::Put, "p", "p"},
                    MethodRow{"Patch", HttpMethod::Patch, "q", "q"}),
    [](const testing::TestParamInfo<MethodRow>& row) { return row.param.name; });

// The 302 comes back as the response, with its Location intact, and the Info endpoint is never
// contacted.
TEST_F(CurlHttpClientTest, RedirectIsAnsweredNotFollowed) {
    const std::string target = m_service.baseUrl() + "/v1/info";
    m_service.addFault(Endpoint::Health, EndpointFault{.response = FakeResponse{
                                                           302, "", "", {{"Location", target}}}});

    const HttpResponse response = send(requestTo("/v1/health"));

    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(findHeader(response.headers, "Location"), target);
    EXPECT_EQ(m_service.requests().size(), 1u);
    EXPECT_EQ(m_service.requestCount(Endpoint::Info), 0);
}

// The held endpoint never answers, so only the 200 ms limit can end the exchange. The text shows
// it formatted as 0:00:00.200000.
TEST_F(CurlHttpClientTest, TimeLimitEndsTheWholeExchange) {
    m_service.addFault(Endpoint::Health, EndpointFault{.held = true});
    HttpRequest request = requestTo("/v1/health");
    request.timeLimit = 200ms;

    const std::string text = failureOf<HttpTimeoutException>(request);

    EXPECT_EQ(text, "HttpTimeoutException: Request to " + request.url +
                        " timed out (timeout: 0:00:00.200000)");
}

TEST_F(CurlHttpClientTest, TransfersRunSideBySide) {
    // No answer leaves before all four requests have arrived: one after
    // another, the second would never be sent.
    m_service.addFault(Endpoint::Health,
                       EndpointFault{.response = FakeResponse::text(200, "ok"), .held = true});
    std::vector<std::future<HttpResponse>> pending;
    for (int i = 0; i < 4; ++i) {
        HttpRequest request = requestTo("/v1/health");
        // Sixty seconds keeps the held requests from timing out while the test waits for all four
        // to arrive.
        request.timeLimit = 60s;
        pending.push_back(start(std::move(request)));
    }
    // The held answers are released only after all four requests are at the fake.
    ASSERT_TRUE(arrived(Endpoint::Health, 4));
    m_service.releaseHeld();
    for (auto& each : pending) {
        EXPECT_EQ(outcomeOf(each).body, "ok");
    }
}

// PortClosed stops the fake from listening, ConnectionDropped has it drop the connection before
// acting, and Canned uses a CannedReplyServer.
enum class Breakage { PortClosed, ConnectionDropped, Canned };

struct TransportRow {
    const char* name;
    Breakage breakage;
    std::string cannedReply;
    friend void PrintTo(const TransportRow& row, std::ostream* os) { *os << row.name; }
};

class CurlHttpClientTransportTest : public CurlHttpClientTest,
                                    public testing::WithParamInterface<TransportRow> {};

TEST_P(CurlHttpClientTransportTest, NetworkFailureNamesItsCauseAndTheUrl) {
    std::optional<CannedReplyServer> canned;
    HttpRequest request = requestTo("/v1/health");
    switch (GetParam().breakage) {
        case Breakage::PortClosed:
            m_service.setListening(false);
            break;
        case Breakage::ConnectionDropped:
            m_service.addFault(Endpoint::Health,
                               EndpointFault{.drop = test::DropConnection::BeforeEffect});
            break;
        case Breakage::Canned:
            canned.emplace(GetParam().cannedReply);
            // The canned server has no base URL, so the URL is built from its port with the same
            // /api path shape.
            request.url = "http://127.0.0.1:" + std::to_string(canned->port()) + "/api/v1/health";
            break;
    }

    const std::string text = failureOf<HttpTransportException>(request);

    EXPECT_THAT(text, StartsWith("HttpTransportException: "));
    EXPECT_THAT(text, testing::EndsWith(" (" + request.url + ")"));
    // The shortest text matching both checks is 24 prefix characters plus the cause, " (", the URL
    // and ")", which is 27 plus the URL's length. Being longer proves the cause is not empty.
    EXPECT_GT(text.size(), std::string("HttpTransportException:  ()").size() + request.url.size());
}

// The last three rows send a non-HTTP line, a status line whose code is not a number, and a body
// three bytes short of its announced length of 10.
INSTANTIATE_TEST_SUITE_P(
    Breakages, CurlHttpClientTransportTest,
    testing::Values(TransportRow{"PortClosed", Breakage::PortClosed, ""},
                    TransportRow{"ClosedWithoutAnswer", Breakage::ConnectionDropped, ""},
                    TransportRow{"AnswerIsNotHttp", Breakage::Canned, "garbage\r\n\r\n"},
                    TransportRow{"BrokenStatusLine", Breakage::Canned, "HTTP/1.1 abc OK\r\n\r\n"},
                    TransportRow{"BodyCutShort", Breakage::Canned,
                                 "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}),
    [](const testing::TestParamInfo<TransportRow>& row) { return row.param.name; });

// `maxBodyBytes` is the client's limit and `bodyBytes` is the size of the answer's body.
struct BodySizeRow {
    const char* name;
    std::size_t maxBodyBytes;
    std::size_t bodyBytes;
    // With a Content-Length (the fake), or streamed until the connection
    // closes, so that only the bytes read so far can tell.
    bool announced;
    std::string failure;  // the cause; empty when the body is read
    // The request's own limit, if any.
    std::optional<std::size_t> requestLimit;
    friend void PrintTo(const BodySizeRow& row, std::ostream* os) { *os << row.name; }
};

class CurlHttpClientBodySizeTest : public CurlHttpClientTest,
                                   public testing::WithParamInterface<BodySizeRow> {};

TEST_P(CurlHttpClientBodySizeTest, RefusesABodyBeyondTheMaximumAsATransportFailure) {
    const BodySizeRow& row = GetParam();
    // Replaces the fixture's client before any request, so this row's limit applies to the send.
    m_client = std::make_unique<CurlHttpClient>(row.maxBodyBytes);
    const std::string body(row.bodyBytes, 'x');
    std::optional<CannedReplyServer> canned;
    HttpRequest request = requestTo("/v1/health");
    // The fake takes seconds to build a 65 MiB answer under the sanitizers.
    // Generous: the limit only stops a hung transfer, it is not measured.
    request.timeLimit = 120s;
    request.maxBodyBytes = row.requestLimit;
    // The fake's answer carries a Content-Length field. The canned one has none, so its body ends
    // only when the connection closes.
    if (row.announced) {
        m_service.addFault(Endpoint::Health,
                           EndpointFault{.response = FakeResponse{200, body, "text/plain", {}}});
    } else {
        canned.emplace("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
        request.url = "http://127.0.0.1:" + std::to_string(canned->port()) + "/api/v1/health";
    }
    if (row.failure.empty()) {
        EXPECT_EQ(send(request).body, body);
    } else {
        // The body-size failure's text starts with "HttpTransportException: " and names the limit
        // in readable units.
        EXPECT_EQ(failureOf<HttpBodyTooLargeException>(request),
                  "HttpTransportException: " + row.failure + " (" + request.url + ")");
    }
}

// Limits print as 1 KiB for 1024, 1000 bytes for 1000, 4 KiB for 4096 and 64 MiB for the default.
// A body one byte past its limit is refused, and one at the limit is read.
INSTANTIATE_TEST_SUITE_P(
    Rows, CurlHttpClientBodySizeTest,
    testing::Values(
        BodySizeRow{"AnnouncedAtTheMaximum", 1024, 1024, true, "", std::nullopt},
        BodySizeRow{"AnnouncedBeyond", 1024, 1025, true, "Response body exceeds 1 KiB",
                    std::nullopt},
        BodySizeRow{"StreamedAtTheMaximum", 1024, 1024, false, "", std::nullopt},
        BodySizeRow{"StreamedBeyond", 1024, 1025, false, "Response body exceeds 1 KiB",
                    std::nullopt},
        BodySizeRow{"StreamedFarBeyond", 1024, 1 << 20, false, "Response body exceeds 1 KiB",
                    std::nullopt},
        BodySizeRow{"MaximumInBytes", 1000, 1001, true, "Response body exceeds 1000 bytes",
                    std::nullopt},
        // The default maximum, once: a 1 MiB answer is read, 65 MiB is not.
        BodySizeRow{"DefaultReadsOneMebibyte", CurlHttpClient::kDefaultMaxBodyBytes, 1 << 20, true,
                    "", std::nullopt},
        BodySizeRow{"DefaultRefuses65Mebibytes", CurlHttpClient::kDefaultMaxBodyBytes, 65 << 20,
                    true, "Response body exceeds 64 MiB", std::nullopt},
        // A request's own lower limit, as the dictionary list sets one.
        BodySizeRow{"RequestLimitAnnouncedAtIt", CurlHttpClient::kDefaultMaxBodyBytes, 4096, true,
                    "", 4096},
        BodySizeRow{"RequestLimitAnnouncedBeyond", CurlHttpClient::kDefaultMaxBodyBytes, 4097,
                    true, "Response body exceeds 4 KiB", 4096},
        BodySizeRow{"RequestLimitStreamedFarBeyond", CurlHttpClient::kDefaultMaxBodyBytes,
                    8 << 20, false, "Response body exceeds 4 KiB", 4096},
        BodySizeRow{"RequestLimitCannotRaiseTheClients", 1024, 1025, true,
                    "Response body exceeds 1 KiB", 4096}),
    [](const testing::TestParamInfo<BodySizeRow>& row) { return row.param.name; });

struct BadUrlRow {
    const char* name;
    std::string url;
    friend void PrintTo(const BadUrlRow& row, std::ostream* os) { *os << row.name; }
};

class CurlHttpClientUrlTest : public CurlHttpClientTest,
                              public testing::WithParamInterface<BadUrlRow> {};

TEST_P(CurlHttpClientUrlTest, UnparsableUrlFailsBeforeAnythingIsSent) {
    HttpRequest request = requestTo("");
    request.url = GetParam().url;
    // Only the first "PORT" is replaced with the fake's port, so a URL that wrongly parsed would
    // reach the fake and fail the empty-requests check.
    if (request.url.find("PORT") != std::string::npos) {
        request.url.replace(request.url.find("PORT"), 4, std::to_string(m_service.port()));
    }

    EXPECT_THAT(failureOf<core::FormatException>(request),
                StartsWith("FormatException: Invalid URL ("));
    // The failure comes before any connection, so the fake has received nothing.
    EXPECT_TRUE(m_service.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CurlHttpClientUrlTest,
    testing::Values(BadUrlRow{"Empty", ""}, BadUrlRow{"NoScheme", "127.0.0.1:PORT/api/v1/health"},
                    BadUrlRow{"Space", "http://127.0.0.1:PORT/api/v1/a b"},
                    BadUrlRow{"UnclosedIpv6", "http://[::1:PORT/api"},
                    BadUrlRow{"PortOutOfRange", "http://127.0.0.1:99999/api"},
                    BadUrlRow{"EmbeddedNul", std::string("http://127.0.0.1:PORT/a\0/b", 26)}),
    [](const testing::TestParamInfo<BadUrlRow>& row) { return row.param.name; });

TEST_F(CurlHttpClientTest, OtherSchemesAreRefusedAsPlainFailures) {
    HttpRequest request = requestTo("");
    // The URL points at the fake's real port, so the empty check below shows the scheme was
    // refused before any connection was made.
    request.url = "ftp://127.0.0.1:" + std::to_string(m_service.port()) + "/api";

    // The refusal is an HttpRequestFailedException whose text starts with "Exception: Request
    // failed: " and quotes the scheme.
    EXPECT_EQ(failureOf<HttpRequestFailedException>(request),
              "Exception: Request failed: Unsupported protocol \"ftp\" (" + request.url + ")");
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(CurlHttpClientTest, BrokenHeaderFieldOrTimeLimitIsRefusedBeforeSending) {
    HttpRequest injected = requestTo("/v1/health");
    // The value embeds CR LF followed by a second field, and it is refused by the client before
    // sending.
    injected.headers.emplace_back("Authorization", "Bearer x\r\nX-Injected: yes");
    const std::string text = failureOf<core::ArgumentError>(injected);
    EXPECT_EQ(text, "Invalid argument(s) (headers): Invalid HTTP header field");

    HttpRequest noTime = requestTo("/v1/health");
    // Zero is below the 1 ms minimum the message names.
    noTime.timeLimit = 0ms;
    EXPECT_EQ(failureOf<core::ArgumentError>(noTime),
              "Invalid argument(s) (timeLimit): The time limit must be at least 1 ms");

    HttpRequest noBody = requestTo("/v1/health");
    // A request-level body limit of zero is refused in the same way.
    noBody.maxBodyBytes = 0;
    EXPECT_EQ(failureOf<core::ArgumentError>(noBody),
              "Invalid argument(s) (maxBodyBytes): The body limit must be at least 1 byte");

    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(CurlHttpClientTest, UntrustedCertificateIsAPlainFailureNotAnOfflineDevice) {
    // A second fake serving HTTPS with a self-signed certificate, alive only for this test.
    FakeService https(core::systemClock(), FakeService::Transport::HttpsSelfSigned);
    HttpRequest request = requestTo("");
    request.url = https.baseUrl() + "/v1/health";
    ASSERT_THAT(request.url, StartsWith("https://127.0.0.1:"));

    const std::string text = failureOf<HttpRequestFailedException>(request);

    EXPECT_THAT(text, StartsWith("Exception: Request failed: "));
    EXPECT_THAT(text, HasSubstr("certificate"));
    // The handshake fails before any request is read, so this fake has recorded nothing.
    EXPECT_TRUE(https.requests().empty());
}

TEST_F(CurlHttpClientTest, ShutdownDropsTheTransfersStillRunning) {
    m_service.addFault(Endpoint::Health, EndpointFault{.held = true});
    auto pending = start(requestTo("/v1/health"));
    ASSERT_TRUE(arrived(Endpoint::Health, 1));

    // Called while one transfer is held open at the fake.
    m_client->shutdown();

    // The transfer thread is joined: no completion can come any more.
    EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
    // After shutdown, a new send fails at once with a StateError.
    EXPECT_EQ(failureOf<core::StateError>(requestTo("/v1/health")),
              "Bad state: The HTTP client is shut down");
    // The waiter is destroyed with its loop, never resumed.
    m_loop.reset();
    EXPECT_THROW(pending.get(), std::future_error);
}

TEST_F(CurlHttpClientTest, CompletionForALoopThatIsGoneIsDropped) {
    // The fault holds the answer and applies to one request only, so the later fault set below
    // governs the next one.
    m_service.addFault(
        Endpoint::Health,
        EndpointFault{.response = FakeResponse::text(200, "late"), .times = 1, .held = true});
    auto orphan = std::make_unique<core::async::WorkerLoop>(m_scheduler, recordFatal());
    auto pending = start(requestTo("/v1/health"), *orphan);
    ASSERT_TRUE(arrived(Endpoint::Health, 1));
    // Destroying the loop destroys its waiter, so the future breaks while the transfer is still
    // open at the fake.
    orphan.reset();
    EXPECT_THROW(pending.get(), std::future_error);
    // Answered only now that its loop is gone.
    m_service.releaseHeld();

    // Answered after the first one, so its completion has been dropped by
    // then; the client serves other loops as before.
    m_service.addFault(Endpoint::Health,
                       EndpointFault{.delay = 600ms, .response = FakeResponse::text(200, "next")});
    // The 600 ms delay lets the dropped completion pass first. A normal answer then shows the
    // client still serves the fixture's loop, and any fatal report from either loop fails the test
    // in the destructor.
    EXPECT_EQ(send(requestTo("/v1/health")).body, "next");
}

}  // namespace
}  // namespace mivor::protocol
