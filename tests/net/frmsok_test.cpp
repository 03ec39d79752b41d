// The link: handshake, framing over a real loopback socket, keep-alive,
// endpoint choice and fallback, the send limits and the send trace.

#include "sokfakes.h"

#include "app/trace.h"
#include "store/fields.h"
#include "store/localstore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace qv::net;
using namespace qv::net::test;

namespace {

// The tests below use sok, peer, clock, app and the recording members routes, status, notice and
// wait, all inherited from SokFixture.
class LinkTest : public SokFixture {};

// Sends bytes as their own TCP read on the client side.
void sendSeparately(ScriptedPeer& peer, TfrmSok& sok, const QByteArray& bytes)
{
    peer.sendRaw(bytes);
    // flush pushes the bytes out now rather than on the next event loop pass.
    peer.client->flush();
    // The fill before the write is the baseline; waiting until it grows makes sure this piece was
    // read on its own before the caller sends the next, so the link sees separate chunks. The
    // wait's result is ignored: after 1000 ms the caller goes on anyway.
    const std::size_t held = sok.zovpuffer.fill();
    waitFor([&sok, held] { return sok.zovpuffer.fill() > held; }, 1000);
}

} // namespace

TEST_F(LinkTest, HandshakeAnswersTheGreetingAndSendsThePaddedLogin)
{
    connectAndLogin();
    // The login frame pads name and password with spaces to a fixed width, so "anna" here and
    // "neu" in the login check fill the same columns.
    EXPECT_EQ(peer.answer, QByteArray(protocol::kClientAnswer.data(), 10));
    ASSERT_EQ(peer.received.size(), 1);
    EXPECT_EQ(peer.received.first(), QStringLiteral("CONanna           geheim         "));
    EXPECT_EQ(routes.connected, QList<bool>{true});
    EXPECT_TRUE(sok->connectionLog.contains(QStringLiteral("Connect OK Client wurde akzeptiert")));
    EXPECT_FALSE(sok->loggedIn()); // only the login reply logs in
}

TEST_F(LinkTest, SendTraceMasksTheLoginPassword)
{
    // The trace the member switches on keeps the whole requests.
    QTemporaryDir traceDir;
    const QString traceFile = traceDir.filePath(QStringLiteral("debug.log"));
    // The file trace is on only around the login, so the file holds that login's requests.
    qv::app::SetTraceFile(true, traceFile);
    qv::app::ClearTrace();
    connectAndLogin();
    qv::app::SetTraceFile(false);
    QFile file(traceFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QString traced;
    // File lines with the "*X* " marker hold a request after it, hex-encoded and shifted;
    // StoreUnshift and then hexDecode give the text back, and all such texts are joined for the
    // checks.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const int at = int(line.indexOf(QStringLiteral("*X* ")));
        if (at < 0) continue;
        const std::string shifted = line.mid(at + 4).toStdString();
        traced += QString::fromStdString(qv::store::hexDecode(qv::store::StoreUnshift(shifted)));
    }
    // The password field turns into stars of the same padded width while the name stays readable;
    // neither the file nor the in-memory buffer may hold the password.
    EXPECT_TRUE(
        traced.contains(QStringLiteral("A: TfrmSok.Sende: CONanna           ***************")));
    EXPECT_FALSE(traced.contains(QStringLiteral("geheim")));
    for (const QString& line : qv::app::TraceBuffer())
        EXPECT_FALSE(line.contains(QStringLiteral("geheim")));
}

TEST_F(LinkTest, TheInMemoryTraceKeepsCodesAndLengthsNotBodies)
{
    // What a fault saves without asking (the in-memory trace) holds no mail
    // body, chat line or reply text; the member's own trace file does.
    QTemporaryDir traceDir;
    const QString traceFile = traceDir.filePath(QStringLiteral("debug.log"));
    qv::app::SetTraceFile(true, traceFile);
    qv::app::ClearTrace();
    connectAndLogin();
    // One outgoing mail and two incoming chat commands carry the same text; the second command has
    // leading whitespace and a line break before CHA and is still expected to count as CHA.
    const QString secret = QStringLiteral("Treffpunkt Bahnhof um acht");
    sok->Sende(QStringLiteral("MSSbert;Betreff;") + secret);
    sok->HandleCMD(QStringLiteral("CHAanna: ") + secret);
    sok->HandleCMD(QStringLiteral(" \r\nCHA") + secret);
    qv::app::SetTraceFile(false);

    const QStringList memory = qv::app::TraceBuffer();
    for (const QString& line : memory) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("*X* "))) << line.toStdString();
    }
    // In memory each request keeps its command code and a part in parentheses in place of the
    // body: one line for the MSS send, one per CHA command. No in-memory line may carry the file
    // trace's "*X* " marker.
    EXPECT_EQ(memory.filter(QStringLiteral("A: TfrmSok.Sende: MSS (")).size(), 1);
    EXPECT_EQ(memory.filter(QStringLiteral("A: TfrmSok.HandleCMD cmd:CHA (")).size(), 2);
    // The error log written from the buffer must be free of the text too, while the file trace
    // written at the same time keeps it.
    const QString saved = qv::app::SaveTraceBuffer(traceDir.path());
    QFile errorLog(saved);
    ASSERT_TRUE(errorLog.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(errorLog.readAll()).contains(secret));

    QFile file(traceFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(secret));
}

