/*
 * Builds a gtest fixture around a TfrmSok connection. SetUp makes a temporary directory with a
 * data folder and four mail box folders, and opens the local, mail and pinboard stores there. It
 * points the settings at the ScriptedPeer's loopback port and creates the connection with the
 * FakeClock. record() then builds one of each session service over that connection and wires their
 * signals into the plain recorder structs, so tests drive the peer and read back what reached the
 * windows. TearDown drops the services before the connection; the remaining members are then
 * destroyed in reverse order of declaration.
 */
#pragma once

// Recording fakes of the windows the connection talks to, and a fixture with
// a connection, a local store in a temporary directory and a scripted peer.

#include "netfixture.h"

#include "app/settings.h"
#include "net/clientsession.h"
#include "net/frmsok.h"
#include "net/services.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv::net::test {

// What the connection and the services told the windows, recorded.
struct FakeStatus {
    // Each statusLine text, rendered through renderNetText, in arrival order; appended collects
    // statusAppend texts the same way.
    QStringList lines;
    QStringList appended;
    // Counts of statusFinished and statusClosed emissions.
    int finished = 0;
    int closed = 0;
};

// texts and results grow together, one entry each per loginCheckFinished; kept holds only the
// latest profile, its fields joined with semicolons.
struct FakeWait {
    QStringList texts;
    QString kept;
    QList<bool> results;
};

struct FakeNotice {
    // Each serverNotice text in arrival order.
    QStringList shown;
};

struct FakeRoutes {
    QList<bool> connected;
    // messages takes both session messages and gameFetchFailed texts, so a test cannot tell the
    // two sources apart by list.
    QStringList messages;
    QStringList questions;
    QStringList accountLines;
    QStringList chat;
    QStringList forwarded;
    QStringList templates;
    // Gets the code of each terminateRequested and a 0 for each storedLoginRefused, so a 0 may
    // come from either.
    QList<int> terminated;
    int challengeDialogs = 0;
    // Decides the synchronous reply to incomingChallengesWaiting, which is true only for the first
    // dialog: with this set and two signals, the answers are true, then false.
    bool answerChallenges = false;
};

class SokFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An invalid temporary directory stops SetUp here, before any store is opened on a missing
        // path.
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        // Creates mail/in, mail/out, mail/send and mail/trash before TMailStore is constructed
        // with the mail and data paths.
        for (const char* box : {"in", "out", "send", "trash"})
            QDir(dir.path()).mkpath(QStringLiteral("mail/") + QLatin1String(box));
        dataDir = (dir.path() + QStringLiteral("/data")).toStdString();
        store = std::make_unique<qv::store::TLocalStore>(dataDir);
        mail = std::make_unique<qv::store::TMailStore>(
            (dir.path() + QStringLiteral("/mail")).toStdString(), dataDir);
        pinboard = std::make_unique<qv::store::TPinboard>(dataDir);

        app.settings.Nick = QStringLiteral("anna");
        app.settings.PW = QStringLiteral("geheim");
        app.settings.AutoChat = false;
        app.settings.ExtServer = true;
        app.settings.Server = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        app.buildServerList();

        // The connection is given the fake clock; mail store and pinboard are attached afterwards
        // as raw pointers that the fixture keeps owning.
        sok = std::make_unique<TfrmSok>(app, *store, &clock);
        sok->setMailStore(mail.get());
        sok->setPinboard(pinboard.get());
        // Played signals are only recorded, by number, in signalsPlayed.
        sok->setSignalPlayer([this](int n) { signalsPlayed.append(n); });
        record();
    }

    void TearDown() override
    {
        // The services were built over *sok and hold it, so they are deleted first; their lambda
        // connections have no context object and end only when the sender is destroyed.
        services.clear();
        sok.reset();
    }

    // The services of a session over this connection, and recorders of
    // everything they and the connection say.
    void record()
    {
        // Each service is allocated here, owned by services, and also kept as a typed non-owning
        // pointer for the tests.
        auto* S = new SessionService(*sok);
        auto* G = new GameService(*sok);
        auto* L = new LiveService(app, *sok);
        auto* C = new ChatService(*sok);
        auto* M = new MailService(*sok);
        auto* A = new ChallengeService(*sok);
        auto* R = new SearchService(*sok);
        auto* P = new ProfileService(*sok);
        session = S;
        games = G;
        live = L;
        chat = C;
        mailService = M;
        challenges = A;
        search = R;
        profile = P;
        // Casting each pointer to QObject* gives the initializer list a single element type.
        for (QObject* o :
             {static_cast<QObject*>(S), static_cast<QObject*>(G), static_cast<QObject*>(L),
              static_cast<QObject*>(C), static_cast<QObject*>(M), static_cast<QObject*>(A),
              static_cast<QObject*>(R), static_cast<QObject*>(P)})
            services.emplace_back(o);

        QObject::connect(S, &SessionService::statusLine,
                         [this](const NetText& t) { status.lines.append(renderNetText(t)); });
        QObject::connect(S, &SessionService::statusAppend,
                         [this](const NetText& t) { status.appended.append(renderNetText(t)); });
        QObject::connect(S, &SessionService::statusFinished, [this] { ++status.finished; });
        QObject::connect(S, &SessionService::statusClosed, [this] { ++status.closed; });
        QObject::connect(S, &SessionService::serverNotice,
                         [this](const QString& t) { notice.shown.append(t); });
        QObject::connect(S, &SessionService::connectedChanged,
                         [this](bool c) { routes.connected.append(c); });
        QObject::connect(S, &SessionService::message,
                         [this](const NetText& t) { routes.messages.append(renderNetText(t)); });
        // Account info is flattened as gameLicences|tournamentLicences|memberUntil.
        QObject::connect(S, &SessionService::accountInfo, [this](const AccountInfo& i) {
            routes.accountLines.append(i.gameLicences + QLatin1Char('|') + i.tournamentLicences +
                                       QLatin1Char('|') + i.memberUntil);
        });
        // The new-version offer is recorded as the fixed text msgNewVersion.
        QObject::connect(S, &SessionService::newVersionOffered,
                         [this] { routes.questions.append(QStringLiteral("msgNewVersion")); });
        QObject::connect(S, &SessionService::terminateRequested,
                         [this](int code) { routes.terminated.append(code); });
        QObject::connect(S, &SessionService::storedLoginRefused,
                         [this] { routes.terminated.append(0); });
        QObject::connect(S, &SessionService::loginCheckFinished, [this](bool ok, const NetText& t) {
            wait.texts.append(renderNetText(t));
            wait.results.append(ok);
        });
        QObject::connect(S, &SessionService::incomingChallengesWaiting, [this] {
            ++routes.challengeDialogs;
            // The answer is given inside the slot, so the session sees it before the emit returns.
            session->incomingChallengesAnswered(routes.answerChallenges &&
                                                routes.challengeDialogs == 1);
        });
        QObject::connect(C, &ChatService::chatLine,
                         [this](const QString& l) { routes.chat.append(l); });
        QObject::connect(P, &ProfileService::profileReceived,
                         [this](const QStringList& f) { wait.kept = f.join(QLatin1Char(';')); });
        // Template rows go in as eventName|event|withPgn|chosenTemplate and templateInfo as
        // event|no|name, both into the same list.
        QObject::connect(P, &ProfileService::templateRow, [this](const MailTemplateRow& r) {
            routes.templates.append(QStringLiteral("%1|%2|%3|%4")
                                        .arg(r.eventName)
                                        .arg(r.event)
                                        .arg(r.withPgn)
                                        .arg(r.chosenTemplate));
        });
        QObject::connect(
            P, &ProfileService::templateInfo, [this](int event, int no, const QString& name) {
                routes.templates.append(QStringLiteral("%1|%2|%3").arg(event).arg(no).arg(name));
            });
        // Turns any reply message into its encoded wire text, so forwarded search rows compare as
        // frames.
        const auto frame = [](const auto& message) {
            return QString::fromStdString(message.encode());
        };
        QObject::connect(R, &SearchService::gameRow,
                         [this, frame](const auto& r) { routes.forwarded.append(frame(r)); });
        QObject::connect(R, &SearchService::themeRow,
                         [this, frame](const auto& r) { routes.forwarded.append(frame(r)); });
        QObject::connect(R, &SearchService::ratingRow,
                         [this, frame](const auto& r) { routes.forwarded.append(frame(r)); });
        // Absent strength or elo become empty fields; with only nick and last name set the entry
        // is SNF followed by those two joined by a semicolon.
        QObject::connect(
            A, &ChallengeService::userFound, [this](const qv::protocol::reply::UserFound& u) {
                // The fields as sent, without the empty ones at the end.
                QStringList f{QString::fromStdString(u.nick),
                              QString::fromStdString(u.lastName),
                              QString::fromStdString(u.firstName),
                              u.strength ? QString::number(*u.strength) : QString(),
                              QString::fromStdString(u.email),
                              QString::fromStdString(u.lastLogin),
                              u.elo ? QString::number(*u.elo) : QString()};
                while (!f.isEmpty() && f.last().isEmpty())
                    f.removeLast();
                routes.forwarded.append(QStringLiteral("SNF") + f.join(QLatin1Char(';')));
            });
        QObject::connect(G, &GameService::gameFetchFailed,
                         [this](const NetText& t) { routes.messages.append(renderNetText(t)); });
        QObject::connect(R, &SearchService::userProfile,
                         [this, frame](const auto& p) { routes.forwarded.append(frame(p)); });
        QObject::connect(R, &SearchService::userStats,
                         [this, frame](const auto& p) { routes.forwarded.append(frame(p)); });
        QObject::connect(R, &SearchService::userInfoEnd,
                         [this, frame](const auto& p) { routes.forwarded.append(frame(p)); });
        // Each emission appends its whole list of changed store lists.
        QObject::connect(&sok->storeOwner(), &StoreOwner::changed,
                         [this](const QList<StoreList>& lists) { storeChanges.append(lists); });
    }

    // Connects (no job) and waits until the login frame reached the peer.
    void connectAndLogin()
    {
        // waitFor polls until the socket is connected and the peer holds at least one frame; an
        // ASSERT in a helper leaves only the helper, not the calling test.
        sok->DoConnect();
        ASSERT_TRUE(waitFor([this] { return sok->isConnected() && !peer.received.isEmpty(); }));
    }

    // Keeps the current connection state and task and changes only the logged-in flag.
    void forceLoggedIn(bool in) { sok->forceState(sok->connState(), sok->task(), in); }

    // Frame codes the peer received, e.g. "GSH", "PWA0" for short ones.
    QStringList codes(int width = 3) const
    {
        QStringList out;
        // Each entry is the first width characters of a received frame in order; shorter frames
        // stay whole, so with width 4 "PWA0..." gives "PWA0".
        for (const QString& r : peer.received)
            out.append(r.left(width));
        return out;
    }

    // Declared first, so it is destroyed after the stores and connection that use it.
    QTemporaryDir dir;
    std::string dataDir;
    ScriptedPeer peer;
    FakeClock clock;
    qv::app::AppState app;
    std::unique_ptr<qv::store::TLocalStore> store;
    std::unique_ptr<qv::store::TMailStore> mail;
    std::unique_ptr<qv::store::TPinboard> pinboard;
    std::unique_ptr<TfrmSok> sok;
    // Owning; the typed pointers below are valid only while this holds them.
    std::vector<std::unique_ptr<QObject>> services;
    SessionService* session = nullptr;
    GameService* games = nullptr;
    LiveService* live = nullptr;
    ChatService* chat = nullptr;
    MailService* mailService = nullptr;
    ChallengeService* challenges = nullptr;
    SearchService* search = nullptr;
    ProfileService* profile = nullptr;
    QList<StoreList> storeChanges;
    FakeStatus status;
    FakeWait wait;
    FakeNotice notice;
    FakeRoutes routes;
    QList<int> signalsPlayed;
};

} // namespace qv::net::test
