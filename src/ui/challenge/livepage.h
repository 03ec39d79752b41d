#pragma once

// The live page of "Partie beginnen": sending a live challenge to a member
// who is online. The start-a-game window only hosts the page; its content,
// the waiting dialog and the incoming live dialog belong to the live games
// code. When the live game starts, the page closes its window itself.

#include "net/clientsession.h"

#include <QString>

class QWidget;

namespace qv::ui {

using net::ClientSession;

// A new live page, owned by parent.
QWidget* CreateLiveChallengePage(ClientSession& session, QWidget* parent);
// Selects nick in the page's user list (the user list's context menu).
void PreselectLiveUser(QWidget* livePage, const QString& nick);

} // namespace qv::ui
