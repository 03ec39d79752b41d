#pragma once

// SOCKS 4 and 4A, which QNetworkProxy does not speak: the client connects to
// the proxy itself, sends one CONNECT request and reads the proxy's 8-byte
// answer; after a granted answer the socket carries the server's bytes.
//
// SOCKS 4 carries an IPv4 address, so a host name is resolved here first;
// SOCKS 4A sends the name and lets the proxy resolve it.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QTcpSocket>

namespace qv::net {

// The CONNECT request. For SOCKS 4 `target` must be an IPv4 address; for 4A
// a host name (an IPv4 address is sent as in SOCKS 4). Empty when SOCKS 4 is
// asked for anything but an IPv4 address.
QByteArray socks4Request(bool version4a, const QString& target, quint16 port,
                         const QString& userId);

enum class Socks4Reply { Incomplete, Granted, Rejected, Malformed };

// Reads the 8-byte answer at the front of `bytes`; `code` receives its
// status byte (90 granted, 91 rejected, 92/93 identd failures).
Socks4Reply parseSocks4Reply(const QByteArray& bytes, int* code = nullptr);

// The text shown after "sockserror" for a failed answer.
QString socks4ReplyText(int code);

// Drives the handshake on a socket that is connected to the proxy. Emits
// exactly one of established (with the bytes the proxy already passed on
// after its answer) or failed.
class Socks4Handshake : public QObject {
    Q_OBJECT
public:
    Socks4Handshake(QTcpSocket* socket, bool version4a, QString host, quint16 port, QString userId,
                    QObject* parent = nullptr);

    // Sends the request (after resolving the host for SOCKS 4).
    void start();
    bool isRunning() const { return m_running; }
    // Called by the owner when the socket has data while the handshake runs.
    void readAvailable();

Q_SIGNALS:
    void established(const QByteArray& rest);
    void failed(const QString& message);

private:
    void sendRequest(const QString& target);
    void fail(const QString& message);

    QPointer<QTcpSocket> m_socket;
    bool m_version4a;
    QString m_host;
    quint16 m_port;
    QString m_userId;
    QByteArray m_answer;
    bool m_running = false;
    int m_lookupId = -1;
};

} // namespace qv::net
