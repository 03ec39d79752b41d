// The inbound commands: login state, records, the store and window routes.

#include "sokfakes.h"

#include "app/trace.h"
#include "store/localstore.h"
#include "store/movefile.h"

#include <QFile>

using namespace qv::net;
using namespace qv::net::test;

namespace {

// Each test hands single frames straight to HandleCMD, with no peer answering, and then reads the
// outcome from the store, the recorded routes, the trace and the files in dataDir.
class DispatchTest : public SokFixture {
protected:
    // An own-game header line: id, colour, status, opponent, plies.
    static QString header(const QString& id, const QString& status, int plies)
    {
        // The plies go in through a second arg() call so that a number is never read as a
        // placeholder; for example, header("000123", "R", 4) gives "GSH000123;W;R;bert;4".
        return QStringLiteral("GSH%1;W;%2;bert;%3").arg(id, status).arg(plies);
    }
    QString fileText(const QString& name) const
    {
        // Move files are looked up by bare name inside dataDir, the same folder the handlers write
        // to.
        QFile f(QString::fromStdString(dataDir) + QLatin1Char('/') + name);
        // The "<missing>" text makes a comparison with the expected contents fail visibly, where
        // an empty string could match an empty expectation.
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
        // Carriage returns are removed, so the expected texts can use plain '\n' whatever line
        // ends were written.
        return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r'));
    }
};

} // namespace

TEST_F(DispatchTest, LeadingBlankAndLineBreakAreTracedAndCutOff)
{
    qv::app::ClearTrace();
    // Only the task is changed and the connection state is kept, so COK is read as the login reply
    // of a running sync.
    sok->forceState(sok->connState(), Task::Sync);
    // The blank and the CR/LF come before the code, yet the frame is still read as COK and the
    // login succeeds.
    sok->HandleCMD(QStringLiteral(" \r\nCOK;-1;-1;;0"));
    EXPECT_TRUE(sok->loggedIn());
    bool traced = false;
    // The whole trace is searched, because the note on the bad data need not be the last line
    // written.
    for (const QString& l : qv::app::TraceBuffer())
        traced = traced || l.contains(QStringLiteral("Fehlerhafte Daten - "));
    EXPECT_TRUE(traced);
    EXPECT_EQ(routes.accountLines.size(), 1);
    // The three fields after COK come out joined by '|': "-1", "-1" and an empty third field,
    // which gives "-1|-1|".
    EXPECT_EQ(routes.accountLines.first(), QStringLiteral("-1|-1|"));
}

TEST_F(DispatchTest, GokRemovesEveryQueuedMoveOfThatGame)
{
    // Two of the three queued moves belong to 000123, and they are not next to each other in the
    // queue.
    store->ZAU = {"000123;14340;;", "000456;64440;;", "000123;15350;;"};
    // The text after the first ';' has no effect on which moves are removed.
    sok->HandleCMD(QStringLiteral("GOK000123;weitere Angaben"));
    EXPECT_EQ(store->ZAU, (std::vector<std::string>{"000456;64440;;"}));
    // Saved at once: a fresh store sees the same queue.
    qv::store::TLocalStore reread(dataDir);
    reread.LoadMainData();
    EXPECT_EQ(reread.ZAU, store->ZAU);
}

TEST_F(DispatchTest, GnoAndGenDropTheFirstQueuedMove)
{
    store->ZAU = {"000123;14340;;", "000456;64440;;"};
    // GEN takes the first queued move (000123) out of the queue and reports it in one message that
    // names its id.
    sok->HandleCMD(QStringLiteral("GEN"));
    ASSERT_EQ(routes.messages.size(), 1);
    EXPECT_TRUE(routes.messages.first().contains(QStringLiteral("000123")));
    // GNO then takes out the next first move (000456), which empties the queue, and reports
    // "errsyncmove".
    sok->HandleCMD(QStringLiteral("GNO"));
    EXPECT_TRUE(store->ZAU.empty());
    EXPECT_EQ(routes.messages.last(), QStringLiteral("errsyncmove"));
}

