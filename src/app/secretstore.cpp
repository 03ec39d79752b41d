/*
 * Implements the in-memory and keyring secret stores and the key names they use. MemorySecretStore
 * answers synchronously from a map. KeychainSecretStore wraps each read, write or delete in a
 * qtkeychain job and hands it to runJob. runJob races the job's finished signal against a
 * single-shot timer, and a shared Pending record lets the callback run at most once and drops it
 * when a given context object has gone. In both stores, writing an empty value removes the entry.
 */
#include "app/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QPointer>
#include <QTimer>

#include <memory>

namespace qv::app {
namespace {

const QString kService = QStringLiteral("Quorvel");

// Starts `job` and calls `done` once: with the job's result, or with a
// failure when the keyring has not answered in time. A job that never ends
// is left to itself rather than deleted under a pending D-Bus call.
void runJob(QKeychain::Job* job, int timeoutMs, QObject* context, bool isRead, SecretCallback done)
{
    // Both lambdas share this record, so whichever of the time-out and the job's answer comes
    // first delivers the reply, and the later one is ignored through answered.
    struct Pending {
        bool answered = false;
        QPointer<QObject> context;
        // A QPointer reads null both when no context was given and when the context was destroyed.
        // This flag tells the two cases apart, so a call without a context still gets its answer.
        bool hasContext = false;
        SecretCallback done;
        void finish(const SecretReply& reply)
        {
            if (answered) return;
            answered = true;
            if (hasContext && !context) return;
            if (done) done(reply);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->hasContext = context != nullptr;
    pending->done = std::move(done);

    // The timer has no parent, and each lambda disposes of it with deleteLater.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [pending, timer] {
        timer->deleteLater();
        SecretReply reply;
        reply.error = QStringLiteral("Der Schlüsselbund antwortet nicht.");
        pending->finish(reply);
    });
    // The timer is the receiver, so this connection dies along with the timer. A job that finishes
    // after the time-out has been handled no longer reaches the lambda.
    QObject::connect(
        job, &QKeychain::Job::finished, timer, [pending, timer, isRead](QKeychain::Job* j) {
            // Stops the pending time-out, so that it cannot fire after the real answer.
            timer->stop();
            timer->deleteLater();
            SecretReply reply;
            if (j->error() == QKeychain::NoError) {
                reply.ok = true;
                // The cast holds because isRead is true only for the ReadPasswordJob that read()
                // creates.
                if (isRead) reply.value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            } else if (j->error() == QKeychain::EntryNotFound) {
                reply.ok = true;
            } else {
                reply.error = j->errorString();
            }
            pending->finish(reply);
        });
    job->setAutoDelete(true);
    // With no keyring, the job fails instead of keeping the secret somewhere else.
    job->setInsecureFallback(false);
    timer->start(timeoutMs);
    job->start();
}

} // namespace

// For example, an empty suffix gives "login", and the suffix "2" gives "login-2".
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

// The context is ignored, and done runs before read() returns. A missing key is ok without a
// value, which matches the keyring store's handling of EntryNotFound.
void MemorySecretStore::read(const QString& key, QObject*, SecretCallback done)
{
    SecretReply reply;
    if (!m_available) {
        reply.error = QStringLiteral("no keyring");
    } else {
        reply.ok = true;
        auto it = m_values.constFind(key);
        if (it != m_values.cend()) reply.value = *it;
    }
    if (done) done(reply);
}

// When the store is unavailable, nothing changes, and the reply carries only the error.
void MemorySecretStore::write(const QString& key, const QString& value, QObject*,
                              SecretCallback done)
{
    SecretReply reply;
    if (!m_available) {
        reply.error = QStringLiteral("no keyring");
    } else {
        reply.ok = true;
        if (value.isEmpty())
            m_values.remove(key);
        else
            m_values.insert(key, value);
    }
    if (done) done(reply);
}

KeychainSecretStore::KeychainSecretStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

void KeychainSecretStore::read(const QString& key, QObject* context, SecretCallback done)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    runJob(job, m_timeoutMs, context, true, std::move(done));
}

void KeychainSecretStore::write(const QString& key, const QString& value, QObject* context,
                                SecretCallback done)
{
    // An empty value becomes a delete job, matching MemorySecretStore's removal of the key.
    if (value.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        runJob(job, m_timeoutMs, context, false, std::move(done));
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(value);
    runJob(job, m_timeoutMs, context, false, std::move(done));
}

} // namespace qv::app
