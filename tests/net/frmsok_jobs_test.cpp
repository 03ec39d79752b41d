// Jobs and the synchronisation sequence against a scripted server that
// answers each request as the game server does.

#include "sokfakes.h"

#include <QFile>
#include <QSignalSpy>

using namespace qv::net;
using namespace qv::net::test;

namespace {

// Each test runs jobs against a peer whose responder sends back scripted frames for each request
// line, as the server would.
class SyncTest : public SokFixture {
protected:
    void SetUp() override
    {
        SokFixture::SetUp();
        // Each line the peer receives goes to answer(), and the frames it returns are sent back
        // over the link.
        peer.respond = [this](const QString& t) { return answer(t); };
    }

    // The server side: own games and how many plies each has.
    QStringList answer(const QString& t)
    {
        // The first three characters pick the reply, and the rest is the argument: "GSK000123"
        // gives the code GSK and the argument "000123".
        const QString code = t.left(3);
        if (code == QLatin1String("CON")) return {QStringLiteral("COK;-1;-1;;0")};
        if (code == QLatin1String("GSH")) {
            // Each entry of serverGames becomes a GSH line between GHS and GSX, so a test changes
            // the server's game list by setting serverGames.
            QStringList out{QStringLiteral("GHS")};
            for (const QString& h : serverGames)
                out.append(QStringLiteral("GSH") + h);
            out.append(QStringLiteral("GSX"));
            return out;
        }
        if (code == QLatin1String("GVG")) return {QStringLiteral("GVX")};
        if (code == QLatin1String("GSK"))
            return {QStringLiteral("GSZ14340"), QStringLiteral("GSE") + t.mid(3)};
        if (code == QLatin1String("GSW")) return {QStringLiteral("GWX") + t.mid(3)};
        if (code == QLatin1String("GAN")) return {QStringLiteral("ANE")};
        if (code == QLatin1String("MAI") || code == QLatin1String("MAU"))
            return {QStringLiteral("MAX")};
        if (code == QLatin1String("PWA")) return {QStringLiteral("PWE")};
        // With holdMoves set, a move gets no reply, so the sync waits in its move step and keeps
        // the link busy.
        if (code == QLatin1String("GSZ") && holdMoves) return {};
        if (code == QLatin1String("GSZ") || code == QLatin1String("EVS"))
            return {(code == QLatin1String("GSZ") ? QStringLiteral("GOK") : QStringLiteral("EOK")) +
                    t.mid(3).section(QLatin1Char(';'), 0, 0)};
        return {};
    }

    void runSync(bool shortSync)
    {
        // The spy is made before synce() starts, so a sync that ends quickly is still counted.
        QSignalSpy done(sok.get(), &TfrmSok::syncFinished);
        sok->synce(shortSync);
        ASSERT_TRUE(waitFor([&done] { return done.count() > 0; }));
    }

    // One game with 1 ply; a stored game with fewer plies, or none at all, gets fetched.
    QStringList serverGames{QStringLiteral("000123;W;;bert;1")};
    bool holdMoves = false;
};

} // namespace

TEST_F(SyncTest, FullSyncWithNothingQueuedRunsEveryStepInOrder)
{
    runSync(false);
    // The login pads the nick and the password to 15 characters each. With no mail or pinboard
    // stored, MAI and PWA carry 0.
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("CONanna           geheim         "),
                                          QStringLiteral("GSH"), QStringLiteral("GVG"),
                                          QStringLiteral("GSK000123"), QStringLiteral("GAN"),
                                          QStringLiteral("MAI0"), QStringLiteral("PWA0")}));
    EXPECT_EQ(sok->task(), Task::Idle);
    EXPECT_TRUE(sok->loggedIn());
    EXPECT_EQ(status.lines.last(), QStringLiteral("stAbgeschlossen"));
    const auto* g = store->OwnGames.find("000123");
    ASSERT_NE(g, nullptr);
    // The ply count from the header is kept as oldanzzug once the game is fetched.
    EXPECT_EQ(g->integer("oldanzzug"), 1);
    EXPECT_EQ(g->text("LastZugPgn"), "e4");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dataDir) + QStringLiteral("/qvz000123.zug")));
    EXPECT_TRUE(storeChanges.contains(StoreList::OwnGames));
}

