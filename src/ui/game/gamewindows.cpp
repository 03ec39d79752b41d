/*
 * Builds the game windows of a session and opens stored correspondence games in them.
 * CreateGameWindows makes one live window and one window per GameWindowSlots entry, deleting any
 * earlier ones, and deletes them all again when the session is destroyed. OpenStoredGame finds the
 * game in the own or watched list and brings forward an in-use window already showing it in the
 * same mode. Otherwise it takes the first free slot, checks the move file against the stored move
 * count, and hands the moves and any queued own move to OfflShowWith. The inUse flags in
 * GameWindowSlots are the shared state, and GameWindows::windowsChanged is emitted when a slot is
 * taken or freed.
 */
#include "ui/game/gamewindows.h"

#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "protocol/queuelines.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/main/formplacement.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>

namespace qv::ui {

namespace {

// One pointer for the whole process, always the newest live window; QPointer turns null when that
// window is deleted, so callers must check it.
QPointer<TfrmSchach1>& liveWindow()
{
    static QPointer<TfrmSchach1> window;
    return window;
}

// Each session has its own live window (tests run two members in one
// process); liveWindow() is the newest.
QHash<const net::ClientSession*, QPointer<TfrmSchach1>>& liveWindows()
{
    static QHash<const net::ClientSession*, QPointer<TfrmSchach1>> windows;
    return windows;
}

// The main window's entry "&Livepartie mit %s" follows the live window.
void addLiveEntry(TForm1& form, TfrmSchach1* live)
{
    QMenu* menu = form.windowMenu();
    if (!menu) return;
    // The entry starts hidden with no text. It takes the window's menuCaption property when
    // liveGameShown fires, hides on liveWindowClosed and is deleted with the window.
    QAction* entry = menu->addAction(QString());
    entry->setObjectName(QStringLiteral("mnuLivepartie"));
    entry->setVisible(false);
    QObject::connect(live, &QObject::destroyed, entry, &QObject::deleteLater);
    QObject::connect(live, &TfrmSchach1::liveGameShown, entry, [entry, live] {
        entry->setText(live->property("menuCaption").toString());
        entry->setVisible(true);
    });
    QObject::connect(live, &TfrmSchach1::liveWindowClosed, entry,
                     [entry] { entry->setVisible(false); });
    QPointer<TfrmSchach1> target(live);
    QObject::connect(entry, &QAction::triggered, live, [target] {
        if (target) {
            target->showNormal();
            target->raise();
            target->activateWindow();
        }
    });
}

// Takes a zero-based index into GameWindowSlots (window slot minus one) with no bounds check; it
// yields null when the slot holds no TfrmSchach1.
TfrmSchach1* slotWindow(int index)
{
    return qobject_cast<TfrmSchach1*>(GameWindowSlots[std::size_t(index)].window.data());
}

// Given to GetSpielStat so that it can look up state texts through Tr.
std::string lookupState(std::string_view key)
{
    return Tr(std::string(key).c_str()).toStdString();
}

} // namespace

void CreateGameWindows(TForm1& form, net::ClientSession& session)
{
    for (WindowSlot& slot : TestWindowSlots)
        slot.inUse = false;
    // Windows of an earlier session (tests start several) go first.
    for (WindowSlot& slot : GameWindowSlots) {
        delete slot.window.data();
        slot.window = nullptr;
        slot.inUse = false;
    }
    // Deletes this session's previous live window; when there is none, value() gives a null
    // pointer and the delete does nothing.
    delete liveWindows().value(&session).data();
    liveWindow() = new TfrmSchach1(session, 0);
    liveWindows().insert(&session, liveWindow());
    addLiveEntry(form, liveWindow());
    for (int i = 0; i < int(GameWindowSlots.size()); ++i) {
        // Slot windows are numbered from 1, so entry i holds window slot i+1, the number
        // GameWindowName receives in OpenStoredGame.
        auto* window = new TfrmSchach1(session, i + 1);
        GameWindowSlots[std::size_t(i)].window = window;
        // Closing a slot window only frees its slot and tells listeners; the window itself stays
        // for reuse.
        QObject::connect(window, &TfrmSchach1::closedWindow, &GameWindows::instance(), [i] {
            GameWindowSlots[std::size_t(i)].inUse = false;
            Q_EMIT GameWindows::instance().windowsChanged();
        });
        // Capturing the session by reference holds because these windows are deleted as soon as
        // the session is destroyed.
        QObject::connect(window, &TfrmSchach1::nextGameWanted, &GameWindows::instance(),
                         [&session](const QString& id) { OpenStoredGame(session, id, false); });
    }
    // The windows live as long as the session that feeds them: they go with
    // it at once, before any of their timers can reach the session again.
    const net::ClientSession* key = &session;
    QObject::connect(&session, &QObject::destroyed, &GameWindows::instance(), [key] {
        for (WindowSlot& slot : GameWindowSlots) {
            delete slot.window.data();
            slot.window = nullptr;
            slot.inUse = false;
        }
        // take() also removes the hash entry, so LiveWindowOf returns null for this key
        // afterwards.
        delete liveWindows().take(key).data();
    });
}

TfrmSchach1* LiveWindowOf(const net::ClientSession& session)
{
    return liveWindows().value(&session).data();
}

TfrmSchach1* GameWindowOfSlot(int slot)
{
    // Slot 0 gives the newest live window of any session; LiveWindowOf gives the one of a given
    // session.
    if (slot == 0) return liveWindow().data();
    if (slot < 1 || slot > int(GameWindowSlots.size())) return nullptr;
    return slotWindow(slot - 1);
}

OpenGameResult OpenStoredGame(net::ClientSession& session, const QString& gameId, bool watched)
{
    app::WriteTrace(QStringLiteral("A: OpenStoredGame ") + gameId);
    // No windows exist before CreateGameWindows or after the session that owned them was
    // destroyed.
    if (!slotWindow(0)) return OpenGameResult::NoWindows;
    auto& store = session.store();
    auto& list = watched ? store.WatchedGames : store.OwnGames;
    store::TSpieleObj* game = list.find(gameId.toStdString());
    if (!game) return OpenGameResult::NotFound;
    // The mode is part of the match, so a game opened as own and as watched uses two windows.
    const int mode = watched ? fmFernBeobachten : fmFern;

    // A window that shows the game already comes forward.
    for (int i = 0; i < int(GameWindowSlots.size()); ++i) {
        TfrmSchach1* w = slotWindow(i);
        if (GameWindowSlots[std::size_t(i)].inUse && w && w->SpielID() == gameId &&
            w->FensterModus() == mode) {
            w->show();
            w->raise();
            w->activateWindow();
            return OpenGameResult::BroughtForward;
        }
    }
    int free = -1;
    for (int i = 0; i < int(GameWindowSlots.size()); ++i)
        if (!GameWindowSlots[std::size_t(i)].inUse && slotWindow(i)) {
            free = i;
            break;
        }
    if (free < 0) {
        NotifyGame(nullptr, Tr("zuvieleFenster"));
        return OpenGameResult::NoFreeSlot;
    }
    TfrmSchach1* window = slotWindow(free);
    window->ResetFenster();

    std::vector<std::string> lines, sequences;
    // Lines shorter than 5 characters after trimming are dropped. The rest must match aktanzzug:
    // 12 stored moves with 11 usable lines is out of step, so both move counters go to 0 and the
    // own or watched list is saved.
    const auto err = store::LoadMoveFile(store.dataDir(), game->id, !watched, lines, sequences);
    QStringList moves;
    for (const auto& l : lines) {
        const QString line = QString::fromStdString(l);
        if (line.trimmed().size() >= 5) moves << line;
    }
    if (err != store::StoreError::None || moves.size() != game->integer("aktanzzug")) {
        NotifyGame(nullptr, Tr("SpielstandErr"), QMessageBox::Warning);
        game->fields.setInteger("aktanzzug", 0);
        game->fields.setInteger("OldAnzZug", 0);
        session.storeOwner().save(watched ? store::kTagWAJ : store::kTagSPJ);
        return OpenGameResult::OutOfStep;
    }
    QStringList proposed;
    for (const auto& l : sequences)
        proposed << QString::fromStdString(l);

    const auto stat = store::GetSpielStat(*game, store.ZAU, lookupState);
    const QString opponent = QString::fromStdString(game->text("gegner"));
    QString caption = QStringLiteral("ID:") + gameId + QStringLiteral(" - ");
    QString menuCaption;
    if (watched) {
        menuCaption = Tr("Fernschachpartie") + QLatin1Char(' ') +
                      QString::fromStdString(game->text("namew")) + QStringLiteral(" - ") +
                      QString::fromStdString(game->text("names"));
        caption += menuCaption;
    } else {
        menuCaption =
            Tr("Fernschachpartie") + QLatin1Char(' ') + Tr("mit") + QLatin1Char(' ') + opponent;
        caption += menuCaption + QStringLiteral(" - ") +
                   Tr(stat.code == store::kStatAmZug ? "Zug machen" : "Gegner am Zug");
    }
    QString outMove, outSeq, outIdx;
    // Only a game waiting for synchronisation with an in-range outbox index gets its queued move
    // and accepted sequence handed to the window as the pending action.
    if (stat.code == store::kStatSynchronisieren && stat.queueIndex >= 0 &&
        stat.queueIndex < int(store.ZAU.size())) {
        const std::string& q = store.ZAU[std::size_t(stat.queueIndex)];
        if (const auto queued = protocol::QueuedMoveOf(q)) {
            outMove = QString::fromStdString(queued->move);
            outSeq = QString::fromStdString(queued->acceptedSequence);
            outIdx = QString::fromStdString(queued->acceptedIndex);
        }
        if (!outMove.isEmpty()) NotifyGame(nullptr, Tr("SyncZüge"));
    }
    window->setWindowTitle(caption);
    window->setProperty("menuCaption", menuCaption);
    // The slot is marked in use before OfflShowWith because that call can close the window again,
    // which clears inUse through closedWindow; both are checked right after.
    GameWindowSlots[std::size_t(free)].inUse = true;
    LoadFormPlacement(GameWindowName(free + 1), window, session.state().settings.FormsNew);
    window->OfflShowWith(*game, moves, false, outMove, outSeq, outIdx, true, stat.code, proposed);
    if (!GameWindowSlots[std::size_t(free)].inUse || window->isHidden()) {
        // The moves could not be replayed: the window closed again.
        GameWindowSlots[std::size_t(free)].inUse = false;
        Q_EMIT GameWindows::instance().windowsChanged();
        return OpenGameResult::OutOfStep;
    }
    Q_EMIT GameWindows::instance().windowsChanged();
    app::WriteTrace(QStringLiteral("E: OpenStoredGame ") + gameId);
    return OpenGameResult::Opened;
}

GameWindows& GameWindows::instance()
{
    static GameWindows windows;
    return windows;
}

// True only when an in-use window shows this game as an own game (not watched) and is both visible
// and the active window.
bool GameWindows::isOwnGameActive(const QString& gameId) const
{
    for (int i = 0; i < int(GameWindowSlots.size()); ++i) {
        const TfrmSchach1* w = slotWindow(i);
        if (GameWindowSlots[std::size_t(i)].inUse && w && w->FensterModus() == fmFern &&
            w->SpielID() == gameId && w->isVisible() && w->isActiveWindow())
            return true;
    }
    return false;
}

} // namespace qv::ui
