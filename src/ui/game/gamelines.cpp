/*
 * Pure text helpers between the game window, the move store and the outbox protocol. They parse
 * and display move comments, build the queued-move line from an OutboxEntry, shorten player names,
 * and map between board moves and move codes. None of them touches widgets or shared state.
 */
#include "ui/game/gamelines.h"

#include "chess/movetext.h"
#include "protocol/fields.h"
#include "protocol/queuelines.h"
#include "store/fields.h"

namespace qv::ui {

namespace {

QString field(const std::string& text, int n)
{
    return QString::fromStdString(store::SplitField(text, ';', n));
}

} // namespace

MoveComment ParseMoveComment(const QString& commentPart)
{
    MoveComment c;
    if (!commentPart.startsWith(QLatin1Char(';'))) {
        c.oldStyle = commentPart;
        return c;
    }
    c.fields = true;
    const std::string text = commentPart.toStdString();
    c.thinkTime = field(text, 2).trimmed();
    c.publicText = field(text, 3).trimmed();
    c.privateText = field(text, 4).trimmed();
    // The message keeps its blanks, unlike the other fields, and only the escaped "\n" pairs turn
    // back into line breaks.
    c.message = field(text, 5);
    c.message.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return c;
}

QString ShownComment(const MoveComment& comment, bool showComments, bool showThinkTime, bool rapid,
                     const QString& privatWord)
{
    if (!comment.fields) {
        if (!showComments || comment.oldStyle.trimmed().isEmpty()) return {};
        QString text = comment.oldStyle;
        // Example with privatWord "privat": "Gut{Falle}" is cut before "}" and closed with " ]",
        // then "{" becomes " [ privat: ", giving "Gut [ privat: Falle ]". Without a "}", only the
        // "{" is replaced.
        const int open = text.indexOf(QLatin1Char('{'));
        if (open >= 0) {
            const int close = text.indexOf(QLatin1Char('}'), open);
            if (close >= 0) text = text.left(close) + QStringLiteral(" ]");
            text.replace(open, 1, QStringLiteral(" [ ") + privatWord + QStringLiteral(": "));
        }
        return text.trimmed();
    }
    QString text;
    // Think time is left out for rapid games; with think time "5" and public text "Gut" the result
    // starts "(5) Gut".
    if (showThinkTime && !rapid && !comment.thinkTime.isEmpty())
        text = QLatin1Char('(') + comment.thinkTime + QStringLiteral(") ");
    if (showComments) {
        text += comment.publicText;
        if (!comment.privateText.isEmpty())
            text = text.trimmed() + QStringLiteral(" [ ") + privatWord + QStringLiteral(": ") +
                   comment.privateText + QStringLiteral(" ]");
    }
    return text.trimmed();
}

QString OutboxMessage(const QString& text)
{
    return QString::fromStdString(
        protocol::EscapeField(protocol::QueuedMoveMessage(text.toStdString()), ';'));
}

QString OutboxField(const QString& text)
{
    return QString::fromStdString(
        protocol::WireField(protocol::FlattenedField(text.toStdString()), ';'));
}

std::string BuildOutboxLine(const OutboxEntry& e)
{
    // Free-text fields are flattened to one line. The message goes through QueuedMoveMessage
    // instead, and move and actions pass as they stand.
    const auto flat = [](const QString& t) { return protocol::FlattenedField(t.toStdString()); };
    protocol::request::QueuedMove m;
    m.gameId = e.gameId.toStdString();
    m.halfMove = e.halfMove;
    m.move = e.move.toStdString();
    m.san = flat(e.san);
    m.actions = e.actions.toStdString();
    m.publicComment = flat(e.publicComment);
    m.privateComment = flat(e.privateComment);
    m.message = protocol::QueuedMoveMessage(e.message.toStdString());
    m.acceptedSequence = flat(e.acceptedSequence);
    m.acceptedIndex = flat(e.acceptedIndex);
    return protocol::QueueLine(m);
}

QString PlayerLabelName(const QString& name)
{
    const int open = name.indexOf(QLatin1Char('('));
    // A name without "(" comes back untouched. Without a closing ")", everything after "(" is
    // used, so "Anna (ak" gives "ak".
    if (open < 0) return name;
    const int close = name.indexOf(QLatin1Char(')'), open + 1);
    return (close < 0 ? name.mid(open + 1) : name.mid(open + 1, close - open - 1)).trimmed();
}

QString MoveCodeOf(int fromMailbox, int toMailbox, QChar code)
{
    return QString::fromStdString(chess::MoveCodeText(
        {chess::SquareToServer(fromMailbox), chess::SquareToServer(toMailbox), code.toLatin1()}));
}

std::optional<chess::Move> LegalMoveOfCode(const chess::TSchachbrett& board, const chess::TZug& zug,
                                           const store::TMoveCode& code, bool moverWhite,
                                           const chess::TFischerInfo* fischerInfo)
{
    // SideToMove 1 counts as White here, and a code for the side not on move is refused at once.
    if ((zug.SideToMove == 1) != moverWhite) return std::nullopt;
    const chess::Square from = chess::SquareFromServer(code.from);
    const chess::Square to = chess::SquareFromServer(code.to);
    const chess::Piece promo = chess::PromotionOfCodeChar(code.piece, moverWhite);
    chess::MoveList legal;
    chess::GenerateLegalMoves(board, zug, fischerInfo, legal);
    const chess::Move* found = nullptr;
    for (const chess::Move& m : legal) {
        if (m.from != from || m.to != to || m.promotion != promo) continue;
        // A later candidate replaces an earlier one only if its Chess960 castling flag matches the
        // code's. So a king move that could be either a normal move or a castling is resolved by
        // the code's flag.
        if (!found || chess::IsChess960Castling(m.castleKind) == code.isChess960Castling())
            found = &m;
    }
    if (!found) return std::nullopt;
    // Copied out, since found points into the local move list.
    return *found;
}

} // namespace qv::ui
