#pragma once

// The challenge windows on the main window: the "Herausforderung" button
// (the start-a-game window, while connected), the "neue Herausforderungen"
// button (shown while received challenges wait), and the list of received
// challenges at the end of a synchronisation.

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TForm1;

void WireChallenges(TForm1& form, net::ClientSession& session);

} // namespace qv::ui
