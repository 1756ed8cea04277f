#include "protocol/curl_http_client_io.h"

// One thread drives a curl multi handle. send() builds a Transfer on the
// loop thread and hands it over through a locked queue and
// curl_multi_wakeup(); from then on only the transfer thread touches it. A
// Transfer owns everything curl points into (parsed URL, header list, body,
// error buffer, response), so nothing curl uses lives in a coroutine frame,
// and a transfer whose waiter has gone is harmless.
//
// A finished transfer's outcome is posted to the waiter's executor, where it
// settles the OneShot the waiter sleeps on. The post goes through a gate
// kept as a service of the waiter's execution context: the context closes
// the gate when it shuts down, so a completion that arrives later is
// dropped instead of reaching a destroyed io_context. shutdown() joins the
// thread, after which nothing is posted at all.
//
// This file is the one place where curl's return codes become exceptions.

#include "core/async/one_shot.h"
#include "core/errors.h"
#include "protocol/http_errors.h"

#include <curl/curl.h>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstddef>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::protocol {
namespace {

using core::async::OneShot;

// Upper bound of one wait of the transfer thread; curl wakes it earlier for
// its own timers, and send() and shutdown() wake it at once.
constexpr int kPollMillis = 1000;

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiFree {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

using EasyHandle = std::unique_ptr<CURL, EasyFree>;
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;
using SlistHandle = std::unique_ptr<curl_slist, SlistFree>;
using MultiHandle = std::unique_ptr<CURLM, MultiFree>;

// Whether completions may still be posted to one execution context.
struct GateState {
    std::mutex mutex;
    bool open = true;
};

class DeliveryGate final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit DeliveryGate(asio::execution_context& context)
        : asio::execution_context::service(context), m_state(std::make_shared<GateState>()) {}

    std::shared_ptr<GateState> state() const { return m_state; }

private:
    // Runs first as the context is destroyed (services shut down in reverse
    // order of creation, and the gate comes after the context's own), before
    // the queued handlers are destroyed.
    void shutdown() override {
        const std::lock_guard lock(m_state->mutex);
        m_state->open = false;
    }

    std::shared_ptr<GateState> m_state;
};

asio::execution_context::id DeliveryGate::id;

using Outcome = std::variant<HttpResponse, std::exception_ptr>;

struct Transfer {
    std::string url;
    std::chrono::milliseconds timeLimit{0};
    std::optional<std::string> body;
    UrlHandle parsedUrl;
    SlistHandle headerList;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    HttpResponse response;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    asio::any_io_executor executor;
    std::shared_ptr<GateState> gate;
    OneShot<HttpResponse> done;
    // Last, so it is cleaned up before what it points into.
    EasyHandle easy;
};

void initialiseCurl() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw core::PlainException(std::string("libcurl could not be initialised: ") +
                                   curl_easy_strerror(result));
    }
}

UrlHandle parseUrl(const std::string& url) {
    UrlHandle handle(curl_url());
    if (!handle) {
        throw core::PlainException("libcurl could not allocate a URL handle");
    }
    // curl reads a C string: an embedded NUL would cut the URL short.
    if (url.find('\0') != std::string::npos) {
        throw core::FormatException("Invalid URL (it contains a NUL character)");
    }
    const CURLUcode result = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
    if (result != CURLUE_OK) {
        throw core::FormatException(std::string("Invalid URL (") + curl_url_strerror(result) +
                                    "): " + url);
    }
    return handle;
}

// Only http and https are spoken. Checked before sending, so that curl's
// "unsupported protocol" afterwards can only mean an answer that was not
// HTTP.
void requireHttpScheme(CURLU* parsedUrl, const std::string& url) {
    char* scheme = nullptr;
    const CURLUcode result = curl_url_get(parsedUrl, CURLUPART_SCHEME, &scheme, 0);
    const std::string name = result == CURLUE_OK && scheme != nullptr ? scheme : "";
    curl_free(scheme);
    if (!equalsIgnoringAsciiCase(name, "http") && !equalsIgnoringAsciiCase(name, "https")) {
        throw HttpRequestFailedException("Unsupported protocol \"" + name + "\"", url);
    }
}

