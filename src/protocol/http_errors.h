#pragma once

// The failures of an HTTP exchange. They keep three cases apart that callers
// treat differently: the time limit ran out (the service may be slow), the
// network failed (the device may be offline), and anything else (a refused
// certificate, an unsupported protocol), which must never read as offline.

#include "core/errors.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace mivor::protocol {

// The exchange did not finish within its time limit; whatever arrives later
// is dropped. Text: "HttpTimeoutException: Request to <url> timed out
// (timeout: 0:00:10.000000)".
class HttpTimeoutException : public core::Error {
public:
    HttpTimeoutException(std::string url, std::chrono::milliseconds timeLimit);

    const std::string& url() const noexcept { return m_url; }
    std::chrono::milliseconds timeLimit() const noexcept { return m_timeLimit; }

private:
    std::string m_url;
    std::chrono::milliseconds m_timeLimit;
};

// The network failed: the host could not be resolved or reached, the
// connection broke while sending or receiving (also inside the body), the
// server closed it without answering, what came back was not HTTP/1.x, or
// its body grew beyond the client's maximum.
// Text: "HttpTransportException: <cause> (<url>)", the cause in curl's words
// (or "Response body exceeds 64 MiB").
class HttpTransportException : public core::Error {
public:
    HttpTransportException(std::string cause, std::string url);

    const std::string& cause() const noexcept { return m_cause; }
    const std::string& url() const noexcept { return m_url; }

private:
    std::string m_cause;
    std::string m_url;
};

// The answer's body passed the limit of the request or of the client; the
// rest of it was not read. Callers that do not look closer treat it as the
// transport failure it derives from. Text: "HttpTransportException: Response
// body exceeds <limit> (<url>)", the limit as "64 MiB", "16 KiB" or "1000
// bytes".
class HttpBodyTooLargeException : public HttpTransportException {
public:
    HttpBodyTooLargeException(std::size_t limitBytes, std::string url);

    std::size_t limitBytes() const noexcept { return m_limitBytes; }

private:
    std::size_t m_limitBytes;
};

// Any other failure of the exchange, TLS failures included. A plain failure
// that already reads "Exception: Request failed: <cause> (<url>)", so callers
// pass it on as it is.
class HttpRequestFailedException : public core::PlainException {
public:
    HttpRequestFailedException(std::string cause, const std::string& url);
};

}  // namespace mivor::protocol
