#pragma once

// The printed game: one A4 page (10 mm margins) with a title strip, the
// position of the game window's board as a diagram, the PGN header and the
// move text, shown in a print preview from which the member prints or
// writes a PDF. The page is painted by us in a 718-unit-wide layout scaled
// onto the printer's page, so preview, paper and PDF look the same.

#include <QString>

class QPainter;
class QPrinter;
class QRectF;

namespace qv::ui {

class TfrmSchach1;

struct GamePage {
    QString title; // "Fernschachpartie 100001,   Anna - Bert"
    QString fen;   // the board's position (move number 0)
    bool whiteAtBottom = true;
    QString header; // the PGN tag section
    QString moves;  // the move text
};

// The page of a game window; stripComments drops brace comments from the moves.
GamePage GamePageOf(TfrmSchach1& window, bool stripComments);
// The move text of a PGN game: everything after its tag section.
QString MoveTextOfPgn(const QString& gameText);

// Paints the page into the printer's page rectangle (device coordinates).
void PaintGamePage(QPainter& painter, const QRectF& page, const GamePage& data);
// Sets a printer to portrait A4 with 10 mm margins.
void SetUpGamePrinter(QPrinter& printer);
// Writes the page to a PDF file; false when it cannot be written.
bool PrintGameToPdf(const GamePage& data, const QString& fileName);

// "Partie drucken / Vorschau": asks "fragefiltercom", then opens the preview.
void PrintGame(TfrmSchach1& window);

} // namespace qv::ui
