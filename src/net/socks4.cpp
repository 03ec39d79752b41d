/*
 * Builds the SOCKS 4/4A CONNECT request, reads the proxy's 8-byte answer and drives the handshake
 * on a socket already connected to the proxy. start resolves a name to IPv4 only when SOCKS 4
 * needs an address, then sendRequest writes the request. The owner feeds readAvailable until the
 * answer is complete. Either established or failed ends the run, and m_running makes late lookups
 * and reads do nothing.
 */
#include "net/socks4.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QUrl>

namespace qv::net {

QByteArray socks4Request(bool version4a, const QString& target, quint16 port, const QString& userId)
{
    QByteArray req;
    // Layout: version 4, command, port big-endian, four address bytes, user id and NUL, then for
    // 4A the name and a NUL; port 443 gives 0x01, 0xBB.
    req.append(char(4));
    req.append(char(1)); // CONNECT
    req.append(char(port >> 8));
    req.append(char(port & 0xFF));
    QHostAddress address;
    const bool isV4 =
        address.setAddress(target) && address.protocol() == QAbstractSocket::IPv4Protocol;
    if (isV4) {
        const quint32 ip = address.toIPv4Address();
        req.append(char(ip >> 24)).append(char(ip >> 16)).append(char(ip >> 8)).append(char(ip));
    } else if (version4a) {
        // 0.0.0.x with x non-zero tells the proxy that a name follows.
        req.append(char(0)).append(char(0)).append(char(0)).append(char(1));
    } else {
        return {};
    }
    const QByteArray user = userId.toUtf8();
    // The user id is cut at its first NUL, which would end the field early: "ab\0c" sends "ab".
    req.append(user.left(user.indexOf('\0') < 0 ? user.size() : user.indexOf('\0')));
    req.append(char(0));
    if (!isV4) {
        // A name that toAce cannot convert is sent as its Latin-1 bytes.
        req.append(QUrl::toAce(target).isEmpty() ? target.toLatin1() : QUrl::toAce(target));
        req.append(char(0));
    }
    return req;
}

Socks4Reply parseSocks4Reply(const QByteArray& bytes, int* code)
{
    // Until all 8 bytes are there, code is left untouched.
    if (bytes.size() < 8) return Socks4Reply::Incomplete;
    const int status = static_cast<unsigned char>(bytes[1]);
    // code is set even for a malformed answer, so the error text can show the byte.
    if (code) *code = status;
    if (bytes[0] != 0) return Socks4Reply::Malformed;
    // Only status 90 grants; any other status after a zero first byte is a rejection.
    return status == 90 ? Socks4Reply::Granted : Socks4Reply::Rejected;
}

QString socks4ReplyText(int code)
{
    switch (code) {
    case 91:
        return QStringLiteral("request rejected or failed (91)");
    case 92:
        return QStringLiteral("request rejected, the proxy cannot reach identd on the client (92)");
    case 93:
        return QStringLiteral("request rejected, identd reports a different user id (93)");
    default:
        return QStringLiteral("malformed SOCKS 4 answer (%1)").arg(code);
    }
}

Socks4Handshake::Socks4Handshake(QTcpSocket* socket, bool version4a, QString host, quint16 port,
                                 QString userId, QObject* parent)
    : QObject(parent), m_socket(socket), m_version4a(version4a), m_host(std::move(host)),
      m_port(port), m_userId(std::move(userId))
{}

void Socks4Handshake::start()
{
    m_running = true;
    m_answer.clear();
    QHostAddress address;
    if (m_version4a ||
        (address.setAddress(m_host) && address.protocol() == QAbstractSocket::IPv4Protocol)) {
        sendRequest(m_host);
        return;
    }
    // The callback clears m_lookupId and checks m_running, since fail may have ended the handshake
    // meanwhile.
    m_lookupId = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo& info) {
        m_lookupId = -1;
        if (!m_running) return;
        // The first IPv4 address wins; IPv6 results are skipped.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                sendRequest(a.toString());
                return;
            }
        fail(QStringLiteral("SOCKS 4 needs an IPv4 address for %1").arg(m_host));
    });
}

void Socks4Handshake::sendRequest(const QString& target)
{
    if (!m_socket) {
        fail(QStringLiteral("socket closed"));
        return;
    }
    const QByteArray req = socks4Request(m_version4a, target, m_port, m_userId);
    if (req.isEmpty()) {
        fail(QStringLiteral("SOCKS 4 needs an IPv4 address for %1").arg(target));
        return;
    }
    m_socket->write(req);
}

void Socks4Handshake::readAvailable()
{
    if (!m_running || !m_socket) return;
    // Reads no more than the bytes still missing from the answer, so server bytes behind it stay
    // in the socket for readAll.
    m_answer.append(m_socket->read(8 - m_answer.size()));
    int code = 0;
    switch (parseSocks4Reply(m_answer, &code)) {
    case Socks4Reply::Incomplete:
        return;
    case Socks4Reply::Granted:
        m_running = false;
        Q_EMIT established(m_socket->readAll());
        return;
    case Socks4Reply::Rejected:
    case Socks4Reply::Malformed:
        fail(socks4ReplyText(code));
        return;
    }
}

void Socks4Handshake::fail(const QString& message)
{
    m_running = false;
    // Aborting a pending lookup keeps its callback from sending after the failure.
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    Q_EMIT failed(message);
}

} // namespace qv::net