TEST_F(SyncTest, TwoQueuedMovesAreSentOnePerReplyBeforeTheHeaders)
{
    store->ZAU = {"000123;14340;;", "000456;64440;;"};
    holdMoves = true;
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("GSZ")); }));
    // A condition that is never true just lets 150 ms go by, to show that no second GSZ is sent.
    waitFor([] { return false; }, 150);
    EXPECT_EQ(codes().count(QStringLiteral("GSZ")), 1); // the second waits for the reply
    peer.send(QStringLiteral("GOK000123"));
    ASSERT_TRUE(waitFor([this] { return codes().count(QStringLiteral("GSZ")) == 2; }));
    peer.send(QStringLiteral("GOK000456"));
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("PWA")); }));
    // mid(1, 3) skips the login line.
    EXPECT_EQ(peer.received.mid(1, 3),
              (QStringList{QStringLiteral("GSZ000123;14340;;"), QStringLiteral("GSZ000456;64440;;"),
                           QStringLiteral("GSH")}));
    EXPECT_TRUE(store->ZAU.empty());
}

TEST_F(SyncTest, QueuedSequencesGoBeforeMovesAndAnswersBeforeHeaders)
{
    store->EZA = {"000123;a;b"};
    store->ZAU = {"000123;14340;;"};
    // Answers starting with 'J' go out as ANN and answers starting with 'N' as ABL, each without
    // its first letter.
    store->ANT = {"Jeins;1", "Nzwei;2"};
    runSync(false);
    // The order is sequences, moves, answers, then the headers.
    EXPECT_EQ(peer.received.mid(1, 5),
              (QStringList{QStringLiteral("EVS000123;a;b"), QStringLiteral("GSZ000123;14340;;"),
                           QStringLiteral("ANNeins;1"), QStringLiteral("ABLzwei;2"),
                           QStringLiteral("GSH")}));
    EXPECT_TRUE(store->EZA.empty());
    EXPECT_TRUE(store->ANT.empty());
}

TEST_F(SyncTest, MailRequestFollowsDelmailAndTheHighestId)
{
    // With delmail off, a stored mail gives its id to MAU (57 here) in place of MAI0.
    app.settings.delmail = false;
    mail->addIncoming("57;2026-12-01 10:00;bert;Bert;Brecht;Betreff;Text");
    runSync(false);
    EXPECT_TRUE(peer.received.contains(QStringLiteral("MAU57")));
}

TEST_F(SyncTest, OutgoingMailIsSentBeforeTheMailRequest)
{
    const std::string id = mail->compose("bert", "Frage", "Hast du; Zeit?");
    ASSERT_FALSE(id.empty());
    runSync(false);
    const int mas = int(codes().indexOf(QStringLiteral("MAS")));
    ASSERT_GE(mas, 0);
    // A ';' inside the mail text is sent escaped as "\;".
    EXPECT_TRUE(peer.received.at(mas).endsWith(QStringLiteral("Hast du\\; Zeit?")));
    // The outgoing mail comes right before the mail request.
    EXPECT_EQ(peer.received.at(mas + 1), QStringLiteral("MAI0"));
}

TEST_F(SyncTest, PinboardNotesAndTheNewestIdAreSent)
{
    store->PAU = {"Wer spielt mit?"};
    // The first six characters are the id field, "    42", and PWA sends that field as it stands.
    pinboard->append("    42"
                     "2026-12-01 10:00"
                     "bert           "
                     "alt");
    runSync(false);
    // The note goes out as PWS just before the pinboard request, and the queue is then emptied.
    EXPECT_EQ(peer.received.mid(peer.received.size() - 2),
              (QStringList{QStringLiteral("PWSWer spielt mit?"), QStringLiteral("PWA    42")}));
    EXPECT_TRUE(store->PAU.empty());
}

TEST_F(SyncTest, ShortSyncSendsNoChallengeMailOrPinboardRequest)
{
    runSync(false);
    peer.received.clear();
    // The game now has 2 plies on the server, one more than stored, so the short sync fetches it.
    serverGames = {QStringLiteral("000123;W;;bert;2")};
    runSync(true);
    // No login frame is sent again, and the short sync ends after the game fetch.
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("GSH"), QStringLiteral("GVG"),
                                          QStringLiteral("GSK000123")}));
}

