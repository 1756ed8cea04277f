#pragma once

// An HttpClient that answers from a function the test gives, at once, and
// records every request with the time it was sent: for tests on virtual time,
// where no real exchange can take part.

#include "core/clock.h"
#include "protocol/http_client.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace mivor::test {

class ScriptedHttpClient final : public protocol::HttpClient {
public:
    // Yields the answer, or throws the failure of the exchange.
    using Answer = std::function<protocol::HttpResponse(const protocol::HttpRequest&)>;

    struct Sent {
        protocol::HttpRequest request;
        core::UtcMicros at;
    };

    explicit ScriptedHttpClient(const core::Clock& clock) : m_clock(clock) {}

    void answerWith(Answer answer) { m_answer = std::move(answer); }

    asio::awaitable<protocol::HttpResponse> send(protocol::HttpRequest request) override {
        m_sent.push_back(Sent{request, m_clock.now()});
        if (!m_answer) {
            co_return protocol::HttpResponse{200, {{"Content-Type", "application/json"}}, "{}"};
        }
        co_return m_answer(request);
    }

    const std::vector<Sent>& sent() const { return m_sent; }

private:
    const core::Clock& m_clock;
    Answer m_answer;
    std::vector<Sent> m_sent;
};

}  // namespace mivor::test
