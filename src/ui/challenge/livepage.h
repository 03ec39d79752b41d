#pragma once

// The live page of "Partie beginnen": sending a live challenge to a member
// who is online. The start-a-game window only hosts the page; its content,
// the waiting dialog and the incoming live dialog belong to the live games
// code. When the live game starts, the page closes its window itself.

#include "net/clientsession.h"

#include <QList>
#include <QString>

class QWidget;

namespace qv::ui {

using net::ClientSession;

// A new live page, owned by parent.
QWidget* CreateLiveChallengePage(ClientSession& session, QWidget* parent);
// Selects nick in the page's user list (the user list's context menu).
void PreselectLiveUser(QWidget* livePage, const QString& nick);

// A member online as the page lists them: the live state letter (G playing,
// J accepts live challenges, N does not) and the client's capability level.
struct LiveUser {
    QString nick;
    QString live;
    int level = 0;
};

// The capability level of a client version code, compared as text: above
// "15" 2 (Chess960 too), above "0C" 1 (clock options), else 0.
int LiveCapabilityLevel(const QString& versionCode);

// Keeps the session's members online from now on, for the page's copy; the
// wiring calls it once per session before the chat is entered.
void TrackLiveUsers(ClientSession& session);
QList<LiveUser> LiveUsersOnline(ClientSession& session);

} // namespace qv::ui
