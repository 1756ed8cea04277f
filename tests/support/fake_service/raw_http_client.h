#pragma once

// A minimal blocking HTTP/1.1 client over a plain socket to 127.0.0.1, for
// tests that talk to the fake service without the product's transport: it
// sends exactly the request given (plus Host, Connection: close and
// Content-Length) and reads the answer up to the connection's end.

#include "support/fake_service/fake_http.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::test {

struct RawHttpResponse {
    // True when the connection ended before any byte of an answer arrived.
    bool dropped = false;
    int status = 0;
    HeaderList headers;
    std::string body;

    // The first header of this name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Throws std::system_error when the connection cannot be made (errc
// connection_refused for a port nobody listens at) or the answer does not
// come within `timeout`, and std::runtime_error for an answer that is not
// HTTP.
RawHttpResponse rawHttpRequest(int port, std::string_view method, std::string_view target,
                               const HeaderList& headers = {}, std::string_view body = {},
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace mivor::test
