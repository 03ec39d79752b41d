#pragma once

#include <QString>

namespace qv::app {

// The name the windows and settings are filed under.
inline QString applicationTitle()
{
    return QStringLiteral("Quorvel");
}

} // namespace qv::app
