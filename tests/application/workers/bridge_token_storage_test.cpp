/*
 * Tests BridgeTokenStorage, which turns each token read, write or clear into a
 * SecureStorageRequest passed to a send callback. It then waits in a PendingResponseMap, keyed by
 * request id, until deliver() hands back an answer or the map's 1-second time-out fires on the
 * test loop's virtual time. The fixture records every sent request and can answer from inside the
 * send or later through after(). The cases cover each operation against each kind of answer,
 * wrong-kind and duplicate answers, and late answers. They also cover the time-out as seen through
 * a RequestRunner, re-registering an open id, and ordering against an interface side that answers
 * one request at a time.
 */
#include "application/workers/bridge_token_storage.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/pending_response_map.h"
#include "application/workers/request_runner.h"
#include "core/async/serial_queue.h"
#include "core/async/sleep.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"
#include "support/in_memory_token_storage.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using app::BridgeTokenStorage;
using app::PendingResponseMap;
using app::SecureStorageClearRequest;
using app::SecureStorageClearResponse;
using app::SecureStorageGetRequest;
using app::SecureStorageGetResponse;
using app::SecureStorageKey;
using app::SecureStorageRequest;
using app::SecureStorageResponse;
using app::SecureStorageSetRequest;
using app::SecureStorageSetResponse;
using asio::awaitable;

// Sentinel texts: a read that found no value, and a write or clear that finished.
constexpr const char* kAbsent = "<absent>";
constexpr const char* kDone = "<done>";

// An operation's outcome as one text: the value read, kAbsent, kDone, or the
// failure's what().
awaitable<std::string> describeRead(awaitable<std::optional<std::string>> read) {
    // Only std::exception failures are turned into their what() text. Anything else propagates and
    // shows as "<escaped>" in start().
    try {
        const std::optional<std::string> value = co_await std::move(read);
        co_return value ? *value : kAbsent;
    } catch (const std::exception& error) {
        co_return error.what();
    }
}

awaitable<std::string> describeWrite(awaitable<void> write) {
    try {
        co_await std::move(write);
        co_return kDone;
    } catch (const std::exception& error) {
        co_return error.what();
    }
}

std::string storageRequestIdOf(const SecureStorageRequest& request) {
    // Each request alternative has a requestId field, so one generic visitor reads it.
    return std::visit([](const auto& message) { return message.requestId; }, request);
}

// The bridge over a 1-second map on virtual time. Requests the bridge sends
// are recorded; a test answers them through the bridge, either at once from
// inside the send (`m_answerAtOnce`) or later.
class BridgeTokenStorageTest : public testing::Test {
protected:
    struct Finished {
        std::string text;
        // Virtual microseconds between fixture construction and the operation's end.
        std::int64_t afterMicros = 0;
    };

    // Starts `operation` on the loop; the slot is filled when it ends.
    std::shared_ptr<std::optional<Finished>> start(awaitable<std::string> operation) {
        auto slot = std::make_shared<std::optional<Finished>>();
        // co_spawn's completion handler receives any escaped exception and the result, and records
        // the virtual time at which the operation ended.
        auto record = [slot, this](std::exception_ptr escaped, std::string text) {
            *slot = Finished{escaped ? "<escaped>" : std::move(text), m_loop.now() - m_start};
        };
        // The operation runs only when the loop is driven, for example by runUntilIdle().
        asio::co_spawn(m_loop.executor(), std::move(operation), std::move(record));
        return slot;
    }

    // Runs `action` on the loop once `delay` of virtual time has passed.
    void after(std::chrono::microseconds delay, std::function<void()> action) {
        auto work = [delay, action = std::move(action)]() -> awaitable<void> {
            // The sleep runs on virtual time, so delays cost no real time and their order is
            // exact.
            co_await core::async::sleepFor(delay);
            action();
        };
        core::async::spawnGuarded(m_loop.executor(), std::move(work));
    }

