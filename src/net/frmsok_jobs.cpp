// Jobs, the synchronisation sequence and the outbound requests.

#include "net/frmsok.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/sokinterfaces.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

namespace qv::net {

void TfrmSok::status(const QString& key, const QString& arg)
{
    QString text = qv::app::LookupText(key);
    if (!arg.isNull()) {
        const int at = int(text.indexOf(QLatin1String("%s")) >= 0 ? text.indexOf(QLatin1String("%s"))
                                                                  : text.indexOf(QLatin1String("%d")));
        if (at >= 0)
            text.replace(at, 2, arg);
        else
            text += QLatin1Char(' ') + arg;
    }
    m_status->setLine(text);
}

void TfrmSok::playSignal(int n)
{
    if (m_playSignal)
        m_playSignal(n);
    else
        qv::app::PlaySignal(m_app.settings, n);
}

bool TfrmSok::requireLogin()
{
    if (LoggedIn)
        return true;
    message(lookup("errangem"));
    return false;
}

void TfrmSok::planSync(bool shortSync)
{
    auto& F = SyncFlags;
    F[kSyncOwnHeaders] = F[kSyncMoveFetch] = F[kSyncWatchHeaders] = true;
    F[kSyncPinboard] = F[kSyncMailFetch] = F[kSyncChallenges] = true;
    if (shortSync) {
        F[kSyncPinboard] = F[kSyncMailFetch] = F[kSyncMailSend] = F[kSyncChallenges] = false;
        return;
    }
    F[kSyncDelMailOn] = m_app.settings.delmail;
    F[kSyncDelMailOff] = !m_app.settings.delmail;
    F[kSyncAnswers] = !m_store.ANT.empty();
    F[kSyncMailSend] = m_mail && (m_mail->stat().outCount > 0 || m_mail->stat().readNotices > 0);
    F[kSyncMoves] = !m_store.ZAU.empty();
    F[kSyncConditionals] = !m_store.EZA.empty();
}

void TfrmSok::synce(bool shortSync)
{
    planSync(shortSync);
    Tu(kTaskSync);
}

void TfrmSok::NextStep()
{
    qv::app::WriteTrace(QStringLiteral("A: TfrmSok.NextStep:"));
    switch (Task) {
    case kTaskIdle:
    case kTaskLoginCheck:
        break;
    case kTaskChat:
        Sende(QStringLiteral("LIV") + (m_routes->acceptsLiveChallenges() ? QLatin1String("W") : QLatin1String("N")));
        setTaskIdle();
        break;
    case kTaskSync:
        stepSync();
        break;
    case kTaskSendNow:
        stepSendNow();
        break;
    case kTaskAfterSendNow:
        stepAfterSendNow();
        break;
    case kTaskNewMove: {
        setTaskIdle();
        m_routes->refreshGameList();
        const auto* game = m_store.OwnGames.find(CurrentGameId.toStdString());
        playSignal(game && game->integer("rapid_gesamtzeit") > 0 ? 9 : 1);
        break;
    }
    case kTaskNewWatched:
        setTaskIdle();
        m_routes->refreshGameList();
        playSignal(1);
        break;
    case kTaskAnswers:
        AnfAntworten();
        setTaskIdle();
        planSync(true);
        Tu(kTaskSync);
        m_routes->refreshGameList();
        break;
    case kTaskMail:
        SendePrv();
        GetPrv();
        break;
    case kTaskChallenges:
        m_store.EAN.clear();
        m_store.AAN.clear();
        Sende(QStringLiteral("GAN"));
        break;
    case kTaskMailFetch:
        GetPrv();
        break;
    case 4:
        runSingleRequest(4, QStringLiteral("SNI"));
        break;
    case 5:
        runSingleRequest(5, QStringLiteral("SAN"));
        break;
    case 11:
        runSingleRequest(11, QStringLiteral("PSU"));
        break;
    case 29:
        runSingleRequest(29, QStringLiteral("THG"));
        break;
    case 30:
        runSingleRequest(30, QStringLiteral("REL"));
        break;
    case 12:
        runSingleRequest(12, QStringLiteral("PSG"));
        break;
    case 14:
        runSingleRequest(14, QStringLiteral("GBR"));
        break;
    case 15:
        runSingleRequest(15, QStringLiteral("OHG"));
        break;
    case 16:
        runSingleRequest(16, QStringLiteral("OHQ"));
        break;
    case 18:
        runSingleRequest(18, QStringLiteral("GUS"));
        break;
    case 22:
        runSingleRequest(22, QStringLiteral("LIS3;"));
        break;
    case 23:
        runSingleRequest(23, QStringLiteral("LIS1;"));
        break;
    case 25:
        runSingleRequest(25, QStringLiteral("BZR"));
        break;
    case 17:
        Sende(QStringLiteral("GUR"));
        setTaskIdle();
        break;
    case 19:
        Sende(QStringLiteral("GBP"));
        setTaskIdle();
        break;
    case 26:
        Sende(QStringLiteral("MVE"));
        setTaskIdle();
        break;
    case 20:
        runSingleRequest(20, QStringLiteral("SBP"));
        setTaskIdle();
        break;
    case 27:
        runSingleRequest(27, QStringLiteral("MVS"));
        setTaskIdle();
        break;
    case 31:
        runSingleRequest(31, QStringLiteral("MST"));
        setTaskIdle();
        break;
    case 32:
        runSingleRequest(32, QStringLiteral("BZP"));
        setTaskIdle();
        break;
    case 33:
        runSingleRequest(33, QStringLiteral("GUD"));
        setTaskIdle();
        break;
    default:
        break;
    }
    qv::app::WriteTrace(QStringLiteral("E: TfrmSok.NextStep:"));
}

void TfrmSok::runSingleRequest(int task, const QString& prefix)
{
    const auto argument = m_routes->jobArgument(task);
    if (!argument) {
        // The window that asked is gone: nobody waits for the reply.
        trenn();
        return;
    }
    Sende(prefix + *argument);
}

void TfrmSok::stepSync()
{
    if (m_tmSynctimeout->isActive())
        m_tmSynctimeout->stop();
    auto& F = SyncFlags;
    auto& store = m_store;

    if (F[kSyncConditionals]) {
        status(QStringLiteral("stEventualAus"));
        if (store.EZA.empty()) {
            F[kSyncConditionals] = false;
            saveTag("EZA");
        } else {
            Sende(QStringLiteral("EVS") + QString::fromStdString(store.EZA.front()));
            return;
        }
    }
    if (F[kSyncMoves]) {
        status(QStringLiteral("stZuegeuebert"));
        if (store.ZAU.empty()) {
            F[kSyncMoves] = false;
            saveTag("ZAU");
        } else {
            Sende(QStringLiteral("GSZ") + QString::fromStdString(store.ZAU.front()));
            return;
        }
    }
    if (F[kSyncAnswers]) {
        F[kSyncAnswers] = false;
        status(QStringLiteral("stAntworten"), QString::number(store.ANT.size()));
        AnfAntworten();
    }
    if (F[kSyncOwnHeaders]) {
        status(QStringLiteral("Kopfdatenanfordern"));
        F[kSyncOwnHeaders] = false;
        Sende(QStringLiteral("GSH"));
        return;
    }
    if (F[kSyncWatchHeaders]) {
        OwnGameCursor = 0;
        WatchGameCursor = 0;
        status(QStringLiteral("BeobSpieleanf"));
        F[kSyncWatchHeaders] = false;
        WatchWorkList.clear();
        for (const auto& g : store.WatchedGames)
            WatchWorkList.append(QString::fromStdString(g->id));
        Sende(QStringLiteral("GVG"));
        return;
    }
    if (F[kSyncMoveFetch]) {
        if (OwnGameCursor >= store.OwnGames.count() && WatchGameCursor >= store.WatchedGames.count()) {
            F[kSyncMoveFetch] = false;
        } else {
            if (GetZuegeProcReady(false))
                return;
            F[kSyncMoveFetch] = false;
        }
    }
    if (F[kSyncChallenges]) {
        status(QStringLiteral("Anfragenanfordern"));
        F[kSyncChallenges] = false;
        store.EAN.clear();
        store.AAN.clear();
        Sende(QStringLiteral("GAN"));
        return;
    }
    if (F[kSyncMailSend]) {
        status(QStringLiteral("sendprvmsg"));
        F[kSyncMailSend] = false;
        SendePrv();
    }
    if (F[kSyncMailFetch]) {
        status(QStringLiteral("stprvreq"));
        F[kSyncMailFetch] = false;
        GetPrv();
        return;
    }
    if (F[kSyncPinboard]) {
        status(QStringLiteral("transpinn"));
        for (const auto& line : store.PAU)
            Sende(QStringLiteral("PWS") + QString::fromStdString(line));
        Sende(m_pinboard ? QString::fromStdString(m_pinboard->pwaRequest()) : QStringLiteral("PWA0"));
        F[kSyncPinboard] = false;
        return;
    }
    finishSync();
}

void TfrmSok::finishSync()
{
    status(QStringLiteral("stAbgeschlossen"));
    setTaskIdle();
    m_status->close();
    m_routes->refreshGameList();
    Q_EMIT syncFinished();
    if (!m_store.AAN.empty() && m_routes->showIncomingChallenges()) {
        // The answers end in a short synchronisation whose own end shows the
        // challenges and enters the chat; doing it here too would wait for
        // that job and then send the chat request twice.
        Tu(kTaskAnswers);
        return;
    }
    if (!m_store.AAN.empty()) {
        m_routes->showNewChallengesButton();
        playSignal(5);
    }
    if (ConnState == kConnAccepted) {
        if (m_app.settings.AutoChat)
            Tu(kTaskChat);
        else
            m_routes->showChatJoinPanel();
    }
}

bool TfrmSok::GetZuegeProcReady(bool all)
{
    auto& own = m_store.OwnGames;
    while (OwnGameCursor < own.count()) {
        const auto& g = own.at(OwnGameCursor++);
        if (all || g.integer("oldanzzug") != g.integer("aktanzzug") || g.text("status") == "X") {
            CurrentGameId = QString::fromStdString(g.id);
            MoveLines.clear();
            Sende(QStringLiteral("GSK") + CurrentGameId);
            return true;
        }
    }
    auto& watched = m_store.WatchedGames;
    while (WatchGameCursor < watched.count()) {
        const auto& g = watched.at(WatchGameCursor++);
        if (all || g.integer("oldanzzug") != g.integer("aktanzzug")) {
            CurrentGameId = QString::fromStdString(g.id);
            MoveLines.clear();
            Sende(QStringLiteral("GSW") + CurrentGameId);
            return true;
        }
    }
    return false;
}

void TfrmSok::AnfAntworten()
{
    for (const auto& line : m_store.ANT) {
        const QString l = QString::fromStdString(line);
        if (l.startsWith(QLatin1Char('J')))
            Sende(QStringLiteral("ANN") + l.mid(1));
        else
            Sende(QStringLiteral("ABL") + l.mid(1));
    }
    m_store.ANT.clear();
    saveTag("ANT");
}

void TfrmSok::SendePrv()
{
    if (!m_mail)
        return;
    for (const auto& request : m_mail->outgoingRequests())
        Sende(QString::fromStdString(request));
    for (const auto& request : m_mail->takeReadNotices())
        Sende(QString::fromStdString(request));
    m_mail->save();
}

void TfrmSok::GetPrv()
{
    const QString highest = QString::number(m_mail ? m_mail->stat().highestId : 0);
    Sende((m_app.settings.delmail ? QStringLiteral("MAI") : QStringLiteral("MAU")) + highest);
}

void TfrmSok::stepSendNow()
{
    if (!m_store.EZA.empty()) {
        Sende(QStringLiteral("EVS") + QString::fromStdString(m_store.EZA.front()));
    } else if (!m_store.ZAU.empty()) {
        Sende(QStringLiteral("GSZ") + QString::fromStdString(m_store.ZAU.front()));
        OwnGameCursor = 0;
        WatchGameCursor = 0;
    } else {
        saveTag("ZAU");
        saveTag("EZA");
        Task = kTaskAfterSendNow;
        Sende(QStringLiteral("GSH;1"));
    }
}

void TfrmSok::stepAfterSendNow()
{
    if (GetZuegeProcReady(false))
        return;
    setTaskIdle();
    m_routes->refreshGameList();
}

// --- requests of windows ------------------------------------------------------

QString TfrmSok::zugText(int from, int to, const QString& promotion, bool check, bool mate,
                         bool stalemate, bool drawOffer)
{
    QString flags;
    if (check)
        flags += QLatin1Char('S');
    if (mate)
        flags += QLatin1Char('M');
    if (stalemate)
        flags += QLatin1Char('P');
    if (drawOffer)
        flags += QLatin1Char('R');
    const QChar sep(QLatin1Char(';'));
    return QStringLiteral("ZUG") + QString::number(from) + sep + QString::number(to) + sep + promotion + sep
           + flags + sep;
}

void TfrmSok::LiveAufgabe()
{
    if (requireLogin())
        Sende(QStringLiteral("ZAF"));
}

void TfrmSok::RemisAnnahme()
{
    if (requireLogin())
        Sende(QStringLiteral("ZRA"));
}

void TfrmSok::GetUserInfo(const QString& nick)
{
    if (requireLogin())
        Sende(QStringLiteral("GUI") + nick);
}

void TfrmSok::Zug(int from, int to, const QString& promotion, bool check, bool mate, bool stalemate,
                  bool drawOffer)
{
    if (requireLogin())
        Sende(zugText(from, to, promotion, check, mate, stalemate, drawOffer));
}

void TfrmSok::AnfrageJa(const QString& text)
{
    if (!requireLogin())
        return;
    if (ChallengePending)
        Sende(QStringLiteral("LOK") + text);
    else
        message(lookup("anfabgebr"));
}

void TfrmSok::AnfrageNo(const QString& text)
{
    if (requireLogin() && ChallengePending)
        Sende(QStringLiteral("LNO") + text);
}

void TfrmSok::StopSpiel()
{
    if (requireLogin())
        Sende(QStringLiteral("STP"));
}

void TfrmSok::EndSpiel()
{
    if (requireLogin())
        Sende(QStringLiteral("SEN"));
}

void TfrmSok::Anfrage(const QString& kind, const QString& nick, int first, int second, int third,
                      bool flag, const QString& text)
{
    if (!requireLogin())
        return;
    // Concatenated, not formatted: nick and text are free text.
    const QChar sep(QLatin1Char(';'));
    Sende(QStringLiteral("LAN") + kind + sep + nick + sep + QString::number(first) + sep
          + QString::number(second) + sep + QString::number(third) + sep
          + (flag ? QStringLiteral("1") : QString()) + sep + text);
}

void TfrmSok::AnfrageAbbrechen()
{
    if (requireLogin())
        Sende(QStringLiteral("ABR"));
}

void TfrmSok::stopWatching(const QString& id, int mode)
{
    if (LoggedIn)
        Sende(QStringLiteral("GVW") + (mode == 3 ? QLatin1String("3;") : QLatin1String("2;")) + id);
}

void TfrmSok::watchGame(const QString& id)
{
    if (LoggedIn)
        Sende(QStringLiteral("GVW1;") + id);
}

void TfrmSok::fetchGame(const QString& id)
{
    if (requireLogin())
        Sende(QStringLiteral("GFE") + id);
}

void TfrmSok::chatLine(const QString& text)
{
    if (requireLogin())
        Sende(QStringLiteral("SAY") + text);
}

void TfrmSok::liveGameClosed(const QString& id)
{
    Sende(QStringLiteral("LIS2;") + id);
}

} // namespace qv::net