TEST_F(DispatchTest, HeaderRunWithoutGamesDeletesAllOwnGames)
{
    // Headers sent outside a GHS…GSX run only add games; nothing is deleted.
    sok->HandleCMD(header(QStringLiteral("000123"), QStringLiteral("R"), 4));
    sok->HandleCMD(header(QStringLiteral("000456"), QStringLiteral("R"), 5));
    ASSERT_EQ(store->OwnGames.count(), 2);
    // Inside a run, each game missing from the headers is deleted at GSX. Here 000123 goes and
    // 000456 stays, and the next empty run deletes the rest.
    sok->HandleCMD(QStringLiteral("GHS"));
    sok->HandleCMD(header(QStringLiteral("000456"), QStringLiteral("R"), 6));
    sok->HandleCMD(QStringLiteral("GSX"));
    ASSERT_EQ(store->OwnGames.count(), 1);
    EXPECT_EQ(store->OwnGames.at(0).id, "000456");
    sok->HandleCMD(QStringLiteral("GHS"));
    sok->HandleCMD(QStringLiteral("GSX"));
    EXPECT_EQ(store->OwnGames.count(), 0);
}

TEST_F(DispatchTest, WatchedRunDropsGamesTheServerNoLongerLists)
{
    sok->HandleCMD(QStringLiteral("GVG000777;carl;dora;2"));
    sok->HandleCMD(QStringLiteral("GVG000778;carl;dora;2"));
    // The work list is filled by hand, standing for the ids still to be seen in this run; a GVG
    // line for an id ticks it off.
    sok->WatchWorkList = {QStringLiteral("000777"), QStringLiteral("000778")};
    sok->HandleCMD(QStringLiteral("GVG000778;carl;dora;3"));
    // At GVX, each id left on the list (000777 here) is deleted, and the list is emptied.
    sok->HandleCMD(QStringLiteral("GVX"));
    ASSERT_EQ(store->WatchedGames.count(), 1);
    // The remaining game takes the ply count of the latest line: 3, not 2.
    EXPECT_EQ(store->WatchedGames.at(0).integer("aktanzzug"), 3);
    EXPECT_TRUE(sok->WatchWorkList.isEmpty());
}

