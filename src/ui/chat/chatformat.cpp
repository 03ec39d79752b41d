/*
 * Prepares chat text for display, filtering and sending. A line carries inline markup: a marker
 * character followed by one number character, both mapped through windows-1252 so that one byte
 * value is one QChar. A style marker switches the style of the text after it, and a picture marker
 * inserts a picture. ParseChatLine first runs MarkLinks to wrap web addresses in link style, then
 * cuts the line at each marker into text, picture, diagram and link items. The other helpers
 * recognise ignored, wake and whisper lines, split the input box into lines to send, complete
 * nicks, and keep the input history used by ChatHistory.
 */
#include "ui/chat/chatformat.h"

#include "net/protocol.h"
#include "ui/chat/smileys.h"

namespace qv::ui {

namespace {

// Both marker bytes go through the windows-1252 mapping, so the marker and its number each take
// exactly one QChar in a line.
constexpr unsigned char kStyleByte = 155;
constexpr unsigned char kPictureByte = 156;

bool isMarker(QChar c)
{
    return c == StyleMarker() || c == PictureMarker();
}

// Style numbers above kLastChatStyle fall back to kStyleNormal, so an unknown number never selects
// a style outside the known range.
int styleOf(QChar c)
{
    const int n = MarkupNumber(c);
    return n > kLastChatStyle ? kStyleNormal : n;
}

// mid clamps at the end of the string, so a short tail compares unequal instead of reading past
// it.
bool startsWithCi(const QString& text, qsizetype at, QLatin1StringView what)
{
    return QStringView(text).mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// A web address ends at whitespace, a semicolon, an angle or square bracket, or any markup marker.
bool endsAddress(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case ';':
    case '<':
    case '>':
    case '[':
    case ']':
    case '\t':
    case '\r':
    case '\n':
        return true;
    default:
        return isMarker(c);
    }
}

// Text of one style as items: smiley texts become pictures.
void addTextPiece(QList<ChatItem>& items, const QString& text, int style)
{
    // Matches are taken in order, and the text between them keeps the style. For example, a match
    // at 3 of length 2 in "hi :)" gives the Text "hi " and then a Picture.
    qsizetype from = 0;
    for (const SmileyMatch& m : FindSmileys(text)) {
        if (m.pos > from)
            items.append({ChatItem::Text, style, text.mid(from, m.pos - from), 0, {}});
        items.append({ChatItem::Picture, style, {}, m.picture, {}});
        from = m.pos + m.length;
    }
    if (from < text.size()) items.append({ChatItem::Text, style, text.mid(from), 0, {}});
}

void emitPiece(QList<ChatItem>& items, const QString& piece, int style)
{
    if (piece.isEmpty()) return;
    // "FEN(abc)" becomes the Fen item "abc": mid(4, size-5) drops "FEN(" and the last character.
    // Shorter pieces, and pieces without the prefix, produce nothing.
    if (style == kStyleFen) {
        // Only a position is shown in the diagram style; anything else in it
        // is not for reading.
        if (piece.size() >= 5 && piece.startsWith(QLatin1String("FEN("), Qt::CaseInsensitive))
            items.append({ChatItem::Fen, style, piece.mid(4, piece.size() - 5), 0, {}});
        return;
    }
    // A link piece whose target is empty after trimming falls through as ordinary text.
    if (style == kStyleLink) {
        const QString target = LinkTarget(piece);
        if (!target.isEmpty()) {
            items.append({ChatItem::Link, style, piece, 0, target});
            return;
        }
    }
    addTextPiece(items, piece, style);
}

} // namespace

QChar StyleMarker()
{
    return QChar(net::protocol::windows1252CodePoint(kStyleByte));
}

QChar PictureMarker()
{
    return QChar(net::protocol::windows1252CodePoint(kPictureByte));
}

// This is the inverse of MarkupChar: the character maps back to its windows-1252 byte, so the
// result lies in 0..255.
int MarkupNumber(QChar c)
{
    return static_cast<unsigned char>(net::protocol::windows1252Byte(c.unicode()));
}

QChar MarkupChar(int number)
{
    return QChar(net::protocol::windows1252CodePoint(static_cast<unsigned char>(number)));
}

QString StyleMarkup(int style)
{
    return QString(StyleMarker()) + MarkupChar(style);
}

QString PictureMarkup(int picture)
{
    return QString(PictureMarker()) + MarkupChar(picture);
}

// Each style marker is dropped together with the character after it, while picture markers are
// kept. A marker in the last place steps past the end and ends the loop.
QString PlainChatText(const QString& line)
{
    const QChar mark = StyleMarker();
    if (!line.contains(mark)) return line;
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == mark)
            ++i; // the style number goes with it
        else
            out.append(line[i]);
    }
    return out;
}