TEST_F(SyncTest, AutoChatEntersTheChatWithTheLiveChallengeBoxAndItsSwitchIsSent)
{
    app.settings.AutoChat = true;
    app.settings.Live = false;
    runSync(false);
    // With AutoChat on, the chat is entered after the sync, and the current Live setting (off)
    // goes out as LIVN.
    ASSERT_TRUE(waitFor([this] { return peer.received.last().startsWith(QStringLiteral("LIV")); }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("LIVN"));
    // Changing the box changes the stored Live setting and sends CHSW or CHSN.
    live->setAcceptsLiveChallenges(true);
    EXPECT_TRUE(app.settings.Live);
    ASSERT_TRUE(waitFor([this] { return peer.received.last() == QLatin1String("CHSW"); }));
    live->setAcceptsLiveChallenges(false);
    ASSERT_TRUE(waitFor([this] { return peer.received.last() == QLatin1String("CHSN"); }));
    chat->enterChat();
    // Entering the chat again sends the setting now in force, which is off.
    ASSERT_TRUE(waitFor([this] { return peer.received.last() == QLatin1String("LIVN"); }));
}

TEST_F(SyncTest, AnsweredChallengesAreSentInAShortSyncThenTheChatStartsOnce)
{
    app.settings.AutoChat = true;
    routes.answerChallenges = true;
    peer.respond = [this](const QString& t) {
        if (t == QLatin1String("GAN"))
            return QStringList{QStringLiteral("OANbert;1;2"), QStringLiteral("ANE")};
        return answer(t);
    };
    // The queue is emptied so the only answer sent is the one added below.
    store->ANT.clear();
    // The dialog answers the challenge as the user would.
    QObject::connect(sok.get(), &TfrmSok::syncFinished, sok.get(), [this] {
        // When the first sync ends, an answer appears in ANT, standing for the user's reply in the
        // dialog.
        if (routes.challengeDialogs == 0) store->ANT = {"Jbert;1;2"};
    });
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("LIV")); }));
    waitFor([] { return false; }, 150);
    const int ann = int(codes().indexOf(QStringLiteral("ANN")));
    ASSERT_GE(ann, 0);
    // The answer leads to a short sync: ANN, the headers and the watched games, with no GAN, mail
    // or pinboard request, and then the chat starts.
    EXPECT_EQ(peer.received.mid(ann, 4),
              (QStringList{QStringLiteral("ANNbert;1;2"), QStringLiteral("GSH"),
                           QStringLiteral("GVG"), QStringLiteral("LIVW")}));
    // The chat is started once, not once per sync.
    EXPECT_EQ(codes().count(QStringLiteral("LIV")), 1);
}

TEST_F(SyncTest, SendNowSendsTheQueueThenFetchesChangedGames)
{
    runSync(false);
    peer.received.clear();
    store->ZAU = {"000123;15350;;"};
    serverGames = {QStringLiteral("000123;W;;bert;3")};
    peer.respond = [this](const QString& t) {
        // The send-now variant asks for the headers with ";1"; this override answers that form.
        if (t == QLatin1String("GSH;1"))
            return QStringList{QStringLiteral("GHS"), QStringLiteral("GSH000123;W;;bert;3"),
                               QStringLiteral("GSX")};
        return answer(t);
    };
    games->sendNow();
    ASSERT_TRUE(waitFor([this] { return sok->task() == Task::Idle && peer.received.size() == 3; }));
    // There is no login line, since the first sync's link is still up. Plies 3 on the server
    // against 1 stored lead to the GSK.
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("GSZ000123;15350;;"),
                                          QStringLiteral("GSH;1"), QStringLiteral("GSK000123")}));
}

TEST_F(SyncTest, SingleRequestJobsCarryTheirOwnArgument)
{
    peer.respond = [this](const QString& t) {
        // Every LIS request is answered with "LIS3;".
        return t.startsWith(QLatin1String("LIS")) ? QStringList{QStringLiteral("LIS3;")}
                                                  : answer(t);
    };
    connectAndLogin();
    ASSERT_TRUE(waitFor([this] { return sok->loggedIn(); }));
    live->requestLiveGames();
    ASSERT_TRUE(waitFor([this] {
        return peer.received.last() == QLatin1String("LIS3;") && sok->task() == Task::Idle;
    }));
    // Two requests at once: the second waits for the first job's end and
    // then goes with its own argument.
    live->followLiveGame(QStringLiteral("004711"));
    live->followLiveGame(QStringLiteral("004712"));
    // The second request waits behind the first job while the first still runs.
    EXPECT_EQ(sok->queuedJobs(), std::vector<Task>{Task::FollowLive});
    ASSERT_TRUE(waitFor([this] {
        return peer.received.last() == QLatin1String("LIS1;004712") && sok->task() == Task::Idle;
    }));
    // Each queued request keeps the argument it was made with and does not take the last one
    // given.
    EXPECT_EQ(peer.received.mid(peer.received.size() - 2),
              (QStringList{QStringLiteral("LIS1;004711"), QStringLiteral("LIS1;004712")}));
}

