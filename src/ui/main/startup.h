#pragma once

#include <QStringList>

namespace qv::app {
struct AppState;
class SecretStore;
} // namespace qv::app

namespace qv::ui {

class TForm1;

// The text shown when the program is started under a wrong file name.
inline constexpr const char* kWrongApplicationName = "falscher Anwendungsname !";

// Runs the client role: splash, settings, language table, directories, the
// main window's first show and the event loop. `arguments` are the program's
// arguments without argv[0]. Returns the exit code.
int RunClient(app::AppState& state, app::SecretStore& secrets, const QStringList& arguments);

// The start steps up to the shown main window, without the event loop
// (tests drive the window afterwards). The caller owns the window.
TForm1* StartClient(app::AppState& state, app::SecretStore& secrets, const QStringList& arguments);

} // namespace qv::ui