    TestLoop m_loop;
    // Declared after m_loop, so it reads the loop's clock once the loop exists.
    const core::UtcMicros m_start = m_loop.now();
    std::vector<SecureStorageRequest> m_sent;
    std::function<void(const SecureStorageRequest&)> m_answerAtOnce;
    // Every registered request times out 1 s after registration unless answered.
    PendingResponseMap m_pending{m_loop.executor(), 1s};
    // The bridge is declared after m_sent, m_answerAtOnce and m_pending, which its send callback
    // and constructor use.
    BridgeTokenStorage m_bridge{
        [this](SecureStorageRequest request) {
            m_sent.push_back(std::move(request));
            if (m_answerAtOnce) {
                // Answering synchronously from inside the send requires the bridge to have
                // registered the id before it sends.
                m_answerAtOnce(m_sent.back());
            }
        },
        m_pending, m_loop.scheduler().clock()};
};

// --- Each operation against each kind of answer -------------------------------

enum class StorageOperation { readAccess, readRefresh, write, clear };

struct AnswerCase {
    // Each row gives one operation, the answer's success flag, the value and error it carries, and
    // the expected outcome text.
    const char* name;
    StorageOperation operation;
    bool success;
    std::optional<std::string> value;  // what a read's answer carries
    std::optional<std::string> error;
    std::string expected;
    friend void PrintTo(const AnswerCase& row, std::ostream* os) { *os << row.name; }
};

class BridgeAnswerTest : public BridgeTokenStorageTest,
                         public testing::WithParamInterface<AnswerCase> {
protected:
    awaitable<std::string> operate(StorageOperation operation) {
        switch (operation) {
            case StorageOperation::readAccess:
                return describeRead(m_bridge.readAccessToken());
            case StorageOperation::readRefresh:
                return describeRead(m_bridge.readRefreshToken());
            case StorageOperation::write:
                return describeWrite(m_bridge.writeTokens("access-1", "refresh-1"));
            case StorageOperation::clear:
                // The clear case breaks out so every path returns; the return below handles it.
                break;
        }
        return describeWrite(m_bridge.clearTokens());
    }

    // The answer of the kind that the request asks for.
    SecureStorageResponse answerTo(const SecureStorageRequest& request, const AnswerCase& row) {
        // The answer reuses the id the bridge generated for the request.
        const std::string id = storageRequestIdOf(request);
        if (std::holds_alternative<SecureStorageGetRequest>(request)) {
            return SecureStorageGetResponse{id, row.success, row.value, row.error};
        }
        if (std::holds_alternative<SecureStorageSetRequest>(request)) {
            return SecureStorageSetResponse{id, row.success, row.error};
        }
        return SecureStorageClearResponse{id, row.success, row.error};
    }
};

