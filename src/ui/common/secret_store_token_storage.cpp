// Queue: every operation is a step function that receives a `finished`
// callback; only one step runs at a time, and the next starts when the
// running one calls `finished` (after the caller's callback ran). Backend
// replies hold the state weakly, so a reply after destruction does nothing.

#include "ui/common/secret_store_token_storage.h"

#include "ui/common/callback_awaitable.h"
#include "ui/common/guarded_start.h"
#include "ui/common/keychain_secret_store_io.h"

#include <deque>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name passed to callGuarded for each callback this storage runs.
constexpr const char* kSecretStoreTokenStorageLogger = "SecretStoreTokenStorage";

using Finished = std::function<void()>;
using Step = std::function<void(Finished)>;

// The store's own text, or a fallback naming the code when it gave none.
std::string failureText(const SecretStoreReply& reply) {
    if (!reply.errorString.isEmpty()) {
        return reply.errorString.toStdString();
    }
    // With no text and, say, error code 3, the result reads "Secret store error 3"; the code is
    // the QKeychain::Error value as an int.
    return "Secret store error " + std::to_string(static_cast<int>(reply.error));
}

bool deleted(const SecretStoreReply& reply) {
    // EntryNotFound counts as deleted, so clearing an entry that is already gone succeeds.
    return reply.error == QKeychain::NoError || reply.error == QKeychain::EntryNotFound;
}

}  // namespace

// Owned by the storage's m_state; steps and backend replies keep only weak references, so
// destroying the storage frees it and any later reply finds it expired.
struct SecretStoreTokenStorage::State : std::enable_shared_from_this<State> {
    std::shared_ptr<SecretStoreBackend> backend;
    std::string accessEntry;
    std::string refreshEntry;
    std::deque<Step> queue;
    // True from the moment a step starts until runNext finds the queue empty; enqueue starts a
    // step only while it is false.
    bool running = false;

    void enqueue(Step step) {
        queue.push_back(std::move(step));
        // Example: a write enqueued on an idle queue runs at once; a clear enqueued while it runs
        // waits until the write's finished callback calls runNext.
        if (!running) {
            runNext();
        }
    }

    void runNext() {
        if (queue.empty()) {
            running = false;
            return;
        }
        // Set before the step runs because a backend may reply before returning, so the step's
        // finished can call runNext re-entrantly; an enqueue made from inside a callback meanwhile
        // only queues.
        running = true;
        // The step is moved out and popped before it runs, so a re-entrant runNext finds the
        // following step at the front.
        Step step = std::move(queue.front());
        queue.pop_front();
        std::weak_ptr<State> weak = weak_from_this();
        // finished holds the state weakly: after destruction it advances nothing, so steps still
        // queued are dropped.
        step([weak] {
            if (auto state = weak.lock()) {
                state->runNext();
            }
        });
    }
};

SecretStoreTokenStorage::SecretStoreTokenStorage(const std::string& prefix,
                                                 std::shared_ptr<SecretStoreBackend> backend)
    : m_state(std::make_shared<State>()) {
    m_state->backend =
        backend ? std::move(backend) : std::make_shared<KeychainSecretStore>(QString::fromStdString(prefix));
    m_state->accessEntry = prefix + "_access_token";
    m_state->refreshEntry = prefix + "_refresh_token";
}

SecretStoreTokenStorage::~SecretStoreTokenStorage() = default;

const std::string& SecretStoreTokenStorage::accessTokenEntry() const { return m_state->accessEntry; }

const std::string& SecretStoreTokenStorage::refreshTokenEntry() const { return m_state->refreshEntry; }

void SecretStoreTokenStorage::readAccessToken(ReadCallback done) { readEntry(true, std::move(done)); }

void SecretStoreTokenStorage::readRefreshToken(ReadCallback done) { readEntry(false, std::move(done)); }

void SecretStoreTokenStorage::readEntry(bool access, ReadCallback done) {
    std::weak_ptr<State> weak = m_state;
    m_state->enqueue([weak, access, done = std::move(done)](Finished finished) {
        auto state = weak.lock();
        if (!state) {
            // The storage is destroyed; returning without calling finished ends the queue along
            // with it.
            return;
        }
        const QString key = QString::fromStdString(access ? state->accessEntry : state->refreshEntry);
        state->backend->readEntry(key, [weak, done, finished](SecretStoreReply reply) {
            // A reply arriving after destruction neither calls done nor advances the queue.
            if (weak.expired()) {
                return;
            }
            TokenReadOutcome outcome;
            // Three outcomes: NoError gives the value as token; EntryNotFound leaves both token
            // and error empty, which callers read as no token; any other code gives only the
            // failure text.
            if (reply.error == QKeychain::NoError) {
                outcome.token = reply.value.toStdString();
            } else if (reply.error != QKeychain::EntryNotFound) {
                outcome.error = failureText(reply);
            }
            callGuarded([&] { done(std::move(outcome)); }, kSecretStoreTokenStorageLogger, "Read callback failed");
            // finished runs after done, so an operation enqueued from inside done starts only
            // after this one has ended.
            finished();
        });
    });
}

