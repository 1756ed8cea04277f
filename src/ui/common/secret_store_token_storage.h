#pragma once

// The access and refresh tokens in the platform's secret store (the desktop
// keyring), under the entries "<prefix>_access_token" and
// "<prefix>_refresh_token" ("mivor_..." in the application). The worker
// cannot reach the keyring; the worker client answers its secret-store
// requests here, and reads the refresh token at start-up.
//
// Every operation is asynchronous and they run one at a time, in the order
// they were asked for: a write that is still running when a clear arrives
// ends before the clear starts, so a token refresh racing a logout cannot
// leave tokens behind. A missing entry reads as no token and deletes as
// success; every other failure of the store is passed on with the store's
// own text, without retry. Tokens are never logged.
//
// Interface thread only. Operations still queued or running when the
// storage is destroyed are dropped: their callbacks are never called (an
// awaiting coroutine stays suspended).

#include "application/workers/dto/secret_store_messages.h"
#include "core/errors.h"
#include "ui/common/secret_store_backend.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {

// A failure of the secret store; what() and message() are the store's text.
class SecretStoreException : public core::Error {
public:
    explicit SecretStoreException(const std::string& text) : core::Error(text, text) {}
};

struct TokenReadOutcome {
    // The token; absent when none is stored or on failure.
    std::optional<std::string> token;
    // The store's failure text; absent on success.
    std::optional<std::string> error;
};

struct TokenWriteOutcome {
    // The store's failure text; absent on success.
    std::optional<std::string> error;
};

class SecretStoreTokenStorage {
public:
    using ReadCallback = std::function<void(TokenReadOutcome)>;
    using WriteCallback = std::function<void(TokenWriteOutcome)>;
    using ResponseCallback = std::function<void(app::SecureStorageResponse)>;

    // `backend` null: the desktop keyring (KeychainSecretStore) with the
    // prefix as its service name.
    explicit SecretStoreTokenStorage(const std::string& prefix = "mivor",
                                     std::shared_ptr<SecretStoreBackend> backend = nullptr);
    ~SecretStoreTokenStorage();

    SecretStoreTokenStorage(const SecretStoreTokenStorage&) = delete;
    SecretStoreTokenStorage& operator=(const SecretStoreTokenStorage&) = delete;

    const std::string& accessTokenEntry() const;
    const std::string& refreshTokenEntry() const;

    // Callback forms: queued; `done` is called once, on the interface thread,
    // when the operation has ended.
    void readAccessToken(ReadCallback done);
    void readRefreshToken(ReadCallback done);
    // Writes the access entry, then the refresh entry when a refresh token is
    // given (absent leaves the stored one). A failure of the first write
    // skips the second.
    void writeTokens(std::string accessToken, std::optional<std::string> refreshToken, WriteCallback done);
    // Deletes the access entry, then the refresh entry; a failure of the first
    // skips the second.
    void clearTokens(WriteCallback done);

    // Answers one secret-store request of the worker (queued like the
    // others): a response of the request's kind with its id; a store failure
    // gives success false with the store's text.
    void answer(app::SecureStorageRequest request, ResponseCallback done);

    // Coroutine forms of the same queued operations; a store failure is
    // thrown as SecretStoreException.
    QCoro::Task<std::optional<std::string>> readAccessToken();
    QCoro::Task<std::optional<std::string>> readRefreshToken();
    QCoro::Task<void> writeTokens(std::string accessToken, std::optional<std::string> refreshToken);
    QCoro::Task<void> clearTokens();

private:
    struct State;

    void readEntry(bool access, ReadCallback done);

    std::shared_ptr<State> m_state;
};

}  // namespace mivor::ui
