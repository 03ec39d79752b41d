#pragma once

// Conditional move sequences ("Eventual-Zugfolgen") as texts, apart from the
// windows: the record a member stores, the line it travels in, the proposed
// lines of the opponent, the standard rule and the display text, and adding
// a sequence's moves to a notation. Tests and the two windows (the game
// window and TfrmEventual) share them.
//
// Sequence record: "name;moves;SANs;secrecy;standard;", where moves and SANs
// are lists with a "," after every item, secrecy "0" secret (the server
// answers) or "1" open (the opponent sees it), standard "1" for the one the
// server takes among the member's sequences with the same first move.
// Its outbox line (EZA): "game id;half-move of the first move;" + record.
//
// Proposed line (one line of the game's ".ezf" file, as the server sent it):
// field 1 the sequence id, 2 its name, 3 the moves, 4 the SANs; further
// fields are not read. The dialog's rows of the member's own sequences use
// the same layout with the running index as field 1.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::chess {
struct TFischerInfo;
}
namespace qv::widgets {
class TNotation;
}

namespace qv::ui {

struct SequenceRecord {
    QString name;
    QStringList moves; // five-character move codes, the opponent's expected reply first
    QStringList sans;
    bool secret = false;
    bool standard = false;
};

// "name;moves;SANs;secrecy;standard;" with ";" in the name turned into ",".
QString SequenceRecordLine(const SequenceRecord& record);
std::optional<SequenceRecord> ParseSequenceRecord(const QString& line);
// The line of the sequence outbox.
QString SequenceOutboxLine(const QString& gameId, int firstHalfMove, const SequenceRecord& record);

// A line of the dialog: a proposed sequence or one of the member's own.
struct SequenceLine {
    QString id;
    QString name;
    QStringList moves; // as they stand, empty items dropped
    QStringList sans;
};
SequenceLine ParseSequenceLine(const QString& line);
// The dialog's second column: the first three SANs separated by blanks.
QString SequencePreview(const SequenceLine& line);

// "2. dxe5 Sc6 3. Sf3 De7" from the label of the first move ("2." or
// "1...") and the SANs: a move number before every later White move.
QString SequenceDisplayText(const QString& startNr, const QStringList& sans);

// A secret first sequence forbids a second one with the same first move.
bool SecretFirstMoveTaken(const QList<SequenceRecord>& recorded, const QString& firstMove);

// Appends a new sequence and settles the standard flags among those with
// the same first move: ticked makes the new one the standard one and clears
// the others; unticked leaves an existing standard one, and where none is,
// the earliest of them becomes the standard one.
void AddWithStandardRule(QList<SequenceRecord>& recorded, SequenceRecord added,
                         bool standardTicked);
// Whether other sequences start with firstMove (the naming page offers
// "Standard-Zugfolge" only then).
bool SharesFirstMove(const QList<SequenceRecord>& recorded, const QString& firstMove);

// Adds the moves of the line with this id, up to and including the 0-based
// index lastIndex (-1: all), to the notation at its last move, each for the
// side to move there. A move that cannot be added gives an error line
// ("<reason> Zug: <move>") and the next one is tried. Returns the error
// lines; an unknown id gives one. Ends at the notation's last move.
QStringList ZFAnwenden(widgets::TNotation& notation, const QString& id, int lastIndex,
                       const QStringList& lines, const chess::TFischerInfo* fischerInfo);

} // namespace qv::ui