TEST_F(SyncTest, AJobWaitingLongerThanAMinuteIsDroppedWithErrsync)
{
    holdMoves = true;
    // The held move keeps the sync running, so the profile job has to wait in the queue.
    store->ZAU = {"000123;14340;;"};
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("GSZ")); }));
    QSignalSpy dropped(sok.get(), &TfrmSok::jobDropped);
    profile->fetchProfile();
    // At 60000 ms the job is still waiting; at 61000 ms it is dropped.
    clock.advance(60000);
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(sok->queuedJobs().size(), 1u);
    clock.advance(1000);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().first().value<Task>(), Task::FetchProfile);
    EXPECT_TRUE(routes.messages.contains(QStringLiteral("errsync")));
    EXPECT_TRUE(sok->queuedJobs().empty());
    EXPECT_EQ(sok->task(), Task::Sync); // the running job is not touched
}

TEST_F(SyncTest, LinkLostWhileANewMoveWaitsThenTheNextConnectSyncs)
{
    // The sync holds the link (its move gets no answer); the server then
    // announces a new move, which must wait for the link.
    holdMoves = true;
    store->ZAU = {"000123;14340;;"};
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("GSZ")); }));
    peer.send(QStringLiteral("NEZ000123;W;;bert;4"));
    ASSERT_TRUE(waitFor([this] { return sok->queuedJobs() == std::vector<Task>{Task::NewMove}; }));
    EXPECT_EQ(sok->task(), Task::Sync);

    // The link is cut while the sync waits and a new-move notice is queued.
    peer.client->abort();
    ASSERT_TRUE(waitFor([this] { return !sok->isConnected(); }));
    EXPECT_EQ(sok->task(), Task::Idle);
    EXPECT_TRUE(sok->queuedJobs().empty());
    // A move that got no reply stays queued for the next sync.
    EXPECT_FALSE(store->ZAU.empty()); // the move waits for the next sync

    holdMoves = false;
    peer.received.clear();
    peer.answer.clear(); // the next link's handshake
    runSync(false);
    // The next sync logs in again and sends the move that was kept before the headers.
    EXPECT_EQ(peer.received.mid(0, 3),
              (QStringList{QStringLiteral("CONanna           geheim         "),
                           QStringLiteral("GSZ000123;14340;;"), QStringLiteral("GSH")}));
    EXPECT_TRUE(store->ZAU.empty());
    EXPECT_EQ(sok->task(), Task::Idle);
    // The handler never ran inside another handler.
    EXPECT_EQ(sok->dispatchReentries(), 0);
}

TEST_F(SyncTest, NewMovesDuringASyncWaitTheirTurnAndTheDispatcherIsNeverReentered)
{
    // Frames of other jobs arrive in the middle of a sync: each new-move
    // notice waits in the queue, in order, and no handler runs inside another.
    peer.respond = [this](const QString& t) {
        QStringList out = answer(t);
        // Each notice arrives in the same batch as a sync reply, while the sync still holds the
        // link.
        if (t == QLatin1String("GSH")) out.prepend(QStringLiteral("NEZ000123;W;;bert;2"));
        if (t == QLatin1String("GVG")) out.prepend(QStringLiteral("NEZ000123;W;;bert;3"));
        return out;
    };
    runSync(false);
    ASSERT_TRUE(waitFor([this] { return sok->task() == Task::Idle && sok->queuedJobs().empty(); }));
    // Three fetches: the sync's own and one for each notice once the sync is done.
    EXPECT_EQ(codes().count(QStringLiteral("GSK")), 3); // the sync's fetch and one per notice
    EXPECT_EQ(sok->dispatchReentries(), 0);
    // The two notices play signal 1 once each.
    EXPECT_EQ(signalsPlayed, (QList<int>{1, 1}));
}

