/*
 * Converts game texts to and from their stored record form and turns compact binary games into
 * PGN. EncodeStoredGame and DecodeStoredGame add or strip the leading marker byte and the 255
 * escapes. readGame reads a record through the base class and decodes it; when asked, it hands any
 * text not starting with "[" to CompactGameToPgn. That converter parses the header tags into a
 * Header, then walks the move bit stream with a BitReader, replaying each move on a board to write
 * SAN with a stack of Line entries for nested variations, and finally builds the PGN tag section.
 * Broken input yields nullopt.
 */
#include "store/chessdatabase.h"

#include "chess/fen.h"
#include "chess/movetext.h"
#include "chess/rules.h"
#include "chess/schachbrett.h"

#include <array>
#include <cstdio>
#include <vector>

namespace qv::store {
namespace {

constexpr unsigned char kMarkerPlain = 1;
// DecodeStoredGame tests only the high bit of the marker, so any marker with bit 0x80 set means
// escaped text.
constexpr unsigned char kMarkerEscaped = 129;

// Reads bit fields, most significant bit first, from a byte string. m_bit is an absolute bit
// position, so bytePos and setBytePos let the comment reader switch to byte access on the same
// data and back.
class BitReader {
public:
    explicit BitReader(std::string_view data, std::size_t byteOffset)
        : m_data(data), m_bit(byteOffset * 8)
    {}
    // m_bit is clamped so that a position past the end gives 0 instead of wrapping; for 3 bytes at
    // bit 20, 4 bits remain.
    std::size_t remaining() const { return m_data.size() * 8 - std::min(m_bit, m_data.size() * 8); }
    // -1 when the stream ends first.
    int get(int n)
    {
        // The check comes before any bit is consumed, so a failed read leaves the position
        // unchanged.
        if (remaining() < static_cast<std::size_t>(n)) return -1;
        int v = 0;
        // Bit m_bit % 8 == 0 is the 0x80 bit of its byte; get(3) at the start of byte 0xA0 gives
        // 101, which is 5.
        for (int i = 0; i < n; ++i, ++m_bit)
            v = (v << 1) | ((static_cast<unsigned char>(m_data[m_bit / 8]) >> (7 - m_bit % 8)) & 1);
        return v;
    }
    // Skips the padding to the next whole byte; on a boundary a padding
    // byte 1 is skipped when one is there and what follows is not it.
    void align(bool byteMayFollow)
    {
        // Inside a byte the rest of it is skipped unread, so from bit 13 the position moves to 16.
        if (m_bit % 8 != 0)
            m_bit += 8 - m_bit % 8;
        else if (byteMayFollow && m_bit / 8 < m_data.size() && m_data[m_bit / 8] == 1)
            m_bit += 8;
    }
    std::size_t bytePos() const { return m_bit / 8; }
    void setBytePos(std::size_t p) { m_bit = p * 8; }
    std::string_view data() const { return m_data; }

private:
    std::string_view m_data;
    std::size_t m_bit;
};

// Indexed directly by tag code. has marks the tags seen, number tags fill num and text tags fill
// text; codes 0 to 2 are never stored.
struct Header {
    std::array<int, 30> num{};
    std::array<std::string, 30> text{};
    std::array<bool, 30> has{};
};

// These codes carry two value bytes; every other code from 3 to 29 is a text tag ended by a byte
// 1.
bool isNumberTag(int t)
{
    switch (t) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 16:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
        return true;
    default:
        return false;
    }
}

struct Pos {
    chess::TSchachbrett board = chess::StartBoard;
    chess::TZug zug{};
    int moveNo = 1;
};

// before is the position ahead of the last move played in this line, so an alternative branches
// from it; after is the position once that move is made. needNumber makes Black's next move print
// "N...".
struct Line {
    Pos before;
    Pos after;
    bool needNumber = true;
};

std::string dateText(int y, int m, int d)
{
    auto part = [](int v, int width) {
        if (v <= 0) return std::string(static_cast<std::size_t>(width), '?');
        std::string s = std::to_string(v);
        if (s.size() < static_cast<std::size_t>(width))
            s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
        return s;
    };
    std::string out = part(y, 4);
    out += '.';
    out += part(m, 2);
    out += '.';
    out += part(d, 2);
    return out;
}

std::string tagLine(const char* name, const std::string& value)
{
    // The value is inserted unescaped, and each tag line ends with CRLF.
    return std::string("[") + name + " \"" + value + "\"]\r\n";
}

} // namespace

