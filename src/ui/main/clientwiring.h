#pragma once

// The one place where windows meet the session services: every signal a
// window shows and every request it makes is connected here.

#include "net/nettypes.h"

#include <QString>

namespace qv::app {
struct AppState;
class SecretStore;
} // namespace qv::app
namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TForm1;

// Connects the main window and the session. Messages and questions reach
// the windows queued, so no dialog ever runs inside a reply's handler.
void WireClient(TForm1& form, net::ClientSession& session, app::AppState& state,
                app::SecretStore* secrets);

// Connects the main window's buttons and menu entries to the windows of the
// other areas (mail, options, search, user information, vacation) and
// enables them.
void WireWindows(TForm1& form, net::ClientSession& session, app::AppState& state,
                 app::SecretStore* secrets);

} // namespace qv::ui
