#pragma once

// The user's words for a PGN error code (see chess/pgnerror.h), German or
// English. Every code of the move-text reader gives the one reading message.

#include "chess/pgnerror.h"

#include <QString>

namespace qv::widgets {

QString PgnErrorText(chess::PgnError error, bool english);

} // namespace qv::widgets
