/*
 * Sends one HTTP/1.1 request over a fresh loopback TCP connection and turns the whole answer into
 * a RawHttpResponse. rawHttpRequest opens a Socket, whose destructor closes it on every exit path,
 * then sets send and receive timeouts, writes the complete request and reads until the peer
 * closes. The collected bytes go to parse, which splits them into status, headers and body at the
 * first blank line. A connection that ends with nothing read gives a response marked dropped
 * instead of a parse.
 */
#include "support/fake_service/raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace mivor::test {

namespace {

// Owns one socket descriptor and closes it on destruction; copying is deleted so no second object
// can close the same descriptor.
class Socket {
public:
    Socket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (m_fd < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
    }
    ~Socket() { close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bytes are cast to unsigned char before std::tolower, which is undefined for negative
        // values other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

RawHttpResponse parse(const std::string& raw) {
    RawHttpResponse response;
    const auto headEnd = raw.find("\r\n\r\n");
    // Anything that does not start with "HTTP/1." or has no blank line ending the head is
    // rejected.
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) {
        throw std::runtime_error("not an HTTP answer: " + raw.substr(0, 64));
    }
    std::size_t lineStart = raw.find("\r\n") + 2;
    // The status is the three characters after the first space: "HTTP/1.1 404 Not Found" gives
    // 404, and std::stoi throws on non-digits.
    response.status = std::stoi(raw.substr(raw.find(' ') + 1, 3));
    while (lineStart < headEnd) {
        const auto lineEnd = raw.find("\r\n", lineStart);
        const std::string line = raw.substr(lineStart, lineEnd - lineStart);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            // Leading spaces after the colon are dropped and trailing ones kept, so "Content-Type:
            // text/plain" gives "text/plain"; a line without a colon is skipped.
            auto valueStart = line.find_first_not_of(' ', colon + 1);
            response.headers.emplace_back(
                line.substr(0, colon),
                valueStart == std::string::npos ? std::string() : line.substr(valueStart));
        }
        lineStart = lineEnd + 2;
    }
    // The body is everything after the blank line, with no Content-Length or chunk decoding,
    // because the connection's end marks the answer's end.
    response.body = raw.substr(headEnd + 4);
    return response;
}

}  // namespace

// Only the first header with a matching name is returned, so later repeats of that name are
// reachable only through headers.
std::optional<std::string> RawHttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

RawHttpResponse rawHttpRequest(int port, std::string_view method, std::string_view target,
                               const HeaderList& headers, std::string_view body,
                               std::chrono::milliseconds timeout) {
    Socket connection;
    timeval limit{};
    // The timeout is split into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec
    // 500000.
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(connection.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "connect");
    }

    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    // With Connection: close the server ends the connection after answering, which the read loop
    // below relies on to stop. Content-Length is always sent, as 0 for an empty body.
    request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    request += "\r\n";
    request += body;
    // send may write fewer bytes than asked, so the loop resumes from the count already written;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(connection.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            throw std::system_error(errno, std::generic_category(), "send");
        }
        sent += static_cast<std::size_t>(n);
    }

    std::string raw;
    char buffer[8192];
    while (true) {
        const ssize_t n = recv(connection.fd(), buffer, sizeof buffer, 0);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A reset before any byte arrived counts as a dropped connection, like a clean close;
            // a reset after partial data throws.
            if (errno == ECONNRESET && raw.empty()) {
                break;
            }
            throw std::system_error(errno, std::generic_category(), "recv");
        }
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    if (raw.empty()) {
        RawHttpResponse dropped;
        dropped.dropped = true;
        return dropped;
    }
    return parse(raw);
}

}  // namespace mivor::test
