#include "ui/game/serverview.h"

#include "app/language.h"
#include "app/trace.h"
#include "chess/movetext.h"
#include "net/clientsession.h"
#include "store/spieleobj.h"
#include "ui/aux/frmsview.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/windowslots.h"

#include <QPointer>

#include <map>

namespace qv::ui {

namespace {

// The target of the game lines: one for the whole program.
struct ViewSlot {
    int slot = 0;
    QString id, white, black;
    QStringList lines;
    QString startPosition;
    QString result = QStringLiteral("*");
    bool waiting = false;
    bool follow = false;   // moves still come
    bool followed = false; // a live game, not a viewed one
    bool shown = false;    // the window has the game
};

ViewSlot& current()
{
    static ViewSlot v;
    return v;
}

// Slots that show a server game (true: a followed live game), so that a
// second view of the same game reuses its window.
std::map<int, bool>& viewSlots()
{
    static std::map<int, bool> s;
    return s;
}

QString lang(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// Shows the view's game in its window: a watched record with the players,
// the start position and the result, and the move lines so far.
void showInWindow(const ViewSlot& v, bool refresh)
{
    TfrmSchach1* w = GameWindowOfSlot(v.slot);
    if (!w) return;
    store::TGameList scratch;
    const QString header = v.id + QLatin1Char(';') + v.white + QLatin1Char(';') + v.black +
                           QLatin1Char(';') + QString::number(v.lines.size()) +
                           QStringLiteral(";;") + v.result + QStringLiteral(";0;0;0;0;0;0;0;0;") +
                           v.startPosition;
    const store::TSpieleObj* game = store::GetWatchHeader(scratch, header.toStdString());
    if (!game) {
        app::WriteTrace(QStringLiteral("ViewServerGame: no record for ") + v.id);
        return;
    }
    w->OfflShowWith(*game, v.lines, refresh, {}, {}, {}, true, 0, {});
    QString caption = lang(v.followed ? "caplivwat" : "cappartvie");
    const QStringList parts = caption.contains(QStringLiteral("ID"))
                                  ? QStringList{v.white, v.black, v.id}
                                  : QStringList{v.white, v.black};
    for (const QString& part : parts)
        if (const int at = caption.indexOf(QStringLiteral("%s")); at >= 0)
            caption.replace(at, 2, part);
    w->setWindowTitle(caption);
    w->show();
    w->raise();
}

void connectOnce(net::ClientSession& session)
{
    static QPointer<net::ClientSession> connected;
    if (connected == &session) return;
    connected = &session;
    // The game windows of an earlier session are gone with it.
    viewSlots().clear();
    current() = ViewSlot{};
    QObject::connect(&session.games(), &net::GameService::serverGameText, &session,
                     [](const protocol::reply::ServerGameLine& line) {
                         ViewSlot& v = current();
                         if (!v.waiting) return;
                         // The start position comes before the moves.
                         if (line.kind != protocol::reply::ServerGameLine::Kind::Move)
                             v.startPosition = QString::fromStdString(line.startPosition);
                         else
                             v.lines.append(QString::fromStdString(chess::MoveCodeText(line.move) +
                                                                   line.comment));
                     });
    QObject::connect(&session.games(), &net::GameService::serverGameLoaded, &session, [] {
        ViewSlot& v = current();
        if (!v.waiting || v.follow) return;
        v.waiting = false;
        showInWindow(v, false);
    });
    // A followed live game: the whole game with its clocks after every move
    // (kind 2), then its end (kind 4).
    QObject::connect(
        &session.live(), &net::LiveService::observed, &session,
        [](const QString& gameId, int kind, const QStringList& f) {
            ViewSlot& v = current();
            if (!v.follow || gameId.trimmed() != v.id) return;
            TfrmSchach1* w = GameWindowOfSlot(v.slot);
            if (kind == 2) {
                QStringList lines;
                QStringList clocks;
                for (int i = 2; i < f.size(); ++i) {
                    const QStringList g = f[i].split(QLatin1Char(','));
                    if (g.value(0).trimmed().isEmpty()) continue;
                    if (g.value(0) == QLatin1String("C960")) {
                        v.startPosition = g.value(1).trimmed();
                        continue;
                    }
                    auto square = [](const QString& t) {
                        return QStringLiteral("%1").arg(t.trimmed().toInt(), 2, 10,
                                                        QLatin1Char('0'));
                    };
                    const QString promotion = g.value(2).trimmed();
                    lines.append(square(g.value(0)) + square(g.value(1)) +
                                 (promotion.isEmpty() ? QStringLiteral("0") : promotion.left(1)) +
                                 QStringLiteral(";;;"));
                    if (g.size() >= 6 && !g[4].trimmed().isEmpty() && !g[5].trimmed().isEmpty())
                        clocks = {g[4].trimmed(), g[5].trimmed()};
                    else
                        clocks.clear();
                }
                const bool refresh = v.shown;
                v.lines = lines;
                v.shown = true;
                showInWindow(v, refresh);
                if (w && clocks.size() == 2)
                    w->LiveVerfolgenUhren(clocks[0].toInt(), clocks[1].toInt());
            } else if (kind == 4) {
                v.follow = false;
                if (!v.shown) {
                    v.shown = true;
                    showInWindow(v, false);
                }
                if (w) w->LiveVerfolgenEnde(f.value(2), f.value(3).trimmed().toInt());
            }
        });
}

} // namespace

ViewServerResult ViewServerGame(net::ClientSession& session, const QString& gameId,
                                const QString& white, const QString& black, bool fromWindow,
                                bool follow)
{
    app::TraceScope scope(QStringLiteral("ViewServerGame"));
    if (!GameWindowOfSlot(1)) return ViewServerResult::NoWindows;
    connectOnce(session);
    int freeSlot = 0;
    int found = 0;
    for (int slot = 1; slot <= int(GameWindowSlots.size()); ++slot) {
        const WindowSlot& s = GameWindowSlots[std::size_t(slot - 1)];
        TfrmSchach1* w = GameWindowOfSlot(slot);
        if (!s.inUse) {
            if (!freeSlot) freeSlot = slot;
            continue;
        }
        if (!w || w->SpielID() != gameId) continue;
        // The window shows the game as a watched record once it arrived,
        // so the slots remember what they were opened for.
        const auto it = viewSlots().find(slot);
        const bool sameKind =
            follow ? w->FensterModus() == fmLiveVerfolgen || (it != viewSlots().end() && it->second)
                   : w->FensterModus() == fmAnsicht || (it != viewSlots().end() && !it->second);
        if (sameKind && !found) found = slot;
    }
    if (follow && found) {
        OpenMessage(GameWindowOfSlot(found), lang("msgviewschon"));
        return ViewServerResult::AlreadyFollowing;
    }
    const int slot = found ? found : freeSlot;
    if (!slot) {
        OpenMessage(nullptr, lang("msgmaxwin"));
        return ViewServerResult::NoFreeSlot;
    }
    TfrmSchach1* w = GameWindowOfSlot(slot);
    w->ViewShowWith(follow, white, slot, gameId, black);
    GameWindowSlots[std::size_t(slot - 1)].inUse = true;
    if (viewSlots().count(slot) == 0) {
        // Closing the window frees the slot for other games and ends a
        // following.
        QObject::connect(
            w, &TfrmSchach1::closedWindow, &session,
            [&session, slot] {
                const bool followed = viewSlots()[slot];
                viewSlots().erase(slot);
                if (current().slot != slot) return;
                if (followed && current().follow) session.live().liveGameClosed(current().id);
                current() = ViewSlot{};
            },
            Qt::SingleShotConnection);
    }
    viewSlots()[slot] = follow;
    Q_EMIT GameWindows::instance().windowsChanged();

    ViewSlot& v = current();
    v = ViewSlot{};
    v.slot = slot;
    v.id = gameId;
    v.white = white;
    v.black = black;
    if (follow) {
        v.follow = true;
        v.followed = true;
        session.live().followLiveGame(gameId);
        w->show();
        w->raise();
        return ViewServerResult::Started;
    }
    v.waiting = true;
    session.games().viewServerGame(gameId + QStringLiteral(";1;"));
    Q_UNUSED(fromWindow);
    return ViewServerResult::Started;
}

void InstallServerGameViewer(net::ClientSession& session)
{
    SetServerGameViewer([&session](const QString& id, const QString& white, const QString& black,
                                   bool fromWindow, bool follow) {
        return ViewServerGame(session, id.trimmed(), white.trimmed(), black.trimmed(), fromWindow,
                              follow) == ViewServerResult::Started;
    });
}

} // namespace qv::ui
