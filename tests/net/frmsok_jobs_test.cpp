// Jobs and the synchronisation sequence against a scripted server that
// answers each request as the game server does.

#include "sokfakes.h"

#include <QFile>
#include <QSignalSpy>

using namespace qv::net;
using namespace qv::net::test;

namespace {

class SyncTest : public SokFixture {
protected:
    void SetUp() override
    {
        SokFixture::SetUp();
        peer.respond = [this](const QString& t) { return answer(t); };
    }

    // The server side: own games and how many plies each has.
    QStringList answer(const QString& t)
    {
        const QString code = t.left(3);
        if (code == QLatin1String("CON"))
            return {QStringLiteral("COK;-1;-1;;0")};
        if (code == QLatin1String("GSH")) {
            QStringList out{QStringLiteral("GHS")};
            for (const QString& h : serverGames)
                out.append(QStringLiteral("GSH") + h);
            out.append(QStringLiteral("GSX"));
            return out;
        }
        if (code == QLatin1String("GVG"))
            return {QStringLiteral("GVX")};
        if (code == QLatin1String("GSK"))
            return {QStringLiteral("GSZ14340"), QStringLiteral("GSE") + t.mid(3)};
        if (code == QLatin1String("GSW"))
            return {QStringLiteral("GWX") + t.mid(3)};
        if (code == QLatin1String("GAN"))
            return {QStringLiteral("ANE")};
        if (code == QLatin1String("MAI") || code == QLatin1String("MAU"))
            return {QStringLiteral("MAX")};
        if (code == QLatin1String("PWA"))
            return {QStringLiteral("PWE")};
        if (code == QLatin1String("GSZ") && holdMoves)
            return {};
        if (code == QLatin1String("GSZ") || code == QLatin1String("EVS"))
            return {(code == QLatin1String("GSZ") ? QStringLiteral("GOK") : QStringLiteral("EOK"))
                    + t.mid(3).section(QLatin1Char(';'), 0, 0)};
        return {};
    }

    void runSync(bool shortSync)
    {
        QSignalSpy done(sok.get(), &TfrmSok::syncFinished);
        sok->synce(shortSync);
        ASSERT_TRUE(waitFor([&done] { return done.count() > 0; }));
    }

    QStringList serverGames{QStringLiteral("000123;W;;bert;1")};
    bool holdMoves = false;
};

} // namespace

TEST_F(SyncTest, FullSyncWithNothingQueuedRunsEveryStepInOrder)
{
    runSync(false);
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("CONanna           geheim         "),
                                          QStringLiteral("GSH"), QStringLiteral("GVG"),
                                          QStringLiteral("GSK000123"), QStringLiteral("GAN"),
                                          QStringLiteral("MAI0"), QStringLiteral("PWA0")}));
    EXPECT_EQ(sok->Task, kTaskIdle);
    EXPECT_TRUE(sok->LoggedIn);
    EXPECT_EQ(status.lines.last(), QStringLiteral("stAbgeschlossen"));
    const auto* g = store->OwnGames.find("000123");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->integer("oldanzzug"), 1);
    EXPECT_EQ(g->text("LastZugPgn"), "e4");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dataDir) + QStringLiteral("/qvz000123.zug")));
    EXPECT_EQ(routes.gameListRefreshes, 1);
}

TEST_F(SyncTest, TwoQueuedMovesAreSentOnePerReplyBeforeTheHeaders)
{
    store->ZAU = {"000123;14340;;", "000456;64440;;"};
    holdMoves = true;
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("GSZ")); }));
    waitFor([] { return false; }, 150);
    EXPECT_EQ(codes().count(QStringLiteral("GSZ")), 1); // the second waits for the reply
    peer.send(QStringLiteral("GOK000123"));
    ASSERT_TRUE(waitFor([this] { return codes().count(QStringLiteral("GSZ")) == 2; }));
    peer.send(QStringLiteral("GOK000456"));
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("PWA")); }));
    EXPECT_EQ(peer.received.mid(1, 3), (QStringList{QStringLiteral("GSZ000123;14340;;"),
                                                    QStringLiteral("GSZ000456;64440;;"),
                                                    QStringLiteral("GSH")}));
    EXPECT_TRUE(store->ZAU.empty());
}

TEST_F(SyncTest, QueuedSequencesGoBeforeMovesAndAnswersBeforeHeaders)
{
    store->EZA = {"000123;a;b"};
    store->ZAU = {"000123;14340;;"};
    store->ANT = {"Jeins;1", "Nzwei;2"};
    runSync(false);
    EXPECT_EQ(peer.received.mid(1, 5),
              (QStringList{QStringLiteral("EVS000123;a;b"), QStringLiteral("GSZ000123;14340;;"),
                           QStringLiteral("ANNeins;1"), QStringLiteral("ABLzwei;2"), QStringLiteral("GSH")}));
    EXPECT_TRUE(store->EZA.empty());
    EXPECT_TRUE(store->ANT.empty());
}

TEST_F(SyncTest, MailRequestFollowsDelmailAndTheHighestId)
{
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
    EXPECT_TRUE(peer.received.at(mas).endsWith(QStringLiteral("Hast du\\; Zeit?")));
    EXPECT_EQ(peer.received.at(mas + 1), QStringLiteral("MAI0"));
}

