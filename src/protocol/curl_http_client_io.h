#pragma once

#include "protocol/http_client.h"

#include <asio/awaitable.hpp>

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
// A completion that finds its loop's io_context gone, or the client shut
// down, is dropped: the awaiting coroutine is not resumed, and is destroyed
// with its loop. So the client and the loops it serves may end in either
// order.
class CurlHttpClient final : public HttpClient {
public:
    // Starts the transfer thread. Throws PlainException when libcurl cannot
    // be set up.
    CurlHttpClient();
    // shutdown().
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    // See HttpClient::send. Call from a coroutine of an asio event loop.
    asio::awaitable<HttpResponse> send(HttpRequest request) override;

    // Aborts every transfer still running without completing it, and joins
    // the transfer thread. Later sends throw StateError. Repeated calls do
    // nothing. Any thread.
    void shutdown();

private:
    class Driver;

    std::unique_ptr<Driver> m_driver;
};

}  // namespace mivor::protocol
