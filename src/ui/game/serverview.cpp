#include "ui/game/serverview.h"

#include "app/language.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "store/spieleobj.h"
#include "ui/aux/frmsview.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/dialogs.h"
#include "ui/main/windowslots.h"

#include <QPointer>

#include <set>

namespace qv::ui {

namespace {

// The target of the game lines: one for the whole program.
struct ViewSlot {
    int slot = 0;
    QString id, white, black;
    QStringList lines;
    QString startPosition;
    bool waiting = false;
};

ViewSlot& current()
{
    static ViewSlot v;
    return v;
}

// Slots that show a server game, so that a second view of the same game
// reuses its window.
std::set<int>& viewSlots()
{
    static std::set<int> s;
    return s;
}

QString lang(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

void connectOnce(net::ClientSession& session)
{
    static QPointer<net::ClientSession> connected;
    if (connected == &session)
        return;
    connected = &session;
    QObject::connect(&session.games(), &net::GameService::serverGameText, &session, [](const QString& text) {
        ViewSlot& v = current();
        if (!v.waiting)
            return;
        const QStringList f = net::splitFields(text);
        // The start position comes before the moves.
        if (f.value(0) == QLatin1String("C960") || f.value(0) == QLatin1String("FEN"))
            v.startPosition = f.value(1);
        else
            v.lines.append(text);
    });
    QObject::connect(&session.games(), &net::GameService::serverGameLoaded, &session, [] {
        ViewSlot& v = current();
        if (!v.waiting)
            return;
        v.waiting = false;
        TfrmSchach1* w = GameWindowOfSlot(v.slot);
        if (!w)
            return;
        // The game as a watched record: the same display, the players and
        // the start position from the view.
        store::TGameList scratch;
        const QString header = v.id + QLatin1Char(';') + v.white + QLatin1Char(';') + v.black + QLatin1Char(';')
                               + QString::number(v.lines.size()) + QStringLiteral(";;*;0;0;0;0;0;0;0;0;")
                               + v.startPosition;
        const store::TSpieleObj* game = store::GetWatchHeader(scratch, header.toStdString());
        if (!game) {
            app::WriteTrace(QStringLiteral("ViewServerGame: no record for ") + v.id);
            return;
        }
        w->OfflShowWith(*game, v.lines, false, {}, {}, {}, true, 0, {});
        QString caption = lang("cappartvie");
        for (const QString& part : {v.white, v.black, v.id})
            caption.replace(caption.indexOf(QStringLiteral("%s")), 2, part);
        w->setWindowTitle(caption);
        w->show();
        w->raise();
    });
}

} // namespace

ViewServerResult ViewServerGame(net::ClientSession& session, const QString& gameId, const QString& white,
                                const QString& black, bool fromWindow, bool follow)
{
    app::TraceScope scope(QStringLiteral("ViewServerGame"));
    if (!GameWindowOfSlot(1))
        return ViewServerResult::NoWindows;
    connectOnce(session);
    int freeSlot = 0;
    int found = 0;
    for (int slot = 1; slot <= int(GameWindowSlots.size()); ++slot) {
        const WindowSlot& s = GameWindowSlots[std::size_t(slot - 1)];
        TfrmSchach1* w = GameWindowOfSlot(slot);
        if (!s.inUse) {
            if (!freeSlot)
                freeSlot = slot;
            continue;
        }
        if (!w || w->SpielID() != gameId)
            continue;
        const bool sameKind = follow ? w->FensterModus() == fmLiveVerfolgen
                                     : w->FensterModus() == fmAnsicht || viewSlots().count(slot) > 0;
        if (sameKind && !found)
            found = slot;
    }
    if (follow && found) {
        ShowMessage(GameWindowOfSlot(found), lang("msgviewschon"));
        return ViewServerResult::AlreadyFollowing;
    }
    const int slot = found ? found : freeSlot;
    if (!slot) {
        ShowMessage(nullptr, lang("msgmaxwin"));
        return ViewServerResult::NoFreeSlot;
    }
    TfrmSchach1* w = GameWindowOfSlot(slot);
    w->ViewShowWith(follow, white, slot, gameId, black);
    GameWindowSlots[std::size_t(slot - 1)].inUse = true;
    viewSlots().insert(slot);
    Q_EMIT GameWindows::instance().windowsChanged();

    ViewSlot& v = current();
    v = ViewSlot{};
    v.slot = slot;
    v.id = gameId;
    v.white = white;
    v.black = black;
    if (follow) {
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
    SetServerGameViewer([&session](const QString& id, const QString& white, const QString& black, bool fromWindow,
                                   bool follow) {
        ViewServerGame(session, id.trimmed(), white.trimmed(), black.trimmed(), fromWindow, follow);
    });
}

} // namespace qv::ui