TEST_F(SyncTest, PinboardNotesAndTheNewestIdAreSent)
{
    store->PAU = {"Wer spielt mit?"};
    pinboard->append("    42" "2026-12-01 10:00" "bert           " "alt");
    runSync(false);
    EXPECT_EQ(peer.received.mid(peer.received.size() - 2),
              (QStringList{QStringLiteral("PWSWer spielt mit?"), QStringLiteral("PWA    42")}));
    EXPECT_TRUE(store->PAU.empty());
}

TEST_F(SyncTest, ShortSyncSendsNoChallengeMailOrPinboardRequest)
{
    runSync(false);
    peer.received.clear();
    serverGames = {QStringLiteral("000123;W;;bert;2")};
    runSync(true);
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("GSH"), QStringLiteral("GVG"),
                                          QStringLiteral("GSK000123")}));
}

TEST_F(SyncTest, AutoChatEntersTheChatAfterTheSync)
{
    app.settings.AutoChat = true;
    runSync(false);
    ASSERT_TRUE(waitFor([this] { return peer.received.last().startsWith(QStringLiteral("LIV")); }));
    EXPECT_EQ(peer.received.last(), QStringLiteral("LIVW"));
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
    store->ANT.clear();
    // The dialog answers the challenge as the user would.
    QObject::connect(sok.get(), &TfrmSok::syncFinished, sok.get(), [this] {
        if (routes.challengeDialogs == 0)
            store->ANT = {"Jbert;1;2"};
    });
    sok->synce(false);
    ASSERT_TRUE(waitFor([this] { return codes().contains(QStringLiteral("LIV")); }));
    waitFor([] { return false; }, 150);
    const int ann = int(codes().indexOf(QStringLiteral("ANN")));
    ASSERT_GE(ann, 0);
    EXPECT_EQ(peer.received.mid(ann, 4), (QStringList{QStringLiteral("ANNbert;1;2"), QStringLiteral("GSH"),
                                                      QStringLiteral("GVG"), QStringLiteral("LIVW")}));
    EXPECT_EQ(codes().count(QStringLiteral("LIV")), 1);
}

TEST_F(SyncTest, SendNowSendsTheQueueThenFetchesChangedGames)
{
    runSync(false);
    peer.received.clear();
    store->ZAU = {"000123;15350;;"};
    serverGames = {QStringLiteral("000123;W;;bert;3")};
    peer.respond = [this](const QString& t) {
        if (t == QLatin1String("GSH;1"))
            return QStringList{QStringLiteral("GHS"), QStringLiteral("GSH000123;W;;bert;3"), QStringLiteral("GSX")};
        return answer(t);
    };
    sok->Tu(kTaskSendNow);
    ASSERT_TRUE(waitFor([this] { return sok->Task == kTaskIdle && peer.received.size() == 3; }));
    EXPECT_EQ(peer.received, (QStringList{QStringLiteral("GSZ000123;15350;;"), QStringLiteral("GSH;1"),
                                          QStringLiteral("GSK000123")}));
}

TEST_F(SyncTest, SingleRequestJobsNeedTheirWindow)
{
    peer.respond = [this](const QString& t) {
        return t.startsWith(QLatin1String("LIS")) ? QStringList{QStringLiteral("LIS3;")} : answer(t);
    };
    connectAndLogin();
    ASSERT_TRUE(waitFor([this] { return sok->LoggedIn; }));
    struct Row {
        int task;
        QString argument;
        QString sent;
    };
    const Row rows[] = {
        {22, QString(), QStringLiteral("LIS3;")},
        {23, QStringLiteral("004711"), QStringLiteral("LIS1;004711")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.task);
        routes.jobArguments.insert(r.task, r.argument);
        sok->Tu(r.task);
        ASSERT_TRUE(waitFor([this, &r] { return peer.received.last() == r.sent && sok->Task == kTaskIdle; }));
    }
    // The live game list's window closed before the step: nobody would read
    // the list, so the link is closed instead.
    const auto sent = peer.received.size();
    routes.jobArguments.clear();
    sok->Tu(22);
    EXPECT_EQ(sok->ConnState, kConnClosed);
    EXPECT_EQ(sok->Task, kTaskIdle);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(peer.received.size(), sent);
}

TEST_F(SyncTest, RequestsNeedALogin)
{
    sok->Zug(14, 34, QString(), false, false, false, false);
    EXPECT_EQ(routes.messages, QStringList{QStringLiteral("errangem")});
    sok->watchGame(QStringLiteral("000777")); // silent
    EXPECT_EQ(routes.messages.size(), 1);
}

TEST(ZugText, LiveMoveTexts)
{
    struct Row {
        int from, to;
        const char* promotion;
        bool check, mate, stalemate, draw;
        const char* text;
    };
    const Row rows[] = {
        {14, 34, "", false, false, false, false, "ZUG14;34;;;"},
        {64, 74, "D", true, false, false, false, "ZUG64;74;D;S;"},
        {0, 70, "", true, true, false, true, "ZUG0;70;;SMR;"},
        {1, 2, "", false, false, true, false, "ZUG1;2;;P;"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TfrmSok::zugText(r.from, r.to, QString::fromLatin1(r.promotion), r.check, r.mate,
                                   r.stalemate, r.draw),
                  QString::fromLatin1(r.text));
}

TEST(LoginFrame, PadsBothValuesAndKeepsLongerOnes)
{
    EXPECT_EQ(TfrmSok::loginFrame(QStringLiteral("anna"), QStringLiteral("pw")).size(), 33);
    EXPECT_EQ(TfrmSok::loginFrame(QStringLiteral("sehrlangernickname"), QStringLiteral("pw")),
              QStringLiteral("CONsehrlangernicknamepw             "));
}
