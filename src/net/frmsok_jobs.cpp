// Jobs, the synchronisation sequence and the outbound requests.

#include "net/frmsok.h"

#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <QMetaMethod>

namespace qv::net {

void TfrmSok::status(const char* key, const QString& arg)
{
    Q_EMIT statusLine(NetText::of(key, arg));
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
    if (m_loggedIn) return true;
    Q_EMIT message(NetText::of("errangem"));
    return false;
}

// Prepares the sync flags for stepSync. A short sync keeps the header and move fetches but turns
// off the pinboard, mail and challenge stages. It returns before the delete-mail, answer, move and
// conditional flags are assigned, so those keep whatever values they already held.
void TfrmSok::planSync(bool shortSync)
{
    auto& F = m_syncFlags;
    F[kSyncOwnHeaders] = F[kSyncMoveFetch] = F[kSyncWatchHeaders] = true;
    F[kSyncPinboard] = F[kSyncMailFetch] = F[kSyncChallenges] = true;
    if (shortSync) {
        F[kSyncPinboard] = F[kSyncMailFetch] = F[kSyncMailSend] = F[kSyncChallenges] = false;
        return;
    }
    // Exactly one of the two delete-mail flags is set, following the delmail setting.
    F[kSyncDelMailOn] = m_app.settings.delmail;
    F[kSyncDelMailOff] = !m_app.settings.delmail;
    F[kSyncAnswers] = !m_store.ANT.empty();
    // Mail is sent only when outgoing mail or read notices are waiting; without a mail store the
    // stage is off.
    F[kSyncMailSend] = m_mail && (m_mail->stat().outCount > 0 || m_mail->stat().readNotices > 0);
    F[kSyncMoves] = !m_store.ZAU.empty();
    F[kSyncConditionals] = !m_store.EZA.empty();
}

void TfrmSok::synce(bool shortSync)
{
    // The plan is made when the job gets the link (startNextJob), so that
    // what was queued while an earlier job ran goes with it.
    Tu(Task::Sync, [this, shortSync] { planSync(shortSync); });
}

// Runs after each reply or job start and moves the current task one step on. The task decides
// whether the job sends its next request, waits for a reply or ends here.
void TfrmSok::NextStep()
{
    qv::app::WriteTrace(QStringLiteral("A: TfrmSok.NextStep:"));
    switch (m_task) {
    case Task::Idle:
    case Task::LoginCheck:
        break;
    case Task::Chat:
        // Sends "LIVW" or "LIVN" depending on the Live setting, then ends the job at once.
        Sende(QStringLiteral("LIV") +
              (m_app.settings.Live ? QLatin1String("W") : QLatin1String("N")));
        setTaskIdle();
        break;
    case Task::Sync:
        stepSync();
        break;
    case Task::SendNow:
        stepSendNow();
        break;
    case Task::AfterSendNow:
        stepAfterSendNow();
        break;
    case Task::NewMove:
    case Task::NewWatched:
        if (m_jobStep) {
            // The job's first step asks for the moves; the next one, after
            // they arrived, ends it.
            auto step = std::move(m_jobStep);
            // A moved-from std::function is left in an unspecified state, so clearing it
            // explicitly makes sure the next NextStep takes the ending branch below.
            m_jobStep = nullptr;
            step();
            break;
        }
        {
            const bool own = m_task == Task::NewMove;
            const auto* game = own ? m_store.OwnGames.find(m_currentGameId.toStdString()) : nullptr;
            setTaskIdle();
            // Signal 9 plays for an own game with rapid_gesamtzeit above 0 and signal 1 otherwise.
            // A watched game never finds a record here, so it always gets 1.
            playSignal(game && game->integer("rapid_gesamtzeit") > 0 ? 9 : 1);
        }
        break;
    case Task::Answers:
        AnfAntworten();
        setTaskIdle();
        // Once the answers are out, a short sync is queued to pick up what they changed.
        synce(true);
        break;
    case Task::Mail:
        SendePrv();
        // No awaitReply here: the job ends when MAX arrives.
        GetPrv();
        break;
    case Task::Challenges:
        // The list is emptied before GAN so that the OAN/EAN rows that follow fill it from
        // scratch.
        m_storeOwner->clearChallenges();
        Sende(QStringLiteral("GAN"));
        awaitReply();
        break;
    case Task::MailFetch:
        GetPrv();
        awaitReply();
        break;
    default:
        // A single-request job: its step sends the request. Some jobs end
        // when they send, the others with their reply.
        if (m_jobStep) {
            auto step = std::move(m_jobStep);
            m_jobStep = nullptr;
            step();
        }
        // These tasks expect no reply and end as soon as their request is sent; every other task
        // waits for its reply.
        switch (m_task) {
        case Task::VacationList:
        case Task::FetchProfile:
        case Task::SaveProfile:
        case Task::FetchTemplates:
        case Task::SaveTemplates:
        case Task::MailStatus:
        case Task::ThinkTimeLog:
        case Task::UserDetails:
            setTaskIdle();
            break;
        default:
            awaitReply();
            break;
        }
        break;
    }
    qv::app::WriteTrace(QStringLiteral("E: TfrmSok.NextStep:"));
}

// Each stage that sends a request returns and waits; the reply's NextStep re-enters here. Stages
// without a return (answers, mail send) send their requests and fall through to the next stage.
// The conditional and move stages send their queue's front item again on each pass, until the
// replies have emptied the queue.
void TfrmSok::stepSync()
{
    if (m_tmSynctimeout->isActive()) m_tmSynctimeout->stop();
    auto& F = m_syncFlags;
    auto& store = m_store;

    if (F[kSyncConditionals]) {
        status("stEventualAus");
        if (store.EZA.empty()) {
            F[kSyncConditionals] = false;
            // Saved once the queue is empty, so the store file no longer holds the entries the
            // server has accepted.
            m_storeOwner->save(qv::store::kTagEZA);
        } else {
            Sende(QStringLiteral("EVS") + QString::fromStdString(store.EZA.front()));
            return;
        }
    }
    if (F[kSyncMoves]) {
        status("stZuegeuebert");
        if (store.ZAU.empty()) {
            F[kSyncMoves] = false;
            m_storeOwner->save(qv::store::kTagZAU);
        } else {
            Sende(QStringLiteral("GSZ") + QString::fromStdString(store.ZAU.front()));
            return;
        }
    }
    if (F[kSyncAnswers]) {
        F[kSyncAnswers] = false;
        status("stAntworten", QString::number(store.ANT.size()));
        AnfAntworten();
    }
    if (F[kSyncOwnHeaders]) {
        status("Kopfdatenanfordern");
        F[kSyncOwnHeaders] = false;
        Sende(QStringLiteral("GSH"));
        return;
    }
    if (F[kSyncWatchHeaders]) {
        // The cursors are reset here, before the move-fetch stage that follows the GVG reply walks
        // both lists.
        OwnGameCursor = 0;
        WatchGameCursor = 0;
        status("BeobSpieleanf");
        F[kSyncWatchHeaders] = false;
        // The list starts with every watched id. The GVG replies strike off the games the server
        // still reports, and GVX deletes the ids that remain.
        WatchWorkList.clear();
        for (const auto& g : store.WatchedGames)
            WatchWorkList.append(QString::fromStdString(g->id));
        Sende(QStringLiteral("GVG"));
        return;
    }
    if (F[kSyncMoveFetch]) {
        // Example: with 3 own and 2 watched games and cursors at 3 and 2, nothing is left to
        // request, so the stage ends without a call.
        if (OwnGameCursor >= store.OwnGames.count() &&
            WatchGameCursor >= store.WatchedGames.count()) {
            F[kSyncMoveFetch] = false;
        } else {
            if (GetZuegeProcReady(false)) return;
            F[kSyncMoveFetch] = false;
        }
    }
    if (F[kSyncChallenges]) {
        status("Anfragenanfordern");
        F[kSyncChallenges] = false;
        m_storeOwner->clearChallenges();
        Sende(QStringLiteral("GAN"));
        return;
    }
    if (F[kSyncMailSend]) {
        status("sendprvmsg");
        F[kSyncMailSend] = false;
        SendePrv();
    }
    if (F[kSyncMailFetch]) {
        status("stprvreq");
        F[kSyncMailFetch] = false;
        GetPrv();
        return;
    }
    if (F[kSyncPinboard]) {
        status("transpinn");
        // Each queued note is sent as a PWS line, then the pinboard is requested; its PWE reply
        // ends the stage.
        for (const auto& line : store.PAU)
            Sende(QStringLiteral("PWS") + QString::fromStdString(line));
        Sende(m_pinboard ? QString::fromStdString(m_pinboard->pwaRequest())
                         : QStringLiteral("PWA0"));
        F[kSyncPinboard] = false;
        return;
    }
    finishSync();
}

void TfrmSok::finishSync()
{
    status("stAbgeschlossen");
    setTaskIdle();
    Q_EMIT statusClosed();
    Q_EMIT syncFinished();
    // The wait for an answer only happens if something is connected to the signal; with no
    // listener, a pending answer would never arrive.
    if (!m_store.AAN.empty() &&
        isSignalConnected(QMetaMethod::fromSignal(&TfrmSok::incomingChallengesWaiting))) {
        // The chat waits for the answer: answers end in a short
        // synchronisation whose own end enters it.
        m_awaitingChallengeAnswer = true;
        Q_EMIT incomingChallengesWaiting();
        return;
    }
    afterChallenges();
}

void TfrmSok::incomingChallengesAnswered(bool answered)
{
    // Calls that arrive while finishSync is not waiting are ignored, so a second answer does
    // nothing.
    if (!m_awaitingChallengeAnswer) return;
    m_awaitingChallengeAnswer = false;
    if (answered) {
        Tu(Task::Answers);
        return;
    }
    afterChallenges();
}

void TfrmSok::afterChallenges()
{
    if (!m_store.AAN.empty()) {
        Q_EMIT newChallengesWaiting();
        playSignal(5);
    }
    // The chat is entered or offered only when the connection state is Accepted.
    if (m_connState == ConnState::Accepted) {
        if (m_app.settings.AutoChat)
            Tu(Task::Chat);
        else
            Q_EMIT chatJoinOffered();
    }
}

// Requests the moves of the next game that needs them and returns true; returns false when both
// lists are used up. Own games come first, then watched games. With all set, every game qualifies.
bool TfrmSok::GetZuegeProcReady(bool all)
{
    auto& own = m_store.OwnGames;
    while (OwnGameCursor < own.count()) {
        // The cursor is advanced before the request goes out, so the next call continues after
        // this game. Example: oldanzzug 10 and aktanzzug 12 differ, so this game's moves are
        // fetched.
        const auto& g = own.at(OwnGameCursor++);
        // An own game with status "X" is fetched even when its counts match, so that its end is
        // recorded.
        if (all || g.integer("oldanzzug") != g.integer("aktanzzug") || g.text("status") == "X") {
            m_currentGameId = QString::fromStdString(g.id);
            m_moveLines.clear();
            Sende(QStringLiteral("GSK") + m_currentGameId);
            return true;
        }
    }
    auto& watched = m_store.WatchedGames;
    while (WatchGameCursor < watched.count()) {
        const auto& g = watched.at(WatchGameCursor++);
        if (all || g.integer("oldanzzug") != g.integer("aktanzzug")) {
            m_currentGameId = QString::fromStdString(g.id);
            m_moveLines.clear();
            Sende(QStringLiteral("GSW") + m_currentGameId);
            return true;
        }
    }
    return false;
}

void TfrmSok::AnfAntworten()
{
    for (const auto& line : m_store.ANT) {
        const QString l = QString::fromStdString(line);
        // A line beginning with 'J' is accepted and any other line is declined; the first
        // character is stripped. Example: "J42" becomes "ANN42".
        if (l.startsWith(QLatin1Char('J')))
            Sende(QStringLiteral("ANN") + l.mid(1));
        else
            Sende(QStringLiteral("ABL") + l.mid(1));
    }
    // The answers are cleared and saved only after all of them have been sent.
    m_storeOwner->clearAnswers();
    m_storeOwner->save(qv::store::kTagANT);
}

void TfrmSok::SendePrv()
{
    if (!m_mail) return;
    for (const auto& request : m_mail->outgoingRequests())
        Sende(QString::fromStdString(request));
    for (const auto& request : m_mail->takeReadNotices())
        Sende(QString::fromStdString(request));
    // The mail index is saved after the read notices have been taken for sending.
    m_mail->save();
}

void TfrmSok::GetPrv()
{
    // Asks for mail above the highest id known; without a mail store this is 0. Example: "MAU0"
    // when delmail is off.
    const QString highest = QString::number(m_mail ? m_mail->stat().highestId : 0);
    Sende((m_app.settings.delmail ? QStringLiteral("MAI") : QStringLiteral("MAU")) + highest);
}

// Sends all conditional sequences first, then all queued moves, one per reply. When both queues
// are empty it saves them and switches to fetching headers with "GSH;1".
void TfrmSok::stepSendNow()
{
    if (!m_store.EZA.empty()) {
        Sende(QStringLiteral("EVS") + QString::fromStdString(m_store.EZA.front()));
    } else if (!m_store.ZAU.empty()) {
        Sende(QStringLiteral("GSZ") + QString::fromStdString(m_store.ZAU.front()));
        // The cursors are reset so that the fetch after the headers starts from the first game.
        OwnGameCursor = 0;
        WatchGameCursor = 0;
    } else {
        m_storeOwner->save(qv::store::kTagZAU);
        m_storeOwner->save(qv::store::kTagEZA);
        setTask(Task::AfterSendNow);
        Sende(QStringLiteral("GSH;1"));
    }
}

void TfrmSok::stepAfterSendNow()
{
    // Fetches the changed games one reply at a time, and ends the job once GetZuegeProcReady finds
    // none left.
    if (GetZuegeProcReady(false)) return;
    setTaskIdle();
}

} // namespace qv::net
