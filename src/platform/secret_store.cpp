#include "platform/secret_store.h"

#include "core/logger.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace morvane {

namespace {

template<typename JobT> QCoro::Task<JobT*> runJob(JobT* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text file
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}

// The name of an entry within the service. Windows' Credential Manager names an entry by a single
// target name, and QtKeychain makes that the key alone, leaving the service out: there, every data
// folder's token (and another program's entry of the same key) would be one and the same entry.
QString entryKey(const QString& service, const QString& key) {
#ifdef Q_OS_WIN
    return service + u'/' + key;
#else
    Q_UNUSED(service);
    return key;
#endif
}

bool isUnavailable(QKeychain::Error error) {
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, Logger& logger)
    : m_service(std::move(service)), m_logger(logger) {}

void KeychainSecretStore::fallBackToMemory(const QString& reason) {
    if (!m_memoryOnly)
        m_logger.log(QStringLiteral("SECRET STORE: no secret service available (") + reason +
                     QStringLiteral("); the session token is kept in memory only for this run"));
    m_memoryOnly = true;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    if (!m_memoryOnly) {
        auto* raw = new QKeychain::ReadPasswordJob(m_service);
        raw->setKey(entryKey(m_service, key));
        std::unique_ptr<QKeychain::ReadPasswordJob> job(co_await runJob(raw));
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        fallBackToMemory(job->errorString());
    }
    if (m_memory.contains(key))
        co_return m_memory.value(key);
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    if (!m_memoryOnly) {
        auto* raw = new QKeychain::WritePasswordJob(m_service);
        raw->setKey(entryKey(m_service, key));
        raw->setTextData(value);
        std::unique_ptr<QKeychain::WritePasswordJob> job(co_await runJob(raw));
        if (!isUnavailable(job->error()))
            co_return true;
        fallBackToMemory(job->errorString());
    }
    m_memory.insert(key, value);
    co_return false;
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    m_memory.remove(key);
    if (m_memoryOnly)
        co_return;
    auto* raw = new QKeychain::DeletePasswordJob(m_service);
    raw->setKey(entryKey(m_service, key));
    std::unique_ptr<QKeychain::DeletePasswordJob> job(co_await runJob(raw));
    if (isUnavailable(job->error()) && job->error() != QKeychain::CouldNotDeleteEntry)
        fallBackToMemory(job->errorString());
}

} // namespace morvane
