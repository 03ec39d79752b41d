// The inbound command dispatcher of the connection.

#include "net/frmsok.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/sokinterfaces.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/movefile.h"
#include "store/pinboard.h"
#include "store/spieleobj.h"

#include <algorithm>
#include <exception>

namespace qv::net {
namespace {

std::string toStd(const QString& s)
{
    return s.toStdString();
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// A language text with one "%s" (or "%d") placeholder filled in.
QString formatText(const QString& text, const QString& arg)
{
    for (const auto* ph : {"%s", "%d"}) {
        const int at = int(text.indexOf(QLatin1String(ph)));
        if (at >= 0)
            return QString(text).replace(at, 2, arg);
    }
    return text + QLatin1Char(' ') + arg;
}

} // namespace

void TfrmSok::saveTag(const char* tag)
{
    const auto err = m_store.save(tag);
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("TfrmSok: saving %1 failed (%2)")
                                .arg(QLatin1String(tag))
                                .arg(int(err)));
}

void TfrmSok::HandleCMD(const QString& frameText)
{
    QString text = frameText;
    if (!text.isEmpty() && text.at(0).unicode() < 33) {
        qv::app::WriteTrace(QStringLiteral("Fehlerhafte Daten - ") + text);
        qsizetype i = 0;
        while (i < text.size() && text.at(i).unicode() < 33)
            ++i;
        text.remove(0, i);
    }
    const QString code = text.left(3);
    const QString payload = text.mid(3);
    m_tmAntiIdle->start();
    qv::app::WriteTrace(QStringLiteral("A: TfrmSok.HandleCMD cmd:") + code + QStringLiteral("   data:")
                        + payload);

    const std::string payloadStd = toStd(payload);
    const auto f = [&payloadStd](int n) { return fromStd(qv::store::SplitField(payloadStd, ';', n)); };
    const QString nick = m_app.settings.Nick;
    auto& own = m_store.OwnGames;
    auto& watched = m_store.WatchedGames;

    // Closes the link as the server's own replies do: the job is over first,
    // so the teardown does not treat it as an interrupted login or sync.
    const auto closeLink = [this] {
        setTaskIdle();
        trenn();
    };

    try {
        // --- login and link control
        if (code == QLatin1String("MSG")) {
            m_notice->show(payload);
        } else if (code == QLatin1String("PWF")) {
            if (Task == kTaskLoginCheck) {
                m_wait->setText(lookup("stpwfalsch"));
                message(lookup("stpwfalsch"));
                closeLink();
                m_wait->end(false);
            }
        } else if (code == QLatin1String("NOK") || code == QLatin1String("NRE")) {
            if (Task == kTaskLoginCheck) {
                m_wait->setText(lookup("nickregok"));
                LoggedIn = true;
                setTaskIdle();
                m_wait->end(true);
                Q_EMIT loggedInChanged(true);
            }
        } else if (code == QLatin1String("CHP")) {
            m_wait->setText(lookup("pwfehler"));
            closeLink();
            m_wait->end(false);
        } else if (code == QLatin1String("CHO")) {
            m_wait->setText(lookup("datengeaend"));
            closeLink();
            m_wait->end(true);
        } else if (code == QLatin1String("UPD")) {
        } else if (code == QLatin1String("COK")) {
            handleCOK({f(1), f(2), f(3), f(4), f(5)});
        } else if (code == QLatin1String("CPW") || code == QLatin1String("CNI")) {
            handleLoginRefused(code == QLatin1String("CPW"));
        } else if (code == QLatin1String("QVL")) {
            ServerOrder(payload);
        } else if (code == QLatin1String("NOP")) {

        // --- game headers, moves and conditional sequences
        } else if (code == QLatin1String("GHS")) {
            for (auto& g : own)
                g->SeenInRun = false;
        } else if (code == QLatin1String("GSH")) {
            qv::store::GetGamesHeader(own, payloadStd, true, toStd(nick));
        } else if (code == QLatin1String("GSX")) {
            for (int i = own.count() - 1; i >= 0; --i)
                if (!own.at(i).SeenInRun)
                    own.removeAt(i);
            saveTag("SPJ");
            NextStep();
        } else if (code == QLatin1String("GVG")) {
            if (qv::store::GetWatchHeader(watched, payloadStd))
                WatchWorkList.removeAll(f(1));
        } else if (code == QLatin1String("GVX")) {
            for (const QString& id : std::as_const(WatchWorkList))
                watched.remove(toStd(id));
            WatchWorkList.clear();
            saveTag("WAJ");
            NextStep();
        } else if (code == QLatin1String("NEZ")) {
            // A link still busy after the wait drops the command (errsync).
            if (wartedasfreischleife(kTaskNewMove)) {
                Task = kTaskNewMove;
                qv::store::GetGamesHeader(own, payloadStd, false, toStd(nick));
                CurrentGameId = f(1);
                MoveLines.clear();
                Sende(QStringLiteral("GSK") + CurrentGameId);
            }
        } else if (code == QLatin1String("NEW")) {
            if (wartedasfreischleife(kTaskNewWatched)) {
                Task = kTaskNewWatched;
                qv::store::GetWatchHeader(watched, payloadStd);
                saveTag("WAJ");
                CurrentGameId = f(1);
                MoveLines.clear();
                Sende(QStringLiteral("GSW") + CurrentGameId);
            }
        } else if (code == QLatin1String("GSZ") || code == QLatin1String("GSW")) {
            MoveLines.append(payload);
        } else if (code == QLatin1String("EVS")) {
            MoveLines.prepend(QStringLiteral("EZF;") + payload);
        } else if (code == QLatin1String("GSE")) {
            handleGameEnd(payload, true);
        } else if (code == QLatin1String("GWX")) {
            handleGameEnd(payload, false);
        } else if (code == QLatin1String("GOK")) {
            const std::string id = toStd(payload.left(6).trimmed());
            auto& zau = m_store.ZAU;
            zau.erase(std::remove_if(zau.begin(), zau.end(),
                                     [&id](const std::string& line) {
                                         return qv::store::SplitField(line, ';', 1) == id;
                                     }),
                      zau.end());
            // At once: an accepted move left in the file would be sent again
            // after a crash, when it may no longer be the position's move.
            saveTag("ZAU");
            NextStep();
        } else if (code == QLatin1String("GNO")) {
            message(lookup("errsyncmove"));
            if (!m_store.ZAU.empty())
                m_store.ZAU.erase(m_store.ZAU.begin());
            saveTag("ZAU");
            NextStep();
        } else if (code == QLatin1String("GEN")) {
            const QString id = m_store.ZAU.empty() ? QString() : fromStd(qv::store::SplitField(m_store.ZAU.front(), ';', 1));
            message(formatText(lookup("errgameend"), id));
            if (!m_store.ZAU.empty())
                m_store.ZAU.erase(m_store.ZAU.begin());
            saveTag("ZAU");
            NextStep();
        } else if (code == QLatin1String("EOK")) {
            const std::string id = toStd(f(1));
            auto& eza = m_store.EZA;
            const auto it = std::find_if(eza.begin(), eza.end(), [&id](const std::string& line) {
                return qv::store::SplitField(line, ';', 1) == id;
            });
            if (it != eza.end())
                eza.erase(it);
            saveTag("EZA");
            NextStep();

        // --- live games and incoming live challenges
        } else if (code == QLatin1String("LAN")) {
            ChallengePending = true;
            m_routes->liveChallenge(f(2), payload.left(1).toUpper(), f(5), f(4) == QLatin1String("1"), f(3));
        } else if (code == QLatin1String("ABR")) {
            ChallengePending = false;
            m_routes->liveChallengeWithdrawn();
        } else if (code == QLatin1String("STR")) {
            m_routes->outgoingChallengeAnswered(true, {payload});
            m_routes->LiveShowWith(f(2), f(1).toUpper() == QLatin1String("W"), f(6),
                                   f(5) == QLatin1String("1"), f(3).toInt());
        } else if (code == QLatin1String("LNO")) {
            m_routes->outgoingChallengeAnswered(false, {f(1), f(2)});
        } else if (code == QLatin1String("ZUG")) {
            m_routes->OtherZug(payload);
        } else if (code == QLatin1String("ZKO")) {
            m_routes->CheckMyZug(payload);
        } else if (code == QLatin1String("STP")) {
            m_routes->StopSpiel();
        } else if (code == QLatin1String("ZSE")) {
            m_routes->LiveSpielEnde(f(1), f(2).toInt());
        } else if (code == QLatin1String("LIS")) {
            logLine(payload);
            const QString kind = f(1);
            if (kind == QLatin1String("1"))
                m_routes->windowCommand(code, payload);
            else if (kind == QLatin1String("2") || kind == QLatin1String("4"))
                m_routes->liveObserved(f(2), kind.toInt(), payload);
            if (Task == 22 || Task == 23)
                setTaskIdle();

        // --- chat and users
        } else if (code == QLatin1String("CHA")) {
            m_routes->chatLine(payload);
        } else if (code == QLatin1String("ULN")) {
            m_routes->userListClear();
        } else if (code == QLatin1String("ULD") || code == QLatin1String("ULC")) {
            const QString flag = code == QLatin1String("ULD") ? f(1) : payload.left(1);
            QString live = flag;
            if (flag == QLatin1String("G"))
                live = lookup("spielt");
            else if (flag == QLatin1String("J"))
                live = lookup("ja");
            else if (flag == QLatin1String("N"))
                live = lookup("nein");
            if (code == QLatin1String("ULD"))
                m_routes->userAdd(live, {f(2).trimmed(), f(3).trimmed(), f(4).trimmed(), f(5).trimmed()});
            else
                m_routes->userLiveChanged(payload.mid(1), live);
        } else if (code == QLatin1String("ULW")) {
            m_routes->userLeft(payload);
        } else if (code == QLatin1String("ULR")) {
            m_routes->userRoomChanged(f(1), f(2));
        } else if (code == QLatin1String("GUD")) {
            const QStringList lines = {QStringLiteral("NICK=") + f(1),  QStringLiteral("VNAME=") + f(2),
                                       QStringLiteral("NAME=") + f(3),  QStringLiteral("ELO=") + f(4),
                                       QStringLiteral("ELOP=") + f(5),  QStringLiteral("SKYPE=") + f(6),
                                       QStringLiteral("TITEL=") + f(7)};
            UserDetails.insert(f(1), lines);
            m_routes->userDetails(lines);
        } else if (code == QLatin1String("UI1") || code == QLatin1String("UI2")
                   || code == QLatin1String("UIX")) {
            m_routes->windowCommand(code, payload);

        // --- challenges and open games
        } else if (code == QLatin1String("OAN")) {
            m_store.AAN.push_back(payloadStd);
        } else if (code == QLatin1String("EAN")) {
            m_store.EAN.push_back(payloadStd);
        } else if (code == QLatin1String("ANE")) {
            saveTag("EAN");
            saveTag("AAN");
            if (Task == kTaskChallenges) {
                setTaskIdle();
                m_routes->showChallenges();
            } else {
                NextStep();
            }
        } else if (code == QLatin1String("NAN")) {
            Tu(kTaskChallenges);
        } else if (code == QLatin1String("SNF") || code == QLatin1String("SNE")
                   || code == QLatin1String("OHS") || code == QLatin1String("OHE")
                   || code == QLatin1String("OHX")) {
            m_routes->windowCommand(code, payload);
            if ((code == QLatin1String("SNE") && Task == 4) || (code == QLatin1String("OHX") && Task == 15))
                setTaskIdle();
        } else if (code == QLatin1String("GBA") || code == QLatin1String("BZR")
                   || code == QLatin1String("SOK") || code == QLatin1String("OHA")
                   || code == QLatin1String("SBV")) {
            if (m_routes->sendingDialogOpen()) {
                QString shown = f(2);
                if (code == QLatin1String("SOK"))
                    shown = lookup("gesendet");
                else if (code == QLatin1String("OHA") && f(1) == QLatin1String("0"))
                    shown = lookup("gesendet");
                else if (code == QLatin1String("SBV"))
                    shown = payload.isEmpty() ? lookup("anfgamexist") : payload;
                m_routes->sendingDialogShow(shown);
            }
            if (Task == 5 || Task == 14 || Task == 16 || Task == 25)
                setTaskIdle();

        // --- game search and watching
        } else if (code == QLatin1String("GFE")) {
            const QString result = f(1);
            if (result == QLatin1String("0") || result == QLatin1String("3"))
                m_routes->openGameView(f(5).trimmed(), f(4).trimmed(), f(3).trimmed(), f(2).trimmed());
            else if (result == QLatin1String("1"))
                message(lookup("erridnotfound"));
            else if (result == QLatin1String("2"))
                message(lookup("errprvgame"));
            else if (result == QLatin1String("4"))
                message(lookup("errid"));
            else if (result == QLatin1String("9"))
                message(formatText(lookup("errfen"), f(2).trimmed()));
        } else if (code == QLatin1String("PSN") || code == QLatin1String("PSE")
                   || code == QLatin1String("PSS") || code == QLatin1String("THS")
                   || code == QLatin1String("REL") || code == QLatin1String("THA")
                   || code == QLatin1String("RLA") || code == QLatin1String("PSA")
                   || code == QLatin1String("THE") || code == QLatin1String("RLE")) {
            m_routes->windowCommand(code, payload);
            if (((code == QLatin1String("PSN") || code == QLatin1String("PSE")) && Task == 11)
                || (code == QLatin1String("THE") && Task == 29) || (code == QLatin1String("RLE") && Task == 30))
                setTaskIdle();
        } else if (code == QLatin1String("PSZ")) {
            m_routes->loadingGameText(payload);
        } else if (code == QLatin1String("PSX")) {
            m_routes->windowCommand(code, payload);
            m_routes->loadingGameDone();
            if (Task == 12)
                setTaskIdle();

        // --- mail and pinboard
        } else if (handleMail(code, payload) || handlePinboard(code, payload)) {

        // --- vacation, profile, mail templates, think-time log
        } else if (code == QLatin1String("GUR") || code == QLatin1String("GUT")
                   || code == QLatin1String("GUE") || code == QLatin1String("BZP")) {
            m_routes->windowCommand(code, payload);
        } else if (code == QLatin1String("GUS")) {
            if (Task == 18)
                setTaskIdle();
            if (m_routes->sendingDialogOpen()) {
                if (f(1) != QLatin1String("0")) {
                    m_routes->sendingDialogShow(f(2));
                } else {
                    m_routes->sendingDialogShow(lookup("urlaubok"));
                    Tu(17);
                }
            }
        } else if (code == QLatin1String("GBP")) {
            if (m_wait->exists()) {
                m_wait->keepPayload(payload);
                m_wait->end(true);
            }
        } else if (code == QLatin1String("MVX") || code == QLatin1String("MVS")) {
            if (m_wait->exists())
                m_wait->end(true);
        } else if (code == QLatin1String("MVE")) {
            m_routes->mailTemplate(f(2), f(1).toInt(), f(4).toInt(), f(3).toInt());
        } else if (code == QLatin1String("MVV")) {
            m_routes->mailTemplateInfo(f(1).toInt(), f(2).toInt(), f(3));
        }
    } catch (const std::exception& e) {
        // A record or store fault ends this command only; the link stays.
        qv::app::WriteTrace(QStringLiteral("Exception in HandleCMD ") + code + QStringLiteral(": ")
                            + QString::fromLocal8Bit(e.what()));
    }
    qv::app::WriteTrace(QStringLiteral("E: TfrmSok.HandleCMD"));
    Q_EMIT commandHandled(code, payload);
}

void TfrmSok::handleGameEnd(const QString& payload, bool ownGame)
{
    const QString id = payload.trimmed();
    const std::string idStd = toStd(id);
    auto& games = ownGame ? m_store.OwnGames : m_store.WatchedGames;
    std::vector<std::string> lines;
    lines.reserve(std::size_t(MoveLines.size()));
    for (const QString& l : std::as_const(MoveLines))
        lines.push_back(toStd(l));

    if (auto* game = games.find(idStd)) {
        if (ownGame && game->text("status") == "X")
            game->fields.setText("status", "E");
        if (game->integer("oldanzzug") != game->integer("aktanzzug"))
            game->fields.setInteger("oldanzzug", game->integer("aktanzzug"));
        const auto replay = qv::store::ReplayMoves(lines, game->startPositionText(), game->IsChess960);
        game->fields.setText("aktfen", replay.fen);
        game->fields.setText("LastZugPgn", replay.lastMove);
        saveTag(ownGame ? "SPJ" : "WAJ");
    }
    const auto err = qv::store::SaveMoveFile(m_store.dataDir(), lines, idStd, ownGame);
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("TfrmSok: move file of game \"%1\" not written (%2)")
                                .arg(id)
                                .arg(int(err)));
    MoveLines.clear();
    NextStep();
}

