#include "app/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace qv::app {
namespace {

const QString kService = QStringLiteral("Quorvel");

// Runs a keychain job to its end with the event loop going, but never longer
// than timeoutMs: a keyring that does not answer must not freeze the start.
bool runJob(QKeychain::Job& job, int timeoutMs, QString* error)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        *error = QStringLiteral("Der Schlüsselbund antwortet nicht.");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        *error = job.errorString();
        return false;
    }
    error->clear();
    return true;
}

} // namespace

QString LoginSecretKey(const QString& profileSuffix)
{
    return profileSuffix.isEmpty() ? QStringLiteral("login")
                                   : QStringLiteral("login-") + profileSuffix;
}

QString SocksSecretKey(const QString& profileSuffix)
{
    return profileSuffix.isEmpty() ? QStringLiteral("socks")
                                   : QStringLiteral("socks-") + profileSuffix;
}

std::optional<QString> MemorySecretStore::readSecret(const QString& key)
{
    if (!m_available) return std::nullopt;
    auto it = m_values.constFind(key);
    if (it == m_values.cend()) return std::nullopt;
    return *it;
}

bool MemorySecretStore::writeSecret(const QString& key, const QString& value)
{
    if (!m_available) return false;
    if (value.isEmpty())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    return true;
}

void MemorySecretStore::setAvailable(bool on)
{
    m_available = on;
    m_error = on ? QString() : QStringLiteral("no keyring");
}

KeychainSecretStore::KeychainSecretStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

std::optional<QString> KeychainSecretStore::readSecret(const QString& key)
{
    if (!isAvailable()) return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    if (!runJob(job, m_timeoutMs, &m_error)) {
        if (job.error() == QKeychain::EntryNotFound) m_error.clear();
        return std::nullopt;
    }
    return job.textData();
}

bool KeychainSecretStore::writeSecret(const QString& key, const QString& value)
{
    if (!isAvailable()) return false;
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(key);
        return runJob(job, m_timeoutMs, &m_error) || job.error() == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    return runJob(job, m_timeoutMs, &m_error);
}

bool KeychainSecretStore::isAvailable()
{
    if (!m_available) {
        // One read of a key that need not exist tells whether anybody answers.
        QKeychain::ReadPasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(QStringLiteral("probe"));
        const bool ok = runJob(job, m_timeoutMs, &m_error);
        const bool answered = ok || job.error() == QKeychain::EntryNotFound;
        if (answered)
            m_error.clear();
        else
            m_error = QStringLiteral("Secret Service nicht erreichbar: ") + m_error;
        m_available = answered;
    }
    return *m_available;
}

} // namespace qv::app
