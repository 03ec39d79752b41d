// A move whose acknowledgement is lost with the link: a proxy on loopback
// between the client and qvserver passes everything until the server's
// acknowledgement of the move, drops it and cuts the link. The next connect
// sends the move again; the server has it already and the client counts it
// as delivered, with no "move was faulty" message and the move stored once.

#include "e2efixture.h"

#include "net/frmsok.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/movefile.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::e2e;

namespace {

// Forwards loopback connections to the server; while armed, the first
// server frame that starts with cutAt is dropped and both links are cut.
class CuttingProxy : public QObject {
public:
    CuttingProxy(quint16 serverPort, QByteArray cutAt)
        : m_serverPort(serverPort), m_cutAt(std::move(cutAt))
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, &CuttingProxy::accept);
    }
    quint16 port() const { return m_listener.serverPort(); }
    bool armed = false;
    int cuts = 0;

private:
    void accept()
    {
        while (QTcpSocket* client = m_listener.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, m_serverPort);
            QPointer<QTcpSocket> c(client);
            QPointer<QTcpSocket> u(upstream);
            connect(client, &QTcpSocket::readyRead, this, [c, u] {
                if (u->state() != QAbstractSocket::ConnectedState && !u->waitForConnected(2000))
                    return;
                u->write(c->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, this, [this, c, u] {
                const QByteArray data = u->readAll();
                const qsizetype at = armed ? data.indexOf(m_cutAt) : -1;
                // The frame's 4-byte length stands before its text.
                if (at < 0) {
                    c->write(data);
                    return;
                }
                armed = false;
                ++cuts;
                c->write(data.left(std::max<qsizetype>(0, at - 4)));
                c->flush();
                c->abort();
                u->abort();
            });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
    QByteArray m_cutAt;
};

} // namespace

TEST(LostAcknowledgementE2E, AMoveTheServerStoredCountsAsDeliveredAtTheNextConnect)
{
    DemoServer server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    CuttingProxy proxy(server.port(), QByteArrayLiteral("GOK100002"));

    Client demo1(QStringLiteral("demo1"), proxy.port());
    QStringList messages;
    QObject::connect(&demo1.connection(), &net::TfrmSok::message, &demo1.connection(),
                     [&messages](const net::NetText& t) { messages << t.key; });
    ASSERT_TRUE(demo1.sync());

    // demo1 answers 1.d4 with e5 in game 100002; the acknowledgement is lost.
    proxy.armed = true;
    demo1.session().storeOwner().queueMove("100002;2;64440;e5;;;;;;;");
    demo1.session().games().sendNow();
    ASSERT_TRUE(waitFor([&] { return proxy.cuts == 1; }));
    ASSERT_TRUE(waitFor([&] { return !demo1.connection().loggedIn(); }));
    EXPECT_EQ(demo1.session().store().ZAU.size(), 1u) << "the move still waits to be sent";

    // The next connect sends it again: delivered, not faulty, stored once.
    ASSERT_TRUE(demo1.sync());
    ASSERT_TRUE(waitFor([&] {
        return demo1.connection().task() == net::Task::Idle && demo1.session().store().ZAU.empty();
    }));
    EXPECT_FALSE(messages.contains(QStringLiteral("errsyncmove")))
        << messages.join(u',').toStdString();
    std::vector<std::string> moves, sequences;
    store::LoadMoveFile(demo1.session().store().dataDir(), "100002", true, moves, sequences);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].substr(0, 5), "64440");
    const auto* game = demo1.session().store().OwnGames.find("100002");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->integer("aktanzzug"), 2);

    // A move the server does not have at that ply is still refused as faulty.
    demo1.session().storeOwner().queueMove("100002;2;63430;d5;;;;;;;");
    demo1.session().games().sendNow();
    ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("errsyncmove")); }));
}
