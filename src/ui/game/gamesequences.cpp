/*
 * Turns conditional move sequences into the semicolon-separated texts that are stored and queued,
 * reads them back, and replays a proposed line into a notation. The writers pass every free text
 * through plainField and every list through listText, so a name or SAN cannot add a field or a
 * list item; the readers split fields with store::SplitField and drop empty list items.
 * AddWithStandardRule keeps the standard flags consistent among sequences that share a first move.
 * ZFAnwenden finds a line by its id and adds its moves one by one at the notation's last position,
 * checking each for legality first.
 */
#include "ui/game/gamesequences.h"

#include "chess/notationmodel.h"
#include "chess/rules.h"
#include "protocol/queuelines.h"
#include "store/fields.h"
#include "store/movefile.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelines.h"
#include "widgets/notation.h"

namespace qv::ui {

namespace {

QString field(const std::string& text, int n)
{
    // n counts the fields as the header's layouts number them, so the name of a record is field 1.
    return QString::fromStdString(store::SplitField(text, ';', n));
}

QStringList listItems(const QString& text)
{
    // Items are trimmed and blank ones dropped, so the trailing "," that listText writes yields no
    // empty item: "e2e4,e7e5," gives two items.
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

QString listText(const QStringList& items)
{
    QString text;
    // Every item gets a "," after it, the last one included; an empty list gives an empty text.
    for (const QString& item : items)
        text += item + QLatin1Char(',');
    return text;
}

// A free text as one field of a record: no separators, no line breaks.
QString plainField(QString text)
{
    // A ";" would start a new field of the record, so it becomes ",".
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Control characters below 0x20, line breaks and tabs among them, become blanks, so the record
    // stays on one line.
    for (QChar& ch : text)
        if (ch.unicode() < 0x20) ch = QLatin1Char(' ');
    return text;
}

} // namespace

QString SequenceRecordLine(const SequenceRecord& r)
{
    // The SANs come from the notation; a "," in one would split the list.
    QStringList sans;
    for (const QString& s : r.sans)
        sans << plainField(s).remove(QLatin1Char(','));
    // Secrecy is written inverted: a secret sequence gives "0" and an open one "1". For example,
    // name "A", moves {e7e5}, SANs {e5}, secret and not standard give "A;e7e5,;e5,;0;0;".
    return plainField(r.name) + QLatin1Char(';') + listText(r.moves) + QLatin1Char(';') +
           listText(sans) + QLatin1Char(';') + (r.secret ? QLatin1Char('0') : QLatin1Char('1')) +
           QLatin1Char(';') + (r.standard ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(';');
}

std::optional<SequenceRecord> ParseSequenceRecord(const QString& line)
{
    const std::string text = line.toStdString();
    SequenceRecord r;
    r.name = field(text, 1);
    r.moves = listItems(field(text, 2));
    r.sans = listItems(field(text, 3));
    const QString secrecy = field(text, 4).trimmed();
    // A line with no moves, or with a secrecy field other than "0" or "1", is rejected. A standard
    // field other than "1" only means false.
    if (r.moves.isEmpty() || (secrecy != QLatin1String("0") && secrecy != QLatin1String("1")))
        return std::nullopt;
    r.secret = secrecy == QLatin1String("0");
    r.standard = field(text, 5).trimmed() == QLatin1String("1");
    return r;
}

QString SequenceOutboxLine(const QString& gameId, int firstHalfMove, const SequenceRecord& record)
{
    QStringList sans;
    // The SANs are cleaned the same way as in SequenceRecordLine, so the outbox line carries the
    // same lists as the stored record.
    for (const QString& s : record.sans)
        sans << plainField(s).remove(QLatin1Char(','));
    protocol::request::QueuedSequence q;
    q.gameId = gameId.toStdString();
    q.firstHalfMove = firstHalfMove;
    q.name = plainField(record.name).toStdString();
    q.moves = listText(record.moves).toStdString();
    q.sans = listText(sans).toStdString();
    // The queued form stores openness, the negation of the record's secret flag.
    q.open = !record.secret;
    q.standard = record.standard;
    return QString::fromStdString(protocol::QueueLine(q));
}

SequenceLine ParseSequenceLine(const QString& line)
{
    const std::string text = line.toStdString();
    SequenceLine l;
    // The id is trimmed so it compares equal to the id a caller passes in; the name keeps its
    // blanks.
    l.id = field(text, 1).trimmed();
    l.name = field(text, 2);
    l.moves = listItems(field(text, 3));
    l.sans = listItems(field(text, 4));
    return l;
}

QString SequencePreview(const SequenceLine& line)
{
    // mid tolerates fewer than three SANs: a single SAN gives just that SAN.
    return QStringList(line.sans.mid(0, 3)).join(QLatin1Char(' '));
}

QString SequenceDisplayText(const QString& startNr, const QStringList& sans)
{
    QString digits;
    for (const QChar ch : startNr)
        if (ch.isDigit()) digits += ch;
    // Only the digits of the label count: "2." gives 2, "12..." gives 12.
    int number = digits.toInt();
    bool white = !startNr.contains(QStringLiteral("..."));
    QString text = startNr;
    // Trace for "2." and {dxe5, Sc6, Sf3, De7}: dxe5 goes after the label, Sc6 follows and raises
    // the number to 3, then " 3." precedes Sf3. A "1..." label starts with Black, so the first
    // number is written before the second SAN.
    for (int i = 0; i < sans.size(); ++i) {
        if (i > 0 && white) text += QLatin1Char(' ') + QString::number(number) + QLatin1Char('.');
        text += QLatin1Char(' ') + sans[i];
        if (!white) ++number;
        white = !white;
    }
    return text;
}

bool SecretFirstMoveTaken(const QList<SequenceRecord>& recorded, const QString& firstMove)
{
    // Only the first record's secrecy decides. An open first sequence allows any number of
    // sequences with the same first move.
    if (recorded.isEmpty() || !recorded.first().secret) return false;
    return SharesFirstMove(recorded, firstMove);
}

bool SharesFirstMove(const QList<SequenceRecord>& recorded, const QString& firstMove)
{
    for (const SequenceRecord& r : recorded)
        if (!r.moves.isEmpty() && r.moves.first() == firstMove) return true;
    return false;
}

void AddWithStandardRule(QList<SequenceRecord>& recorded, SequenceRecord added, bool standardTicked)
{
    // The new record never brings its own standard flag; only the rule below can set it. A record
    // without moves has an empty first move and is grouped with the other records that have none.
    added.standard = false;
    const QString first = added.moves.value(0);
    QList<int> same;
    for (int i = 0; i < recorded.size(); ++i)
        if (recorded[i].moves.value(0) == first) same << i;
    // Without earlier records sharing the first move, the new one stays non-standard even when
    // ticked.
    if (!same.isEmpty()) {
        if (standardTicked) {
            for (int i : same)
                recorded[i].standard = false;
            added.standard = true;
        } else {
            bool any = false;
            for (int i : same)
                any = any || recorded[i].standard;
            // The earliest record of the group becomes standard, not the one just added.
            if (!any) recorded[same.first()].standard = true;
        }
    }
    recorded << added;
}

QStringList ZFAnwenden(widgets::TNotation& notation, const QString& id, int lastIndex,
                       const QStringList& lines, const chess::TFischerInfo* fischerInfo)
{
    QStringList errors;
    std::optional<SequenceLine> chosen;
    QString raw;
    // The first line with a matching id is taken; later lines with the same id are ignored.
    for (const QString& l : lines) {
        SequenceLine parsed = ParseSequenceLine(l);
        if (parsed.id == id) {
            chosen = parsed;
            raw = l;
            break;
        }
    }
    // An unknown id adds nothing and returns one error line.
    if (!chosen) {
        errors << Tr("zfunbekannt") + QStringLiteral(" Zug: ") + id;
        return errors;
    }
    // A line with no readable moves quotes its raw moves field (field 3) in the error; the loop
    // below then has nothing to add.
    if (chosen->moves.isEmpty())
        errors << Tr("zfzugunlesbar") + QStringLiteral(" Zug: ") +
                      QString::fromStdString(store::SplitField(raw.toStdString(), ';', 3));
    // Each move is tried for the side to move where the line has got to: a
    // broken item is skipped without taking a turn, so one bad item does not
    // spoil the moves after it (they are still checked for legality).
    for (int i = 0; i < chosen->moves.size() && (lastIndex < 0 || i <= lastIndex); ++i) {
        const QString& text = chosen->moves[i];
        const auto code = store::ParseMoveCode(text.toStdString());
        if (!code) {
            errors << Tr("zfzugunlesbar") + QStringLiteral(" Zug: ") + text;
            continue;
        }
        // Moves are always added at the last move, whatever position the notation was showing
        // before.
        notation.Last();
        const chess::TSchachbrett& board = notation.model().currentBoard();
        const chess::TZug& zug = notation.model().currentZug();
        // SideToMove 1 is taken as White to move.
        const auto move = LegalMoveOfCode(board, zug, *code, zug.SideToMove == 1, fischerInfo);
        if (!move) {
            errors << Tr("zfzugillegal") + QStringLiteral(" Zug: ") + text;
            continue;
        }
        // The copy keeps the position's other TZug fields; only the move parts are overwritten.
        chess::TZug made = zug;
        made.FromSq = move->from;
        made.ToSq = move->to;
        made.Promotion = move->promotion;
        made.CastleKind = move->castleKind;
        if (notation.AddMove(made) != widgets::TNotation::Entry::Done)
            errors << Tr("zfzugillegal") + QStringLiteral(" Zug: ") + text;
    }
    // The notation ends at its last move even when every move failed.
    notation.Last();
    return errors;
}

} // namespace qv::ui
