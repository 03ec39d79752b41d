#pragma once

// The game windows: the live window and the six slot windows, created once
// at start and reused for the whole run, and the test windows made on demand.
// The main window opens stored games through OpenStoredGame and lists the
// open windows (its window menu) from GameWindowSlots, refreshed when
// GameWindows::instance() says they changed.

#include <QObject>
#include <QString>

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TForm1;
class TfrmSchach1;

// Creates the game windows and their slots for the session, once at start.
void CreateGameWindows(TForm1& form, net::ClientSession& session);

enum class OpenGameResult {
    Opened,         // loaded into a free slot window and shown
    BroughtForward, // a window already showed it
    NoFreeSlot,     // "zuvieleFenster" was shown
    OutOfStep,      // the move file disagrees with the record: "SpielstandErr", counters reset
    NotFound,       // no such record
    NoWindows,      // the game windows do not exist (yet)
};

// Opens a stored correspondence game (own or watched) in a free slot window,
// or brings the window that shows it to the front; the messages are the
// window's own.
OpenGameResult OpenStoredGame(net::ClientSession& session, const QString& gameId, bool watched);

// The window of slot 1..6, or the live window for 0; null before
// CreateGameWindows.
TfrmSchach1* GameWindowOfSlot(int slot);
// The live window of that session; null before CreateGameWindows.
TfrmSchach1* LiveWindowOf(const net::ClientSession& session);

// The game windows as one object: says when a slot window was opened or
// closed, so that menus listing them rebuild.
class GameWindows : public QObject {
    Q_OBJECT
public:
    static GameWindows& instance();
    // A slot window shows this own correspondence game and is the active
    // window: news of the game is in front of the user already.
    bool isOwnGameActive(const QString& gameId) const;

Q_SIGNALS:
    void windowsChanged();
};

} // namespace qv::ui
