#pragma once

// The seam under SecretStoreTokenStorage: one asynchronous read, write or
// delete of a named entry, answered with the secret store's own error code
// and text. The production backend is the desktop keyring through qtkeychain
// (keychain_secret_store_io.h); tests put a scripted store here.

#include <qt6keychain/keychain.h>

#include <QString>

#include <functional>

namespace mivor::ui {

struct SecretStoreReply {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    // The entry's value, for a successful read.
    QString value;
};

class SecretStoreBackend {
public:
    using Reply = std::function<void(SecretStoreReply)>;

    virtual ~SecretStoreBackend() = default;

    // Each operation calls `reply` exactly once, on the interface thread,
    // unless the backend is destroyed first. Implementations may reply
    // before returning.
    virtual void readEntry(const QString& key, Reply reply) = 0;
    virtual void writeEntry(const QString& key, const QString& value, Reply reply) = 0;
    virtual void deleteEntry(const QString& key, Reply reply) = 0;
};

}  // namespace mivor::ui
