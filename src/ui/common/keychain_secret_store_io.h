#pragma once

// The desktop keyring through qtkeychain (Secret Service or KWallet over
// D-Bus). Never its plain-text fallback: without a keyring every operation
// fails with the library's error. Interface thread only.

#include "ui/common/secret_store_backend.h"

#include <QObject>

#include <memory>

namespace mivor::ui {

class KeychainSecretStore final : public SecretStoreBackend {
public:
    // Entries are filed under the service name.
    explicit KeychainSecretStore(QString service);
    ~KeychainSecretStore() override;

    void readEntry(const QString& key, Reply reply) override;
    void writeEntry(const QString& key, const QString& value, Reply reply) override;
    void deleteEntry(const QString& key, Reply reply) override;

private:
    void run(QKeychain::Job* job, Reply reply, bool isRead);

    QString m_service;
    // Context of the jobs' connections: replies stop when the store goes.
    std::unique_ptr<QObject> m_guard;
};

}  // namespace mivor::ui
