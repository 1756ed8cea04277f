#pragma once

// The exchange through which the worker reaches the platform's secret store:
// the worker sends a request carrying its own id, the interface thread does the
// work and answers with a response carrying that id back. These messages are
// not worker requests or responses: they have no budget and their
// constructors check nothing.
//
// Tokens travel in these structs and nowhere else; nothing here renders a
// message as text, and no message of this file may ever be logged.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace mivor::app {

// Names a token in the secret store.
enum class SecureStorageKey { accessToken, refreshToken };

// The key's name as the secret store files it: "accessToken" or "refreshToken".
constexpr std::string_view secureStorageKeyName(SecureStorageKey key) noexcept {
    return key == SecureStorageKey::accessToken ? "accessToken" : "refreshToken";
}

// Asks for one token.
struct SecureStorageGetRequest {
    std::string requestId;
    SecureStorageKey key = SecureStorageKey::accessToken;

    bool operator==(const SecureStorageGetRequest&) const = default;
};

// Stores the access token and, when present, the refresh token; an absent
// refresh token leaves the stored one unchanged.
struct SecureStorageSetRequest {
    std::string requestId;
    std::string accessToken;
    std::optional<std::string> refreshToken;

    bool operator==(const SecureStorageSetRequest&) const = default;
};

// Removes both tokens.
struct SecureStorageClearRequest {
    std::string requestId;

    bool operator==(const SecureStorageClearRequest&) const = default;
};

// Answers a get. On success `value` is the token, absent when none is stored;
// on failure `value` is absent and `error` holds the failure's text.
struct SecureStorageGetResponse {
    std::string requestId;
    bool success = false;
    std::optional<std::string> value;
    std::optional<std::string> error;

    bool operator==(const SecureStorageGetResponse&) const = default;
};

// Answers a set; `error` is the failure's text, absent on success.
struct SecureStorageSetResponse {
    std::string requestId;
    bool success = false;
    std::optional<std::string> error;

    bool operator==(const SecureStorageSetResponse&) const = default;
};

// Answers a clear; `error` is the failure's text, absent on success.
struct SecureStorageClearResponse {
    std::string requestId;
    bool success = false;
    std::optional<std::string> error;

    bool operator==(const SecureStorageClearResponse&) const = default;
};

// Any of the three requests, as the worker hands them to whoever carries them
// to the interface thread.
using SecureStorageRequest =
    std::variant<SecureStorageGetRequest, SecureStorageSetRequest, SecureStorageClearRequest>;

// Any of the three responses, as they come back to the worker.
using SecureStorageResponse =
    std::variant<SecureStorageGetResponse, SecureStorageSetResponse, SecureStorageClearResponse>;

namespace detail {
template <typename T>
inline constexpr bool kSecretStoreMessage =
    std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T> &&
    std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;
}  // namespace detail

static_assert(detail::kSecretStoreMessage<SecureStorageGetRequest>);
static_assert(detail::kSecretStoreMessage<SecureStorageSetRequest>);
static_assert(detail::kSecretStoreMessage<SecureStorageClearRequest>);
static_assert(detail::kSecretStoreMessage<SecureStorageGetResponse>);
static_assert(detail::kSecretStoreMessage<SecureStorageSetResponse>);
static_assert(detail::kSecretStoreMessage<SecureStorageClearResponse>);
static_assert(detail::kSecretStoreMessage<SecureStorageRequest>);
static_assert(detail::kSecretStoreMessage<SecureStorageResponse>);

}  // namespace mivor::app
