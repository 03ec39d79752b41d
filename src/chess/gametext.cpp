// The texts made from the move tree: the display text with its layout
// (node positions, line starts, comment spans), the click-to-move lookup on
// it, and the PGN text written from it.

#include "chess/fen.h"
#include "chess/movetext.h"
#include "chess/nag.h"
#include "chess/notationdetail.h"
#include "chess/notationmodel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qv::chess {

namespace {

// In the writing-mode text the blank between a move number and its move;
// the PGN writer turns it into a blank at which no line is ever broken.
constexpr char kNumberBlank = '\x01';

// Swaps the German piece letters T, L, S and D for R, B, N and Q; any other character, K and file
// letters included, comes back unchanged.
char englishLetter(char german)
{
    switch (german) {
    case 'T':
        return 'R';
    case 'L':
        return 'B';
    case 'S':
        return 'N';
    case 'D':
        return 'Q';
    default:
        return german;
    }
}

} // namespace

std::string NotationModel::moveTextOf(const TBaum& node, const TSchachbrett& before) const
{
    const TZug& z = node.zug;
    std::string s;
    // Castling is written from CastleKind alone: O-O for either king-side kind, O-O-O otherwise,
    // with only the check or mate flag added.
    if (z.CastleKind != Castling::None) {
        const bool kingSide =
            z.CastleKind == Castling::KingSide || z.CastleKind == Castling::KingSide960;
        s = kingSide ? "O-O" : "O-O-O";
        if (z.NotationFlags & kFlagCheck) s += '+';
        if (z.NotationFlags & kFlagMate) s += '#';
    } else {
        // A move whose from-square is empty on the board before it is reported as a reading error,
        // and its text is still made.
        if (before[z.FromSq] == kEmpty)
            const_cast<NotationModel*>(this)->reportReadingError({PgnError::NoSuchMove, 0, {}});
        s = MoveTextOf(z, before);
        // In English mode the leading piece letter and the piece after '=' are translated, e.g.
        // Sf3 becomes Nf3 and e8=D becomes e8=Q; the bound check passes over a trailing '='.
        if (m_english && !s.empty()) {
            s[0] = englishLetter(s[0]);
            const auto eq = s.find('=');
            if (eq != std::string::npos && eq + 1 < s.size()) s[eq + 1] = englishLetter(s[eq + 1]);
        }
    }
    // Assessment symbol and position glyph follow every move, castling included.
    s += AssessmentSymbol(z.MoveAssessment);
    if (const char g = GlyphOfNag(z.PositionNag)) s += g;
    return s;
}

// --- Display text ------------------------------------------------------------

void NotationModel::ensureText()
{
    // The text is rebuilt only after m_textValid has been cleared. The old buffers are swapped
    // into out so that buildText, which clears them, reuses their capacity rather than allocating
    // anew.
    if (m_textValid) return;
    TextOut out;
    out.text.swap(m_text);
    out.lines.swap(m_lines);
    out.comments.swap(m_comments);
    out.order.swap(m_order);
    buildText(out, false);
    m_text.swap(out.text);
    m_lines.swap(out.lines);
    m_comments.swap(out.comments);
    m_order.swap(out.order);
    m_headingLength = out.headingLength;
    m_textValid = true;
}

const std::string& NotationModel::DisplayText()
{
    ensureText();
    return m_text;
}

// Every getter calls ensureText first, so reading any of them brings text, lines, comments and
// order up to date together.
const std::vector<LineStart>& NotationModel::lineStarts()
{
    ensureText();
    return m_lines;
}

const std::vector<TextSpan>& NotationModel::commentSpans()
{
    ensureText();
    return m_comments;
}

int NotationModel::headingLength()
{
    ensureText();
    return m_headingLength;
}

const std::vector<const TBaum*>& NotationModel::nodesInTextOrder()
{
    ensureText();
    return m_order;
}

const TBaum* NotationModel::nodeAt(int pos)
{
    ensureText();
    // m_order is in text order, so textPos rises along it. upper_bound finds the first node
    // starting after pos; the node before it is the only candidate, and it counts only if pos
    // falls inside its textLen characters. Example: a node at 10 with length 4 covers 10..13, so
    // pos 13 gives it and pos 14, the blank after it, gives null.
    auto it = std::upper_bound(m_order.begin(), m_order.end(), pos,
                               [](int p, const TBaum* n) { return p < n->textPos; });
    if (it == m_order.begin()) return nullptr;
    const TBaum* n = *(it - 1);
    return pos < n->textPos + n->textLen ? n : nullptr;
}