TEST_F(LinkTest, TwoFramesInOneChunkAreBothDispatchedInOrder)
{
    connectAndLogin();
    // Both frames go out in one write; the chat route must see them in sending order.
    peer.sendRaw(frameOf(QStringLiteral("CHAeins")) + frameOf(QStringLiteral("CHAzwei")));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 2; }));
    EXPECT_EQ(routes.chat, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
}

TEST_F(LinkTest, FrameOverThreeChunksIsDispatchedWithItsLastByte)
{
    connectAndLogin();
    // f is 4 length bytes plus the body. After pieces of 3 and 5 bytes the buffer holds 8 (the
    // whole prefix and 4 body bytes) and nothing is dispatched; the last piece completes the
    // frame.
    const QByteArray f = frameOf(QStringLiteral("CHAdrei Teile"));
    sendSeparately(peer, *sok, f.left(3));
    sendSeparately(peer, *sok, f.mid(3, 5));
    EXPECT_TRUE(routes.chat.isEmpty());
    EXPECT_EQ(sok->zovpuffer.fill(), 8u);
    peer.sendRaw(f.mid(8));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 1; }));
    EXPECT_EQ(routes.chat.first(), QStringLiteral("drei Teile"));
}

TEST_F(LinkTest, ThreeByteRemainderWaitsInTheBuffer)
{
    connectAndLogin();
    // The three zero bytes are a partial length prefix and must stay buffered after the first
    // frame goes out. The next byte 0x04 completes a length of 4, which "CHAb" fills exactly, so
    // the buffer ends empty.
    peer.sendRaw(frameOf(QStringLiteral("CHAa")) + QByteArray("\0\0\0", 3));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 1; }));
    EXPECT_EQ(sok->zovpuffer.fill(), 3u);
    peer.sendRaw(QByteArray("\x04", 1) + "CHAb");
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 2; }));
    EXPECT_EQ(sok->zovpuffer.fill(), 0u);
}

TEST_F(LinkTest, WrongGreetingLeavesTheClientWaiting)
{
    // Eleven bytes of the wrong text: the socket stays connected while the link waits in Closed
    // without answering.
    peer.greeting = QByteArray("HELLOWORLD\n");
    sok->DoConnect();
    ASSERT_TRUE(waitFor([this] {
        return peer.client && sok->socket() &&
               sok->socket()->state() == QAbstractSocket::ConnectedState;
    }));
    // A predicate that never holds turns waitFor into a 200 ms event pump, giving the link time to
    // react before the checks.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(sok->connState(), ConnState::Closed);
    EXPECT_TRUE(peer.answer.isEmpty());
    EXPECT_EQ(sok->socket()->state(), QAbstractSocket::ConnectedState);
}

TEST_F(LinkTest, TwelveByteGreetingClosesTheLink)
{
    // The greeting's first 11 bytes plus one extra byte: this 12-byte variant must close the link,
    // report it as not connected and send no answer.
    peer.greeting = QByteArray(protocol::kServerGreeting.data(), 11) + "X";
    sok->DoConnect();
    ASSERT_TRUE(waitFor([this] { return peer.client != nullptr; }));
    ASSERT_TRUE(waitFor([this] { return !routes.connected.isEmpty(); }));
    EXPECT_EQ(routes.connected.last(), false);
    EXPECT_EQ(sok->connState(), ConnState::Closed);
    EXPECT_TRUE(peer.answer.isEmpty());
}

