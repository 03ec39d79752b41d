/*
 * Hosts a database and GameServer on a private QThread. A QObject moved to that thread is the
 * target of blocking queued calls, so setup, run() and teardown all execute there while the test
 * thread waits. The constructor returns only once the listening port is known. login() drives a
 * LeanClient from the test thread against that port.
 */
#include "serverharness.h"

#include "store/fields.h"

#include <gtest/gtest.h>

#include <QMetaObject>

namespace qv::server::test {

ServerHarness::ServerHarness(bool demo, ServerOptions options)
{
    m_path = m_dir.filePath(QStringLiteral("server.db")).toStdString();
    m_clock.set(1'800'000'000); // a fixed "now" makes think times exact
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The blocking call waits for the lambda, so m_port is set before the constructor returns.
    QMetaObject::invokeMethod(
        m_context,
        [this, demo, options] {
            m_db = std::make_unique<Database>();
            m_db->open(m_path);
            if (demo) createDemoData(*m_db, m_clock, kTestIterations);
            m_server = std::make_unique<GameServer>(*m_db, m_clock, options);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
}

ServerHarness::~ServerHarness()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // The server is reset first because it holds a reference to *m_db.
            m_server.reset();
            m_db.reset();
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ServerHarness::run(const std::function<void(Database&)>& fn)
{
    QMetaObject::invokeMethod(
        m_context, [this, &fn] { fn(*m_db); }, Qt::BlockingQueuedConnection);
}

void ServerHarness::addUser(const std::string& nick, bool admin)
{
    run([&](Database& db) {
        NewAccount a;
        a.nick = nick;
        // The password equals the nick, which login() relies on.
        a.password = nick;
        a.admin = admin;
        a.iterations = kTestIterations;
        createAccount(db, a);
    });
}

std::unique_ptr<LeanClient> ServerHarness::login(const std::string& nick, const std::string& source)
{
    auto c = std::make_unique<LeanClient>();
    EXPECT_TRUE(c->connectFrom(source, "127.0.0.1", m_port));
    EXPECT_TRUE(c->handshake());
    const std::string reply = c->login(nick, nick);
    EXPECT_EQ(reply.substr(0, 3), "COK") << nick << ": " << reply;
    return c;
}

std::string field(const std::string& frame, int n)
{
    // Clamping to size keeps substr from throwing on frames shorter than three characters; "PSA1"
    // gives payload "1".
    return store::SplitField(std::string_view(frame).substr(std::min<std::size_t>(3, frame.size())),
                             ';', n);
}

} // namespace qv::server::test