bool isTokenCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != ':';
}

bool isValidField(const std::string& name, const std::string& value) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!isTokenCharacter(c)) {
            return false;
        }
    }
    // A line break in a value would start a header field of its own.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

void appendLine(SlistHandle& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        throw core::PlainException("libcurl could not allocate a header list");
    }
    // On success curl_slist_append returns the same head (or a new one for
    // an empty list).
    static_cast<void>(list.release());
    list.reset(grown);
}

// The request's fields, then "Connection: close" in place of any Connection
// field given, and an empty Expect so that curl never waits for a
// "100 Continue" before sending a body.
SlistHandle buildHeaderList(const HttpHeaders& headers) {
    SlistHandle list;
    bool hasExpect = false;
    for (const auto& [name, value] : headers) {
        if (!isValidField(name, value)) {
            // The field is not named: a broken value may be a credential.
            throw core::ArgumentError("Invalid HTTP header field", "headers");
        }
        if (equalsIgnoringAsciiCase(name, "Connection")) {
            continue;
        }
        hasExpect = hasExpect || equalsIgnoringAsciiCase(name, "Expect");
        // "Name;" is curl's way to send a field with an empty value.
        appendLine(list, value.empty() ? name + ";" : name + ": " + value);
    }
    appendLine(list, "Connection: close");
    if (!hasExpect) {
        appendLine(list, "Expect:");
    }
    return list;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    try {
        Transfer& transfer = *static_cast<Transfer*>(user);
        std::string& body = transfer.response.body;
        if (size * count > transfer.maxBodyBytes - body.size()) {
            transfer.bodyTooLarge = true;
            return 0;
        }
        body.append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // curl ends the transfer with a write error
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    try {
        HttpHeaders& headers = static_cast<Transfer*>(user)->response.headers;
        const std::string_view line = trimmed(std::string_view(data, size * count));
        if (line.substr(0, 5) == "HTTP/") {
            // A status line starts the fields of another answer: only the
            // final answer's fields are kept, not those of a 1xx.
            headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                 std::string(trimmed(line.substr(colon + 1))));
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

template <typename Value>
void setOption(const Transfer& transfer, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(transfer.easy.get(), option, value);
    if (result != CURLE_OK) {
        throw HttpRequestFailedException(curl_easy_strerror(result), transfer.url);
    }
}

void configure(Transfer& transfer, HttpMethod method, const HttpHeaders& headers) {
    transfer.headerList = buildHeaderList(headers);
    const long limit = static_cast<long>(
        std::min<std::chrono::milliseconds::rep>(transfer.timeLimit.count(), LONG_MAX));

    setOption(transfer, CURLOPT_CURLU, transfer.parsedUrl.get());
    setOption(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(transfer, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    setOption(transfer, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(transfer, CURLOPT_FORBID_REUSE, 1L);
    setOption(transfer, CURLOPT_NOSIGNAL, 1L);
    setOption(transfer, CURLOPT_TIMEOUT_MS, limit);
    // Refuses an answer whose Content-Length is already too large; onBody
    // counts the bytes of every other.
    setOption(transfer, CURLOPT_MAXFILESIZE_LARGE,
              static_cast<curl_off_t>(std::min<std::size_t>(
                  transfer.maxBodyBytes, std::numeric_limits<curl_off_t>::max())));
    // The defaults, stated so that nobody turns them off: the certificate
    // must chain to a trusted root and name the host.
    setOption(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(transfer, CURLOPT_ERRORBUFFER, transfer.errorText.data());
    setOption(transfer, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(transfer, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(transfer, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(transfer, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(transfer, CURLOPT_HTTPHEADER, transfer.headerList.get());

    if (method == HttpMethod::Get) {
        setOption(transfer, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == HttpMethod::Post) {
        setOption(transfer, CURLOPT_POST, 1L);
        // Without POSTFIELDS curl would read the body from stdin.
        if (!transfer.body) {
            transfer.body.emplace();
        }
    } else {
        setOption(transfer, CURLOPT_CUSTOMREQUEST, httpMethodName(method));
    }
    if (transfer.body) {
        setOption(transfer, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(transfer.body->size()));
        setOption(transfer, CURLOPT_POSTFIELDS, transfer.body->data());
    }
}

std::unique_ptr<Transfer> makeTransfer(HttpRequest request, std::size_t maxBodyBytes,
                                       asio::any_io_executor executor,
                                       std::shared_ptr<GateState> gate,
                                       OneShot<HttpResponse> done) {
    if (request.timeLimit < std::chrono::milliseconds(1)) {
        throw core::ArgumentError("The time limit must be at least 1 ms", "timeLimit");
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->parsedUrl = parseUrl(request.url);
    requireHttpScheme(transfer->parsedUrl.get(), request.url);
    transfer->url = std::move(request.url);
    transfer->timeLimit = request.timeLimit;
    transfer->maxBodyBytes = maxBodyBytes;
    if (request.method != HttpMethod::Get) {
        transfer->body = std::move(request.body);
    }
    transfer->executor = std::move(executor);
    transfer->gate = std::move(gate);
    transfer->done = std::move(done);
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        throw core::PlainException("libcurl could not allocate a transfer");
    }
    configure(*transfer, request.method, request.headers);
    return transfer;
}

std::exception_ptr failureOf(CURLcode code, const Transfer& transfer) {
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return std::make_exception_ptr(HttpTimeoutException(transfer.url, transfer.timeLimit));
    }
    // A transport failure like any other, so callers retry later and keep
    // nothing of the answer.
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && transfer.bodyTooLarge)) {
        return std::make_exception_ptr(
            HttpBodyTooLargeException(transfer.maxBodyBytes, transfer.url));
    }
    std::string cause =
        transfer.errorText[0] != '\0' ? transfer.errorText.data() : curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:  // the connection ended inside the body
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        // The scheme was checked before sending: here the answer was not
        // HTTP/1.x (curl reads it as HTTP/0.9, which it refuses).
        case CURLE_UNSUPPORTED_PROTOCOL:
            return std::make_exception_ptr(HttpTransportException(std::move(cause), transfer.url));
        default:
            // TLS failures land here on purpose: a refused certificate must
            // never look like a device that is offline.
            return std::make_exception_ptr(
                HttpRequestFailedException(std::move(cause), transfer.url));
    }
}

// Posts the outcome to the waiter's loop unless that loop is gone.
void deliver(Transfer& transfer, Outcome outcome) {
    const std::lock_guard lock(transfer.gate->mutex);
    if (!transfer.gate->open) {
        return;
    }
    auto settle = [done = transfer.done, outcome = std::move(outcome)]() mutable {
        if (auto* response = std::get_if<HttpResponse>(&outcome)) {
            done.complete(std::move(*response));
        } else {
            done.fail(std::get<std::exception_ptr>(outcome));
        }
    };
    asio::post(transfer.executor, std::move(settle));
}

}  // namespace

class CurlHttpClient::Driver {
public:
    Driver() : m_multi(curl_multi_init()) {
        if (!m_multi) {
            throw core::PlainException("libcurl could not allocate a multi handle");
        }
        m_thread = std::thread([this] { run(); });
    }

    ~Driver() { stop(); }

    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void submit(std::unique_ptr<Transfer> transfer) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                throw core::StateError("The HTTP client is shut down");
            }
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi.get());
    }

    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi.get());
        const std::lock_guard lock(m_joinMutex);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> arrived;
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    break;
                }
                arrived.swap(m_incoming);
            }
            for (auto& transfer : arrived) {
                start(std::move(transfer));
            }
            int running = 0;
            const CURLMcode performed = curl_multi_perform(m_multi.get(), &running);
            if (performed != CURLM_OK) {
                failAll(curl_multi_strerror(performed));
            }
            collectFinished();
            const CURLMcode polled =
                curl_multi_poll(m_multi.get(), nullptr, 0, kPollMillis, nullptr);
            if (polled != CURLM_OK) {
                failAll(curl_multi_strerror(polled));
                // Not a busy loop should the failure persist.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        abandonAll();
    }

    void start(std::unique_ptr<Transfer> transfer) {
        CURL* easy = transfer->easy.get();
        const CURLMcode added = curl_multi_add_handle(m_multi.get(), easy);
        if (added != CURLM_OK) {
            finish(*transfer, std::make_exception_ptr(HttpRequestFailedException(
                                  curl_multi_strerror(added), transfer->url)));
            return;
        }
        m_running.emplace(easy, std::move(transfer));
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // The message is invalid once its handle is removed.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto found = m_running.find(easy);
            if (found == m_running.end()) {
                continue;
            }
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            m_running.erase(found);
            curl_multi_remove_handle(m_multi.get(), easy);
            if (result == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                transfer->response.statusCode = static_cast<int>(status);
                finish(*transfer, std::move(transfer->response));
            } else {
                finish(*transfer, failureOf(result, *transfer));
            }
        }
    }

    void finish(Transfer& transfer, Outcome outcome) {
        try {
            deliver(transfer, std::move(outcome));
        } catch (...) {
            // Out of memory while posting: the waiter cannot be told; the
            // transfer thread must live on for the others.
        }
    }

    void failAll(const char* cause) {
        auto running = std::move(m_running);
        m_running.clear();
        for (auto& [easy, transfer] : running) {
            curl_multi_remove_handle(m_multi.get(), easy);
            finish(*transfer,
                   std::make_exception_ptr(HttpRequestFailedException(cause, transfer->url)));
        }
    }

    // Shutting down: nothing is completed any more.
    void abandonAll() {
        for (auto& [easy, transfer] : m_running) {
            curl_multi_remove_handle(m_multi.get(), easy);
        }
        m_running.clear();
        const std::lock_guard lock(m_mutex);
        m_incoming.clear();
    }

    MultiHandle m_multi;
    std::mutex m_mutex;  // guards m_incoming and m_stopping
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    bool m_stopping = false;
    // Transfer thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> m_running;
    std::mutex m_joinMutex;
    std::thread m_thread;
};

CurlHttpClient::CurlHttpClient(std::size_t maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) {
    if (maxBodyBytes == 0) {
        throw core::ArgumentError("The body limit must be at least 1 byte", "maxBodyBytes");
    }
    initialiseCurl();
    m_driver = std::make_unique<Driver>();
}

CurlHttpClient::~CurlHttpClient() {
    shutdown();
}

void CurlHttpClient::shutdown() {
    m_driver->stop();
}

asio::awaitable<HttpResponse> CurlHttpClient::send(HttpRequest request) {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    auto& context = asio::query(executor, asio::execution::context);
    std::shared_ptr<GateState> gate = asio::use_service<DeliveryGate>(context).state();
    const OneShot<HttpResponse> done;
    if (request.maxBodyBytes == std::size_t{0}) {
        throw core::ArgumentError("The body limit must be at least 1 byte", "maxBodyBytes");
    }
    const std::size_t maxBodyBytes =
        std::min(m_maxBodyBytes, request.maxBodyBytes.value_or(m_maxBodyBytes));
    m_driver->submit(
        makeTransfer(std::move(request), maxBodyBytes, executor, std::move(gate), done));
    co_return co_await done.wait();
}

}  // namespace mivor::protocol