void NotationModel::buildText(TextOut& out, bool forPgn)
{
    // Written as a loop over an explicit stack of open variations, so that
    // nesting depth costs heap, not call stack.
    std::string& t = out.text;
    t.clear();
    out.lines.clear();
    out.comments.clear();
    out.order.clear();
    out.headingLength = 0;
    const TEventData& ev = m_partie.eventData;

    // Positions are 1-based: pos() is where the next character will stand, 1 on an empty text.
    auto pos = [&] { return static_cast<std::int32_t>(t.size()) + 1; };
    auto atLineStart = [&] { return !out.lines.empty() && out.lines.back().pos == pos(); };
    // If a line already begins at pos only its font changes, so the last entry never shares a
    // position with a new one.
    auto addLine = [&](FontLevel f) {
        if (!out.lines.empty() && out.lines.back().pos == pos())
            out.lines.back().font = f;
        else
            out.lines.push_back({pos(), f});
    };
    // Adds a break only when text exists and the current line already has characters.
    auto newLine = [&](FontLevel f) {
        if (!t.empty() && !atLineStart()) t += '\n';
        addLine(f);
    };

    // The heading is shown only in the display text: the players' names on one line, then event,
    // site and year joined by commas, with '?' counted as no value. headingLength marks its end,
    // which the click lookup never goes below.
    if (m_ueberschrift && !forPgn) {
        addLine(FontLevel::HeadLine);
        t += ev.white;
        if (!ev.white.empty() && !ev.black.empty()) t += " - ";
        t += ev.black;
        t += '\n';
        addLine(FontLevel::HeadLine);
        const bool hasSite = !ev.site.empty() && ev.site != "?";
        std::string sitePart = hasSite ? ev.site : std::string();
        if (ev.dateYear != 0) {
            if (hasSite) sitePart += ", ";
            sitePart += std::to_string(ev.dateYear);
        }
        if (!ev.event.empty() && ev.event != "?") {
            t += ev.event;
            if (!sitePart.empty()) t += ", " + sitePart;
        } else {
            t += sitePart;
        }
        t += '\n';
        out.headingLength = static_cast<int>(t.size());
    }
    addLine(FontLevel::Main);

    // A stored comment of two characters or fewer is skipped; a longer one is copied as stored and
    // its span recorded.
    if (m_partie.preGameComment.size() > 2) {
        out.comments.push_back({pos(), static_cast<std::int32_t>(m_partie.preGameComment.size())});
        t += m_partie.preGameComment;
        t += ' ';
    }

    const TFischerInfo* fi = FischerInfo();
    TSchachbrett board = m_partie.startBoard;
    // ply is raised before each move. An odd ply gets 'n.', an even one gets 'n...' only where a
    // number is needed, and (ply+1)/2 gives n, e.g. ply 5 and ply 6 both give 3.
    int ply = detail::basePly(m_partie);
    int depth = 0;
    FontLevel lineFont = FontLevel::Main;
    bool needNumber = true;
    TBaum* node = m_root ? m_root->first : nullptr;

    // Saved when a node's variations are opened and used on the way back: the node, the next
    // sibling variation to write, and the ply, depth, font and board to restore before it.
    struct Frame {
        TBaum* node;       // the node whose variations are being written
        MoveLine* nextVar; // the next of them
        int ply;           // ply of that node
        int depth;
        FontLevel font;
        // Kept compact per open level and expanded back into board each time a variation closes.
        detail::CompactBoard board; // the position before that node's move
    };
    std::vector<Frame> stack;

    // The first level starts a new line with '[' in the first variation font, the second continues
    // the line with '(' in the second font, and deeper ones add ' (' with no line entry. ply is
    // set one below the owner's, so the variation's first move gets the owner's ply. board still
    // holds the position before the owner's move, because finishNode has not run for it yet.
    auto openVariation = [&](MoveLine* v) {
        ++depth;
        if (depth == 1) {
            newLine(FontLevel::Variation1);
            t += '[';
            lineFont = FontLevel::Variation1;
        } else if (depth == 2) {
            if (!t.empty() && t.back() != ' ' && t.back() != '\n') t += ' ';
            addLine(FontLevel::Variation2);
            t += '(';
            lineFont = FontLevel::Variation2;
        } else {
            t += " (";
        }
        ply = stack.back().ply - 1;
        needNumber = true;
        node = v->first;
    };
    // Replays a node's move only once its variations are written, then leaves one blank before the
    // next move.
    auto finishNode = [&](TBaum* n) {
        detail::replayMove(board, n->zug, fi);
        if (!t.empty() && t.back() != ' ' && t.back() != '\n') t += ' ';
        node = n->next;
    };

    while (true) {
        // A null node ends a line: the end of the main line ends the loop, while a variation is
        // closed and control returns to its owner's frame.
        if (!node) {
            if (stack.empty()) break;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            // A line entry left behind the trimmed blanks would start an empty line.
            while (out.lines.size() > 1 && out.lines.back().pos > pos())
                out.lines.pop_back();
            Frame& f = stack.back();
            // Closing a first-level variation ends its line and starts a new one in the owner's
            // font. Closing a second-level one keeps a blank and adds a first-variation line
            // entry, so the rest of the enclosing variation goes back to that font.
            if (depth == 1) {
                t += ']';
                newLine(f.font);
            } else {
                t += ')';
                if (depth == 2) {
                    // The blank before the next move stays on the closed line.
                    t += ' ';
                    addLine(FontLevel::Variation1);
                }
            }
            depth = f.depth;
            lineFont = f.font;
            // Each sibling variation, and the owner's own move after them, starts from the
            // position before the owner's move.
            detail::expand(f.board, board);
            if (MoveLine* v = f.nextVar) {
                f.nextVar = v->next;
                openVariation(v);
                continue;
            }
            // After the last variation the owner's move is replayed and the line continues after
            // it, numbered again since text came between.
            TBaum* owner = f.node;
            ply = f.ply;
            stack.pop_back();
            needNumber = true;
            finishNode(owner);
            continue;
        }

        ++ply;
        const std::int32_t start = pos();
        node->moveNumber = (ply + 1) / 2;
        const TZug& z = node->zug;
        // A start marker stands before the move and its number, an end marker after the move.
        if (z.NotationFlags & kFlagStartMarker) t += '>';
        const char prefix = GlyphOfNag(z.PrefixNag);
        // The prefix glyph leads the move in the display text but follows it in PGN mode, where
        // the writer turns it into a NAG.
        if (!forPgn && prefix) t += prefix;
        bool numbered = false;
        if (ply % 2 == 1) {
            t += std::to_string(node->moveNumber);
            t += '.';
            numbered = true;
        } else if (needNumber) {
            t += std::to_string(node->moveNumber);
            t += "...";
            numbered = true;
        }
        if (forPgn && numbered) t += kNumberBlank;
        t += moveTextOf(*node, board);
        if (forPgn && prefix) t += prefix;
        if (z.NotationFlags & kFlagEndMarker) t += '<';
        // Only the display text records positions; PGN mode leaves the nodes' textPos and textLen
        // as they were.
        if (!forPgn) {
            node->textPos = start;
            node->textLen = pos() - start;
            out.order.push_back(node);
        }
        if (node->comment.size() > 2) {
            std::string_view c = node->comment;
            std::string shown;
            shown.reserve(c.size());
            shown += '{';
            // The first and last stored characters are dropped and braces put in their place, and
            // at most one blank is trimmed from each end of what remains.
            std::string_view inner = c.substr(1, c.size() - 2);
            if (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
            if (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
            shown += inner;
            shown += '}';
            t += ' ';
            // The span starts at the opening brace, after the blank that separates it from the
            // move.
            out.comments.push_back({pos(), static_cast<std::int32_t>(shown.size())});
            t += shown;
        }
        // Cleared after every move so that a Black move right after a White one carries no number;
        // variations and their ends set it again.
        needNumber = false;
        if (node->variations) {
            stack.push_back(
                {node, node->variations->next, ply, depth, lineFont, detail::compact(board)});
            openVariation(node->variations);
            continue;
        }
        finishNode(node);
    }

    if (!atLineStart()) {
        t += '\n';
        // The Plain entry added with the break stands at the same position as the HeadLine entry
        // below, so only the result's heading font remains.
        addLine(FontLevel::Plain);
    }
    addLine(FontLevel::HeadLine);
    t += ev.result;
}

// --- Click to move ---------------------------------------------------------------

bool NotationModel::SelectMoveAt(int p)
{
    ensureText();
    const std::string& t = m_text;
    const int len = static_cast<int>(t.size());
    // 1-based access as the positions are counted.
    auto at = [&](int i) { return t[static_cast<std::size_t>(i - 1)]; };
    // Positions are 1-based; a click on the heading, outside the text or on its last character
    // finds nothing.
    if (len == 0 || p <= m_headingLength || p < 1 || p >= len) return false;
    if (at(p) == '{' || at(p) == '}') return false;
    // Scanning back, an opening brace met before any closing one means p lies inside a comment.
    for (int i = p; i > m_headingLength; --i) {
        if (at(i) == '}') break;
        if (at(i) == '{') return false;
    }
    auto isSeparator = [](char c) {
        return c == '\n' || c == '\r' || c == ' ' || c == '(' || c == ')' || c == ';' || c == '[' ||
               c == ']' || c == '{' || c == '}';
    };
    int i = p;
    // From p the scan skips separators forward to the next token and runs to its end; a token
    // directly after '{' or before '}' belongs to a comment.
    while (i <= len && isSeparator(at(i)))
        ++i;
    if (i > len || (i > 1 && at(i - 1) == '{')) return false;
    while (i <= len && !isSeparator(at(i)))
        ++i;
    if (i <= len && at(i) == '}') return false;
    int r = i - 1; // the token's last character

    // Walking back from the token to the heading writes one step per bracket: '1' for each opening
    // bracket passed, that is each variation the token lies in, and '0' for each closed variation
    // skipped whole. The path is reversed afterwards to read from the start.
    std::string path; // built back to front
    bool numberFound = false;
    bool directlyAfterNumber = true;
    int ply = 0;
    // Returns the position of the opening bracket matching close at from, stepping over whole
    // comments and nested pairs; the heading end when none matches.
    auto jumpBack = [&](int from, char close, char open) {
        int nesting = 0;
        for (int k = from; k > m_headingLength; --k) {
            const char c = at(k);
            if (c == '}' && close != '}') {
                // Comments are skipped whole.
                while (k > m_headingLength && at(k) != '{')
                    --k;
                continue;
            }
            if (c == close)
                ++nesting;
            else if (c == open && --nesting == 0)
                return k;
        }
        return m_headingLength;
    };
    while (r > m_headingLength) {
        const char c = at(r);
        if (c == '(' || c == '[') {
            path += '1';
            --r;
        } else if (c == ')' || c == ']' || c == '}') {
            const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
            const int k = jumpBack(r, c, open);
            if (open != '{' && k > m_headingLength) path += '0';
            r = k - 1;
        } else if (!numberFound && (c == ' ' || c == '\r' || c == '\n')) {
            directlyAfterNumber = false;
            --r;
        } else if (!numberFound && c == '.') {
            int dots = 0;
            while (r > m_headingLength && at(r) == '.') {
                ++dots;
                --r;
            }
            int number = 0;
            int scale = 1;
            int digits = 0;
            while (r > m_headingLength && std::isdigit(static_cast<unsigned char>(at(r))) &&
                   digits < 6) {
                number += (at(r) - '0') * scale;
                scale *= 10;
                ++digits;
                --r;
            }
            if (digits == 0) return false;
            numberFound = true;
            // Example with first move number 1 and White starting: '3.Nf3' clicked right after the
            // number gives 2*3-1 = 5, while 'Nc6' after a blank, or '3...Nc6' with three dots,
            // gives 6. A Black start takes one ply off.
            ply = 2 * (number - m_partie.firstMoveNumber + 1);
            if (m_partie.startZug.SideToMove == -1) --ply;
            if (directlyAfterNumber && dots == 1) --ply;
        } else {
            --r;
        }
    }
    if (!numberFound || ply <= 0) return false;
    std::reverse(path.begin(), path.end());

    const TFischerInfo* fi = FischerInfo();
    TSchachbrett board = m_partie.startBoard;
    TBaum* n = m_root ? m_root->first : nullptr;
    TBaum* last = nullptr;
    std::size_t used = 0;
    int made = 0;
    // Replays ply moves from the root along main lines; at each node with variations path steps
    // are used. '0' moves to the next sibling variation, while '1' replaces the node with that
    // variation's first move before it is played, so each ply still counts one move.
    while (n && made < ply) {
        if (n->variations) {
            MoveLine* v = n->variations;
            while (used < path.size()) {
                const char step = path[used++];
                if (step == '0') {
                    if (!v) break;
                    v = v->next;
                    if (!v) break;
                } else {
                    if (v && v->first) n = v->first;
                    break;
                }
            }
        }
        detail::replayMove(board, n->zug, fi);
        last = n;
        ++made;
        n = n->next;
    }
    if (!last) return false;
    // Selection sets the current node, the board after its move and its TZug; touch() is called
    // before they change.
    m_current = last;
    touch();
    m_board = board;
    m_zug = last->zug;
    return true;
}

// --- PGN writing -------------------------------------------------------------------

namespace {

// Writes [Name "value"] with the value copied as it is.
std::string tagLine(std::string_view name, std::string_view value)
{
    std::string s;
    s.reserve(name.size() + value.size() + 5);
    s += '[';
    s += name;
    s += " \"";
    s += value;
    s += "\"]";
    return s;
}

std::string dateForm(int year, int month, int day)
{
    char buf[32];
    auto two = [](int v, char* out) {
        if (v <= 0 || v > 99)
            std::snprintf(out, 3, "??");
        else
            std::snprintf(out, 3, "%02d", v);
    };
    char y[8];
    if (year <= 0 || year > 9999)
        std::snprintf(y, sizeof y, "????");
    else
        std::snprintf(y, sizeof y, "%04d", year);
    char m[4];
    char d[4];
    two(month, m);
    two(day, d);
    std::snprintf(buf, sizeof buf, "%s.%s.%s", y, m, d);
    return buf;
}

// The move text of the writing-mode display text in PGN form: German letters
// become English, brackets parentheses, symbols and glyphs "$n", markers
// "$998"/"$999"; blanks collapse and lines break at the column limits.
std::string pgnMoveText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // col counts characters on the current output line; blank marks a pending separator that is
    // written, or turned into a line break, only before the next token.
    int col = 0;
    bool blank = false;
    bool startMarker = false;
    auto flushBlank = [&] {
        if (blank && col > 0) {
            // A pending blank at column 71 or more becomes a CRLF break and col restarts at 0.
            if (col >= 71) {
                out += "\r\n";
                col = 0;
            } else {
                out += ' ';
                ++col;
            }
        }
        blank = false;
    };
    auto put = [&](std::string_view s) {
        flushBlank();
        out += s;
        col += static_cast<int>(s.size());
    };
    auto putNag = [&](int nag) {
        blank = true;
        char buf[16];
        const int len = std::snprintf(buf, sizeof buf, "$%d", nag);
        put(std::string_view(buf, static_cast<std::size_t>(len)));
    };
    // A start marker read before a move is written as its NAG only when the move ends, so it
    // follows the move. The move ends at the next blank, bracket, comment, end marker or end of
    // text.
    auto endMove = [&] {
        if (startMarker) {
            startMarker = false;
            putNag(kStartMarkerNag);
        }
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            endMove();
            blank = true;
            continue;
        }
        // Written as a plain blank at once, with no column check, so no break ever falls between a
        // move number and its move.
        if (c == kNumberBlank) {
            out += ' ';
            ++col;
            continue;
        }
        // Comments are copied whole up to the closing brace with each run of whitespace made one
        // blank; past column 60 a run becomes a line break instead.
        if (c == '{') {
            endMove();
            flushBlank();
            out += '{';
            ++col;
            bool inBlank = false;
            std::size_t j = i + 1;
            for (; j < n && text[j] != '}'; ++j) {
                const char ch = text[j];
                if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
                    inBlank = true;
                    continue;
                }
                if (inBlank) {
                    // A line must not start with "[" (a tag line to readers
                    // that split games) or "%" (a line readers skip).
                    if (col > 60 && ch != '[' && ch != '%') {
                        out += "\r\n";
                        col = 0;
                    } else {
                        out += ' ';
                        ++col;
                    }
                    inBlank = false;
                }
                out += ch;
                ++col;
            }
            out += '}';
            ++col;
            i = j;
            continue;
        }
        // One or two of '!' and '?' are read together as an assessment and written as its NAG; a
        // combination with no code is dropped.
        if (c == '!' || c == '?') {
            std::size_t len = 1;
            if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) len = 2;
            const std::int32_t code = AssessmentOfSymbol(text.substr(i, len));
            i += len - 1;
            if (code) putNag(NagOfAssessment(code));
            continue;
        }
        if (c == '<') {
            endMove();
            putNag(kEndMarkerNag);
            continue;
        }
        if (c == '>') {
            startMarker = true;
            continue;
        }
        if (const int nag = NagOfGlyph(c)) {
            putNag(nag);
            continue;
        }
        // Brackets of both depths become parentheses and end any pending start marker; other
        // characters pass through the letter translation.
        char w = c;
        switch (c) {
        case '[':
        case '(':
            endMove();
            w = '(';
            break;
        case ']':
        case ')':
            endMove();
            w = ')';
            break;
        default:
            w = englishLetter(c);
            break;
        }
        put(std::string_view(&w, 1));
    }
    endMove();
    return out;
}

} // namespace

