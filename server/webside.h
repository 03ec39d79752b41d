#pragma once

// The service's web site as far as the client uses it, served over plain
// HTTP/1.0 on loopback: the web login, member pictures, the update file
// with its detached signature, and plain pages for every other path the
// client opens in a browser (game and tournament pages among them).
//
// Files come only from two folders below the web root, "images/fotos" and
// "download", under names checked against a narrow pattern; nothing a
// request says ever becomes a path of its own.

#include "database.h"
#include "passwords.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QTcpSocket;
class QTimer;

namespace qv::server {

struct WebOptions {
    std::string root; // empty: no pictures and no update to download
    // The site's fixed basic-auth pair for the web login (the client's
    // default settings).
    std::string authUser = "quorvel";
    std::string authPassword = "FrostigerMorgentauZ5093";
    // A request must be complete this long after the connection opened;
    // an answer is dropped only when the peer takes nothing for idleTimeoutMs.
    int requestTimeoutMs = 15000;
    int idleTimeoutMs = 15000;
    // Connections served at once, in all and from one address (counted as
    // the game server counts them); more are closed at once, so the web side
    // cannot use up the descriptors the members' game links need.
    int maxConnections = 256;
    int maxPerAddress = 16;
    // Web logins: checked one at a time on a thread of the web side's own
    // (the game logins keep theirs); at most this many wait per address and
    // in all; failures slow the next check of that address and nick down as
    // on the game port.
    int maxWaitingLoginsPerAddress = 4;
    int maxWaitingLogins = 64;
    int freeLoginFailures = 3;
    int loginDelayStartMs = 250;
    int nickDelayCapMs = 1000;
    int addressDelayCapMs = 30000;
    // The cost of the stand-in check for unknown nicks (the accounts' count).
    int dummyIterations = 100000;
};

class WebSide : public QObject {
    Q_OBJECT
public:
    WebSide(Database& db, WebOptions options, QObject* parent = nullptr);
    ~WebSide() override;
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int connectionCount() const { return int(m_connections.size()); }
    // Bytes the web side holds for its connections: requests being read and
    // answers not yet taken by the peer.
    qint64 bufferedBytes() const;

    struct Request {
        Request() = default;
        Request(std::string m, std::string p, std::string q, std::string auth, std::string b,
                std::string from = {})
            : method(std::move(m)), path(std::move(p)), query(std::move(q)),
              authorization(std::move(auth)), body(std::move(b)), address(std::move(from))
        {}
        std::string method, path, query, authorization, body;
        std::string address; // the limits' key of the peer
    };
    struct Reply {
        Reply() = default;
        Reply(int s, std::string type, std::string b)
            : status(s), contentType(std::move(type)), body(std::move(b))
        {}
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        // A larger file goes out from here in pieces instead of from body.
        std::string filePath;
        qint64 fileSize = 0;
    };
    // Answers one parsed request (also for tests); a login reply may come
    // later, through done.
    void answer(const Request& request, const std::function<void(Reply)>& done);

private:
    struct Connection {
        std::string buffer;
        std::string address;
        QTimer* timer = nullptr;
        std::unique_ptr<QFile> file; // the rest of a file being sent
        bool answered = false;
    };
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
        qint64 notBeforeMs = 0;
    };
    struct PendingLogin {
        std::string address, nickKey, canonical, password;
        PasswordHash stored;
        bool known = false;
        std::function<void(Reply)> done;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void onBytesWritten(QTcpSocket* socket);
    void release(QTcpSocket* socket);
    void sendReply(QTcpSocket* socket, const Reply& reply, bool head);
    void pumpFile(QTcpSocket* socket);
    Reply page(const Request& request);
    Reply file(const std::string& folder, const std::string& name);
    void login(const Request& request, const std::function<void(Reply)>& done);
    void pumpLogins();
    void loginChecked(const PendingLogin& login, bool ok);
    qint64 delayFor(std::map<std::string, Failures>& table, const std::string& key, qint64 now);
    void fail(std::map<std::string, Failures>& table, const std::string& key, int capMs,
              qint64 now);

    Database& m_db;
    WebOptions m_options;
    QTcpServer m_server;
    std::map<QTcpSocket*, Connection> m_connections;
    std::map<std::string, int> m_perAddress;
    QThreadPool m_hashPool;
    QElapsedTimer m_monotonic;
    QTimer* m_loginTimer = nullptr;
    std::deque<PendingLogin> m_logins;
    bool m_hashing = false;
    PasswordHash m_dummy;
    std::map<std::string, Failures> m_addressFailures, m_nickFailures;
};

} // namespace qv::server
