// Reading one PGN game into the move tree: the tag section, the move text
// with comments, NAGs and nested variations, and the moves themselves in
// algebraic notation with German or English piece letters.
//
// The reader is one pass over the move text. Each open variation keeps a
// small frame (two compact positions), so a game of N moves with V
// variations costs O(N + V) time and memory, however deep the nesting.

#include "chess/fen.h"
#include "chess/nag.h"
#include "chess/notationdetail.h"
#include "chess/notationmodel.h"
#include "chess/pgntags.h"
#include "chess/rules.h"
#include "chess/textutil.h"

#include <cstdlib>

namespace qv::chess {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// ASCII only, whatever the locale: move text is ASCII by definition.
bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isLetter(char c)
{
    return isUpper(c) || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
char lower(char c)
{
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isFile(char c)
{
    return c >= 'a' && c <= 'h';
}
bool isRank(char c)
{
    return c >= '1' && c <= '8';
}
Square squareOf(char file, char rank)
{
    return 10 * (rank - '1' + 2) + (file - 'a' + 1);
}

// Piece kind of a move-text letter, German or English; 0 when none.
Piece pieceOfLetter(char c)
{
    switch (c) {
    case 'B':
    case 'L':
        return kBishop;
    case 'D':
    case 'Q':
        return kQueen;
    case 'K':
        return kKing;
    case 'N':
    case 'S':
        return kKnight;
    case 'R':
    case 'T':
        return kRook;
    case 'P':
        return kPawn;
    default:
        return 0;
    }
}

bool endsToken(char c)
{
    return isBlank(c) || c == ')' || c == '(' || c == '{' || c == '}' || c == '*' || c == '$';
}

struct ParsedMove {
    Square from = 0;
    Square to = 0;
    Piece promotion = 0;
    bool c960 = false;
    std::int32_t flags = 0;      // disambiguation, check and mate as written
    std::int32_t assessment = 0; // "!", "?!" ... written onto the token
};

// Squares holding a piece `piece` (signed) that reaches `to` along its moves.
int attackersOf(const TSchachbrett& b, Square to, Piece piece, Square* out)
{
    int count = 0;
    auto ray = [&](const auto& dirs, bool slide) {
        for (int d : dirs) {
            Square s = to + d;
            while (b[s] != kBorder) {
                if (b[s] == piece && count < 16) out[count++] = s;
                if (b[s] != kEmpty || !slide) break;
                s += d;
            }
        }
    };
    switch (std::abs(piece)) {
    case kRook:
        ray(kRookDirections, true);
        break;
    case kBishop:
        ray(kBishopDirections, true);
        break;
    case kQueen:
        ray(kQueenDirections, true);
        break;
    case kKnight:
        ray(kKnightOffsets, false);
        break;
    case kKing:
        ray(kQueenDirections, false);
        break;
    default:
        break;
    }
    return count;
}
// Pawn pushes and captures of a piece, and king steps, are most of the
// moves of every game; their legality is the king's safety after the move,
// which needs no full rules test. 1 legal, 0 not, -1 not such a simple move
// (en passant, castling, a pawn that cannot move so): the rules decide.
int simpleMoveIsLegal(TSchachbrett& board, Piece kind, int side, Square from, Square to)
{
    const int ahead = 10 * side;
    if (kind == kPawn) {
        const bool push = to == from + ahead && board[to] == kEmpty;
        const bool doublePush = to == from + 2 * ahead && board[from + ahead] == kEmpty &&
                                board[to] == kEmpty && RankOf(from) == (side == 1 ? 2 : 7);
        const bool capture = (to == from + ahead - 1 || to == from + ahead + 1) &&
                             board[to] != kEmpty && board[to] * side < 0 && board[to] != kBorder;
        if (!push && !doublePush && !capture) return -1;
    } else if (kind == kKing) {
        const int step = std::abs(to - from);
        if ((step != 1 && step != 9 && step != 10 && step != 11) || board[to] * side > 0 ||
            board[to] == kBorder)
            return -1;
    } else {
        return -1;
    }
    const Piece taken = board[to];
    board[to] = board[from];
    board[from] = kEmpty;
    const Square king = kind == kKing ? to : FindKing(side == 1, board);
    const bool exposed = king < 0 || IsAttacked(king, side, board);
    board[from] = board[to];
    board[to] = taken;
    return exposed ? 0 : 1;
}

// Builds the move a token names on the position, or says why it cannot.
// board is only borrowed: a candidate is tried on it and put back.
PgnError parseMove(std::string_view token, TSchachbrett& board, const TZug& state,
                   const TFischerInfo* fi, ParsedMove& out)
{
    const int side = state.SideToMove == 1 ? 1 : -1;
    std::string s;
    s.reserve(token.size());
    std::string symbol;
    for (char c : token) {
        switch (c) {
        case '+':
            out.flags |= kFlagCheck;
            break;
        case '#':
            out.flags |= kFlagMate;
            break;
        case '=':
            break;
        case '!':
        case '?':
            symbol += c;
            break;
        default:
            s += c;
            break;
        }
    }
    // "+#" is written as mate alone.
    if (out.flags & kFlagMate) out.flags &= ~kFlagCheck;
    if (!symbol.empty()) {
        out.assessment = symbol.size() <= 2 ? AssessmentOfSymbol(symbol) : 0;
        if (out.assessment == 0) return PgnError::BadToken;
    }
    if (s.empty()) return PgnError::BadToken;

    // Castling: two O's king side, three queen side (capital, small or zero).
    if (s[0] == 'O' || s[0] == 'o' || s[0] == '0') {
        int os = 0;
        for (char c : s) {
            if (c == 'O' || c == 'o' || c == '0')
                ++os;
            else if (c != '-')
                return PgnError::BadToken;
        }
        if (os != 2 && os != 3) return PgnError::BadToken;
        const bool kingSide = os == 2;
        TZug z = state;
        if (fi) {
            z.FromSq = side == 1 ? fi->WhiteKing : fi->BlackKing;
            z.CastleKind = kingSide ? Castling::KingSide960 : Castling::QueenSide960;
        } else {
            z.FromSq = BackRankSquare(side, 5);
            z.CastleKind = kingSide ? Castling::KingSide : Castling::QueenSide;
        }
        z.ToSq = BackRankSquare(side, kingSide ? 7 : 3);
        if (!IsPlayingSquare(z.FromSq) || board[z.FromSq] != kKing * side)
            return PgnError::NoSuchMove;
        if (!IsLegalMove(board, z, fi)) return PgnError::NoSuchMove;
        out.from = z.FromSq;
        out.to = z.ToSq;
        out.c960 = fi != nullptr;
        return PgnError::None;
    }

    // Long forms: e2-e4 is e4, e2xd3 is exd3, Ng1-f3 is Ng1f3.
    if (s.size() >= 5 && isFile(s[0]) && isRank(s[1]) && (s[2] == '-' || s[2] == 'x')) {
        if (s[2] == '-')
            s.erase(0, 3);
        else
            s.erase(1, 1);
    } else if (isUpper(s[0])) {
        std::erase(s, '-');
    }
    if (s.size() < 2) return PgnError::BadToken;

    Piece kind = kPawn;
    std::size_t squaresFrom = 0;
    bool pieceLetter = false;
    if (s.size() > 2) {
        const char c = s[0];
        if (isFile(c)) {
            kind = kPawn;
        } else if (const Piece p = pieceOfLetter(c)) {
            kind = p;
            squaresFrom = 1;
            pieceLetter = true;
        } else {
            return PgnError::BadToken;
        }
    }
    Piece promotion = 0;
    if (s.size() > 2 && isUpper(s.back())) {
        const Piece p = pieceOfLetter(s.back());
        if (p == 0 || p == kKing || p == kPawn || kind != kPawn) return PgnError::BadToken;
        promotion = p * side;
        s.pop_back();
    }
    std::string sq;
    for (std::size_t i = squaresFrom; i < s.size(); ++i) {
        const char c = lower(s[i]);
        if (c != 'x' && c != ':') sq += c;
    }
    if (sq.size() < 2 || sq.size() > 4) return PgnError::BadToken;
    const char tf = sq[sq.size() - 2];
    const char tr = sq[sq.size() - 1];
    if (!isFile(tf) || !isRank(tr)) return PgnError::BadToken;
    const Square to = squareOf(tf, tr);
    const std::string_view hint = std::string_view(sq).substr(0, sq.size() - 2);
    Square hintSquare = 0;
    char hintFile = 0;
    char hintRank = 0;
    if (hint.size() == 2) {
        if (!isFile(hint[0]) || !isRank(hint[1])) return PgnError::BadToken;
        hintSquare = squareOf(hint[0], hint[1]);
        // Pure coordinates (g1f3): the piece is whatever stands there.
        if (!pieceLetter && board[hintSquare] * side > 0) kind = std::abs(board[hintSquare]);
    } else if (hint.size() == 1) {
        if (isFile(hint[0]))
            hintFile = hint[0];
        else if (isRank(hint[0]))
            hintRank = hint[0];
        else
            return PgnError::BadToken;
    }

    Square candidates[16];
    int count = 0;
    if (kind == kPawn) {
        const Square behind = to - 10 * side;
        if (hintSquare) {
            candidates[count++] = hintSquare;
        } else if (hintFile) {
            for (Square from : {behind - 1, behind + 1})
                if (board[from] == kPawn * side && 'a' + (from % 10) - 1 == hintFile)
                    candidates[count++] = from;
        } else if (!hintRank) {
            if (board[behind] == kPawn * side)
                candidates[count++] = behind;
            else if (board[behind] == kEmpty && board[to - 20 * side] == kPawn * side)
                candidates[count++] = to - 20 * side;
        }
    } else {
        count = attackersOf(board, to, kind * side, candidates);
    }
    const int pseudo = count;

    // Knights and sliders reached the target along their own moves, so only
    // their king's safety is left to test; pawns and kings go through the
    // full legality test of the rules.
    const bool attackerKind = kind != kPawn && kind != kKing;
    const Square ownKing = attackerKind ? FindKing(side == 1, board) : -1;
    if (attackerKind && (ownKing < 0 || board[to] * side > 0)) return PgnError::NoSuchMove;
    ParsedMove found;
    int legal = 0;
    for (int i = 0; i < count; ++i) {
        const Square from = candidates[i];
        if (hintSquare && from != hintSquare) continue;
        if (hintFile && 'a' + (from % 10) - 1 != hintFile) continue;
        if (hintRank && '1' + (from / 10) - 2 != hintRank) continue;
        if (board[from] != kind * side) continue;
        if (attackerKind) {
            TSchachbrett& b = board;
            const Piece taken = b[to];
            b[to] = b[from];
            b[from] = kEmpty;
            const bool exposed = IsAttacked(ownKing, side, b);
            b[from] = b[to];
            b[to] = taken;
            if (exposed) continue;
            found.from = from;
            ++legal;
            continue;
        }
        if (const int simple = simpleMoveIsLegal(board, kind, side, from, to); simple >= 0) {
            if (simple == 0) continue;
            found.from = from;
            ++legal;
            continue;
        }
        TZug z = state;
        z.FromSq = from;
        z.ToSq = to;
        z.CastleKind = Castling::None;
        if (!IsLegalMove(board, z, fi)) continue;
        found.from = from;
        ++legal;
    }
    if (legal == 0) return PgnError::NoSuchMove;
    if (legal > 1) return PgnError::AmbiguousMove;
    const bool lastRank = RankOf(to) == (side == 1 ? 8 : 1);
    if (kind == kPawn && lastRank != (promotion != 0)) return PgnError::BadToken;
    if (kind != kPawn && kind != kKing && pseudo >= 2) {
        if (hintSquare)
            out.flags |= kFlagFromFile | kFlagFromRank;
        else if (hintFile)
            out.flags |= kFlagFromFile;
        else if (hintRank)
            out.flags |= kFlagFromRank;
    }
    out.from = found.from;
    out.to = to;
    out.promotion = promotion;
    return PgnError::None;
}

void applyNag(TZug& z, long nag)
{
    if (nag >= 1 && nag <= 6)
        z.MoveAssessment = AssessmentOfNag(static_cast<int>(nag));
    else if (nag == kStartMarkerNag)
        z.NotationFlags |= kFlagStartMarker;
    else if (nag == kEndMarkerNag)
        z.NotationFlags |= kFlagEndMarker;
    else if (nag > 0 && nag < 256 && IsPositionNag(static_cast<int>(nag)))
        z.PositionNag = static_cast<std::uint8_t>(nag);
    else if (nag > 0 && nag < 256 && IsPrefixNag(static_cast<int>(nag)))
        z.PrefixNag = static_cast<std::uint8_t>(nag);
}

// Stores a comment read between braces. Runs of white space become one
// blank and the blanks next to the braces go, which is how the comment is
// shown and written anyway; an empty comment is dropped. So a game reads back
// from its own PGN text with the very same comments.
void appendComment(std::string& target, std::string_view inner)
{
    std::string c;
    c.reserve(inner.size() + 2);
    c += '{';
    bool blank = false;
    for (char ch : inner) {
        if (isBlank(ch)) {
            blank = true;
            continue;
        }
        if (blank && c.size() > 1) c += ' ';
        blank = false;
        c += ch;
    }
    if (c.size() == 1) return;
    c += '}';
    // A second comment joins the first inside its braces: a "|" between two
    // brace comments would be read as the glyph of NAG 140 when written.
    if (!target.empty() && target.back() == '}') {
        target.pop_back();
        target += " | ";
        target.append(c, 1);
    } else {
        target += c;
    }
}

} // namespace

int NotationModel::LoadGame(std::string_view text)
{
    freeTree();
    m_root = new MoveLine;
    resetStart();
    m_changed = false;
    m_readErrorReported = false;
    m_readError = PgnReadError{};

    // Tag section: lines before the first "[" line are skipped; tag lines
    // run to the first line that is not one.
    std::size_t i = 0;
    auto nextLine = [&](std::string_view& line) {
        if (i >= text.size()) return false;
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        line = text.substr(i, end - i);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        i = end + 1;
        return true;
    };
    std::string_view line;
    bool haveLine = false;
    while ((haveLine = nextLine(line)) && !(Trimmed(line).substr(0, 1) == "["))
        ;
    while (haveLine) {
        const std::string_view t = Trimmed(line);
        if (t.empty() || t.front() != '[') break;
        ReadTagLine(m_partie.eventData, t);
        haveLine = nextLine(line);
    }
    std::string& moves = m_scratch;
    moves.clear();
    while (haveLine) {
        if (line.empty() || line.front() != '%') {
            moves += line;
            moves += ' ';
        }
        haveLine = nextLine(line);
    }

    int result = 0;
    if (!m_partie.eventData.fen.empty()) {
        TSchachbrett board = EmptyBoard;
        TZug zug{};
        std::int16_t number = 1;
        if (ReadFen(m_partie.eventData.fen, board, zug, nullptr, number)) {
            if (zug.SideToMove != -1) zug.SideToMove = 1;
            // An en-passant square off the rank the side to move could take
            // on (a FEN that names it before the side) would not survive
            // being written and read again; no capture can use it anyway.
            if (zug.EpSquare != 0 && zug.EpSquare / 10 - 1 != (zug.SideToMove == 1 ? 6 : 3))
                zug.EpSquare = 0;
            zug.FromSq = zug.ToSq = 0;
            zug.PositionNag = zug.PrefixNag = 0;
            m_partie.startBoard = board;
            m_partie.startZug = zug;
            m_partie.firstMoveNumber = number < 1 ? 1 : number;
        } else {
            m_readError = {PgnError::BadFen, 0, m_partie.eventData.fen};
            result = -1;
        }
    }
    m_board = m_partie.startBoard;
    m_zug = m_partie.startZug;
    detectChess960();
    m_zug = m_partie.startZug;

    const std::string_view moveText = Trimmed(moves);
    if (result == 0 && !moveText.empty()) result = readMoves(moveText);
    // A game without a Result tag still ends with its result; keep it.
    if (m_partie.eventData.result == "*" || m_partie.eventData.result.empty()) {
        const std::size_t blank = moveText.find_last_of(" \t");
        const std::string_view last =
            blank == std::string_view::npos ? moveText : moveText.substr(blank + 1);
        if (last == "1-0" || last == "0-1" || last == "1/2-1/2")
            m_partie.eventData.result = std::string(last);
    }
    if (result != 0) {
        reportReadingError(m_readError.code == PgnError::None
                               ? PgnReadError{PgnError::BadMoves, 0, {}}
                               : m_readError);
    }

    m_current = nullptr;
    m_board = m_partie.startBoard;
    m_zug = m_partie.startZug;
    invalidateText();
    fireMoveChange(false);
    return result;
}

int NotationModel::readMoves(std::string_view t)
{
    const TFischerInfo* fi = FischerInfo();
    const std::size_t n = t.size();

    // Pre-game comment: the comments before the first move number.
    std::size_t i = 0;
    std::string pre;
    for (; i < n; ++i) {
        if (t[i] == '{') {
            const std::size_t close = t.find('}', i);
            if (close == std::string_view::npos) {
                m_readError = {PgnError::UnclosedComment, static_cast<std::int32_t>(i), {}};
                return -1;
            }
            appendComment(pre, t.substr(i + 1, close - i - 1));
            i = close;
        } else if (t[i] == '.') {
            break;
        }
    }
    m_partie.preGameComment = pre;
    if (i >= n) return 0;

    TSchachbrett board = m_partie.startBoard;
    TZug state = m_partie.startZug;
    TSchachbrett prevBoard = board;
    TZug prevState = state;
    MoveLine* line = m_root;
    TBaum* cur = nullptr;

    struct Frame {
        MoveLine* line;
        TBaum* cur;
        MoveLine* variation; // the line this frame opened
        detail::CompactBoard board;
        detail::CompactBoard prevBoard;
        TZug state;
        TZug prevState;
    };
    std::vector<Frame> stack;
    // Variations of one move are appended while it is the current move; the
    // last closed one is the tail of its list, which keeps appending O(1).
    TBaum* tailOwner = nullptr;
    MoveLine* tail = nullptr;

    auto closeVariation = [&] {
        Frame f = stack.back();
        stack.pop_back();
        MoveLine* v = f.variation;
        if (!v->first) {
            // "( )" leaves no empty line behind.
            if (v->prev)
                v->prev->next = v->next;
            else
                f.cur->variations = v->next;
            tail = v->prev;
            delete v;
        } else {
            tail = v;
        }
        tailOwner = f.cur;
        line = f.line;
        cur = f.cur;
        detail::expand(f.board, board);
        detail::expand(f.prevBoard, prevBoard);
        state = f.state;
        prevState = f.prevState;
    };

    auto fail = [&](PgnError code, std::size_t at, std::string_view token) {
        m_readError = {code, static_cast<std::int32_t>(at), std::string(token)};
        while (!stack.empty())
            closeVariation();
        return -1;
    };

    while (i < n) {
        const char c = t[i];
        if (c == '{') {
            const std::size_t close = t.find('}', i);
            if (close == std::string_view::npos) return fail(PgnError::UnclosedComment, i, {});
            appendComment(cur ? cur->comment : m_partie.preGameComment,
                          t.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (c == '$') {
            ++i;
            long nag = 0;
            int digits = 0;
            while (i < n && isDigit(t[i])) {
                if (digits < 6) nag = nag * 10 + (t[i] - '0');
                ++digits;
                ++i;
            }
            if (cur && digits > 0) applyNag(cur->zug, nag);
            continue;
        }
        if (c == '(') {
            if (!cur || !line->first) return fail(PgnError::VariationWithoutMove, i, "(");
            stack.push_back({line, cur, nullptr, detail::compact(board), detail::compact(prevBoard),
                             state, prevState});
            auto v = new MoveLine;
            MoveLine* last = tailOwner == cur ? tail : nullptr;
            v->prev = last;
            if (last)
                last->next = v;
            else
                cur->variations = v;
            stack.back().variation = v;
            line = v;
            board = prevBoard;
            state = prevState;
            tailOwner = nullptr;
            ++i;
            continue;
        }
        if (c == ')') {
            if (!stack.empty()) closeVariation();
            ++i;
            continue;
        }
        const bool letter = isLetter(c);
        if (letter || t.substr(i, 3) == "0-0") {
            std::size_t end = i;
            while (end < n && !endsToken(t[end]))
                ++end;
            const std::string_view token = t.substr(i, end - i);
            ParsedMove pm;
            const PgnError e = parseMove(token, board, state, fi, pm);
            if (e != PgnError::None) return fail(e, i, token);
            prevBoard = board;
            prevState = state;
            TZug z = state;
            MakeMove(board, z, pm.from, pm.to, pm.promotion, pm.c960, fi);
            z.NotationFlags = pm.flags;
            z.MoveAssessment = pm.assessment;
            auto node = new TBaum;
            node->zug = z;
            detail::linkNode(*line, cur, node, !line->first);
            cur = node;
            state = z;
            i = end;
            continue;
        }
        if (c == '*' || c == '-') break;
        ++i;
    }
    while (!stack.empty())
        closeVariation();
    return 0;
}

} // namespace qv::chess
