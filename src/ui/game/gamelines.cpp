#include "ui/game/gamelines.h"

#include "chess/movetext.h"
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
        const int open = text.indexOf(QLatin1Char('{'));
        if (open >= 0) {
            const int close = text.indexOf(QLatin1Char('}'), open);
            if (close >= 0) text = text.left(close) + QStringLiteral(" ]");
            text.replace(open, 1, QStringLiteral(" [ ") + privatWord + QStringLiteral(": "));
        }
        return text.trimmed();
    }
    QString text;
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
    QString flat;
    flat.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            flat += QStringLiteral("\\n");
        } else if (ch == QLatin1Char('\n')) {
            flat += QStringLiteral("\\n");
        } else {
            flat += ch;
        }
    }
    QString escaped = QString::fromStdString(store::EscapeField(flat.toStdString(), ';'));
    if (escaped.size() > 800) {
        escaped.truncate(800);
        // A cut between a backslash and the character it escapes would
        // escape the field's own separator.
        int backslashes = 0;
        for (int i = escaped.size() - 1; i >= 0 && escaped.at(i) == QLatin1Char('\\'); --i)
            ++backslashes;
        if (backslashes % 2 == 1) escaped.chop(1);
    }
    return escaped;
}

QString OutboxField(const QString& text)
{
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.remove(QChar(0));
    return QString::fromStdString(store::EscapeField(flat.toStdString(), ';'));
}

std::string BuildOutboxLine(const OutboxEntry& e)
{
    const QString line =
        e.gameId + QLatin1Char(';') + QString::number(e.halfMove) + QLatin1Char(';') + e.move +
        QLatin1Char(';') + OutboxField(e.san) + QLatin1Char(';') + e.actions + QLatin1Char(';') +
        OutboxField(e.publicComment) + QLatin1Char(';') + OutboxField(e.privateComment) +
        QLatin1Char(';') + OutboxMessage(e.message) + QLatin1Char(';') +
        OutboxField(e.acceptedSequence) + QLatin1Char(';') + OutboxField(e.acceptedIndex) +
        QLatin1Char(';');
    return line.toStdString();
}

QString PlayerLabelName(const QString& name)
{
    const int open = name.indexOf(QLatin1Char('('));
    if (open < 0) return name;
    const int close = name.indexOf(QLatin1Char(')'), open + 1);
    return (close < 0 ? name.mid(open + 1) : name.mid(open + 1, close - open - 1)).trimmed();
}

QString MoveCodeOf(int fromMailbox, int toMailbox, QChar code)
{
    auto two = [](int mailbox) {
        return QStringLiteral("%1").arg(mailbox - 21, 2, 10, QLatin1Char('0'));
    };
    return two(fromMailbox) + two(toMailbox) + code;
}

std::optional<chess::Move> LegalMoveOfCode(const chess::TSchachbrett& board, const chess::TZug& zug,
                                           const store::TMoveCode& code, bool moverWhite,
                                           const chess::TFischerInfo* fischerInfo)
{
    if ((zug.SideToMove == 1) != moverWhite) return std::nullopt;
    const chess::Square from = chess::SquareFromServer(code.from);
    const chess::Square to = chess::SquareFromServer(code.to);
    chess::Piece promo = chess::kEmpty;
    switch (code.piece) {
    case 'D':
        promo = chess::kQueen;
        break;
    case 'T':
        promo = chess::kRook;
        break;
    case 'L':
        promo = chess::kBishop;
        break;
    case 'S':
        promo = chess::kKnight;
        break;
    default:
        break;
    }
    if (promo != chess::kEmpty && !moverWhite) promo = -promo;
    chess::MoveList legal;
    chess::GenerateLegalMoves(board, zug, fischerInfo, legal);
    const chess::Move* found = nullptr;
    for (const chess::Move& m : legal) {
        if (m.from != from || m.to != to || m.promotion != promo) continue;
        if (!found || chess::IsChess960Castling(m.castleKind) == code.isChess960Castling())
            found = &m;
    }
    if (!found) return std::nullopt;
    return *found;
}

} // namespace qv::ui
