#pragma once

// Window placements, stored as "id;left;top;width;height;max;" per window.

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::app {

// The window number of a window name (case-insensitive): FORM1 1,
// FRMSCHACH1 2, FRMSCHACHPROBE 3, FRMMAIL 13, FRMMAIL2 14, FRMOPEN 15,
// FRMANFLIST 16, FRMSCHACHPROBE_n 1000+n, FRMSCHACH1_n 2000+n; 0 otherwise
// (the caller warns "Achtung, unbekannter Formularname: " + name).
int FormPlacementId(const QString& windowName);

struct Placement {
    int id = 0;
    QRect rect;
    bool maximized = false;
};

// Parses one stored text; std::nullopt when the id is not a number.
std::optional<Placement> ParsePlacement(const QString& text);
QString FormatPlacement(const Placement& p);

// Left/top below 0 become 0, width/height below 10 become 10, and a window
// reaching past the desktop's right or bottom edge is moved back inside.
QRect ClampPlacement(const QRect& stored, const QSize& desktop);

// The placement list (settings value FormsNew), keyed by the first field.
std::optional<Placement> FindPlacement(const QStringList& list, int id);
void StorePlacement(QStringList& list, const Placement& p);

} // namespace qv::app