// An entry matches "(nick)", a whisper "(*nick*)", a wake line that is exactly "* DING! <vonText>
// nick", or a line starting "=> nick". Blank entries are skipped, so they cannot match every line.
bool IsIgnoredLine(const QString& plain, const QStringList& ignored, const QString& vonText)
{
    for (const QString& entry : ignored) {
        const QString nick = entry.trimmed();
        if (nick.isEmpty()) continue;
        if (plain.startsWith(QLatin1Char('(') + nick + QLatin1Char(')')) ||
            plain.startsWith(QLatin1String("(*") + nick + QLatin1String("*)")) ||
            plain == QLatin1String("* DING! ") + vonText + QLatin1Char(' ') + nick ||
            plain.startsWith(QLatin1String("=> ") + nick))
            return true;
    }
    return false;
}

bool IsWakeLine(const QString& line)
{
    // Only characters 2 to 8 are compared, so the first two characters may be anything. Shorter
    // lines give a shorter view and never match.
    return QStringView(line).mid(2, 7) == QLatin1String("* DING!");
}

bool IsWhisperLine(const QString& plain)
{
    if (!plain.startsWith(QLatin1String("(*"))) return false;
    const qsizetype at = plain.indexOf(QLatin1String("*)"));
    // Position 1 is accepted, so "(*)" overlapping the opening counts. A missing close gives -1
    // and fails.
    return at >= 1 && at <= 17;
}

std::optional<WhisperLine> ParseWhisper(const QString& plain)
{
    // The incoming form "(*nick*)" is tried first, then the own form "(+nick+)". For example,
    // "(*bob*) hi " gives nick "bob", text "hi", own false. The nick must be non-empty and contain
    // no space; a missing close gives -1, which also returns nullopt.
    for (const bool own : {false, true}) {
        const QLatin1String open(own ? "(+" : "(*");
        const QLatin1String close(own ? "+)" : "*)");
        if (!plain.startsWith(open)) continue;
        const qsizetype end = plain.indexOf(close, 2);
        if (end <= 2 || plain.mid(2, end - 2).contains(QLatin1Char(' '))) return std::nullopt;
        return WhisperLine{plain.mid(2, end - 2), plain.mid(end + 2).trimmed(), own};
    }
    return std::nullopt;
}

QString MarkLinks(const QString& line)
{
    const auto http = QLatin1String("HTTP://");
    const auto www = QLatin1String("WWW.");
    // Most lines have no address; they pass untouched.
    if (!line.contains(http, Qt::CaseInsensitive) && !line.contains(www, Qt::CaseInsensitive))
        return line;
    QString out;
    out.reserve(line.size() + 16);
    int style = kStyleNormalerText;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (isMarker(c)) {
            // Only a style marker with a following number changes the tracked style; each marker
            // pair is copied unchanged.
            if (c == StyleMarker() && i + 1 < line.size()) style = styleOf(line[i + 1]);
            out.append(line.mid(i, 2));
            i += 2;
            continue;
        }
        const bool isHttp = startsWithCi(line, i, http);
        if (isHttp || startsWithCi(line, i, www)) {
            qsizetype end = i;
            while (end < line.size() && !endsAddress(line[end]))
                ++end;
            const QString address = line.mid(i, end - i);
            const bool valid =
                isHttp ? address.size() > http.size() : address.indexOf(QLatin1Char('.'), 5) >= 0;
            if (valid) {
                out += StyleMarkup(kStyleLink) + address + StyleMarkup(style);
                i = end;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

QString LinkTarget(const QString& linkText)
{
    const QString t = linkText.trimmed();
    if (t.startsWith(QLatin1String("WWW."), Qt::CaseInsensitive))
        return QLatin1String("http://") + t;
    return t;
}

ChatLine ParseChatLine(const QString& raw)
{
    ChatLine out;
    // A line that is just "-" is a separator with no items.
    if (raw == QLatin1String("-")) {
        out.separator = true;
        return out;
    }
    const QString line = MarkLinks(raw);
    qsizetype i = 0;
    int style = kStyleNormalerText;
    // A leading picture marker centres the line, and its number sets the starting style instead of
    // inserting a picture.
    if (!line.isEmpty() && line[0] == PictureMarker()) {
        out.centred = true;
        if (line.size() < 2) return out;
        style = styleOf(line[1]);
        i = 2;
    }
    QString piece;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!isMarker(c)) {
            piece.append(c);
            continue;
        }
        emitPiece(out.items, piece, style);
        piece.clear();
        // The piece before a trailing marker without a number has already been emitted, so
        // stopping here loses only the marker.
        if (i + 1 >= line.size()) break; // a marker without its number
        const int n = MarkupNumber(line[i + 1]);
        if (c == StyleMarker())
            style = n > kLastChatStyle ? kStyleNormal : n;
        else if (n < kSmileyPictures)
            out.items.append({ChatItem::Picture, style, {}, n, {}});
        ++i;
    }
    emitPiece(out.items, piece, style);
    return out;
}

QString NormaliseRoom(QString room)
{
    // "007" becomes "7" while "0" stays as it is; the second loop turns "-007" into "-7".
    while (room.size() >= 2 && room.startsWith(QLatin1Char('0')))
        room.remove(0, 1);
    while (room.size() >= 3 && room.startsWith(QLatin1String("-0")))
        room.remove(1, 1);
    return room;
}

int CapabilityLevel(const QString& versionCode)
{
    // This is a string comparison, not a numeric one: "10" is above "0C" and gives 1, and "2" is
    // above "15" and gives 2.
    if (versionCode > QLatin1String("15")) return 2;
    if (versionCode > QLatin1String("0C")) return 1;
    return 0;
}

QStringList LinesToSend(const QString& box)
{
    QString text = box;
    // All line-break forms become "\n" first, so splitting sees one separator. For example,
    // "a\r\n\r\nb\n" gives "a" and "b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A box ending in a line break has no empty last line to count.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    // The ten-line limit counts blank lines, because they are removed only afterwards.
    while (lines.size() > 10)
        lines.removeFirst();
    QStringList out;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) out.append(l.trimmed());
    return out;
}