TEST_F(LinkTest, OkWithMoreBytesInTheSameChunkIsNoAcceptance)
{
    // With autoAccept off the peer stays silent after the answer, so the test decides what the
    // server says next.
    peer.autoAccept = false;
    sok->DoConnect();
    ASSERT_TRUE(waitFor([this] { return peer.answer.size() == 10; }));
    ASSERT_EQ(sok->connState(), ConnState::Answered);
    // "OK" followed by more bytes in the same chunk must leave the state at Answered and send no
    // login.
    peer.sendRaw("OKCOK");
    waitFor([] { return false; }, 200);
    EXPECT_EQ(sok->connState(), ConnState::Answered);
    EXPECT_TRUE(peer.received.isEmpty());
    // A plain "OK" afterwards is.
    peer.sendRaw("OK");
    ASSERT_TRUE(waitFor([this] { return sok->connState() == ConnState::Accepted; }));
}

TEST_F(LinkTest, ServerNoticeBeforeAcceptanceGoesToTheNoticeWindow)
{
    peer.autoAccept = false;
    sok->DoConnect();
    ASSERT_TRUE(waitFor([this] { return peer.answer.size() == 10; }));
    // A MSG frame arriving in place of the OK is shown as a notice, without its command code.
    peer.sendRaw(QByteArray("\0\0\0\x0d", 4) + "MSGWartung ab 3 Uhr");
    ASSERT_TRUE(waitFor([this] { return !notice.shown.isEmpty(); }));
    EXPECT_EQ(notice.shown.first(), QStringLiteral("Wartung ab 3 Uhr"));
}

TEST_F(LinkTest, NopAfter240SecondsOfSilenceAndAnyCommandRestartsThePeriod)
{
    connectAndLogin();
    // In ms: login at 0, a command at 200000, then +239000 brings the clock to 439000, only 239 s
    // after the command, so no NOP yet; one more second makes 240 s of silence and NOP goes out as
    // the second frame.
    clock.advance(200000);
    peer.send(QStringLiteral("CHAhallo"));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 1; }));
    clock.advance(239000); // 439 s after the login, 239 s after the command
    waitFor([] { return false; }, 100);
    EXPECT_EQ(peer.received.size(), 1);
    clock.advance(1000);
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("NOP"));
}

TEST_F(LinkTest, OverlongTextIsRefusedInsteadOfSentHalf)
{
    connectAndLogin();
    // With the 3-character code, 4094 x's make 4097 characters and are refused with false; 4093
    // make exactly 4096 and are sent whole, the login being the first received frame.
    EXPECT_FALSE(sok->Sende(QStringLiteral("SAY") + QString(4094, QLatin1Char('x'))));
    EXPECT_TRUE(sok->Sende(QStringLiteral("SAY") + QString(4093, QLatin1Char('x'))));
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last().size(), 4096);
}

TEST_F(LinkTest, OverlongInboundFrameIsReportedCutAndTheLinkStaysInStep)
{
    connectAndLogin();
    // A 9003-character frame followed by a short one: the first reaches the chat route cut to 8191
    // characters, 8188 after the CHA code, its rest is skipped so the next frame still parses, and
    // an error message is routed.
    QByteArray big = frameOf(QStringLiteral("CHA") + QString(9000, QLatin1Char('y')));
    peer.sendRaw(big + frameOf(QStringLiteral("CHAdanach")));
    ASSERT_TRUE(waitFor([this] { return routes.chat.size() == 2; }));
    EXPECT_EQ(routes.chat.first().size(), 8191 - 3);
    EXPECT_EQ(routes.chat.last(), QStringLiteral("danach"));
    EXPECT_TRUE(
        routes.messages.contains(QStringLiteral("Error linelength - Fehler, Datazeile zu lang !")));
}

TEST_F(LinkTest, ReachabilityProbeLeadsToTheConnect)
{
    // With a probe allowed by the kernel the echo of 127.0.0.1 answers;
    // without one the probe stands aside. Either way the link comes up.
    app.settings.NOPING = false;
    connectAndLogin();
    EXPECT_EQ(peer.connections, 1);
}

