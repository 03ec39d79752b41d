#pragma once

// Viewing a game that is not in the member's own lists: the game is asked
// for by id, its lines arrive one by one and the game window of the current
// view slot shows it once its end came. One view slot serves the whole
// program.

#include <QString>

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

enum class ViewServerResult {
    Started,          // the request went out; the window shows the game when it arrived
    AlreadyFollowing, // "msgviewschon" was shown
    NoFreeSlot,       // "msgmaxwin" was shown
    NoWindows,        // the game windows do not exist (yet)
};

// fromWindow: the search window's open button (which shows its loading
// state until the game arrived); follow: a live game followed move by move.
ViewServerResult ViewServerGame(net::ClientSession& session, const QString& gameId,
                                const QString& white, const QString& black, bool fromWindow,
                                bool follow);

// Lets the search window's open button reach ViewServerGame.
void InstallServerGameViewer(net::ClientSession& session);

} // namespace qv::ui