TEST_F(DispatchTest, GameEndTurnsXIntoEReplaysAndWritesTheMoveFiles)
{
    // Status X with 2 plies stored; the game end turns it into E and keeps 2 as oldanzzug.
    sok->HandleCMD(header(QStringLiteral("000123"), QStringLiteral("X"), 2));
    sok->HandleCMD(QStringLiteral("GSZ14340;x"));
    // EVS lines are collected apart from the GSZ lines around them, and they go to the .ezf file
    // and not to the .zug file.
    sok->HandleCMD(QStringLiteral("EVS000123;a"));
    sok->HandleCMD(QStringLiteral("GSZ64440;y"));
    // The trailing blank after the id is cut off, so the game is still found as 000123.
    sok->HandleCMD(QStringLiteral("GSE000123 "));
    const auto* g = store->OwnGames.find("000123");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->text("status"), "E");
    EXPECT_EQ(g->integer("oldanzzug"), 2);
    // The two collected moves are replayed from the start position; the result and the last move
    // in PGN are both checked.
    EXPECT_EQ(g->text("aktfen"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    EXPECT_EQ(g->text("LastZugPgn"), "e5");
    EXPECT_EQ(fileText(QStringLiteral("qvz000123.zug")), QStringLiteral("14340;x\n64440;y\n"));
    EXPECT_EQ(fileText(QStringLiteral("qvz000123.ezf")), QStringLiteral("000123;a\n"));
    // The collected lines are cleared once written, so the next game starts with an empty buffer.
    EXPECT_TRUE(sok->moveLines().isEmpty());
}

TEST_F(DispatchTest, GameEndForAnUnknownOrUnsafeId)
{
    sok->HandleCMD(QStringLiteral("GSZ14340"));
    // GWX for an id with no stored game still writes its moves, to a file with the "qvw" prefix.
    sok->HandleCMD(QStringLiteral("GWX000999"));
    EXPECT_EQ(fileText(QStringLiteral("qvw000999.zug")), QStringLiteral("14340\n"));
    // A server id is never a path.
    sok->HandleCMD(QStringLiteral("GSZ14340"));
    // An id holding path separators must not produce a file outside the data folder.
    sok->HandleCMD(QStringLiteral("GSE../../evil"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/evil.zug")));
    // The collected lines are dropped even when nothing is written.
    EXPECT_TRUE(sok->moveLines().isEmpty());
}

TEST_F(DispatchTest, NewVersionIsAskedOnlyOnTheFirstLoginOfARun)
{
    sok->forceState(sok->connState(), Task::Sync);
    // The last field 1 leads to the new-version question; the account line keeps only the first
    // three fields.
    sok->HandleCMD(QStringLiteral("COK;12;3;2027-01-31;1"));
    EXPECT_EQ(routes.questions, QStringList{QStringLiteral("msgNewVersion")});
    EXPECT_EQ(routes.accountLines.first(), QStringLiteral("12|3|2027-01-31"));
    sok->forceState(sok->connState(), Task::Sync);
    // A second login in the same run, with the same flag, asks nothing more.
    sok->HandleCMD(QStringLiteral("COK;12;3;2027-01-31;1"));
    EXPECT_EQ(routes.questions.size(), 1);
}

TEST_F(DispatchTest, LoginCheckReplies)
{
    struct Row {
        const char* name;
        QString frame;
        bool loggedIn;
        bool ok;
    };
    const Row rows[] = {
        {"accepted", QStringLiteral("COK;-1;-1;;0"), true, true},
        {"registered", QStringLiteral("NOK"), true, true},
        {"wrong password", QStringLiteral("CPW"), false, false},
        {"unknown nick", QStringLiteral("CNI"), false, false},
        {"check failed", QStringLiteral("PWF"), false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both the login flag and the task are reset on each row, so no row depends on the row
        // before it.
        forceLoggedIn(false);
        sok->forceState(sok->connState(), Task::LoginCheck);
        wait.results.clear();
        sok->HandleCMD(r.frame);
        // Within LoginCheck, each reply ends the task at Idle and hands exactly one result to the
        // waiter.
        EXPECT_EQ(sok->loggedIn(), r.loggedIn);
        EXPECT_EQ(sok->task(), Task::Idle);
        EXPECT_EQ(wait.results, QList<bool>{r.ok});
    }
    // A refused check ends nothing and keeps the stored nick; compare the refused stored login
    // during a sync below.
    EXPECT_TRUE(routes.terminated.isEmpty());
    EXPECT_EQ(app.settings.Nick, QStringLiteral("anna"));
}

TEST_F(DispatchTest, RefusedStoredLoginForgetsItAndEnds)
{
    sok->forceState(sok->connState(), Task::Sync);
    // The same CPW during a sync clears the stored nick and password and ends the session once.
    sok->HandleCMD(QStringLiteral("CPW"));
    EXPECT_EQ(routes.messages, QStringList{QStringLiteral("udatfail")});
    EXPECT_TRUE(app.settings.Nick.isEmpty());
    EXPECT_TRUE(app.settings.PW.isEmpty());
    EXPECT_EQ(routes.terminated.size(), 1);
}

TEST_F(DispatchTest, KeyOrderIsAnsweredWithAnEmptyKey)
{
    connectAndLogin();
    sok->HandleCMD(QStringLiteral("QVLKEY"));
    // Two lines: the login sent by connectAndLogin, then the answer to the key order.
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("QVLKEY;"));
    sok->HandleCMD(QStringLiteral("QVLDISCONNECT;"));
    EXPECT_EQ(sok->connState(), ConnState::Closed);
}

TEST_F(DispatchTest, NewMoveWhileConnectedFetchesTheGameAndPlaysTheSignal)
{
    connectAndLogin();
    // On an idle link, a new-move notice starts its own job at once and asks for the game with GSK
    // plus the id.
    sok->HandleCMD(QStringLiteral("NEZ000321;S;;carl;1"));
    EXPECT_EQ(sok->task(), Task::NewMove);
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("GSK000321"));
    sok->HandleCMD(QStringLiteral("GSZ14340"));
    sok->HandleCMD(QStringLiteral("GSE000321"));
    EXPECT_EQ(sok->task(), Task::Idle);
    // The game end of that job plays signal 1 once and reports a change to the own-game list.
    EXPECT_EQ(signalsPlayed, QList<int>{1});
    EXPECT_TRUE(storeChanges.contains(StoreList::OwnGames));
    EXPECT_EQ(store->OwnGames.find("000321")->text("LastZugPgn"), "e4");
}

TEST_F(DispatchTest, NewChallengesWhileConnectedAreFetchedWithTheSignal)
{
    connectAndLogin();
    sok->HandleCMD(QStringLiteral("NAN"));
    EXPECT_EQ(sok->task(), Task::Challenges);
    // The count of 2 is the login plus GAN.
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("GAN"));
    sok->HandleCMD(QStringLiteral("OANcarl;7              S;P;Hallo;;"));
    sok->HandleCMD(QStringLiteral("ANE"));
    EXPECT_EQ(sok->task(), Task::Idle);
    EXPECT_EQ(store->AAN.size(), 1u);
    // One challenge received gives signal 5 once.
    EXPECT_EQ(signalsPlayed, QList<int>{5});
    // Nothing waiting: no signal.
    sok->HandleCMD(QStringLiteral("NAN"));
    // The count of 3 is the login, the first GAN and the second GAN.
    ASSERT_TRUE(waitFor([this] { return peer.received.size() == 3; }));
    sok->HandleCMD(QStringLiteral("ANE"));
    // A run ending with ANE and no OAN line plays no signal.
    EXPECT_EQ(signalsPlayed, QList<int>{5});
}

TEST_F(DispatchTest, RepliesReachTheirServicesWithTheirTexts)
{
    sok->HandleCMD(QStringLiteral("GUD;bert;Bert;Brecht;1800;0;;FM"));
    sok->HandleCMD(QStringLiteral("GUDbert;Bert;Brecht;1810;0;;FM"));
    // After both frames, the entry for this nick holds the rating of the frame without the leading
    // separator, as "ELO=1810" at index 3.
    EXPECT_EQ(sok->UserDetails.value(QStringLiteral("bert")).value(3), QStringLiteral("ELO=1810"));
    struct Row {
        QString frame;
        QString message;
    };
    // Each GFE code before the ';' picks its own message text.
    const Row rows[] = {
        {QStringLiteral("GFE1;x"), QStringLiteral("erridnotfound")},
        {QStringLiteral("GFE2;x"), QStringLiteral("errprvgame")},
        {QStringLiteral("GFE4;x"), QStringLiteral("errid")},
    };
    for (const auto& r : rows) {
        sok->HandleCMD(r.frame);
        EXPECT_EQ(routes.messages.last(), r.message) << r.frame.toStdString();
    }
    sok->HandleCMD(QStringLiteral("SNFrow;1"));
    sok->HandleCMD(QStringLiteral("XYZnothing"));
    // SNF is passed on as it is; the unknown code XYZ is not passed on.
    EXPECT_EQ(routes.forwarded, QStringList{QStringLiteral("SNFrow;1")});
    sok->HandleCMD(QStringLiteral("LANs;carl;Blitz;1;"));
    EXPECT_TRUE(sok->challengePending());
    sok->HandleCMD(QStringLiteral("ABR"));
    EXPECT_FALSE(sok->challengePending());
}

TEST_F(DispatchTest, MailAndPinboardReplies)
{
    // The task is set to MailFetch so that MAX is taken as the end of that job.
    sok->forceState(sok->connState(), Task::MailFetch);
    sok->HandleCMD(
        QStringLiteral("MAS1,42;2026-12-01 10:00;bert;Bert;Brecht;Hallo;Zeile 1\nZeile 2"));
    sok->HandleCMD(QStringLiteral("MAX"));
    EXPECT_EQ(sok->task(), Task::Idle);
    ASSERT_EQ(mail->entries().size(), 1u);
    EXPECT_EQ(mail->entries().front().id, "42");
    EXPECT_EQ(mail->stat().newCount, 1);

    store->PAU = {"Hallo Pinnwand"};
    // PAU is saved and written before the pinboard run, so the reread below proves the run cleared
    // it on disk too.
    store->save("PAU");
    store->writeFile();
    sok->HandleCMD(QStringLiteral("PWZ     52026-12-01 10:00bert           fuenf"));
    sok->HandleCMD(QStringLiteral("PWZ     72026-12-01 11:00bert           sieben"));
    sok->HandleCMD(QStringLiteral("PWE"));
    EXPECT_TRUE(store->PAU.empty());
    ASSERT_EQ(pinboard->lines().size(), 2u);
    // The lines start with a six-character id field; the row sent last (id 7) comes first.
    EXPECT_EQ(pinboard->lines().front().substr(0, 6), "     7");
    qv::store::TLocalStore reread(dataDir);
    reread.LoadMainData();
    EXPECT_TRUE(reread.PAU.empty());
}

TEST_F(DispatchTest, MailTemplateRowsKeepTheEventNameAsText)
{
    // The event name comes first, then the id, then the fourth and third fields: "3;Neuer Zug;2;1"
    // gives "Neuer Zug|3|1|2".
    sok->HandleCMD(QStringLiteral("MVE3;Neuer Zug;2;1"));
    // Template rows keep the field order: "3;7;Kurz" gives "3|7|Kurz".
    sok->HandleCMD(QStringLiteral("MVV3;7;Kurz"));
    EXPECT_EQ(routes.templates,
              (QStringList{QStringLiteral("Neuer Zug|3|1|2"), QStringLiteral("3|7|Kurz")}));
}

TEST_F(DispatchTest, DeliveredAndReadMailIsInTheIndexOnDiskAtOnce)
{
    const std::string id = mail->compose("bert", "Frage", "Zeit?");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(mail->save(), qv::store::StoreError::None);
    const auto reread = [this] {
        // A new mail store on the same folders sees only the saved index.
        qv::store::TMailStore fresh((dir.path() + QStringLiteral("/mail")).toStdString(), dataDir);
        EXPECT_EQ(fresh.load(), qv::store::StoreError::None);
        return fresh.entries();
    };
    // No MAX follows in between: a crash here must not leave an "out" line
    // whose body has already moved.
    sok->HandleCMD(QStringLiteral("MOK") + QString::fromStdString(id) + QStringLiteral(";901"));
    auto entries = reread();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().folder, "send");
    EXPECT_EQ(entries.front().id, "901");
    // MST with the server id adds "read" to the folder of the sent mail.
    sok->HandleCMD(QStringLiteral("MST901;"));
    entries = reread();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().folder, "send,read");
}