std::string NotationModel::HeaderText() const
{
    const TEventData& ev = m_partie.eventData;
    // The seven-tag roster always comes first, with '?' for an empty event, site or player and '-'
    // for round 0. The optional tags follow in alphabetical order up to WhiteElo, then the meta
    // tags and the other kept tags.
    std::vector<std::string> lines;
    auto orQuery = [](const std::string& s) -> std::string { return s.empty() ? "?" : s; };
    lines.push_back(tagLine("Event", orQuery(ev.event)));
    lines.push_back(tagLine("Site", orQuery(ev.site)));
    lines.push_back(tagLine("Date", dateForm(ev.dateYear, ev.dateMonth, ev.dateDay)));
    lines.push_back(tagLine("Round", ev.round == 0 ? "-" : std::to_string(ev.round)));
    lines.push_back(tagLine("White", orQuery(ev.white)));
    lines.push_back(tagLine("Black", orQuery(ev.black)));
    lines.push_back(tagLine("Result", ev.result));
    if (!ev.annotator.empty()) lines.push_back(tagLine("Annotator", ev.annotator));
    if (ev.blackElo != 0) lines.push_back(tagLine("BlackElo", std::to_string(ev.blackElo)));
    if (!ev.eco.empty()) lines.push_back(tagLine("ECO", ev.eco));
    const std::string eventDate = dateForm(ev.eventDateYear, ev.eventDateMonth, ev.eventDateDay);
    if (eventDate != "????.??.??") lines.push_back(tagLine("EventDate", eventDate));
    // Any start the standard one does not describe needs the FEN: another
    // board, Black first, another move number, other castling rights or an
    // en-passant square; otherwise the game reads back differently.
    const TZug& s = m_partie.startZug;
    // 0x1E is tested as a mask, so all four rights must be set as in FenOf's start example, while
    // other bits are not looked at.
    const bool standardStart = m_partie.startBoard == StartBoard && s.SideToMove == 1 &&
                               m_partie.firstMoveNumber == 1 && (s.CastleRights & 0x1E) == 0x1E &&
                               s.EpSquare == 0;
    if (!standardStart) {
        lines.push_back(
            tagLine("FEN", FenOf(m_partie.startBoard, s, m_partie.firstMoveNumber, FischerInfo())));
        lines.push_back(tagLine("SetUp", "1"));
    }
    if (ev.timeControlBase != 0)
        lines.push_back(tagLine("TimeControl", std::to_string(ev.timeControlBase) + "+" +
                                                   std::to_string(ev.timeControlIncrement)));
    if (ev.whiteElo != 0) lines.push_back(tagLine("WhiteElo", std::to_string(ev.whiteElo)));
    // Long meta values are split into 150-character pieces, each a tag line of its own with the
    // same name; an empty value gives none.
    auto pieces = [&](std::string_view name, const std::string& value) {
        for (std::size_t i = 0; i < value.size(); i += 150)
            lines.push_back(tagLine(name, std::string_view(value).substr(i, 150)));
    };
    pieces("MetaKeywords", ev.metaKeywords);
    pieces("MetaDescription", ev.metaDescription);
    for (const auto& other : m_otherTags)
        lines.push_back(other);

    std::string text;
    // Lines are joined with CRLF, with none after the last.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string NotationModel::GameText()
{
    TextOut out;
    // The text is built in PGN mode, with no heading and no node positions, then converted by
    // pgnMoveText and placed after the tags and one empty line.
    buildText(out, true);
    std::string moves = pgnMoveText(out.text);
    std::string text = HeaderText();
    text += "\r\n\r\n";
    text += moves;
    return text;
}

} // namespace qv::chess
