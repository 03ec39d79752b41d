#pragma once

// The texts a correspondence game window reads and writes, apart from the
// window: the comment part of a stored move line, the line the window queues
// in the move outbox, and how a player's name is shown. Kept free of widgets
// so that tests and benchmarks reach them directly.

#include "chess/movegen.h"
#include "chess/schachbrett.h"
#include "store/movefile.h"

#include <QString>

#include <optional>
#include <string>

namespace qv::ui {

// The comment part of a move line: everything from its sixth character on.
// A part beginning with ";" has the fields 1 empty, 2 think time, 3 public
// comment, 4 private comment, 5 the message sent with the move (line breaks
// as the two characters "\n"); any other part is an old-style comment
// "public{private}".
struct MoveComment {
    bool fields = false; // the ";" form
    QString thinkTime;
    QString publicText;
    QString privateText;
    QString message;  // line breaks restored
    QString oldStyle; // the old form as it stands
};
MoveComment ParseMoveComment(const QString& commentPart);

// What the notation shows for a comment; empty when nothing is to be shown.
// privatWord is the language text for "privat".
QString ShownComment(const MoveComment& comment, bool showComments, bool showThinkTime, bool rapid,
                     const QString& privatWord);

// The pending action of a window as the outbox line keeps it.
struct OutboxEntry {
    QString gameId;
    int halfMove = 0; // the number of the move being sent (stored moves + 1)
    QString move;     // five-character move code; empty for an action without a move
    QString san;
    QString actions; // action letters in the order they arose
    QString publicComment;
    QString privateComment;
    QString message;
    QString acceptedSequence;
    QString acceptedIndex;
};

// The message as the outbox keeps it: CR LF, CR and LF each as "\n", ";"
// escaped, then cut to 800 characters (never inside an escape).
QString OutboxMessage(const QString& text);
// One free-text field of the outbox line: ";" escaped, line breaks flattened
// to blanks so that the line stays one line of the store.
QString OutboxField(const QString& text);
// "id;half-move;move;SAN;actions;public;private;message;sequence;index;"
std::string BuildOutboxLine(const OutboxEntry& entry);

// A player's name on the board: a name holding "(" shows only the trimmed
// text between the first "(" and the following ")".
QString PlayerLabelName(const QString& name);

// The move code of a board move: squares as two digits each (a1 = "00") and
// the code character.
QString MoveCodeOf(int fromMailbox, int toMailbox, QChar code);

// The legal move of the side to move that a move code stands for, or
// nullopt. The code's piece letter gives the promotion (signed for
// moverWhite); "F" prefers the Chess960 castling where a king move could be
// either.
std::optional<chess::Move> LegalMoveOfCode(const chess::TSchachbrett& board, const chess::TZug& zug,
                                           const store::TMoveCode& code, bool moverWhite,
                                           const chess::TFischerInfo* fischerInfo);

} // namespace qv::ui
