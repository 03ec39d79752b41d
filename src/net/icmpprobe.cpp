/*
 * Checks whether a host answers one ICMP echo. probe() resolves the name asynchronously,
 * sendEcho() opens an unprivileged datagram ICMP socket and sends to the first IPv4 address, and
 * readReply() waits on a socket notifier for the matching reply while a single-shot timer bounds
 * the wait. finish() is the one teardown path: it clears m_running, stops the timer, drops the
 * notifier and closes the socket, and each outcome calls it before emitting its signal. cancel()
 * and the destructor tear down without emitting anything.
 */
#include "net/icmpprobe.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::net {

IcmpProbe::IcmpProbe(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kTimeoutMs);
    // finish() runs before the signal, so a reply arriving after the timeout finds no notifier and
    // cannot emit replied() as well.
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish();
        Q_EMIT failed(QStringLiteral("timeout"));
    });
}

IcmpProbe::~IcmpProbe()
{
    cancel();
}

void IcmpProbe::cancel()
{
    if (m_lookupId >= 0) QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    finish();
}

void IcmpProbe::finish()
{
    m_running = false;
    m_timer->stop();
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void IcmpProbe::probe(const QString& host)
{
    // Starting again tears down any lookup or socket still in flight, so only the newest probe can
    // emit.
    cancel();
    m_running = true;
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        m_lookupId = -1;
        if (!m_running) return;
        if (info.error() != QHostInfo::NoError) {
            finish();
            Q_EMIT failed(info.errorString());
            return;
        }
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                sendEcho(a.toIPv4Address());
                return;
            }
        finish();
        Q_EMIT unavailable(QStringLiteral("no IPv4 address"));
    });
}

void IcmpProbe::sendEcho(quint32 ipv4)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (m_fd < 0) {
        // errno is read before finish(), because finish() calls close() and that could overwrite
        // it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        finish();
        Q_EMIT unavailable(reason);
        return;
    }
    const int ttl = kTtl;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    unsigned char packet[sizeof(icmphdr) + kDataBytes] = {};
    auto* hdr = reinterpret_cast<icmphdr*>(packet);
    hdr->type = ICMP_ECHO;
    // The sequence is a quint16 and wraps after 65535; readReply() accepts only a reply carrying
    // the number sent last.
    hdr->un.echo.sequence = htons(++m_sequence);
    for (int i = 0; i < kDataBytes; ++i)
        packet[sizeof(icmphdr) + i] = static_cast<unsigned char>(i);
    // The kernel fills in the identifier and the checksum of a datagram echo.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        finish();
        Q_EMIT failed(reason);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readReply(); });
    m_timer->start();
}

void IcmpProbe::readReply()
{
    unsigned char buf[512];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    // Short reads and errors such as EAGAIN (n is -1) are ignored; the notifier and the timer keep
    // running, so the probe waits for the next datagram or the timeout.
    if (n < static_cast<ssize_t>(sizeof(icmphdr))) return;
    const auto* hdr = reinterpret_cast<const icmphdr*>(buf);
    if (hdr->type != ICMP_ECHOREPLY || ntohs(hdr->un.echo.sequence) != m_sequence) return;
    finish();
    Q_EMIT replied();
}

} // namespace qv::net