TEST_F(DispatchTest, NewMoveOnABusyLinkWaitsItsTurnAndIsDroppedAfterAMinute)
{
    sok->forceState(sok->connState(), Task::Sync);
    qv::app::ClearTrace();
    // A new-move notice that arrives during a sync is only queued; the running Sync task is kept.
    sok->HandleCMD(QStringLiteral("NEZ000321;S;;carl;1"));
    // The handler returned at once; the trace shows the command's end.
    ASSERT_FALSE(qv::app::TraceBuffer().isEmpty());
    EXPECT_TRUE(qv::app::TraceBuffer().last().contains(QStringLiteral("E: TfrmSok.HandleCMD")));
    EXPECT_EQ(sok->queuedJobs(), std::vector<Task>{Task::NewMove});
    EXPECT_EQ(sok->task(), Task::Sync);
    // After kMaxLinkWaits seconds on the fake clock the queued job is dropped with "errsync", and
    // the sync goes on.
    clock.advance(TfrmSok::kMaxLinkWaits * 1000);
    EXPECT_EQ(routes.messages, QStringList{QStringLiteral("errsync")});
    EXPECT_TRUE(sok->queuedJobs().empty());
    EXPECT_EQ(sok->task(), Task::Sync);
    // The dropped job never fetched its game.
    EXPECT_EQ(store->OwnGames.find("000321"), nullptr);
}