TEST_F(LinkTest, EndpointChoice)
{
    // One case: the ExtServer switch, the Server setting, the -p port switch (empty when absent),
    // the list index, and the expected host and port.
    struct Row {
        const char* name;
        bool ext;
        QString server;
        QString portSwitch;
        int index;
        QString host;
        quint16 port;
    };
    // The base port is 9877 unless -p gives one. From the list, index 0 yields 9877 and index 2
    // yields 9878, and -p replaces either. An ExtServer value keeps its own port unless -p is
    // given, and without one takes the base port.
    const Row rows[] = {
        {"list entry offset 0", false, {}, {}, 0, QStringLiteral("localhost"), 9877},
        {"list entry offset 1", false, {}, {}, 2, QStringLiteral("localhost"), 9878},
        {"list with -p", false, {}, QStringLiteral("9000"), 2, QStringLiteral("localhost"), 9000},
        {"ExtServer with port",
         true,
         QStringLiteral("chess.example:1234"),
         {},
         0,
         QStringLiteral("chess.example"),
         1234},
        {"ExtServer without port",
         true,
         QStringLiteral("chess.example"),
         {},
         0,
         QStringLiteral("chess.example"),
         9877},
        {"ExtServer without port, -p", true, QStringLiteral("chess.example"),
         QStringLiteral("9000"), 0, QStringLiteral("chess.example"), 9000},
        {"ExtServer port and -p", true, QStringLiteral("chess.example:1234"),
         QStringLiteral("9000"), 0, QStringLiteral("chess.example"), 9000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        app.settings.ExtServer = r.ext;
        app.settings.Server = r.server;
        // portOverridden tells whether -p was given; Port holds 9877 when it was not.
        app.Port = r.portSwitch.isEmpty() ? QStringLiteral("9877") : r.portSwitch;
        app.portOverridden = !r.portSwitch.isEmpty();
        sok->ServerIndex = r.index;
        const auto [host, port] = sok->currentEndpoint();
        EXPECT_EQ(host, r.host);
        EXPECT_EQ(port, r.port);
    }
}

TEST_F(LinkTest, RefusedEndpointsFallBackToTheNextOne)
{
    // 127.0.0.2 and .3 refuse: the peer listens on 127.0.0.1 only.
    app.settings.ExtServer = false;
    app.ServerList = {QStringLiteral("127.0.0.2:0"), QStringLiteral("127.0.0.3:0"),
                      QStringLiteral("127.0.0.1:0"), QStringLiteral("127.0.0.2:1"),
                      QStringLiteral("127.0.0.3:1")};
    app.Port = QString::number(peer.port());
    app.portOverridden = true;
    sok->DoConnect();
    // Each refusal arms timers[1], the second timer created; advancing 1 s fires it and moves to
    // the next entry, and each refusal leaves its own status line.
    for (int refused = 0; refused < 2; ++refused) {
        ASSERT_TRUE(waitFor([this] { return clock.timers[1]->isActive(); })) << refused;
        clock.advance(1000);
    }
    ASSERT_TRUE(waitFor([this] { return sok->connState() == ConnState::Accepted; }));
    EXPECT_EQ(sok->ServerIndex, 2);
    EXPECT_TRUE(
        status.lines.contains(QStringLiteral("Fehler: Connection refused. (10061,0,wssc)")));
    EXPECT_TRUE(
        status.lines.contains(QStringLiteral("Fehler: Connection refused. (10061,1,wssc)")));
}

TEST_F(LinkTest, WithExtServerAConnectErrorEndsAfterOneEndpoint)
{
    app.settings.Server = QStringLiteral("127.0.0.2:%1").arg(peer.port());
    QSignalSpy exhausted(sok.get(), &TfrmSok::endpointsExhausted);
    sok->Tu(Task::Sync);
    ASSERT_TRUE(waitFor([this] { return clock.timers[1]->isActive(); }));
    // After the one retry tick the job gives up: endpointsExhausted fires once, the task is Idle
    // again, the index stays 0 and the peer never saw a connection.
    clock.advance(1000);
    EXPECT_EQ(exhausted.count(), 1);
    EXPECT_EQ(sok->task(), Task::Idle);
    EXPECT_EQ(sok->ServerIndex, 0);
    ASSERT_FALSE(status.appended.isEmpty());
    EXPECT_EQ(status.appended.last(), QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(LinkTest, SyncTimeoutMovesTheSyncStartToTheNextEndpoint)
{
    // The first server greets but never accepts; after 30 s the job goes on
    // with the next endpoint and still synchronises there.
    ScriptedPeer mute;
    // The mute peer greets and takes the answer but never sends OK, so only the sync timeout can
    // move on; changing app.Port before the 30 s advance points the second entry at the real peer.
    mute.autoAccept = false;
    app.settings.ExtServer = false;
    app.ServerList = {QStringLiteral("127.0.0.1:0"), QStringLiteral("127.0.0.1:0")};
    app.Port = QString::number(mute.port());
    app.portOverridden = true;
    sok->planSync(true);
    sok->Tu(Task::Sync);
    ASSERT_TRUE(waitFor([&mute] { return mute.answer.size() == 10; }));
    EXPECT_TRUE(sok->tmSynctimeout().isActive());
    app.Port = QString::number(peer.port());
    clock.advance(30000);
    ASSERT_TRUE(waitFor([this] { return peer.received.size() >= 1; }));
    EXPECT_EQ(sok->ServerIndex, 1);
    EXPECT_EQ(sok->task(), Task::Sync);
    // A COK login reply lets the sync job go on; its next request must be GSH.
    peer.send(QStringLiteral("COK;-1;-1;;0"));
    ASSERT_TRUE(waitFor([this] { return peer.received.size() >= 2; }));
    EXPECT_EQ(peer.received.at(1), QStringLiteral("GSH"));
}

TEST_F(LinkTest, LinkDroppedBeforeTheLoginRetriesTheSyncOnTheNextEndpoint)
{
    // The first server hangs up instead of accepting. The job stays with the
    // retry, so the next endpoint logs in and synchronises.
    ScriptedPeer rude;
    rude.autoAccept = false;
    // The rude peer hangs up 50 ms after each new connection, before any OK.
    QObject::connect(&rude.server, &QTcpServer::newConnection, &rude, [&rude] {
        QTimer::singleShot(50, &rude, [&rude] {
            if (rude.client) rude.client->disconnectFromHost();
        });
    });
    app.settings.ExtServer = false;
    app.ServerList = {QStringLiteral("127.0.0.1:0"), QStringLiteral("127.0.0.1:0")};
    app.Port = QString::number(rude.port());
    app.portOverridden = true;
    sok->planSync(true);
    sok->Tu(Task::Sync);
    // The drop arms the retry timer while the task stays Sync; the port is switched to the real
    // peer before the retry fires.
    ASSERT_TRUE(waitFor([this] { return clock.timers[1]->isActive(); }));
    EXPECT_EQ(sok->task(), Task::Sync);
    app.Port = QString::number(peer.port());
    clock.advance(1000);
    ASSERT_TRUE(waitFor([this] { return !peer.received.isEmpty(); }));
    peer.send(QStringLiteral("COK;-1;-1;;0"));
    ASSERT_TRUE(waitFor([this] { return peer.received.size() >= 2; }));
    EXPECT_EQ(peer.received.at(1), QStringLiteral("GSH"));
}

TEST_F(LinkTest, LoginCheckUsesTheWelcomeDialogValues)
{
    // The login check sends the credentials set here, padded like a normal login, instead of the
    // configured ones.
    sok->setLoginCheckCredentials(QStringLiteral("neu"), QStringLiteral("pw1"));
    // The peer answers the login with NOK; the wait is expected to get the text key "nickregok"
    // and true, with the link logged in and the task back at Idle.
    peer.respond = [](const QString&) { return QStringList{QStringLiteral("NOK")}; };
    sok->Tu(Task::LoginCheck);
    ASSERT_TRUE(waitFor([this] { return !wait.results.isEmpty(); }));
    EXPECT_EQ(peer.received.first(), QStringLiteral("CONneu            pw1            "));
    EXPECT_EQ(wait.texts, (QStringList{QStringLiteral("nickregok")}));
    EXPECT_EQ(wait.results, QList<bool>{true});
    EXPECT_TRUE(sok->loggedIn());
    EXPECT_EQ(sok->task(), Task::Idle);
}

TEST_F(LinkTest, LinkLostDuringTheLoginCheckEndsTheWaitWithNo)
{
    sok->setLoginCheckCredentials(QStringLiteral("neu"), QStringLiteral("pw1"));
    // Hanging up in place of a login reply must end the wait with "stpwfalsch" and false, not
    // logged in, task Idle.
    peer.respond = [this](const QString&) {
        peer.client->disconnectFromHost();
        return QStringList{};
    };
    sok->Tu(Task::LoginCheck);
    ASSERT_TRUE(waitFor([this] { return !wait.results.isEmpty(); }));
    EXPECT_EQ(wait.texts.last(), QStringLiteral("stpwfalsch"));
    EXPECT_EQ(wait.results, QList<bool>{false});
    EXPECT_FALSE(sok->loggedIn());
    EXPECT_EQ(sok->task(), Task::Idle);
}

TEST_F(LinkTest, PeerClosingTheLinkTearsItDown)
{
    connectAndLogin();
    // The link is marked logged in so the hangup has that state to clear; it must also add a false
    // connected entry and leave the link Closed.
    forceLoggedIn(true);
    peer.client->disconnectFromHost();
    ASSERT_TRUE(waitFor([this] { return routes.connected.size() == 2; }));
    EXPECT_FALSE(routes.connected.last());
    EXPECT_FALSE(sok->loggedIn());
    EXPECT_EQ(sok->connState(), ConnState::Closed);
}