TEST_P(BridgeAnswerTest, TheAnswerDecidesTheOutcome) {
    const AnswerCase& row = GetParam();
    // Answered from inside the send: the entry must already be registered.
    m_answerAtOnce = [this, &row](const SecureStorageRequest& request) {
        m_bridge.deliver(answerTo(request, row));
    };

    // run() drives the loop until the operation completes and returns its text.
    EXPECT_EQ(m_loop.run(operate(row.operation)), row.expected);

    // Each operation sends exactly one request; the switch checks its kind and contents.
    ASSERT_EQ(m_sent.size(), 1u);
    switch (row.operation) {
        case StorageOperation::readAccess:
        case StorageOperation::readRefresh: {
            const auto* get = std::get_if<SecureStorageGetRequest>(&m_sent[0]);
            ASSERT_NE(get, nullptr);
            EXPECT_EQ(get->key, row.operation == StorageOperation::readAccess
                                    ? SecureStorageKey::accessToken
                                    : SecureStorageKey::refreshToken);
            break;
        }
        case StorageOperation::write:
            // The id is copied from the sent request because the bridge generates it.
            EXPECT_EQ(m_sent[0], SecureStorageRequest(SecureStorageSetRequest{
                                     storageRequestIdOf(m_sent[0]), "access-1", "refresh-1"}));
            break;
        case StorageOperation::clear:
            EXPECT_TRUE(std::holds_alternative<SecureStorageClearRequest>(m_sent[0]));
            break;
    }
    // An answered request leaves no entry behind in the map.
    EXPECT_EQ(m_pending.pendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BridgeAnswerTest,
    testing::Values(
        AnswerCase{"ReadAccessValue", StorageOperation::readAccess, true, "acc", {}, "acc"},
        AnswerCase{"ReadRefreshValue", StorageOperation::readRefresh, true, "ref", {}, "ref"},
        AnswerCase{"ReadWithoutValueIsAbsent", StorageOperation::readAccess, true, {}, {}, kAbsent},
        AnswerCase{"ReadAccessFailure", StorageOperation::readAccess, false, {}, "keyring locked",
                   "Exception: BridgeTokenStorage.readToken failed: keyring locked"},
        AnswerCase{"ReadRefreshFailure", StorageOperation::readRefresh, false, {}, "no keyring",
                   "Exception: BridgeTokenStorage.readToken failed: no keyring"},
        AnswerCase{"WriteDone", StorageOperation::write, true, {}, {}, kDone},
        AnswerCase{"WriteFailure", StorageOperation::write, false, {}, "denied",
                   "Exception: BridgeTokenStorage.writeTokens failed: denied"},
        AnswerCase{"ClearDone", StorageOperation::clear, true, {}, {}, kDone},
        AnswerCase{"ClearFailure", StorageOperation::clear, false, {}, "busy",
                   "Exception: BridgeTokenStorage.clearTokens failed: busy"}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST_F(BridgeTokenStorageTest, WriteWithoutRefreshTokenSendsNone) {
    m_answerAtOnce = [this](const SecureStorageRequest& request) {
        m_bridge.deliver(SecureStorageSetResponse{storageRequestIdOf(request), true, {}});
    };

    // A missing refresh token is sent as nullopt, not as an empty string.
    EXPECT_EQ(m_loop.run(describeWrite(m_bridge.writeTokens("a", std::nullopt))), kDone);

    ASSERT_EQ(m_sent.size(), 1u);
    const auto* set = std::get_if<SecureStorageSetRequest>(&m_sent[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->accessToken, "a");
    EXPECT_EQ(set->refreshToken, std::nullopt);
}

TEST_F(BridgeTokenStorageTest, AnAnswerOfTheWrongKindFailsTheOperation) {
    m_answerAtOnce = [this](const SecureStorageRequest& request) {
        // A clear answer to a get request fails the read with StateError, even though the answer
        // reports success.
        m_bridge.deliver(SecureStorageClearResponse{storageRequestIdOf(request), true, {}});
    };

    EXPECT_EQ(m_loop.run(describeRead(m_bridge.readAccessToken())),
              "Bad state: BridgeTokenStorage.readToken received an answer of the wrong kind");
}

TEST_F(BridgeTokenStorageTest, ConcurrentReadsGetTheirOwnAnswersInAnyOrder) {
    const auto first = start(describeRead(m_bridge.readAccessToken()));
    const auto second = start(describeRead(m_bridge.readRefreshToken()));
    after(100ms, [this] {
        // The answers arrive in the reverse of the sending order, and each read still receives its
        // own, matched by id.
        m_bridge.deliver(SecureStorageGetResponse{storageRequestIdOf(m_sent.at(1)), true, "second", {}});
        m_bridge.deliver(SecureStorageGetResponse{storageRequestIdOf(m_sent.at(0)), true, "first", {}});
        // A repeated answer finds no entry and changes nothing.
        m_bridge.deliver(SecureStorageGetResponse{storageRequestIdOf(m_sent.at(0)), true, "again", {}});
    });
    m_loop.runUntilIdle();

    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_NE(storageRequestIdOf(m_sent[0]), storageRequestIdOf(m_sent[1]));
    ASSERT_TRUE(first->has_value());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*first)->text, "first");
    EXPECT_EQ((*second)->text, "second");
}

TEST_F(BridgeTokenStorageTest, LateAnswerIsDroppedAfterTheTimeOut) {
    // Timeline: the access read is answered at 0.5 s. The refresh read times out at 1 s, so the
    // answer at 1.5 s finds no entry.
    const auto answered = start(describeRead(m_bridge.readAccessToken()));
    const auto expired = start(describeRead(m_bridge.readRefreshToken()));
    after(500ms, [this] {
        m_bridge.deliver(SecureStorageGetResponse{storageRequestIdOf(m_sent.at(0)), true, "early", {}});
    });
    after(1500ms, [this] {
        m_bridge.deliver(SecureStorageGetResponse{storageRequestIdOf(m_sent.at(1)), true, "late", {}});
    });
    m_loop.runUntilIdle();

    ASSERT_TRUE(answered->has_value());
    EXPECT_EQ((*answered)->text, "early");
    EXPECT_EQ((*answered)->afterMicros, 500'000);
    ASSERT_TRUE(expired->has_value());
    // The TimeoutException text gives the elapsed virtual time and the id of the request that
    // timed out.
    EXPECT_EQ((*expired)->text, "TimeoutException after 0:00:01.000000: Request " +
                                    storageRequestIdOf(m_sent.at(1)) + " timed out after 1s");
    EXPECT_EQ((*expired)->afterMicros, 1'000'000);
    EXPECT_EQ(m_pending.pendingCount(), 0u);
    // Dropping the late answer raises nothing fatal on the loop.
    EXPECT_THAT(m_loop.fatalTexts(), testing::IsEmpty());
}

TEST_F(BridgeTokenStorageTest, AnUnansweredReadInsideARequestAnswersWithTheBridgesTimeOut) {
    std::vector<app::FromWorker> sentToInterface;
    const app::RequestRunner runner(
        m_loop.executor(),
        app::ResponseSender([&sentToInterface](app::FromWorker message) {
            sentToInterface.push_back(std::move(message));
        }));
    // Any request type serves; the operation is just a bridge read that is never answered.
    auto operation = [this](const app::AuthLogoutRequest&) { return m_bridge.readAccessToken(); };
    const app::AuthLogoutRequest request;

    runner.run(request, operation);
    m_loop.runUntilIdle();

    ASSERT_EQ(m_sent.size(), 1u);
    const std::string bridgeId = storageRequestIdOf(m_sent[0]);
    // The bridge generates its own id, distinct from the interface request's id.
    ASSERT_NE(bridgeId, request.requestId);
    // The start notice, then the one response.
    ASSERT_EQ(sentToInterface.size(), 2u);
    ASSERT_TRUE(sentToInterface[0].holds<app::RequestStartedNotification>());
    const auto* response = sentToInterface[1].getIf<app::AuthLogoutResponse>();
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId, request.requestId);
    EXPECT_FALSE(response->success);
    // The runner answers the interface request with its own id and reports the bridge's time-out
    // as a "timeout: " error.
    EXPECT_EQ(response->error, "timeout: Request " + bridgeId + " timed out after 1s");
}

// --- Re-registering an open id ----------------------------------------------------

TEST_F(BridgeTokenStorageTest, AReplacedEntryFailsItsWaiterAndKeepsTheNewOnesTimer) {
    // Registers directly on the map, bypassing the bridge, to exercise re-registration of one id.
    auto firstWait = [this]() -> awaitable<std::string> {
        try {
            co_await m_pending.registerRequest("same-id");
            co_return "answered";
        } catch (const std::exception& error) {
            co_return error.what();
        }
    };
    auto secondWait = [this]() -> awaitable<std::string> {
        try {
            const SecureStorageResponse response = co_await m_pending.registerRequest("same-id");
            co_return std::get<SecureStorageClearResponse>(response).requestId;
        } catch (const std::exception& error) {
            co_return error.what();
        }
    };
    const auto first = start(firstWait());
    std::shared_ptr<std::optional<Finished>> second;
    // At 0.6 s the second registration of "same-id" fails the first waiter at once, before the
    // first's 1 s time-out.
    after(600ms, [this, &second, &secondWait] { second = start(secondWait()); });
    // After the first entry's time-out, within the second's.
    after(1300ms, [this] {
        m_pending.complete("same-id", SecureStorageClearResponse{"same-id", true, {}});
    });
    m_loop.runUntilIdle();

    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->text,
              "Bad state: Request same-id was registered again before it was answered");
    EXPECT_EQ((*first)->afterMicros, 600'000);
    ASSERT_TRUE(second && second->has_value());
    EXPECT_EQ((*second)->text, "same-id");
    EXPECT_EQ((*second)->afterMicros, 1'300'000);
    EXPECT_EQ(m_pending.pendingCount(), 0u);
}

// --- Ordering against a serial secret store ---------------------------------------

// The interface side as it must behave: answers the secret-store requests one
// at a time, in arrival order, from an in-memory store.
class SerialSecretStore {
public:
    SerialSecretStore(const asio::any_io_executor& executor, InMemoryTokenStorage& store,
                      std::function<void(SecureStorageResponse)> answer)
        : m_queue(executor), m_store(store), m_answer(std::move(answer)) {}

    void receive(SecureStorageRequest request) {
        // Each request becomes a job on the serial queue, so a later request is handled only after
        // earlier ones finish.
        auto job = [this, request = std::move(request)]() -> awaitable<void> {
            auto handleOne = [this](const auto& message) { return handle(message); };
            // The visit dispatches to the handle overload matching the request's alternative.
            co_await std::visit(handleOne, request);
        };
        m_queue.enqueue(std::move(job));
    }

private:
    awaitable<void> handle(SecureStorageGetRequest request) {
        // Reads the requested key from the in-memory store. Every answer reports success, carrying
        // the value or nullopt.
        const auto value = request.key == SecureStorageKey::accessToken
                               ? co_await m_store.readAccessToken()
                               : co_await m_store.readRefreshToken();
        m_answer(SecureStorageGetResponse{request.requestId, true, value, {}});
    }
    awaitable<void> handle(SecureStorageSetRequest request) {
        co_await m_store.writeTokens(request.accessToken, request.refreshToken);
        m_answer(SecureStorageSetResponse{request.requestId, true, {}});
    }
    awaitable<void> handle(SecureStorageClearRequest request) {
        co_await m_store.clearTokens();
        m_answer(SecureStorageClearResponse{request.requestId, true, {}});
    }

    core::async::SerialQueue m_queue;
    InMemoryTokenStorage& m_store;
    std::function<void(SecureStorageResponse)> m_answer;
};

TEST_F(BridgeTokenStorageTest, ASlowWriteThenAClearLeavesTheStoreEmpty) {
    InMemoryTokenStorage store;
    // Only the write is slowed, so the clear would finish first if the two requests were not
    // serialised.
    store.setDelay(InMemoryTokenStorage::Operation::WriteTokens, 200ms);
    SerialSecretStore secretStore(m_loop.executor(), store, [this](SecureStorageResponse response) {
        m_bridge.deliver(std::move(response));
    });
    // The bridge's sends go straight into the serial store, whose answers come back through
    // deliver().
    m_answerAtOnce = [&secretStore](const SecureStorageRequest& request) {
        secretStore.receive(request);
    };

    const auto write = start(describeWrite(m_bridge.writeTokens("access", "refresh")));
    const auto clear = start(describeWrite(m_bridge.clearTokens()));
    m_loop.runUntilIdle();

    ASSERT_TRUE(write->has_value());
    ASSERT_TRUE(clear->has_value());
    EXPECT_EQ((*write)->text, kDone);
    EXPECT_EQ((*clear)->text, kDone);
    // The clear finishes at 200 ms, right behind the slowed write, and runs after it, so both
    // tokens end up empty.
    EXPECT_EQ((*clear)->afterMicros, 200'000);
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(store.refreshToken(), std::nullopt);
}

}  // namespace
}  // namespace mivor::test
