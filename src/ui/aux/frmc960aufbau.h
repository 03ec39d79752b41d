#pragma once

// "Chess 960 Grundstellung aufbauen": the back rank of a Chess960 challenge,
// chosen file by file. A piece chooser under the file's button hints which
// pieces still fit; the rank can only be taken when it is a valid Chess960
// back rank.

#include <QDialog>
#include <QString>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv::ui {

// The caller's text made fit for the dialog: nine blanks appended, and each
// of the first eight characters that is not one of "B", "K", "N", "Q", "R"
// (upper case) replaced by a blank.
QString NormaliseC960Text(const QString& text);

// Which pieces fit on file f (1..8) of a rank in the making; the hints do
// not block any choice.
struct C960Fits {
    bool rook = true;
    bool knight = true;
    bool bishop = true;
    bool queen = true;
    bool king = true;
    bool kingEnabled = true; // not on the outer files
};
C960Fits C960Hints(const QString& reihe, int file, int lastRookFile);

// Places piece p on file f (1..8): a king or queen elsewhere is removed; of
// bishops, knights and rooks at most two remain (a second one already
// placed makes room).
void PlaceC960Piece(QString& reihe, int file, QChar piece);

// The FEN of the preview: the rank in White on rank 1, in Black on rank 8,
// pawns in front, empty files empty.
QString C960PreviewFen(const QString& reihe);

class TfrmC960Aufbau : public QDialog {
    Q_OBJECT
public:
    // design: the main window's look (2 the current one), for the panel colour.
    explicit TfrmC960Aufbau(int design = 2, QWidget* parent = nullptr);

    void setReihe(const QString& reihe);
    QString reihe() const { return m_reihe; }
    bool chooserOpen() const;
    int chooserFile() const { return m_file; }

    // Actions of the controls, as a user triggers them.
    void fileClicked(int file);
    void pieceChosen(QChar piece);
    void btnRandomClick();

    std::array<QToolButton*, 8> fileButtons{};
    QFrame* pnlButtons = nullptr;
    std::array<QToolButton*, 5> chooserButtons{}; // bfR, bfN, bfB, bfQ, bfK
    std::array<QFrame*, 5> hintPanels{};
    QFrame* pointerLine = nullptr;
    QLabel* preview = nullptr;
    QLineEdit* edStartstellung = nullptr;
    QPushButton* btnRandom = nullptr;
    QFrame* pnlFail = nullptr;
    QToolButton* btnFailInfo = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbbruch = nullptr;

private:
    void refresh();
    void closeChooser();
    void placeChooser(int file);

    QString m_reihe = QStringLiteral("        ");
    int m_file = 0;
    int m_lastRook = 0;
    QWidget* m_header = nullptr;
};

// Runs the Chess960 set-up modally with the caller's text. True when the
// user confirms; text is then the eight-letter back rank, otherwise it stays
// normalised.
bool C960Aufbauen(QWidget* parent, QString& text, int design = 2);

} // namespace qv::ui
