#pragma once

// Where passwords live. The program keeps no password in clear text in its
// files: the login and SOCKS passwords go to the system keyring, tests use
// the in-memory store.
//
// Every call is a job that answers later through its callback: the keyring
// may take its time (or show a prompt nobody sees), and the GUI thread never
// waits for it in a nested event loop.

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qv::app {

// The answer of one keyring job.
struct SecretReply {
    // The keyring answered; a read of a missing entry is ok without a value.
    bool ok = false;
    // A read's stored secret.
    std::optional<QString> value;
    // Why the job failed (no keyring, locked, refused, no answer in time).
    QString error;
};
using SecretCallback = std::function<void(const SecretReply&)>;

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Reads the secret of `key`. `done` runs once, unless `context` (may be
    // null) is destroyed first; it may run before read() returns.
    virtual void read(const QString& key, QObject* context, SecretCallback done) = 0;
    // Stores `value`; an empty value removes the entry.
    virtual void write(const QString& key, const QString& value, QObject* context,
                       SecretCallback done) = 0;
};

// Keys of the program's secrets; the profile suffix keeps profiles apart.
QString LoginSecretKey(const QString& profileSuffix);
QString SocksSecretKey(const QString& profileSuffix);

// Answers at once, from memory.
class MemorySecretStore final : public SecretStore {
public:
    void read(const QString& key, QObject* context, SecretCallback done) override;
    void write(const QString& key, const QString& value, QObject* context,
               SecretCallback done) override;

    // Tests: behave like a machine without a keyring.
    void setAvailable(bool on) { m_available = on; }
    const QMap<QString, QString>& values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
    bool m_available = true;
};

// The Secret Service through qtkeychain, service name "Quorvel". A job that
// has not answered after `timeoutMs` (a hidden unlock prompt, a daemon that
// hangs) fails with "Der Schlüsselbund antwortet nicht."; a missing daemon
// fails at once. No insecure fallback.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(int timeoutMs = 5000);
    void read(const QString& key, QObject* context, SecretCallback done) override;
    void write(const QString& key, const QString& value, QObject* context,
               SecretCallback done) override;

private:
    int m_timeoutMs;
};

} // namespace qv::app