TEST(ZugText, LiveMoveTexts)
{
    struct Row {
        int from, to;
        const char* promotion;
        bool check, mate, stalemate, draw;
        const char* text;
    };
    // The flags come in the fifth field in the order S (check), M (mate), R (draw) and P
    // (stalemate); the third row has check, mate and draw and gives "SMR".
    const Row rows[] = {
        {14, 34, "", false, false, false, false, "ZUG14;34;;;"},
        {64, 74, "D", true, false, false, false, "ZUG64;74;D;S;"},
        {0, 70, "", true, true, false, true, "ZUG0;70;;SMR;"},
        {1, 2, "", false, false, true, false, "ZUG1;2;;P;"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LiveService::zugText(r.from, r.to, QString::fromLatin1(r.promotion), r.check,
                                       r.mate, r.stalemate, r.draw),
                  QString::fromLatin1(r.text));
}

TEST(LoginFrame, PadsBothValuesAndKeepsLongerOnes)
{
    // "CON" plus the nick "anna" padded to 15 and the password "pw" padded to 15 gives 3 + 15 + 15
    // = 33 characters.
    EXPECT_EQ(TfrmSok::loginFrame(QStringLiteral("anna"), QStringLiteral("pw")).size(), 33);
    // An 18-character nick is kept whole and not cut to 15; only "pw" is padded, with 13 blanks.
    EXPECT_EQ(TfrmSok::loginFrame(QStringLiteral("sehrlangernickname"), QStringLiteral("pw")),
              QStringLiteral("CONsehrlangernicknamepw             "));
}

TEST_F(SyncTest, HostileLinesFromTheServerNeverBecomeRequestsOfTheUser)
{
    // A challenge, a header line, a pinboard note and a mail whose texts
    // carry line breaks followed by store lines: an answer accepting a
    // challenge, a note to post and a resignation of a game.
    const QString planted =
        QStringLiteral("\r\nANTJmallory;1;2\r\nPAUim Namen des Opfers\nZAU000123;0;;;L;;;;;;\r\n");
    const QString start =
        QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // planted and start are captured by reference; both live until the test ends, which is after
    // both syncs.
    peer.respond = [&, this](const QString& t) {
        if (t == QLatin1String("GAN"))
            return QStringList{QStringLiteral("OANmallory;xxxxxxxxxxxxxxxW;P;Partie?;") + start +
                                   planted + QStringLiteral(";30;10"),
                               QStringLiteral("EANmallory;xxxxxxxxxxxxxxxS;;Text") + planted +
                                   QStringLiteral(";") + start,
                               QStringLiteral("ANE")};
        if (t == QLatin1String("GSH"))
            return QStringList{QStringLiteral("GHS"),
                               QStringLiteral("GSH000123;W;;mallory") + planted +
                                   QStringLiteral(";1"),
                               QStringLiteral("GSX")};
        if (t == QLatin1String("GVG"))
            return QStringList{QStringLiteral("GVG000777;W;;mallory;0;;;;;;;;;;;;;;;") + start +
                                   planted,
                               QStringLiteral("GVX")};
        if (t.startsWith(QLatin1String("PWA")))
            return QStringList{QStringLiteral("PWZ    422026-12-01 10:00mallory        Hallo") +
                                   planted,
                               QStringLiteral("PWE")};
        if (t.startsWith(QLatin1String("MAI")))
            return QStringList{QStringLiteral("MAS77;2026-12-01 10:00;mallory") + planted +
                                   QStringLiteral(";M;M;Betreff") + planted +
                                   QStringLiteral(";Text"),
                               QStringLiteral("MAX")};
        return answer(t);
    };
    runSync(false);
    // What a restart reads back is what the next sync acts on.
    ASSERT_EQ(store->LoadMainData().status, qv::store::LoadReport::Status::Ok);
    ASSERT_EQ(mail->load(), qv::store::StoreError::None);
    EXPECT_TRUE(store->ANT.empty());
    EXPECT_TRUE(store->PAU.empty());
    EXPECT_TRUE(store->ZAU.empty());
    for (const auto* list : {&store->AAN, &store->EAN})
        for (const std::string& line : *list)
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // A second sync acts on what was reloaded; none of the codes that carry a request of the user
    // may be sent.
    runSync(false);
    for (const QString& sent : std::as_const(peer.received))
        for (const char* code : {"ANN", "ABL", "PWS", "GSZ", "EVS", "MAS", "MRE"})
            EXPECT_FALSE(sent.startsWith(QLatin1String(code))) << sent.toStdString();
}

TEST_F(SyncTest, WithNobodyToAskTheChallengesWaitAndTheChatStillStarts)
{
    // No challenge window listens yet: the sync must not wait for an answer.
    QObject::disconnect(session, &SessionService::incomingChallengesWaiting, nullptr, nullptr);
    app.settings.AutoChat = true;
    QSignalSpy waiting(session, &SessionService::newChallengesWaiting);
    peer.respond = [this](const QString& t) {
        if (t == QLatin1String("GAN"))
            return QStringList{QStringLiteral("OANbert;xxxxxxxxxxxxxxxW;P;Partie?;"),
                               QStringLiteral("ANE")};
        return answer(t);
    };
    runSync(false);
    ASSERT_TRUE(waitFor([this] { return peer.received.last().startsWith(QStringLiteral("LIV")); }));
    // The challenges are still reported once, play signal 5 and stay stored for later.
    EXPECT_EQ(waiting.count(), 1);
    EXPECT_TRUE(signalsPlayed.contains(5));
    EXPECT_EQ(store->AAN.size(), 1u);
}

// A peer that logs in but never answers a search: the job ends the link
// after the reply time-out, the window hears of it, and the job queued
// behind it goes out on a new link and gets its own reply.
TEST_F(SyncTest, ASearchWithoutReplyEndsTheLinkAndTheQueueGoesOn)
{
    peer.respond = [](const QString& t) -> QStringList {
        if (t.startsWith(QLatin1String("CON"))) return {QStringLiteral("COK;-1;-1;;0")};
        if (t.startsWith(QLatin1String("OHG")))
            return {QStringLiteral("OHE1"), QStringLiteral("OHX")};
        // Everything else, the search request included, gets no reply.
        return {}; // PSU: never an answer
    };
    QSignalSpy timedOut(sok.get(), &TfrmSok::jobTimedOut);
    QSignalSpy searchTold(search, &SearchService::requestTimedOut);
    QSignalSpy openEnded(challenges, &ChallengeService::openChallengesFinished);
    search->searchGames(QStringLiteral("1;1;bob;0;"));
    ASSERT_TRUE(
        waitFor([this] { return peer.received.contains(QStringLiteral("PSU1;1;bob;0;")); }));
    challenges->requestOpenChallenges(QStringLiteral("1;"));
    // The open-challenge request waits in the queue behind the running search.
    EXPECT_EQ(sok->queuedJobs(), std::vector<Task>{Task::OpenChallenges});

    // Chat lines on the link are no reply: the wait goes on regardless.
    clock.advance(15000);
    peer.send(QStringLiteral("CHA*** bob betritt den Chat."));
    ASSERT_TRUE(waitFor([this] { return !routes.chat.isEmpty(); }));
    // At 29000 ms there is no time-out, and at 30000 ms there is one, so the chat line did not
    // restart the reply wait; a restart would have moved the time-out to 45000 ms.
    clock.advance(14000);
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_EQ(sok->task(), Task::GameSearch);
    clock.advance(1000);
    ASSERT_EQ(timedOut.count(), 1);
    EXPECT_EQ(timedOut.first().first().value<Task>(), Task::GameSearch);
    EXPECT_EQ(searchTold.count(), 1);
    EXPECT_TRUE(status.lines.contains(renderNetText(NetText::of("keineantwort"))));
    // The link was ended, and the window heard of it.
    EXPECT_TRUE(routes.connected.contains(false));

    // The open challenges go out on a second link and get their own reply.
    ASSERT_TRUE(waitFor([&openEnded] { return openEnded.count() == 1; }));
    // The queued job opened a second link for itself.
    EXPECT_EQ(peer.connections, 2);
    EXPECT_EQ(peer.received.last(), QStringLiteral("OHG1;"));
    EXPECT_EQ(sok->task(), Task::Idle);
}

TEST_F(SyncTest, ReplyTimeOutZeroWaitsForEver)
{
    // A reply time-out of 0 turns the time-out off.
    app.settings.ReplyTimeout = 0;
    peer.respond = [](const QString& t) -> QStringList {
        if (t.startsWith(QLatin1String("CON"))) return {QStringLiteral("COK;-1;-1;;0")};
        return {};
    };
    QSignalSpy timedOut(sok.get(), &TfrmSok::jobTimedOut);
    search->searchGames(QStringLiteral("1;1;bob;0;"));
    ASSERT_TRUE(
        waitFor([this] { return peer.received.contains(QStringLiteral("PSU1;1;bob;0;")); }));
    // Five minutes on the fake clock bring no time-out, and the link stays up.
    clock.advance(300000);
    EXPECT_EQ(timedOut.count(), 0);
    EXPECT_EQ(sok->task(), Task::GameSearch);
    EXPECT_TRUE(sok->isConnected());
}