void TfrmSok::handleCOK(const QStringList& f)
{
    LoggedIn = true;
    m_tmSynctimeout->stop();
    m_syncRetryPending = false;
    Q_EMIT loggedInChanged(true);
    if (Task == kTaskLoginCheck) {
        m_wait->setText(lookup("nickregok"));
        m_status->close();
        setTaskIdle();
        m_wait->end(true);
        return;
    }
    if (!m_versionAsked && Task != kTaskIdle) {
        m_versionAsked = true;
        const auto limit = [this](const QString& v) {
            return v == QLatin1String("-1") ? lookup("unbegrenzt") : v;
        };
        QString line = lookup("benutzer") + QLatin1Char(' ') + m_app.settings.Nick + QStringLiteral(": ")
                       + limit(f.value(1)) + QLatin1Char(' ') + lookup("spiellizenz") + QStringLiteral(", ")
                       + limit(f.value(2)) + QLatin1Char(' ') + lookup("turnierlizenz");
        if (!f.value(3).isEmpty())
            line += QStringLiteral(", ") + lookup("mitgliedbis") + QLatin1Char(' ') + f.value(3);
        m_routes->showAccountLine(line);
        if (f.value(4) == QLatin1String("1") && m_routes->askYesNo(lookup("msgNewVersion"))) {
            if (m_routes->startUpdater()) {
                closeSocket();
                m_routes->terminate(2);
                return;
            }
            message(lookup("msgUpdateError"));
        }
    }
    NextStep();
}