QString WhisperPrefill(const QString& lastLine)
{
    // A line starting ".m" or "/msg" in any case yields "command nick ", so the next line goes to
    // the same partner; any other line yields empty.
    const QStringList words = lastLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) return {};
    const QString first = words[0].toUpper();
    if (first != QLatin1String(".M") && first != QLatin1String("/MSG")) return {};
    return words[0] + QLatin1Char(' ') + words[1] + QLatin1Char(' ');
}

Completion CompleteNick(const QString& text, int caret, const QStringList& nicks,
                        const QString& ownNick, bool caseSensitive, bool shift)
{
    caret = std::clamp(caret, 0, int(text.size()));
    int start = caret;
    // The word runs from the caret back to the previous whitespace. Empty nicks, the own nick in
    // any case, and duplicates are not candidates; no match sets beep and leaves the text
    // unchanged.
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    const QString word = text.mid(start, caret - start);
    Completion c{false, text, caret};
    if (word.isEmpty()) return c;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QStringList matches;
    for (const QString& n : nicks)
        if (!n.isEmpty() && n.compare(ownNick, Qt::CaseInsensitive) != 0 &&
            n.startsWith(word, cs) && !matches.contains(n))
            matches.append(n);
    if (matches.isEmpty()) {
        c.beep = true;
        return c;
    }
    QString insert;
    // Several matches extend the word to their common prefix: "an" with "anna" and "annika" gives
    // "ann". If the prefix is no longer than the word, nothing changes and there is no beep.
    if (matches.size() > 1) {
        qsizetype common = matches[0].size();
        for (const QString& m : matches) {
            qsizetype k = 0;
            while (k < common && k < m.size() &&
                   QStringView(m).mid(k, 1).compare(QStringView(matches[0]).mid(k, 1), cs) == 0)
                ++k;
            common = k;
        }
        // What the word already holds stays as typed.
        if (common <= word.size()) return c;
        insert = matches[0].left(common);
    } else if (start == 0 && caret == text.size()) {
        // The word was the whole text: address the nick, or whisper to it.
        c.text = shift ? QLatin1String(".m ") + matches[0] + QLatin1Char(' ')
                       : matches[0] + QLatin1String(": ");
        c.caret = int(c.text.size());
        return c;
    } else {
        // A single match inside the text is inserted with a trailing space, and the text after the
        // caret is kept.
        insert = matches[0] + QLatin1Char(' ');
    }
    c.text = text.left(start) + insert + text.mid(caret);
    c.caret = start + int(insert.size());
    return c;
}

void ChatHistory::add(const QString& line)
{
    // The newest line is kept first and at most kSize lines are held. Adding a line also ends any
    // browsing.
    m_lines.prepend(line);
    while (m_lines.size() > kSize)
        m_lines.removeLast();
    m_pos = -1;
}

std::optional<QString> ChatHistory::older(const QString& current)
{
    if (m_pos + 1 >= m_lines.size()) return std::nullopt;
    // The first step back saves the unsent text, so newer can restore it. At the oldest line the
    // result is nullopt.
    if (m_pos < 0) m_saved = current;
    ++m_pos;
    return m_lines[m_pos];
}

std::optional<QString> ChatHistory::newer()
{
    if (m_pos < 0) return std::nullopt;
    --m_pos;
    // Stepping forward past the newest line returns the saved text; at -1, newer returns nullopt.
    if (m_pos < 0) return m_saved;
    return m_lines[m_pos];
}

} // namespace qv::ui
