#pragma once

// Chat text as the server sends it, and the rules of the input box, without
// any widget: the view and the input box call these, the tests check them.
//
// Markup inside a chat line (after the wire's Windows-1252 decoding):
//   U+203A (byte 155) + c   switch to text style n, n the byte of c;
//                           n above the last style means style 0
//   U+0153 (byte 156) + c   smiley picture n (ignored when n >= 193)
//   U+0153 as the first character: the whole line is one centred paragraph,
//                           its second character the style
//   "-" alone               a horizontal separator

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::ui {

// Styles 0..9 are fixed, 10..28 named (chatstyles.h).
inline constexpr int kStyleNormal = 0;
inline constexpr int kStyleFen = 1;
inline constexpr int kStyleLink = 4;
inline constexpr int kStyleNormalerText = 10;
inline constexpr int kLastChatStyle = 28;

// The two marker characters and the number carried by the character after
// a marker, through the wire's Windows-1252 table.
QChar StyleMarker();
QChar PictureMarker();
int MarkupNumber(QChar c);
QChar MarkupChar(int number);
// Marker + number, ready to put into a line.
QString StyleMarkup(int style);
QString PictureMarkup(int picture);

// The line without style markers (each with the character after it).
QString PlainChatText(const QString& line);

// True when the plain text comes from one of the ignored nicks: a line of
// theirs "(nick) ...", their whisper "(*nick*) ...", their wake call
// "* DING! " + von + " " + nick, or their action "=> nick ...". Empty nicks
// in the list are skipped.
bool IsIgnoredLine(const QString& plain, const QStringList& ignored, const QString& vonText);

// A wake call: the characters 3 to 9 of the line (after the style markup)
// are "* DING!".
bool IsWakeLine(const QString& line);
// A whisper to me: "(*" at the start and "*)" at position 2 to 18.
bool IsWhisperLine(const QString& plain);

// A whisper line "(*nick*) text" (to me) or "(+nick+) text" (mine to nick).
struct WhisperLine {
    QString nick;
    QString text;
    bool own = false;
};
std::optional<WhisperLine> ParseWhisper(const QString& plain);

// Puts style-4 markup around every web address of the line and switches
// back to the style in force before it afterwards. An address starts at
// "HTTP://" or "WWW." (any case) and runs to the next blank, ";", "<", ">",
// "[", "]", marker or the end; "HTTP://" alone is none, and one starting
// with "WWW." needs a further "." after its fifth character.
QString MarkLinks(const QString& line);

// A link's target text as the link list keeps it: trimmed, "http://" put
// in front of "WWW.".
QString LinkTarget(const QString& linkText);

// One piece of a rendered line.
struct ChatItem {
    enum Kind { Text, Picture, Fen, Link };
    Kind kind = Text;
    int style = kStyleNormalerText;
    QString text;    // Text, Link: the text shown; Fen: the position
    int picture = 0; // Picture
    QString target;  // Link: the link list's entry
    bool operator==(const ChatItem&) const = default;
};

struct ChatLine {
    bool separator = false;
    bool centred = false;
    QList<ChatItem> items;
};

// A received line cut into what the view shows: links marked, style
// switches applied, smiley texts turned into pictures (never inside a link
// or a position), style-1 pieces kept only as positions "FEN(...)". A
// marker at the very end and picture numbers out of range are dropped.
ChatLine ParseChatLine(const QString& line);

// "007" -> "7", "-05" -> "-5"; "0" and "-0" stay.
QString NormaliseRoom(QString room);

// Client capability level from the user line's version code, compared as
// text: above "15" 2, above "0C" 1, else 0.
int CapabilityLevel(const QString& versionCode);

// --- the input box -------------------------------------------------------

// The lines Enter sends: at most the last 10 lines of the box, each
// trimmed, empty ones left out.
QStringList LinesToSend(const QString& box);

// After sending `lastLine`: the box's new text when it was a whisper
// (".m nick text" or "/msg nick text", any case): the first word, " ",
// the nick, " "; else empty.
QString WhisperPrefill(const QString& lastLine);

// Tab completion of the word before the caret against `nicks` (the own
// nick never completes).
struct Completion {
    bool beep = false; // no nick starts with the word
    QString text;      // the box afterwards
    int caret = 0;
};
Completion CompleteNick(const QString& text, int caret, const QStringList& nicks,
                        const QString& ownNick, bool caseSensitive, bool shift);

// The last 20 sent lines, newest first, with a browse position.
class ChatHistory {
public:
    static constexpr int kSize = 20;
    void add(const QString& line);
    // Up: the next older entry; `current` is kept when browsing starts.
    // Returns nothing when there is no older entry.
    std::optional<QString> older(const QString& current);
    // Down: the next newer entry, or the kept text after the newest (which
    // ends browsing). Nothing when not browsing.
    std::optional<QString> newer();
    bool browsing() const { return m_pos >= 0; }
    void reset() { m_pos = -1; }
    const QStringList& entries() const { return m_lines; }

private:
    QStringList m_lines;
    int m_pos = -1;
    QString m_saved;
};

} // namespace qv::ui
