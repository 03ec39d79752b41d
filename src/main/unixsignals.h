#pragma once

#include <QObject>

namespace qv {

// Turns SIGINT and SIGTERM into an orderly QApplication quit, so that a
// client stopped from a terminal or a session manager closes like a window
// close and exits 0.
void quitOnTerminationSignals(QObject* parent);

} // namespace qv
