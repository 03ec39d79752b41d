#pragma once

#include <QObject>

#include <functional>

namespace qv {

// Turns SIGINT and SIGTERM into an orderly QApplication quit, so that a
// client stopped from a terminal or a session manager closes like a window
// close and exits 0. `onSignal` runs first (on the event loop, never in
// the signal handler); the quit then ends every running event loop,
// a modal dialog's included, even before the main loop has started.
void quitOnTerminationSignals(QObject* parent, std::function<void()> onSignal = {});

} // namespace qv
