/*
 * Maps a chess::PgnError to a user message in English or German. IsMoveReadingError is tested
 * before the switch, so every move-reading code shares one message. Only the remaining file and
 * format codes get their own wording.
 */
#include "widgets/pgnerrortext.h"

namespace qv::widgets {

QString PgnErrorText(chess::PgnError error, bool english)
{
    using chess::PgnError;
    if (chess::IsMoveReadingError(error))
        return english ? QStringLiteral("Error reading moves.")
                       : QStringLiteral("Beim Einlesen der Züge ist ein Fehler aufgetreten.");
    switch (error) {
    case PgnError::CannotRead:
        return english ? QStringLiteral("Cannot read file.")
                       : QStringLiteral("Kann Datei nicht lesen.");
    case PgnError::NotFound:
        return english ? QStringLiteral("Game not found.")
                       : QStringLiteral("Partie nicht gefunden.");
    case PgnError::BadPgn:
        return english ? QStringLiteral("Error in PGN.") : QStringLiteral("Fehler im PGN-Format.");
    case PgnError::NoFile:
        return english ? QStringLiteral("File not found.")
                       : QStringLiteral("Datei nicht gefunden.");
    case PgnError::CannotSave:
        return english ? QStringLiteral("Could not save game.")
                       : QStringLiteral("Partie konnte nicht gespeichert werden.");
    // Any code not listed here yields an empty QString.
    default:
        return {};
    }
}

} // namespace qv::widgets
