#pragma once

#include "protocol/http_client.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>

namespace mivor::protocol {

// The desktop HttpClient over libcurl. One thread of its own drives every
// transfer; the worker's loop never blocks on the network.
//
// Each request gets a fresh connection that is closed afterwards
// ("Connection: close"), speaks HTTP/1.1 over http or https only, follows no
// redirect, and always verifies the server's certificate and host name. The
// time limit covers the whole exchange, connecting included.
//
// An answer whose body grows beyond the client's maximum, or the request's
// own lower one, is refused while it streams (or at once, when its
// Content-Length says so), as HttpBodyTooLargeException "HttpTransportException:
// Response body exceeds 64 MiB (<url>)", so a broken or hostile service
// cannot exhaust memory. The default exceeds the
// largest answer the service gives (a pull page of 100 phrases, a long
// task's result, speech audio, the dictionary list) many times over.
//
// A completion that finds its loop's io_context gone, or the client shut
// down, is dropped: the awaiting coroutine is not resumed, and is destroyed
// with its loop. So the client and the loops it serves may end in either
// order.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{64} << 20;

    // Starts the transfer thread. Answers are refused beyond maxBodyBytes of
    // body (at least 1). Throws PlainException when libcurl cannot be set up.
    explicit CurlHttpClient(std::size_t maxBodyBytes = kDefaultMaxBodyBytes);
    // shutdown().
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    // See HttpClient::send; also ArgumentError for a request's body limit of
    // 0. Call from a coroutine of an asio event loop.
    asio::awaitable<HttpResponse> send(HttpRequest request) override;

    // Aborts every transfer still running without completing it, and joins
    // the transfer thread. Later sends throw StateError. Repeated calls do
    // nothing. Any thread.
    void shutdown();

private:
    class Driver;

    std::size_t m_maxBodyBytes;
    std::unique_ptr<Driver> m_driver;
};

}  // namespace mivor::protocol
