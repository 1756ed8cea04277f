#pragma once

// The worker's view of HTTP: one request in, one complete response out,
// whatever its status. Redirects are answers like any other (never
// followed), and every exchange has a time limit for the whole of it, from
// connecting to the last byte of the body.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivor::protocol {

enum class HttpMethod { Get, Post, Put, Patch, Delete };

// "GET", "POST", "PUT", "PATCH" or "DELETE".
const char* httpMethodName(HttpMethod method);

// Header fields in the order given or received; names keep their letter case
// and compare without regard to it.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Whether two header field names (or URL schemes) are equal, ignoring the
// case of ASCII letters only, as HTTP compares them whatever the locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The value of the first field named `name` (case-insensitive), if any.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    // An absolute http or https URL, already percent-encoded.
    std::string url;
    HttpHeaders headers;
    // Sent by every method but GET when present; a GET never sends one.
    std::optional<std::string> body;
    // For the whole exchange; must be positive.
    std::chrono::milliseconds timeLimit{10'000};
    // The longest body this caller can use. A longer answer fails with
    // HttpBodyTooLargeException as soon as its Content-Length or its bytes
    // so far pass the limit: the rest is never read or kept. Absent: the
    // client's own maximum, which a larger value cannot raise.
    std::optional<std::size_t> maxBodyBytes;
};

struct HttpResponse {
    int statusCode = 0;
    // The fields of the final answer (not those of an interim 1xx one).
    HttpHeaders headers;
    // The body bytes as received.
    std::string body;

    // The first Content-Type value, absent when the answer had none.
    std::optional<std::string> contentType() const;

    // The body as UTF-8 text, decoded by the Content-Type's charset rules
    // (application/json without a charset is UTF-8, a known declared charset
    // is that charset, anything else Latin-1). Throws FormatException when
    // the bytes are malformed in the charset chosen.
    std::string bodyText() const;
};

// Sends HTTP requests for coroutines of the worker's event loop.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Performs one exchange and yields the response, any status included.
    // The awaiting coroutine resumes on its own executor. Throws
    // FormatException when the URL cannot be parsed (nothing is sent),
    // ArgumentError for a time limit below 1 ms or a header with a line break,
    // HttpTimeoutException when the limit runs out, HttpTransportException
    // when the network fails (HttpBodyTooLargeException, one of them, when
    // the body passes its limit), HttpRequestFailedException for any other
    // failure (a refused certificate among them), and StateError after the
    // client was shut down.
    virtual asio::awaitable<HttpResponse> send(HttpRequest request) = 0;
};

}  // namespace mivor::protocol
