#pragma once

// The reachability probe before connecting: one ICMP echo (56 data bytes,
// TTL 64, 4000 ms) to the server host. It needs an unprivileged ICMP datagram
// socket (Linux allows them to the groups in net.ipv4.ping_group_range);
// where the kernel refuses one, the probe reports itself unavailable and the
// caller connects without probing.

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace qv::net {

class IcmpProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kDataBytes = 56;
    static constexpr int kTimeoutMs = 4000;
    static constexpr int kTtl = 64;

    explicit IcmpProbe(QObject* parent = nullptr);
    ~IcmpProbe() override;

    // Resolves host and sends one echo; emits exactly one of the signals.
    void probe(const QString& host);
    void cancel();

Q_SIGNALS:
    void replied();
    void failed(const QString& reason);
    // No unprivileged ICMP here (or no IPv4 address): connect without probing.
    void unavailable(const QString& reason);

private:
    void sendEcho(quint32 ipv4);
    void readReply();
    void finish();

    int m_fd = -1;
    int m_lookupId = -1;
    quint16 m_sequence = 0;
    bool m_running = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_timer;
};

} // namespace qv::net
