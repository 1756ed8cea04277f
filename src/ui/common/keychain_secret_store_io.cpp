/*
 * Reads, writes and deletes keyring entries as qtkeychain jobs filed under the store's service
 * name, each reporting back once through its Reply. All three operations go through run, which
 * sets up the job, turns its finished signal into a SecretStoreReply and starts it.
 */
#include "ui/common/keychain_secret_store_io.h"

#include <utility>

namespace mivor::ui {

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)), m_guard(std::make_unique<QObject>()) {}

KeychainSecretStore::~KeychainSecretStore() = default;

void KeychainSecretStore::readEntry(const QString& key, Reply reply) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    run(job, std::move(reply), true);
}

void KeychainSecretStore::writeEntry(const QString& key, const QString& value, Reply reply) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    run(job, std::move(reply), false);
}

void KeychainSecretStore::deleteEntry(const QString& key, Reply reply) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    run(job, std::move(reply), false);
}

// The job deletes itself once finished. Its reply is tied to m_guard, so if the store is destroyed
// before a job finishes, the connection goes with it and that reply never runs. Only a read that
// succeeds carries a value, and the cast holds because only readEntry passes isRead.
void KeychainSecretStore::run(QKeychain::Job* job, Reply reply, bool isRead) {
    // Tokens must never land in a plain file.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, m_guard.get(),
                     [reply = std::move(reply), isRead](QKeychain::Job* finished) {
                         SecretStoreReply result;
                         result.error = finished->error();
                         result.errorString = finished->errorString();
                         if (isRead && result.error == QKeychain::NoError) {
                             result.value = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
                         }
                         reply(std::move(result));
                     });
    job->start();
}

}  // namespace mivor::ui