void TfrmSok::handleLoginRefused(bool wrongPassword)
{
    if (Task == kTaskLoginCheck) {
        const QString text = formatText(lookup("erranm"), lookup(wrongPassword ? "pwfeing" : "unamefail"));
        m_wait->setText(text);
        message(text);
        m_status->close();
        setTaskIdle();
        m_wait->end(false);
        return;
    }
    message(lookup("udatfail"));
    m_app.settings.Nick.clear();
    m_app.settings.PW.clear();
    m_routes->writePreferences();
    setTaskIdle();
    trenn();
    m_routes->terminate(0);
}

void TfrmSok::ServerOrder(const QString& payload)
{
    const QString order = QString::fromStdString(qv::store::SplitField(payload.toStdString(), ';', 1));
    if (order == QLatin1String("DISCONNECT")) {
        // Dial-up hang-up by "tren" has nothing to do on this platform.
        setTaskIdle();
        trenn();
    } else if (order == QLatin1String("QUIT")) {
        m_routes->terminate(0);
    } else if (order == QLatin1String("KEY")) {
        // This client has no key value: the reply is exactly "QVLKEY;".
        Sende(QStringLiteral("QVLKEY;"));
    }
}

bool TfrmSok::handleMail(const QString& code, const QString& payload)
{
    const std::string p = toStd(payload);
    if (code == QLatin1String("NMS")) {
        Tu(kTaskMailFetch);
    } else if (code == QLatin1String("MAS")) {
        if (m_mail) {
            const auto err = m_mail->addIncoming(p);
            if (err != qv::store::StoreError::None)
                qv::app::WriteTrace(QStringLiteral("TfrmSok: mail not stored (%1)").arg(int(err)));
        }
    } else if (code == QLatin1String("MST")) {
        // The status job ends without a MAX, so nothing else saves the index.
        if (m_mail && m_mail->applyReadStatus(p) > 0)
            m_mail->save();
        m_routes->mailChanged();
    } else if (code == QLatin1String("MOK")) {
        // The body has just moved to the sent folder: an index still saying
        // "out" would lose the mail after a crash before MAX.
        if (m_mail && m_mail->confirmSent(p) == qv::store::StoreError::None)
            m_mail->save();
    } else if (code == QLatin1String("MAX")) {
        if (m_mail)
            m_mail->endOfTransfer();
        m_routes->mailChanged();
        m_routes->refreshMailIndicators();
        if (Task == kTaskMail || Task == kTaskMailFetch)
            setTaskIdle();
        else
            NextStep();
    } else {
        return false;
    }
    return true;
}

bool TfrmSok::handlePinboard(const QString& code, const QString& payload)
{
    if (code == QLatin1String("PWZ")) {
        if (m_pinboard)
            m_pinboard->append(toStd(payload));
    } else if (code == QLatin1String("PWE")) {
        m_store.PAU.clear();
        if (m_pinboard) {
            m_pinboard->OrdnePinn();
            m_pinboard->save();
        }
        saveTag("PAU");
        // PAU alone is only put into the list; written now, or the notes
        // just delivered would be sent again after the next start.
        m_store.writeFile();
        m_routes->pinboardChanged();
        NextStep();
    } else {
        return false;
    }
    return true;
}

} // namespace qv::net
