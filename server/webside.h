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

#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <map>
#include <string>

class QTcpSocket;

namespace qv::server {

struct WebOptions {
    std::string root; // empty: no pictures and no update to download
    // The site's fixed basic-auth pair for the web login (the client's
    // default settings).
    std::string authUser = "quorvel";
    std::string authPassword = "FrostigerMorgentauZ5093";
    int requestTimeoutMs = 15000;
};

class WebSide : public QObject {
    Q_OBJECT
public:
    WebSide(Database& db, WebOptions options, QObject* parent = nullptr);
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    struct Request {
        std::string method, path, query, authorization, body;
    };
    struct Reply {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
    };
    // Answers one parsed request (also for tests); a login reply may come
    // later, through done.
    void answer(const Request& request, const std::function<void(Reply)>& done);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Reply page(const Request& request);
    Reply file(const std::string& folder, const std::string& name);
    void login(const Request& request, const std::function<void(Reply)>& done);

    Database& m_db;
    WebOptions m_options;
    QTcpServer m_server;
    std::map<QTcpSocket*, std::string> m_buffers;
};

} // namespace qv::server