void SecretStoreTokenStorage::writeTokens(std::string accessToken, std::optional<std::string> refreshToken,
                                          WriteCallback done) {
    std::weak_ptr<State> weak = m_state;
    m_state->enqueue([weak, accessToken = std::move(accessToken), refreshToken = std::move(refreshToken),
                      done = std::move(done)](Finished finished) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        // The step's single exit: it calls done and then finished, and does nothing once the
        // storage is gone.
        const auto complete = [weak, done, finished](TokenWriteOutcome outcome) {
            if (weak.expired()) {
                return;
            }
            callGuarded([&] { done(std::move(outcome)); }, kSecretStoreTokenStorageLogger, "Write callback failed");
            finished();
        };
        const QString accessKey = QString::fromStdString(state->accessEntry);
        const QString refreshKey = QString::fromStdString(state->refreshEntry);
        state->backend->writeEntry(
            accessKey, QString::fromStdString(accessToken),
            [weak, complete, refreshKey, refreshToken](SecretStoreReply reply) {
                if (reply.error != QKeychain::NoError) {
                    complete(TokenWriteOutcome{failureText(reply)});
                    return;
                }
                auto current = weak.lock();
                // Without a refresh token the operation succeeds after the access write alone;
                // when the state is gone, complete ignores the call because it checks the same
                // weak pointer.
                if (!refreshToken || !current) {
                    complete(TokenWriteOutcome{});
                    return;
                }
                current->backend->writeEntry(refreshKey, QString::fromStdString(*refreshToken),
                                           [complete](SecretStoreReply second) {
                                               // The operation's result is that of the refresh
                                               // write; a failure here leaves the new access token
                                               // already written.
                                               complete(second.error == QKeychain::NoError
                                                            ? TokenWriteOutcome{}
                                                            : TokenWriteOutcome{failureText(second)});
                                           });
            });
    });
}

void SecretStoreTokenStorage::clearTokens(WriteCallback done) {
    std::weak_ptr<State> weak = m_state;
    m_state->enqueue([weak, done = std::move(done)](Finished finished) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        const auto complete = [weak, done, finished](TokenWriteOutcome outcome) {
            if (weak.expired()) {
                return;
            }
            callGuarded([&] { done(std::move(outcome)); }, kSecretStoreTokenStorageLogger, "Clear callback failed");
            finished();
        };
        const QString refreshKey = QString::fromStdString(state->refreshEntry);
        state->backend->deleteEntry(
            QString::fromStdString(state->accessEntry), [weak, complete, refreshKey](SecretStoreReply reply) {
                if (!deleted(reply)) {
                    complete(TokenWriteOutcome{failureText(reply)});
                    return;
                }
                auto current = weak.lock();
                // The storage is gone: the refresh entry is left as it is and, as complete would
                // ignore the call anyway, no callback runs.
                if (!current) {
                    return;
                }
                current->backend->deleteEntry(refreshKey, [complete](SecretStoreReply second) {
                    // With both entries missing the clear still succeeds, because deleted()
                    // accepts EntryNotFound for each.
                    complete(deleted(second) ? TokenWriteOutcome{} : TokenWriteOutcome{failureText(second)});
                });
            });
    });
}

void SecretStoreTokenStorage::answer(app::SecureStorageRequest request, ResponseCallback done) {
    // Dispatches on the request's alternative; each branch wraps done in a reply that copies the
    // request id into a response of the same kind, with success meaning no failure text.
    std::visit(
        [this, &done](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, app::SecureStorageGetRequest>) {
                // A get for a missing entry answers success true with no token.
                auto reply = [id = r.requestId, done](TokenReadOutcome outcome) {
                    done(app::SecureStorageGetResponse{id, !outcome.error, std::move(outcome.token),
                                                       std::move(outcome.error)});
                };
                // Any key other than accessToken reads the refresh entry.
                readEntry(r.key == app::SecureStorageKey::accessToken, std::move(reply));
            } else if constexpr (std::is_same_v<T, app::SecureStorageSetRequest>) {
                auto reply = [id = r.requestId, done](TokenWriteOutcome outcome) {
                    done(app::SecureStorageSetResponse{id, !outcome.error, std::move(outcome.error)});
                };
                writeTokens(std::move(r.accessToken), std::move(r.refreshToken), std::move(reply));
            } else {
                auto reply = [id = r.requestId, done](TokenWriteOutcome outcome) {
                    done(app::SecureStorageClearResponse{id, !outcome.error, std::move(outcome.error)});
                };
                clearTokens(std::move(reply));
            }
        },
        request);
}

QCoro::Task<std::optional<std::string>> SecretStoreTokenStorage::readAccessToken() {
    // The awaitable's resolver is the callback; co_await resumes this coroutine with the outcome
    // the queued read passes to it.
    CallbackAwaitable<TokenReadOutcome> outcome;
    readAccessToken(outcome.resolver());
    TokenReadOutcome result = co_await outcome;
    // A missing entry is not an error here: the task returns an empty optional.
    if (result.error) {
        throw SecretStoreException(*result.error);
    }
    co_return result.token;
}

QCoro::Task<std::optional<std::string>> SecretStoreTokenStorage::readRefreshToken() {
    CallbackAwaitable<TokenReadOutcome> outcome;
    readRefreshToken(outcome.resolver());
    TokenReadOutcome result = co_await outcome;
    if (result.error) {
        throw SecretStoreException(*result.error);
    }
    co_return result.token;
}

QCoro::Task<void> SecretStoreTokenStorage::writeTokens(std::string accessToken,
                                                       std::optional<std::string> refreshToken) {
    CallbackAwaitable<TokenWriteOutcome> outcome;
    writeTokens(std::move(accessToken), std::move(refreshToken), outcome.resolver());
    TokenWriteOutcome result = co_await outcome;
    if (result.error) {
        throw SecretStoreException(*result.error);
    }
}

QCoro::Task<void> SecretStoreTokenStorage::clearTokens() {
    CallbackAwaitable<TokenWriteOutcome> outcome;
    clearTokens(outcome.resolver());
    TokenWriteOutcome result = co_await outcome;
    // Clearing an empty store does not throw, as both deletes accept a missing entry.
    if (result.error) {
        throw SecretStoreException(*result.error);
    }
}

}  // namespace mivor::ui