TEST_F(DispatchTest, GokForAGameWithoutAQueuedMoveEndsTheMoveStepInsteadOfResending)
{
    // A hostile or confused server answering with another game's id made
    // the client send the same move again and again.
    connectAndLogin();
    forceLoggedIn(true);
    store->ZAU = {"000123;14340;;"};
    // A full sync sends the queued move first.
    sok->synce(false);
    ASSERT_TRUE(
        waitFor([this] { return peer.received.last() == QLatin1String("GSZ000123;14340;;"); }));
    // The GOK id matches no queued move, so the queue is kept and the sync goes on to the headers.
    sok->HandleCMD(QStringLiteral("GOK999999"));
    ASSERT_TRUE(waitFor([this] { return peer.received.last() == QLatin1String("GSH"); }));
    // The move went out only once.
    EXPECT_EQ(codes().count(QStringLiteral("GSZ")), 1);
    EXPECT_EQ(store->ZAU, std::vector<std::string>{"000123;14340;;"});
}

TEST_F(DispatchTest, UserListChangesReadTheNickAndTheRoomInTheServersOrder)
{
    QStringList seen;
    QObject::connect(
        chat, &ChatService::userRoomChanged,
        [&](const QString& nick, const QString& room) { seen << nick + QLatin1Char('@') + room; });
    QObject::connect(
        chat, &ChatService::userLiveChanged,
        [&](const QString& nick, const QString& live) { seen << nick + QLatin1Char('=') + live; });
    QObject::connect(chat, &ChatService::userJoined,
                     [&](const ChatUser& u) { seen << u.nick() + QLatin1Char('+') + u.live; });
    // Room first, as in ULD and as qvserver sends it.
    sok->HandleCMD(QStringLiteral("ULR7;demo2"));
    // The live letter, then the nick trimmed.
    sok->HandleCMD(QStringLiteral("ULCG  demo3 "));
    // Fields of ULD: live letter, a second field, the nick with a blank that is trimmed, and more
    // fields after it.
    sok->HandleCMD(QStringLiteral("ULDJ;1;demo4 ;Dana;1510"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("demo2@7"), QStringLiteral("demo3=G"),
                                 QStringLiteral("demo4+J")}));
}

