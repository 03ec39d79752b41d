/*
 * Builds and reads the semicolon-separated texts of correspondence challenges, apart from any
 * window. ChallengeLine and SearchCriteria turn dialog values into outgoing lines in which each
 * field is followed by ";", while the choice functions fill the challenge dialog's lists.
 * ParseIncomingChallenge turns one stored received line into an IncomingChallenge, which
 * IncomingChallengeEntry, ShowsStartPosition, StartPositionFen and ConditionsText then render for
 * the list window. AcceptAnswer and DeclineAnswer build the answers queued for the server. The
 * functions keep no state between calls.
 */
#include "ui/challenge/challengeline.h"

#include "app/language.h"
#include "chess/fen.h"
#include "protocol/queuelines.h"
#include "store/fields.h"
#include "ui/aux/frmbrettaufbauen.h"

#include <algorithm>

namespace qv::ui {

namespace {

// Member-typed texts go through store::EscapeField with ";" so that a ";" inside them cannot split
// the line into extra fields.
QString escaped(const QString& text)
{
    return QString::fromStdString(store::EscapeField(text.toStdString(), ';'));
}

// A field past the end reads as an empty string, so a short line yields empty values instead of an
// out-of-range access.
QString fieldText(const std::vector<std::string>& f, std::size_t i)
{
    return i < f.size() ? QString::fromStdString(f[i]) : QString();
}

// The normal start without move counters; ShowsStartPosition searches for it as a substring, so a
// FEN that adds counters still counts as the normal start.
const QString kStandardFen = QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");

} // namespace

// Field order: nick, colour, P or O, text, four time-control fields, theme, public count, rated
// flag, Elo range, start position, Chess960 flag, and the total cap in seconds. For example,
// totalDays 30 gives "2592000", and the qint64 product cannot overflow int.
QString ChallengeLine(const ChallengeOptions& o)
{
    QStringList f;
    f << escaped(o.nick) << QString(o.colour)
      << (o.isPrivate ? QStringLiteral("P") : QStringLiteral("O")) << escaped(o.text);
    // Without time control the four fields stay present but empty, so every later field keeps its
    // position.
    if (o.timeControl)
        f << QString::number(o.days) << QString::number(o.moves) << QString::number(o.overruns)
          << QString::number(o.saving);
    else
        f << QString() << QString() << QString() << QString();
    // A theme of 0 or below and an unset Chess960 flag are both sent as empty fields, not as "0".
    f << (o.theme > 0 ? QString::number(o.theme) : QString()) << QString::number(o.publicCount)
      << (o.rated ? QStringLiteral("1") : QStringLiteral("0")) << QString::number(o.minElo)
      << QString::number(o.maxElo) << escaped(o.startPosition)
      << (o.chess960 ? QStringLiteral("1") : QString())
      << QString::number(qint64(o.totalDays) * 86400);
    // join only puts ";" between fields, so the appended ";" is what ends the last field.
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

QList<int> ChallengeDayChoices()
{
    QList<int> days;
    // Day 51 is left out, so the list has 199 entries.
    for (int d = 1; d <= 200; ++d)
        if (d != 51) days << d;
    return days;
}

QList<QPair<QString, int>> SavingChoices(int days)
{
    QList<QPair<QString, int>> list{{QStringLiteral("nicht ansparen"), 0}};
    // The first cap is the next multiple of 10 above days: 40 gives 50, 45 gives 50 and 0 gives
    // 10. Caps then rise in steps of 10 up to 360, and 999 stands for saving everything.
    for (int n = (days / 10 + 1) * 10; n < 370; n += 10)
        list.append({QStringLiteral("max. %1 Tage").arg(n), n});
    list.append({QStringLiteral("alles ansparen"), 999});
    return list;
}

QList<QPair<QString, int>> TotalTimeChoices()
{
    QList<QPair<QString, int>> list{{QStringLiteral("ohne Obergrenze"), 0}};
    // 365 before 360 is the order members know from the service.
    for (int d : {30,  35,  40,  45,  50,  55,  60,  70,  80,  90,  100, 110, 120, 150,
                  180, 210, 240, 270, 300, 330, 365, 360, 390, 420, 450, 480, 510, 540})
        list.append({QStringLiteral("%1 Tage").arg(d), d});
    return list;
}

// Equal limits also count as wrong. For example, min 1200 and max 1200 become max 1210 and min
// 1200, and min 4995 with max 3000 become max 5000 and min 4990.
void FixEloLimits(int& minElo, int& maxElo)
{
    if (minElo < maxElo) return;
    maxElo = std::min(5000, minElo + 10);
    minElo = maxElo - 10;
}

// --- member search ----------------------------------------------------------

bool SearchFieldValid(const QString& text, bool name, bool email)
{
    static const QString umlauts = QStringLiteral("ÄÖÜäöü");
    return std::all_of(text.begin(), text.end(), [name, email](QChar c) {
        const ushort u = c.unicode();
        // ASCII letters and digits pass in every kind of field; the test works on the UTF-16 code
        // unit.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
        if (c == u'-' || c == u'.' || c == u'_' || c == u'*') return true;
        // An address cannot be searched without its "@" (and "+" is common in them).
        if (email && (c == u'@' || c == u'+')) return true;
        // Umlauts pass only in name fields. An empty text passes, because all_of over an empty
        // range is true.
        return name && umlauts.contains(c);
    });
}

QString SearchCriteria(const QString& nick, const QString& lastName, const QString& firstName,
                       int minStrength, int maxStrength, const QString& email, int minElo,
                       int maxElo)
{
    // The cut comes after the "%" is added. "Meier" becomes "Meier%", but a 15-character nick
    // loses its "%" to the cut. A cut of 0 leaves the text whole, as for the e-mail.
    const auto prepared = [](const QString& text, int cut) {
        QString t = text.trimmed();
        t.remove(QLatin1Char(';'));
        if (!t.isEmpty()) t += QLatin1Char('%');
        return cut > 0 ? t.left(cut) : t;
    };
    QStringList f;
    f << prepared(nick, 15) << prepared(lastName, 30) << prepared(firstName, 30)
      << QString::number(minStrength) << QString::number(maxStrength) << prepared(email, 0)
      << QString::number(minElo) << QString::number(maxElo);
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// --- public challenges ------------------------------------------------------

QStringList OpenChallengeColumns(const QStringList& f)
{
    // challenge ID; challenger; colour; days; moves; overruns; saving; theme; greeting
    const QString colour = f.value(2);
    // "S" and "W" pick black and white; any other value, including a missing field (value()
    // returns empty), shows the by-lot text.
    const QString colourText = app::LookupText(colour == u"S"   ? QStringLiteral("Schwarz")
                                               : colour == u"W" ? QStringLiteral("Weiss")
                                                                : QStringLiteral("Zufall"));
    const QString days = f.value(3).trimmed();
    const QString moves = f.value(4).trimmed();
    // Empty fields mean no time control; older servers wrote zeros instead.
    const bool timed = !(days.isEmpty() && moves.isEmpty()) && days != u"0" && moves != u"0";
    QString time;
    // This gives, for example, "40 <Tagefür>  10 <Züge>", with two spaces before the moves.
    if (timed)
        time =
            days + QLatin1Char(' ') +
            app::LookupText(days == u"1" ? QStringLiteral("Tagfür") : QStringLiteral("Tagefür")) +
            QStringLiteral("  ") + moves + QLatin1Char(' ') +
            app::LookupText(moves == u"1" ? QStringLiteral("Zug") : QStringLiteral("Züge"));
    const QString saving = f.value(6).trimmed();
    // The saving column is empty when untimed or blank. "0" maps to no, "999" to yes, and any
    // other value such as "50" to "max.50".
    const QString savingText = !timed || saving.isEmpty() ? QString()
                               : saving == u"0"           ? app::LookupText(QStringLiteral("nein"))
                               : saving == u"999"         ? app::LookupText(QStringLiteral("ja"))
                                                          : QStringLiteral("max.") + saving;
    // Seven columns. The challenge ID in field 0 is not shown, and the overruns column is filled
    // only for timed challenges.
    return {f.value(1), colourText, time,      timed ? f.value(5) : QString(),
            savingText, f.value(7), f.value(8)};
}

// --- incoming challenges ----------------------------------------------------

IncomingChallenge ParseIncomingChallenge(const std::string& line)
{
    IncomingChallenge c;
    const QString text = QString::fromStdString(line);
    // The nick before the first ";" must be 1 to 15 characters long. No ";" at all (-1) or a
    // leading ";" (0) also marks the line as oldFormat.
    const int firstSep = text.indexOf(QLatin1Char(';'));
    // Positions 2 to 16 counted from 1 are indices 1 to 15.
    if (firstSep < 1 || firstSep > 15) {
        c.oldFormat = true;
        return c;
    }
    // Field layout: 0 nick, 1 a field whose 16th character is the colour, 2 P or O, 3 text, 4
    // start position, then the server's conditions from 5 to 11.
    const auto f = store::SplitAllFields(line, ';');
    c.nick = fieldText(f, 0);
    const QString second = fieldText(f, 1);
    // A second field shorter than 16 characters gives '?', which the entry text shows as by lot.
    c.colour = second.size() >= 16 ? second.at(15) : QChar(u'?');
    c.isPrivate = fieldText(f, 2) == u"P";
    c.text = fieldText(f, 3);
    // The stored text holds a literal backslash-n, which is turned into a real line break for
    // display.
    c.text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    c.startPosition = fieldText(f, 4).trimmed();
    c.days = fieldText(f, 5);
    c.moves = fieldText(f, 6);
    c.overruns = fieldText(f, 7);
    c.saving = fieldText(f, 8);
    c.rated = fieldText(f, 9);
    c.totalSeconds = fieldText(f, 10);
    c.theme = fieldText(f, 11).trimmed();
    // Without the text field the line was cut short somewhere on its way.
    c.unreadable =
        f.size() < 4 || (!c.startPosition.isEmpty() && StartPositionFen(c.startPosition).isEmpty());
    return c;
}

QString IncomingChallengeEntry(const IncomingChallenge& c)
{
    const QString colour = c.colour == u'S'   ? QStringLiteral("Schwarz")
                           : c.colour == u'W' ? QStringLiteral("Weiss")
                                              : QStringLiteral("Zufall");
    return c.nick + QLatin1Char(' ') + app::LookupText(QStringLiteral("Mit")) + QLatin1Char(' ') +
           app::LookupText(colour);
}

bool ShowsStartPosition(const IncomingChallenge& c)
{
    // contains rather than equality, so the normal start followed by any move counters is still
    // hidden.
    return !c.startPosition.isEmpty() && !c.startPosition.contains(kStandardFen);
}

QString StartPositionFen(const QString& startPosition)
{
    // An 8-character text with no "/" is taken as a Chess960 back rank. Anything else must read as
    // a FEN and pass SetupPositionValid. A zero side to move is set to 1 before that check. The
    // result is the trimmed input itself, not a re-encoded board.
    const std::string text = startPosition.trimmed().toStdString();
    if (text.size() == 8 && text.find('/') == std::string::npos)
        return QString::fromStdString(chess::Chess960StartFen(text));
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t moveNumber = 0;
    if (!chess::ReadFen(text, board, zug, nullptr, moveNumber)) return {};
    if (zug.SideToMove == 0) zug.SideToMove = 1;
    if (!SetupPositionValid(board, zug)) return {};
    return startPosition.trimmed();
}

QString ConditionsText(const IncomingChallenge& c)
{
    QStringList parts;
    // toInt gives 0 for empty or non-numeric text, so conditions the server left out add no part.
    const int days = c.days.toInt();
    const int moves = c.moves.toInt();
    if (days > 0 && moves > 0)
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(days)
                     .arg(app::LookupText(days == 1 ? QStringLiteral("Tagfür")
                                                    : QStringLiteral("Tagefür")))
                     .arg(moves)
                     .arg(app::LookupText(moves == 1 ? QStringLiteral("Zug")
                                                     : QStringLiteral("Züge")));
    if (c.overruns.toInt() > 0)
        parts << app::LookupText(QStringLiteral("maxZeitueb")) + QLatin1Char(' ') + c.overruns;
    const int saving = c.saving.toInt();
    if (saving > 0)
        parts << app::LookupText(QStringLiteral("BZaufsp")) + QLatin1Char(' ') +
                     (saving == 999 ? app::LookupText(QStringLiteral("ja"))
                                    : QStringLiteral("max.%1").arg(saving));
    if (!c.theme.isEmpty() && c.theme != u"0")
        parts << app::LookupText(QStringLiteral("Thema")) + QLatin1Char(' ') + c.theme;
    // Only "1" and "0" add a rated part; an empty or other value adds nothing.
    if (c.rated == u"1")
        parts << app::LookupText(QStringLiteral("anfGewertet"));
    else if (c.rated == u"0")
        parts << app::LookupText(QStringLiteral("anfUngewertet"));
    // Seconds become whole days, with the remainder dropped; 2592000 gives 30.
    const qint64 total = c.totalSeconds.toLongLong();
    if (total > 0)
        parts << app::LookupText(QStringLiteral("anfGesamtzeit")) + QLatin1Char(' ') +
                     QString::number(total / 86400) + QLatin1Char(' ') +
                     app::LookupText(QStringLiteral("anfTage"));
    return parts.join(QStringLiteral(", "));
}

std::string AcceptAnswer(const QString& nick)
{
    // The nick is trimmed before AnswerLine formats it. An acceptance carries an empty reason.
    return protocol::AnswerLine({nick.trimmed().toStdString(), {}}, true);
}

std::string DeclineAnswer(const QString& nick, const QString& reason)
{
    return protocol::AnswerLine({nick.trimmed().toStdString(), reason.toStdString()}, false);
}

} // namespace qv::ui
