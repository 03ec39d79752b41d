#pragma once

// "Stellung aufbauen": the start position of a challenge, set up piece by
// piece on a board with castling rights, side to move and en-passant file.
// The result is a FEN; the dialog refuses positions that cannot be played.

#include "chess/schachbrett.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv::widgets {
class TBrett;
}

namespace qv::ui {

// The castling bits (0x02 White 0-0, 0x04 White 0-0-0, 0x08 Black 0-0,
// 0x10 Black 0-0-0) whose king and rook stand on their home squares.
std::uint8_t CastlingAtHome(const chess::TSchachbrett& board);
// The en-passant square a file letter "A" to "H" gives: on rank 6 with
// White to move (rank 7 empty too, a Black pawn on rank 5), on rank 3 with
// Black to move (rank 2 empty, a White pawn on rank 4); 0 when the letter
// does not fit the position.
chess::Square SetupEpSquare(const chess::TSchachbrett& board, int sideToMove, char fileLetter);
// One king of each colour, no pawn on its own last rank, and the king of
// the side not to move not in check.
bool SetupPositionValid(const chess::TSchachbrett& board, const chess::TZug& zug);

class TfrmBrettAufbauen : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBrettAufbauen(QWidget* parent = nullptr);
    ~TfrmBrettAufbauen() override;

    // Loads a FEN as the working position: an empty text is the standard
    // start, an unreadable one falls back to it without a word.
    void loadFen(const QString& fen);
    // The form (castling boxes, side, en-passant letter) onto the working
    // position, and its FEN into the box.
    void applyForm();
    // The FEN of the working position (move number 0); after an accepted
    // dialog, the result.
    QString fen() const;
    void choosePiece(int piece);
    int chosenPiece() const { return m_piece; }

    void btnOKClick();

    widgets::TBrett* Brett1 = nullptr;
    QLineEdit* edStartFEN = nullptr;
    std::array<QToolButton*, 12> pieceButtons{}; // White 1..6, then Black -1..-6
    QCheckBox* cbWK = nullptr;                   // "Weiß 0-0"
    QCheckBox* cbWQ = nullptr;                   // "Weiß 0-0-0"
    QCheckBox* cbBK = nullptr;                   // "Schwarz 0-0"
    QCheckBox* cbBQ = nullptr;                   // "Schwarz 0-0-0"
    QRadioButton* rbWeiss = nullptr;
    QRadioButton* rbSchwarz = nullptr;
    QComboBox* cbEP = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnGrund = nullptr;
    QPushButton* btnLeeren = nullptr;
    QPushButton* btnAbbruch = nullptr;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void clearCastlingNotAtHome();
    void refreshFen();

    int m_piece = 1;
    bool m_loading = false;
};

// Runs the position set-up modally with fen; the FEN set up, or an empty
// text when the user aborts.
QString StellungAufbauen(QWidget* parent, const QString& fen);

} // namespace qv::ui