TEST_F(DispatchTest, GameMovesOfASyncAreWrittenTogetherAndTheFileVerifiesAfterEachGame)
{
    constexpr int kGames = 40;
    sok->HandleCMD(QStringLiteral("GHS"));
    for (int i = 0; i < kGames; ++i)
        sok->HandleCMD(header(QStringLiteral("%1").arg(500000 + i), QStringLiteral("R"), 2));
    sok->HandleCMD(QStringLiteral("GSX"));
    std::vector<std::string> afterHeaders;
    // The main file as written at GSX is the reference for each game end that follows.
    ASSERT_EQ(qv::store::LoadCodetFile(afterHeaders, store->storePath()),
              qv::store::StoreError::None);

    for (int i = 0; i < kGames; ++i) {
        sok->HandleCMD(QStringLiteral("GSZ14340"));
        sok->HandleCMD(QStringLiteral("GSZ64440"));
        sok->HandleCMD(QStringLiteral("GSE%1").arg(500000 + i));
        // A kill here finds a whole file and every move file so far.
        std::vector<std::string> lines;
        ASSERT_EQ(qv::store::LoadCodetFile(lines, store->storePath()), qv::store::StoreError::None);
        ASSERT_TRUE(QFile::exists(QString::fromStdString(dataDir) +
                                  QStringLiteral("/qvz%1.zug").arg(500000 + i)));
        // The whole file is not rewritten for each game.
        EXPECT_EQ(lines, afterHeaders) << "after game " << i;
    }
    // The game data changed and is only marked as waiting to be saved.
    EXPECT_TRUE(sok->storeOwner().savePending());

    // The end of the job (or a lost link) writes what waited, once.
    sok->trenn();
    // trenn() writes what was waiting and clears the mark.
    EXPECT_FALSE(sok->storeOwner().savePending());
    qv::store::TLocalStore reread(dataDir);
    ASSERT_EQ(reread.LoadMainData().status, qv::store::LoadReport::Status::Ok);
    ASSERT_EQ(reread.OwnGames.count(), kGames);
    // Each of the 40 games read back has both of its moves applied.
    for (const auto& g : reread.OwnGames)
        EXPECT_EQ(g->text("LastZugPgn"), "e5") << g->id;
}
