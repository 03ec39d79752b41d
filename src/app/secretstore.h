#pragma once

// Where passwords live. The program keeps no password in clear text in its
// files: the login and SOCKS passwords go to the system keyring, tests use
// the in-memory store.

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace qv::app {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored secret, std::nullopt when there is none or on failure
    // (errorString() tells which).
    virtual std::optional<QString> readSecret(const QString& key) = 0;
    // Stores `value`; an empty value removes the entry. False on failure.
    virtual bool writeSecret(const QString& key, const QString& value) = 0;
    // False when the store cannot be reached at all (no keyring running).
    virtual bool isAvailable() = 0;
    virtual QString errorString() const = 0;
};

// Keys of the program's secrets; the profile suffix keeps profiles apart.
QString LoginSecretKey(const QString& profileSuffix);
QString SocksSecretKey(const QString& profileSuffix);

class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> readSecret(const QString& key) override;
    bool writeSecret(const QString& key, const QString& value) override;
    bool isAvailable() override { return m_available; }
    QString errorString() const override { return m_error; }

    // Tests: behave like a machine without a keyring.
    void setAvailable(bool on);
    const QMap<QString, QString>& values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
    bool m_available = true;
    QString m_error;
};

// The Secret Service through qtkeychain, service name "Quorvel". Each call
// waits for the keyring at most `timeoutMs` with the event loop running; a
// missing daemon fails at once, never hangs. No insecure fallback.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(int timeoutMs = 5000);
    std::optional<QString> readSecret(const QString& key) override;
    bool writeSecret(const QString& key, const QString& value) override;
    bool isAvailable() override;
    QString errorString() const override { return m_error; }

private:
    int m_timeoutMs;
    QString m_error;
    std::optional<bool> m_available;
};

} // namespace qv::app