// Escaping is used only when the text holds a 0 or 255 byte. In the escaped form 255 becomes 255 5
// and 0 becomes 255 6, so the result never holds a 0 byte, which the record file forbids; "a\0b"
// becomes 129 'a' 255 6 'b'.
std::string EncodeStoredGame(std::string_view text)
{
    const bool escape =
        text.find('\0') != std::string_view::npos || text.find('\xFF') != std::string_view::npos;
    std::string out;
    out.reserve(text.size() + 1);
    out.push_back(static_cast<char>(escape ? kMarkerEscaped : kMarkerPlain));
    if (!escape) return out.append(text);
    for (char c : text) {
        if (c == '\xFF') {
            out += '\xFF';
            out += '\x05';
        } else if (c == '\0') {
            out += '\xFF';
            out += '\x06';
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodeStoredGame(std::string_view stored)
{
    if (stored.empty()) return {};
    const auto marker = static_cast<unsigned char>(stored[0]);
    stored.remove_prefix(1);
    // Any marker without the high bit counts as plain text, not only 1.
    if (!(marker & 0x80)) return std::string(stored);
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A 255 followed by 6 yields 0, and followed by any other byte yields 255; the pair is
        // consumed either way. A lone 255 at the very end is copied as it is.
        if (stored[i] == '\xFF' && i + 1 < stored.size()) {
            out += stored[i + 1] == '\x06' ? '\0' : '\xFF';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

bool TChessDatabase::readGame(int n, std::string& text, bool convert) const
{
    std::string stored;
    if (!read(n, stored)) return false;
    text = DecodeStoredGame(stored);
    // Only non-empty text that does not start with "[" is converted. If conversion fails, false is
    // returned while text still holds the decoded compact form.
    if (convert && !text.empty() && text[0] != '[') {
        auto pgn = CompactGameToPgn(text);
        if (!pgn) return false;
        text = std::move(*pgn);
    }
    return true;
}

std::optional<std::string> CompactGameToPgn(std::string_view game)
{
    using namespace qv::chess;
    Header h;
    std::size_t p = 0;
    // Each tag byte must come before the byte 2 that ends the header; running off the end rejects
    // the game. A repeated tag overwrites the earlier value.
    while (true) {
        if (p >= game.size()) return std::nullopt;
        const int tag = static_cast<unsigned char>(game[p++]);
        if (tag == 2) break;
        if (tag >= 30 || tag < 3) return std::nullopt;
        h.has[static_cast<std::size_t>(tag)] = true;
        if (isNumberTag(tag)) {
            if (p + 2 > game.size()) return std::nullopt;
            // Both bytes are stored plus one so that neither can be 0; bytes 8 and 209 give 7*256
            // + 208 = 2000.
            h.num[static_cast<std::size_t>(tag)] = (static_cast<unsigned char>(game[p]) - 1) * 256 +
                                                   (static_cast<unsigned char>(game[p + 1]) - 1);
            p += 2;
        } else {
            const auto end = game.find('\1', p);
            if (end == std::string_view::npos) return std::nullopt;
            h.text[static_cast<std::size_t>(tag)] = std::string(game.substr(p, end - p));
            p = end + 1;
        }
    }

    Pos start;
    // Defaults for a game without a FEN tag; ReadFen overwrites them when tag 23 is set.
    start.zug.SideToMove = 1;
    start.zug.CastleRights = 0x1E;
    const std::string& fen = h.text[23];
    if (!fen.empty()) {
        std::int16_t moveNo = 1;
        if (!ReadFen(fen, start.board, start.zug, nullptr, moveNo)) return std::nullopt;
        if (start.zug.SideToMove == 0) start.zug.SideToMove = 1;
        start.moveNo = moveNo;
    }

    // One move needs at least cont + from + to + noExtras = 1 + 6 + 6 + 1 bits; with fewer left,
    // only padding remains and the move loop ends.
    static constexpr int kMinMoveBits = 14;
    BitReader bits(game, p);
    // A stack whose bottom entry is the main line; each open variation pushes one entry.
    std::vector<Line> lines{Line{start, start, true}};
    std::string moves;
    bool open = false; // right after "(": no blank before the next token
    // Separates tokens by one blank, except at the very start and right after "(".
    auto token = [&](const std::string& t) {
        if (!moves.empty() && !open) moves += ' ';
        moves += t;
        open = false;
    };
    bool first = true;
    while (true) {
        if (!first) {
            // Each 0 bit closes the innermost variation: it pops the Line, appends ")" with no
            // blank, and makes the parent print a move number again. Trying to close the main
            // line, or running out of bits, rejects the game.
            for (;;) {
                const int b = bits.get(1);
                if (b < 0) return std::nullopt;
                if (b == 1) break;
                if (lines.size() <= 1) return std::nullopt;
                lines.pop_back();
                moves += ')';
                lines.back().needNumber = true;
            }
        }
        // Tested after the separator bits, so a game whose last move is followed by its closing 1
        // bit stops here.
        if (bits.remaining() < kMinMoveBits) break;
        first = false;
        const int cont = bits.get(1);
        const int from = bits.get(6);
        const int to = bits.get(6);
        const int noExtras = bits.get(1);
        if (cont < 0 || from < 0 || to < 0 || noExtras < 0) return std::nullopt;
        int promo = -1, flags = -1, assess = -1, nag = -1;
        std::string comment;
        if (noExtras == 0) {
            const int present = bits.get(5);
            if (present < 0) return std::nullopt;
            // A presence bit of 0 means the field follows; present = 0x1D (11101) reads only the
            // NAG.
            if (!(present & 0x10) && (promo = bits.get(2)) < 0) return std::nullopt;
            if (!(present & 0x08) && (flags = bits.get(4)) < 0) return std::nullopt;
            if (!(present & 0x04) && (assess = bits.get(8)) < 0) return std::nullopt;
            if (!(present & 0x02) && (nag = bits.get(8)) < 0) return std::nullopt;
            if (!(present & 0x01)) {
                // The comment starts on a byte boundary. It is read as bytes up to the byte 1, and
                // bit reading resumes after that byte.
                bits.align(true);
                const auto data = bits.data();
                const auto endPos = data.find('\1', bits.bytePos());
                if (endPos == std::string_view::npos) return std::nullopt;
                comment = std::string(data.substr(bits.bytePos(), endPos - bits.bytePos()));
                bits.setBytePos(endPos + 1);
            }
        }
        if (cont == 0) {
            if (lines.back().after.zug.FromSq == 0 && lines.size() == 1 && moves.empty())
                return std::nullopt; // an alternative needs a move before it
            // The alternative starts from the position before the current line's last move, so it
            // replaces that move.
            Line var{lines.back().before, lines.back().before, true};
            lines.push_back(var);
            token("(");
            open = true;
        }
        Line& line = lines.back();
        // The move is played on a copy; the Line is updated only once the move has passed every
        // check.
        Pos pos = line.after;
        const Square fromSq = Sq64To120(from), toSq = Sq64To120(to);
        const Piece piece = pos.board[static_cast<std::size_t>(fromSq)];
        // Any value other than -1 counts as White.
        const int side = pos.zug.SideToMove == -1 ? -1 : 1;
        if (piece == kEmpty || (piece > 0) != (side > 0)) return std::nullopt;
        Piece promotion = 0;
        // A pawn moving to a square at or above 91 or at or below 28 promotes. The 2-bit code
        // picks rook, bishop, knight or queen, and queen is used when no code was sent.
        if (std::abs(piece) == kPawn && (toSq >= 91 || toSq <= 28)) {
            static constexpr Piece kPromo[] = {kRook, kBishop, kKnight, kQueen};
            promotion = side * (promo >= 0 ? kPromo[promo] : kQueen);
        }
        pos.zug.SideToMove = side;
        if (!IsLegalMove(
                pos.board,
                [&] {
                    TZug z = pos.zug;
                    z.FromSq = fromSq;
                    z.ToSq = toSq;
                    return z;
                }(),
                nullptr))
            return std::nullopt;
        std::string san;
        MakeMove(pos.board, pos.zug, fromSq, toSq, promotion, false, nullptr, &san);
        san = chess::EnglishMoveText(san);
        const Square king = FindKing(pos.zug.SideToMove == 1, pos.board);
        // A check mark is added when the king of the side now to move is attacked, with "#"
        // instead of "+" when GameState reports checkmate.
        if (king >= 0 && IsAttacked(king, pos.zug.SideToMove, pos.board))
            san += GameState(pos.board, pos.zug) == kCheckmate ? "#" : "+";
        static constexpr const char* kAssess[] = {"", "!", "!!", "?", "??", "!?", "?!"};
        // Assessment values outside 1 to 6 add nothing.
        if (assess >= 1 && assess <= 6) san += kAssess[assess];
        std::string number;
        // A White move always gets "N."; a Black move gets "N..." only when needNumber is set, as
        // at a variation start or after a comment or a closing ")".
        if (side == 1)
            number = std::to_string(pos.moveNo) + ".";
        else if (line.needNumber)
            number = std::to_string(pos.moveNo) + "...";
        if (!number.empty()) {
            token(number);
            moves += ' ';
            moves += san;
        } else {
            token(san);
        }
        if (nag >= 0) {
            // The low 6 bits give the NAG, with 63, 62 and 61 mapped to 132, 138 and 146. Bits
            // 0x80 and 0x40 add $140 and $142, so nag = 0x81 gives "$1 $140".
            int n = nag & 0x3F;
            n = n == 63 ? 132 : n == 62 ? 138 : n == 61 ? 146 : n;
            if (n > 0) {
                std::string t(1, '$');
                t.append(std::to_string(n));
                token(t);
            }
            if (nag & 0x80) token("$140");
            if (nag & 0x40) token("$142");
        }
        if (side == -1) ++pos.moveNo;
        line.needNumber = false;
        if (!comment.empty()) {
            token(comment);
            line.needNumber = true;
        }
        // Shifting before and after lets a following alternative branch from the position ahead of
        // this move.
        line.before = line.after;
        line.after = pos;
        (void)flags; // check and mate are recomputed; disambiguation comes from the rules
    }
    // Every variation must be closed by the end of the stream.
    if (lines.size() != 1) return std::nullopt;

    auto text = [&](int t) { return h.text[static_cast<std::size_t>(t)]; };
    auto num = [&](int t) { return h.num[static_cast<std::size_t>(t)]; };
    auto has = [&](int t) { return h.has[static_cast<std::size_t>(t)]; };
    // The same result text goes into the Result tag and after the moves, and it is "*" when tag 14
    // is empty.
    const std::string result = text(14).empty() ? "*" : text(14);
    std::string out;
    out += tagLine("Event", text(11));
    out += tagLine("Site", text(13));
    out += tagLine("Date", dateText(num(27), num(28), num(29)));
    out += tagLine("Round", num(16) > 0 ? std::to_string(num(16)) : "-");
    out += tagLine("White", text(9));
    out += tagLine("Black", text(10));
    out += tagLine("Result", result);
    if (!text(12).empty()) out += tagLine("Annotator", text(12));
    if (!text(15).empty()) out += tagLine("ECO", text(15));
    if (!text(17).empty()) out += tagLine("WhiteDifferenceToGMT", text(17));
    if (!text(18).empty()) out += tagLine("BlackDifferenceToGMT", text(18));
    if (!text(19).empty()) out += tagLine("DateTimeFormat", text(19));
    if (!text(20).empty()) out += tagLine("GameId", text(20));
    if (!fen.empty()) {
        out += tagLine("FEN", fen);
        out += tagLine("Setup", "1");
    }
    // Elo and PlyCount are written whenever the tag was present, even with value 0, while
    // TimeControl needs a base above 0.
    if (has(3)) out += tagLine("WhiteElo", std::to_string(num(3)));
    if (has(4)) out += tagLine("BlackElo", std::to_string(num(4)));
    if (has(5)) out += tagLine("PlyCount", std::to_string(num(5)));
    // EventDate is always written and shows question marks for the missing parts.
    out += tagLine("EventDate", dateText(num(6), num(25), num(26)));
    if (num(7) > 0)
        out += tagLine("TimeControl", std::to_string(num(7)) + "+" + std::to_string(num(8)));
    out += "\r\n";
    // Tag 24 goes before the moves, followed by a blank even when it is empty.
    out += text(24);
    out += ' ';
    out += moves;
    out += ' ';
    out += result;
    return out;
}

} // namespace qv::store
