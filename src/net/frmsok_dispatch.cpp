// The inbound commands the connection itself handles: the login, the link
// and everything that keeps the store in step with the server. Commands
// that only windows read are routed to the session services (services.cpp).

#include "net/frmsok.h"

#include "app/settings.h"
#include "app/trace.h"
#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/movefile.h"
#include "store/pinboard.h"
#include "store/spieleobj.h"

#include <exception>

namespace qv::net {

QString Frame::field(int n) const
{
    return QString::fromStdString(qv::store::SplitField(payload.toStdString(), ';', n));
}

namespace {

std::string toStd(const QString& s)
{
    return s.toStdString();
}

} // namespace

// The job is over first, so the teardown does not treat it as an
// interrupted login or sync.
void TfrmSok::closeLink()
{
    dropQueuedJobs();
    setTaskIdle();
    trenn();
}

void TfrmSok::installHandlers()
{
    const auto on = [this](const char* code, Handler h) {
        route(QString::fromLatin1(code), std::move(h));
    };
    auto& own = m_store.OwnGames;
    auto& watched = m_store.WatchedGames;
    auto& owner = *m_storeOwner;

    // --- login and link control
    on("MSG", [this](const Frame& f) { Q_EMIT serverNotice(f.payload); });
    on("PWF", [this](const Frame&) {
        if (m_task != Task::LoginCheck) return;
        Q_EMIT message(NetText::of("stpwfalsch"));
        setTask(Task::Idle); // the teardown must not answer the check a second time
        closeLink();
        Q_EMIT loginCheckFinished(false, NetText::of("stpwfalsch"));
    });
    const auto registered = [this](const Frame&) {
        if (m_task != Task::LoginCheck) return;
        setLoggedIn(true);
        setTaskIdle();
        Q_EMIT loginCheckFinished(true, NetText::of("nickregok"));
    };
    on("NOK", registered);
    on("NRE", registered);
    on("COK", [this](const Frame& f) { handleCOK(f); });
    on("CPW", [this](const Frame&) { handleLoginRefused(true); });
    on("CNI", [this](const Frame&) { handleLoginRefused(false); });
    on("QVL", [this](const Frame& f) { ServerOrder(f); });

    // --- game headers, moves and conditional sequences
    on("GHS", [&own](const Frame&) {
        for (auto& g : own)
            g->SeenInRun = false;
    });
    on("GSH", [this, &own](const Frame& f) {
        qv::store::GetGamesHeader(own, toStd(f.payload), true, toStd(m_app.settings.Nick));
    });
    on("GSX", [this, &own, &owner](const Frame&) {
        for (int i = own.count() - 1; i >= 0; --i)
            if (!own.at(i).SeenInRun) own.removeAt(i);
        owner.save(qv::store::kTagSPJ);
        NextStep();
    });
    on("GVG", [this, &watched](const Frame& f) {
        // The record's id, cleaned by the store, is what GVX compares.
        if (const auto* g = qv::store::GetWatchHeader(watched, toStd(f.payload)))
            WatchWorkList.removeAll(QString::fromStdString(g->id));
    });
    on("GVX", [this, &watched, &owner](const Frame&) {
        for (const QString& id : std::as_const(WatchWorkList))
            watched.remove(toStd(id));
        WatchWorkList.clear();
        owner.save(qv::store::kTagWAJ);
        NextStep();
    });
    on("NEZ", [this](const Frame& f) { handleNewMove(f, true); });
    on("NEW", [this](const Frame& f) { handleNewMove(f, false); });
    const auto moveLine = [this](const Frame& f) { m_moveLines.append(f.payload); };
    on("GSZ", moveLine);
    on("GSW", moveLine);
    on("EVS", [this](const Frame& f) { m_moveLines.prepend(QStringLiteral("EZF;") + f.payload); });
    on("GSE", [this](const Frame& f) { handleGameEnd(f, true); });
    on("GWX", [this](const Frame& f) { handleGameEnd(f, false); });
    on("GOK", [this, &owner](const Frame& f) {
        const std::string id = toStd(f.payload.left(6).trimmed());
        if (!owner.dropQueuedMoves(id)) {
            // A reply for a move that is not queued: sending the queue's
            // first move again would get the same answer for ever. The
            // move stays queued for the next synchronisation.
            qv::app::WriteTrace(QStringLiteral("TfrmSok: GOK for a game without a queued move: ") +
                                f.payload);
            if (m_task == Task::Sync) m_syncFlags[kSyncMoves] = false;
            if (m_task == Task::SendNow) {
                setTaskIdle();
                return;
            }
            NextStep();
            return;
        }
        // At once: an accepted move left in the file would be sent again
        // after a crash, when it may no longer be the position's move.
        owner.save(qv::store::kTagZAU);
        NextStep();
    });
    on("GNO", [this, &owner](const Frame&) {
        Q_EMIT message(NetText::of("errsyncmove"));
        owner.dropFirstQueuedMove();
        owner.save(qv::store::kTagZAU);
        NextStep();
    });
    on("GEN", [this, &owner](const Frame&) {
        const std::string id = owner.dropFirstQueuedMove();
        Q_EMIT message(NetText::of("errgameend", QString::fromStdString(id)));
        owner.save(qv::store::kTagZAU);
        NextStep();
    });
    on("EOK", [this, &owner](const Frame& f) {
        owner.dropQueuedSequence(toStd(f.field(1)));
        owner.save(qv::store::kTagEZA);
        NextStep();
    });

    // --- incoming live challenges (the pending flag guards the answer)
    on("LAN", [this](const Frame&) { m_challengePending = true; });
    on("ABR", [this](const Frame&) { m_challengePending = false; });
    on("LIS", [this](const Frame& f) {
        logLine(f.payload);
        if (m_task == Task::LiveGameList || m_task == Task::FollowLive) setTaskIdle();
    });
    on("GUD", [this](const Frame& f) {
        UserDetails.insert(
            f.field(1),
            {QStringLiteral("NICK=") + f.field(1), QStringLiteral("VNAME=") + f.field(2),
             QStringLiteral("NAME=") + f.field(3), QStringLiteral("ELO=") + f.field(4),
             QStringLiteral("ELOP=") + f.field(5), QStringLiteral("SKYPE=") + f.field(6),
             QStringLiteral("TITEL=") + f.field(7)});
    });

    // --- challenges
    // Challenges are stored field by field, never as received: a text
    // with a line break would otherwise become a line of its own in the
    // store, and the store would act on it as if the user had written it.
    on("OAN", [&owner](const Frame& f) {
        if (auto line = qv::store::RebuildChallengeLine(toStd(f.payload)))
            owner.addIncomingChallenge(*line);
        else
            qv::app::WriteTrace(QStringLiteral("TfrmSok: challenge without a nick dropped"));
    });
    on("EAN", [&owner](const Frame& f) {
        if (auto line = qv::store::RebuildOwnChallengeLine(toStd(f.payload)))
            owner.addOwnChallenge(*line);
        else
            qv::app::WriteTrace(QStringLiteral("TfrmSok: own challenge without a nick dropped"));
    });
    on("ANE", [this, &owner](const Frame&) {
        owner.save(qv::store::kTagEAN);
        owner.save(qv::store::kTagAAN);
        if (m_task == Task::Challenges) {
            setTaskIdle();
            // The main window's button shows them, with the signal for new
            // challenges (a full sync plays it at its end instead).
            if (!m_store.AAN.empty()) playSignal(5);
            Q_EMIT challengesFetched();
        } else {
            NextStep();
        }
    });
    on("NAN", [this](const Frame&) { Tu(Task::Challenges); });

    // --- the end of single-request jobs whose replies windows read
    const auto endsJob = [this](Task task) {
        return [this, task](const Frame&) {
            if (m_task == task) setTaskIdle();
        };
    };
    on("SNE", endsJob(Task::UserSearch));
    on("OHX", endsJob(Task::OpenChallenges));
    for (const char* code : {"GBA", "BZR", "SOK", "OHA", "SBV"}) {
        on(code, [this](const Frame&) {
            if (m_task == Task::SendChallenge || m_task == Task::AbortGame ||
                m_task == Task::AcceptOpenChallenge || m_task == Task::ClaimThinkTime)
                setTaskIdle();
        });
    }
    on("PSN", endsJob(Task::GameSearch));
    on("PSE", endsJob(Task::GameSearch));
    on("THE", endsJob(Task::ThemeSearch));
    on("RLE", endsJob(Task::RatingList));
    on("PSX", endsJob(Task::ViewGame));
    on("GUS", endsJob(Task::Vacation));

    // --- mail
    on("NMS", [this](const Frame&) { Tu(Task::MailFetch); });
    on("MAS", [this](const Frame& f) {
        if (!m_mail) return;
        const auto err = m_mail->addIncoming(toStd(f.payload));
        if (err != qv::store::StoreError::None) {
            qv::app::WriteTrace(QStringLiteral("TfrmSok: mail not stored (%1)").arg(int(err)));
            return;
        }
        QString id = f.trimmedField(1);
        if (id.startsWith(QLatin1String("0,")) || id.startsWith(QLatin1String("1,")))
            id = id.mid(2).trimmed();
        Q_EMIT mailReceived({id, f.trimmedField(3), f.trimmedField(6)});
    });
    on("MST", [this](const Frame& f) {
        // The status job ends without a MAX, so nothing else saves the index.
        if (m_mail && m_mail->applyReadStatus(toStd(f.payload)) > 0) m_mail->save();
        m_storeOwner->announce({StoreList::Mail});
    });
    on("MOK", [this](const Frame& f) {
        // The body has just moved to the sent folder: an index still saying
        // "out" would lose the mail after a crash before MAX.
        if (m_mail && m_mail->confirmSent(toStd(f.payload)) == qv::store::StoreError::None)
            m_mail->save();
    });
    on("MAX", [this](const Frame&) {
        if (m_mail) m_mail->endOfTransfer();
        m_storeOwner->announce({StoreList::Mail});
        if (m_task == Task::Mail || m_task == Task::MailFetch)
            setTaskIdle();
        else
            NextStep();
    });

    // --- pinboard
    on("PWZ", [this](const Frame& f) {
        if (m_pinboard) m_pinboard->append(toStd(f.payload));
    });
    on("PWE", [this, &owner](const Frame&) {
        owner.clearNotes();
        if (m_pinboard) {
            m_pinboard->OrdnePinn();
            m_pinboard->save();
        }
        owner.save(qv::store::kTagPAU);
        // PAU alone is only put into the list; written now, or the notes
        // just delivered would be sent again after the next start.
        owner.writeFile();
        owner.announce({StoreList::Pinboard});
        NextStep();
    });
}

void TfrmSok::HandleCMD(const QString& frameText)
{
    QString text = frameText;
    if (!text.isEmpty() && text.at(0).unicode() < 33) {
        qv::app::WriteFrameTrace(
            QStringLiteral("Fehlerhafte Daten - ") + text,
            QStringLiteral("Fehlerhafte Daten - %1 characters").arg(text.size()));
        qsizetype i = 0;
        while (i < text.size() && text.at(i).unicode() < 33)
            ++i;
        text.remove(0, i);
    }
    const Frame frame{text.left(3), text.mid(3)};
    m_tmAntiIdle->start();
    // A reply that is still coming in (rows of a list) is not late; what the
    // server sends of its own accord says nothing about the reply.
    static const QStringList kUnasked = {
        QStringLiteral("CHA"), QStringLiteral("ULN"), QStringLiteral("ULD"), QStringLiteral("ULW"),
        QStringLiteral("ULC"), QStringLiteral("ULR"), QStringLiteral("NOP"), QStringLiteral("MSG"),
        QStringLiteral("NAN"), QStringLiteral("NMS"), QStringLiteral("NEZ"), QStringLiteral("NEW"),
        QStringLiteral("LAN"), QStringLiteral("ABR"), QStringLiteral("ZUG"), QStringLiteral("ZKO"),
        QStringLiteral("STP"), QStringLiteral("ZSE"), QStringLiteral("STR"), QStringLiteral("LNO")};
    if (m_tmReply->isActive() && !kUnasked.contains(frame.code)) m_replyWaited = 0;
    qv::app::WriteFrameTrace(
        QStringLiteral("A: TfrmSok.HandleCMD cmd:") + frame.code + QStringLiteral("   data:") +
            frame.payload,
        qv::app::FrameSummary(QStringLiteral("A: TfrmSok.HandleCMD cmd:"), text));
    if (m_dispatchDepth > 0) ++m_reentries;
    ++m_dispatchDepth;
    dispatch(frame);
    --m_dispatchDepth;
    qv::app::WriteTrace(QStringLiteral("E: TfrmSok.HandleCMD"));
    Q_EMIT commandHandled(frame.code, frame.payload);
}

void TfrmSok::dispatch(const Frame& frame)
{
    const auto it = m_handlers.constFind(frame.code);
    if (it == m_handlers.constEnd()) return;
    // A copy: a handler may add routes (a window opened by the reply).
    const std::vector<Handler> handlers = it.value();
    for (const Handler& handler : handlers) {
        try {
            handler(frame);
        } catch (const std::exception& e) {
            // A record or store fault ends this command only; the link stays.
            qv::app::WriteTrace(QStringLiteral("Exception in HandleCMD ") + frame.code +
                                QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        }
    }
}

void TfrmSok::handleNewMove(const Frame& frame, bool own)
{
    // The header is applied when the job gets the link, so a header that
    // arrives during a synchronisation is not overwritten by its run.
    const QString payload = frame.payload;
    Tu(own ? Task::NewMove : Task::NewWatched, [this, payload, own] {
        const qv::store::TSpieleObj* game = nullptr;
        if (own) {
            game = qv::store::GetGamesHeader(m_store.OwnGames, toStd(payload), false,
                                             toStd(m_app.settings.Nick));
            m_storeOwner->announce({StoreList::OwnGames});
        } else {
            game = qv::store::GetWatchHeader(m_store.WatchedGames, toStd(payload));
            m_storeOwner->save(qv::store::kTagWAJ);
        }
        if (!game) {
            setTaskIdle();
            return;
        }
        // The id as the store keeps it, cleaned of anything a hostile
        // server may have put into it.
        m_currentGameId = QString::fromStdString(game->id);
        m_moveLines.clear();
        Sende((own ? QStringLiteral("GSK") : QStringLiteral("GSW")) + m_currentGameId);
    });
}

void TfrmSok::handleGameEnd(const Frame& frame, bool ownGame)
{
    const QString id = frame.payload.trimmed();
    const std::string idStd = toStd(id);
    auto& games = ownGame ? m_store.OwnGames : m_store.WatchedGames;
    std::vector<std::string> lines;
    lines.reserve(std::size_t(m_moveLines.size()));
    for (const QString& l : std::as_const(m_moveLines))
        lines.push_back(toStd(l));

    OwnGameUpdate update;
    bool announce = false;
    if (auto* game = games.find(idStd)) {
        if (ownGame) {
            announce = true;
            update.gameId = QString::fromStdString(game->id);
            update.opponent = QString::fromStdString(game->text("gegner"));
            update.previousPlies = game->integer("oldanzzug");
            update.plies = game->integer("aktanzzug");
            update.myMove = game->IAmWhite == (update.plies % 2 == 0);
            update.drawOffered = game->text("status") == "R";
            update.ended = game->text("status") == "X";
            update.result = QString::fromStdString(game->text("ergebnis"));
            update.rapid = game->integer("rapid_gesamtzeit") > 0;
        }
        if (ownGame && game->text("status") == "X") game->fields.setText("status", "E");
        if (game->integer("oldanzzug") != game->integer("aktanzzug"))
            game->fields.setInteger("oldanzzug", game->integer("aktanzzug"));
        const auto replay =
            qv::store::ReplayMoves(lines, game->startPositionText(), game->IsChess960);
        game->fields.setText("aktfen", replay.fen);
        game->fields.setText("LastZugPgn", replay.lastMove);
        update.lastMove = QString::fromStdString(replay.lastMove);
    }
    // The record waits for the next write of the store, and the move file
    // reaches the disk no later than that write (see StoreOwner::saveSoon).
    const auto err = qv::store::SaveMoveFile(m_store.dataDir(), lines, idStd, ownGame,
                                             qv::store::Durability::Deferred);
    m_storeOwner->saveSoon(ownGame ? qv::store::kTagSPJ : qv::store::kTagWAJ, true);
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("TfrmSok: move file of game \"%1\" not written (%2)")
                                .arg(id)
                                .arg(int(err)));
    m_moveLines.clear();
    if (announce) Q_EMIT ownGameFetched(update);
    Q_EMIT gameMovesArrived(id, ownGame);
    NextStep();
}

void TfrmSok::handleCOK(const Frame& f)
{
    m_tmSynctimeout->stop();
    m_syncRetryPending = false;
    setLoggedIn(true);
    if (m_task == Task::LoginCheck) {
        Q_EMIT statusClosed();
        setTaskIdle();
        Q_EMIT loginCheckFinished(true, NetText::of("nickregok"));
        return;
    }
    if (!m_versionAsked && m_task != Task::Idle) {
        m_versionAsked = true;
        Q_EMIT accountInfo({f.field(2), f.field(3), f.field(4)});
        if (f.field(5) == QLatin1String("1")) Q_EMIT newVersionOffered();
    }
    NextStep();
}

void TfrmSok::handleLoginRefused(bool wrongPassword)
{
    if (m_task == Task::LoginCheck) {
        NetText t =
            NetText::of("erranm", QString::fromLatin1(wrongPassword ? "pwfeing" : "unamefail"));
        t.argIsKey = true;
        Q_EMIT message(t);
        Q_EMIT statusClosed();
        setTaskIdle();
        Q_EMIT loginCheckFinished(false, t);
        return;
    }
    Q_EMIT message(NetText::of("udatfail"));
    m_app.settings.Nick.clear();
    m_app.settings.PW.clear();
    closeLink();
    Q_EMIT storedLoginRefused();
}

void TfrmSok::ServerOrder(const Frame& frame)
{
    const QString order = frame.field(1);
    if (order == QLatin1String("DISCONNECT")) {
        // Dial-up hang-up by "tren" has nothing to do on this platform.
        closeLink();
    } else if (order == QLatin1String("QUIT")) {
        Q_EMIT terminateRequested(0);
    } else if (order == QLatin1String("KEY")) {
        // This client has no key value: the reply is exactly "QVLKEY;".
        Sende(QStringLiteral("QVLKEY;"));
    }
}

} // namespace qv::net
