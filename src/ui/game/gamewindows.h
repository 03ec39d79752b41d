#pragma once

// The game windows: the live window and the six slot windows, created once
// at start and reused for the whole run, and the test windows made on demand.

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TForm1;

// Creates the game windows and their slots for the session, once at start.
void CreateGameWindows(TForm1& form, net::ClientSession& session);

} // namespace qv::ui
