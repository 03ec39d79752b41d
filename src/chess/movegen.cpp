/*
 * Generates the legal moves of one position on a sanitised 10x12 mailbox copy, and counts move
 * trees by making and taking back moves in place. Position's constructor copies the board and the
 * castling squares. generate finds checks and pins from the king once, then walks the side's
 * pieces through a bit set and hands each move to a sink that stores, counts or looks for one
 * move. make records what it changes in an Undo and unmake restores from it, so each make must be
 * undone before the same Undo is filled again. The public functions build a fresh Position and
 * call generate or perft on it.
 */
#include "chess/movegen.h"

#include "chess/attack.h"
#include "chess/rules.h"

#include <cstring>

namespace qv::chess {

namespace {

using detail::attackedBy;
using detail::isDiagonal;

// Bit of a mailbox square in the a1 = bit 0 numbering; 0 for the border.
constexpr std::array<std::uint64_t, 120> kBit = [] {
    std::array<std::uint64_t, 120> bits{};
    for (int i = 0; i < 64; ++i)
        bits[Sq64To120(i)] = std::uint64_t{1} << i;
    return bits;
}();

// Counts instead of storing: perft's last ply needs only the number.
struct MoveCounter {
    int size = 0;
    void push(const Move&) { ++size; }
};

// Looks for one move without storing the list (4 KB to clear per call).
struct MoveFinder {
    Square to = 0;
    bool castle960 = false;
    bool found = false;
    // generate writes size = 0 on every sink, so this field must exist although the search does
    // not use it.
    int size = 0;
    // from is not compared: callers pass the start square as onlyFrom, so every move reaching this
    // sink already starts there.
    void push(const Move& m)
    {
        if (m.to == to && IsChess960Castling(m.castleKind) == castle960) found = true;
    }
};

// What a move changed, for taking it back.
struct Undo {
    std::uint64_t occupied[2];
    // captured and capturedSq differ from the move's to square only for en passant, where the
    // taken pawn stands behind to.
    Piece captured;
    Square capturedSq;
    // rookFrom and rookTo are set only for castling and are zero otherwise.
    Square rookFrom;
    Square rookTo;
    // kingFrom is saved for every move, so unmake can restore m_king without knowing whether the
    // king moved.
    Square kingFrom;
    std::int32_t epSquare;
    std::uint8_t rights;
};

// A position for generating and making moves in place. The board is a
// sanitised copy: border entries are always kBorder, so no ray needs a
// bounds check, and any other value than a piece code reads as empty.
class Position {
public:
    // Only the first king of each colour in a1..h8 order is recorded; a colour without one keeps
    // 0, which generate and kingSafeAfter read as no king.
    Position(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, CastlingRule rule)
    {
        m_board = EmptyBoard;
        // Branch-free but for the kings: IsLegalMove builds one per call.
        for (int i = 0; i < 64; ++i) {
            const Square sq = Sq64To120(i);
            Piece p = board[sq];
            p = (p >= -kKing && p <= kKing) ? p : kEmpty;
            m_board[sq] = p;
            m_occupied[0] |= std::uint64_t{p > 0} << i;
            m_occupied[1] |= std::uint64_t{p < 0} << i;
            if (p == kKing && m_king[0] == 0) m_king[0] = sq;
            if (p == -kKing && m_king[1] == 0) m_king[1] = sq;
        }
        // Any side value other than 1 plays as Black (-1); piece signs follow the same convention,
        // White positive.
        m_side = zug.SideToMove == 1 ? 1 : -1;
        m_rights = zug.CastleRights;
        // An en passant square outside a1..h8 becomes 0, which no generated target equals.
        m_ep = (zug.EpSquare >= sq::a1 && zug.EpSquare <= sq::h8) ? zug.EpSquare : 0;
        // Chess960 castling needs this rule, a non-null fi and an active one; otherwise the
        // standard squares are used even in a Fischer game.
        m_chess960 = rule == CastlingRule::FromFischerInfo && fi && fi->Active;
        if (m_chess960) {
            m_castleKing[0] = fi->WhiteKing;
            m_castleKing[1] = fi->BlackKing;
            m_kingRook[0] = fi->WhiteKingRook;
            m_kingRook[1] = fi->BlackKingRook;
            m_queenRook[0] = fi->WhiteQueenRook;
            m_queenRook[1] = fi->BlackQueenRook;
        } else {
            m_castleKing[0] = sq::e1;
            m_castleKing[1] = sq::e8;
            m_kingRook[0] = sq::h1;
            m_kingRook[1] = sq::h8;
            m_queenRook[0] = sq::a1;
            m_queenRook[1] = sq::a8;
        }
        // Castling squares outside the 120-entry board become 0, so indexing m_board and kBit with
        // them stays in range.
        for (Square* s : {&m_castleKing[0], &m_castleKing[1], &m_kingRook[0], &m_kingRook[1],
                          &m_queenRook[0], &m_queenRook[1]})
            if (*s < 0 || *s >= 120) *s = 0;
    }

    template <typename Sink> void generate(Sink& out, Square onlyFrom = kNoSquare);
    void make(const Move& m, Undo& u);
    void unmake(const Move& m, const Undo& u);
    std::uint64_t perft(int depth);

private:
    // White (1) maps to index 0 and every other value to 1, matching m_occupied, m_king and the
    // castling arrays.
    static int colourIndex(int side) { return side == 1 ? 0 : 1; }

    bool attacked(Square sq, int by) const { return attackedBy(m_board.data(), sq, by); }

    // Targets on the eighth or first rank are promotions: the same from/to is pushed four times
    // with the signed piece code, so a black pawn reaching a1 gets -kQueen, -kRook, -kBishop and
    // -kKnight.
    template <typename Sink> void addPawnMove(Sink& out, Square from, Square to) const
    {
        if (to >= sq::a8 || to <= sq::h1) {
            for (Piece kind : {kQueen, kRook, kBishop, kKnight})
                out.push({from, to, kind * m_side, Castling::None});
        } else {
            out.push({from, to, 0, Castling::None});
        }
    }

    bool kingSafeAfter(const Move& m);
    template <typename Sink> void addCastlings(Sink& out);

    TSchachbrett m_board{};
    std::uint64_t m_occupied[2] = {0, 0}; // which squares each colour holds
    Square m_king[2] = {0, 0};
    int m_side = 1;
    std::uint8_t m_rights = 0;
    std::int32_t m_ep = 0;
    bool m_chess960 = false;
    Square m_castleKing[2]{};
    Square m_kingRook[2]{};
    Square m_queenRook[2]{};
};

// Judges a move by playing it: the mover's king must still exist and not be attacked by the other
// side afterwards. Its own Undo lets it run in the middle of generation or perft without touching
// the caller's Undo, and the board is as before on return.
bool Position::kingSafeAfter(const Move& m)
{
    Undo u;
    const int us = m_side;
    make(m, u);
    const bool safe = m_king[colourIndex(us)] != 0 && !attacked(m_king[colourIndex(us)], -us);
    unmake(m, u);
    return safe;
}

// Adds the castling moves of the side to move; generate calls it only when the king is not in
// check. The king must stand on its recorded castling square and the matching right bit must be
// set.
template <typename Sink> void Position::addCastlings(Sink& out)
{
    const int us = m_side;
    const int ci = colourIndex(us);
    const Square from = m_king[ci];
    if (from != m_castleKing[ci]) return;
    const std::uint8_t kingBit = us == 1 ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = us == 1 ? kCastleWhiteQueen : kCastleBlackQueen;
    // A rook in the corner shields nothing on the king's way; a Chess960
    // rook may (b1 in front of a queen on a1), so there the move is made.
    auto add = [&](Square rook, bool kingSide) {
        if (!detail::castlingPathClear(m_board.data(), from, us, rook, kingSide)) return;
        const Castling kind = m_chess960
                                  ? (kingSide ? Castling::KingSide960 : Castling::QueenSide960)
                                  : (kingSide ? Castling::KingSide : Castling::QueenSide);
        // The destination is fixed per side and wing, whatever file the king starts on; make
        // places the rook on the square beside it.
        const Move m{from, BackRankSquare(us, kingSide ? 7 : 3), 0, kind};
        if (!m_chess960 || kingSafeAfter(m)) out.push(m);
    };
    // Rights are checked per wing, so a side may get none, one or both castlings.
    if (m_rights & kingBit) add(m_kingRook[ci], true);
    if (m_rights & queenBit) add(m_queenRook[ci], false);
}

template <typename Sink> void Position::generate(Sink& out, Square onlyFrom)
{
    // Resetting size lets one sink be reused; for MoveList it also restarts the fill position.
    out.size = 0;
    const int us = m_side;
    const Square k = m_king[colourIndex(us)];
    // A side without a king gets no moves at all.
    if (k == 0) return;
    Piece* b = m_board.data();

    // Pins and checks, seen from the king. block marks the squares a move
    // must reach to answer a single check: the checker and the way to it.
    std::int8_t pin[120];
    std::int8_t block[120];
    // pin[s] holds the direction from the king to a pinned own piece; such a piece may only move
    // along that line, either way.
    std::memset(pin, 0, sizeof pin);
    int checkers = 0;
    auto addChecker = [&](Square checker, int step) {
        // block is cleared only at the first checker and read only when checkers > 0, so positions
        // without check never need it cleared.
        if (checkers++ == 0) std::memset(block, 0, sizeof block);
        // For a rook on e8 checking a king on e1 (mailbox 95 and 25, step +10) this marks 95, 85,
        // ..., 35; for a knight or pawn the step is the offset itself, so only the checker's
        // square is marked.
        for (Square t = checker; t != k; t -= step)
            block[t] = 1;
    };
    // Each ray stops at its first piece: an own piece is pinned if the next piece behind it is an
    // enemy queen or matching slider, an enemy queen or matching slider gives check, and any other
    // piece does nothing here.
    for (int d : kQueenDirections) {
        Square s = k + d;
        while (b[s] == kEmpty)
            s += d;
        const Piece p = b[s];
        if (p == kBorder) continue;
        const Piece slider = isDiagonal(d) ? kBishop : kRook;
        if (p * us > 0) {
            Square s2 = s + d;
            while (b[s2] == kEmpty)
                s2 += d;
            const Piece q = b[s2];
            if (q == -kQueen * us || q == -slider * us) pin[s] = static_cast<std::int8_t>(d);
        } else if (p == -kQueen * us || p == -slider * us) {
            addChecker(s, d);
        }
    }
    for (int j : kKnightOffsets)
        if (b[k + j] == -kKnight * us) addChecker(k + j, j);
    // An enemy pawn 9 or 11 squares ahead of the king, as seen by the side to move, attacks it
    // diagonally.
    for (int j : {9 * us, 11 * us})
        if (b[k + j] == -kPawn * us) addChecker(k + j, j);

    if (onlyFrom == kNoSquare || onlyFrom == k) {
        // The king steps with itself lifted off, so it cannot hide behind itself.
        b[k] = kEmpty;
        // With a rook on a1 checking a king on d1, e1 would otherwise look safe because d1 would
        // still block the rook.
        for (int d : kQueenDirections) {
            const Square t = k + d;
            const Piece p = b[t];
            if ((p == kEmpty || (p * us < 0 && p != kBorder)) && !attacked(t, -us))
                out.push({k, t, 0, Castling::None});
        }
        b[k] = kKing * us;
        // Castling is never offered while in check.
        if (checkers == 0) addCastlings(out);
    }
    // Against two checkers only the king can move, so the other pieces are skipped.
    if (checkers >= 2) return;

    // Without check every target is allowed; in check a move must capture the checker or step onto
    // the ray between it and the king.
    auto allowed = [&](Square t) { return checkers == 0 || block[t]; };
    const int fwd = 10 * us;
    // The king is removed because its moves were handled above; counting trailing zeros then walks
    // the other pieces from a1 to h8.
    std::uint64_t own = m_occupied[colourIndex(us)] & ~kBit[k];
    // With onlyFrom the set shrinks to that one square, or to nothing if it is off the board or a
    // border square.
    if (onlyFrom != kNoSquare) own &= (onlyFrom >= 0 && onlyFrom < 120) ? kBit[onlyFrom] : 0;
    for (; own; own &= own - 1) {
        const Square from = Sq64To120(__builtin_ctzll(own));
        const Piece p = b[from];
        const int pd = pin[from];
        switch (p * us) {
        case kPawn: {
            const Square one = from + fwd;
            // A pawn pinned along its file may still push; a pin along any other line stops both
            // pushes.
            if ((pd == 0 || pd == fwd || pd == -fwd) && b[one] == kEmpty) {
                if (allowed(one)) addPawnMove(out, from, one);
                const bool startRank = RankOf(from) == (us == 1 ? 2 : 7);
                // The double step needs the middle square empty but not allowed, since in check it
                // may block where the single step cannot; it never promotes, so it skips
                // addPawnMove.
                if (startRank && b[one + fwd] == kEmpty && allowed(one + fwd))
                    out.push({from, one + fwd, 0, Castling::None});
            }
            for (int c : {9 * us, 11 * us}) {
                // A pinned pawn may capture only along its pin line, toward the pinning piece.
                if (pd != 0 && pd != c && pd != -c) continue;
                const Square t = from + c;
                const Piece q = b[t];
                if (q * us < 0 && q != kBorder) {
                    if (allowed(t)) addPawnMove(out, from, t);
                } else if (q == kEmpty && t == m_ep) {
                    // Rare enough to judge by making it: the two pawns leave
                    // a rank at once, which no pin test sees.
                    const Move m{from, t, 0, Castling::None};
                    // allowed is not used here because the taken pawn is not on t; making the move
                    // also covers the case where that pawn is the checker.
                    if (kingSafeAfter(m)) addPawnMove(out, from, t);
                }
            }
            break;
        }
        case kKnight:
            // A pinned knight has no moves, since no knight jump stays on the pin line.
            if (pd != 0) break;
            for (int j : kKnightOffsets) {
                const Square t = from + j;
                const Piece q = b[t];
                if ((q == kEmpty || (q * us < 0 && q != kBorder)) && allowed(t))
                    out.push({from, t, 0, Castling::None});
            }
            break;
        case kRook:
        case kBishop:
        case kQueen: {
            const int kind = p * us;
            for (int d : kQueenDirections) {
                if (kind == kRook && isDiagonal(d)) continue;
                if (kind == kBishop && !isDiagonal(d)) continue;
                // A pinned slider keeps only the directions along its pin line.
                if (pd != 0 && pd != d && pd != -d) continue;
                for (Square t = from + d;; t += d) {
                    const Piece q = b[t];
                    if (q == kBorder || q * us > 0) break;
                    // A square that does not answer a check is skipped, but the ray goes on, since
                    // a farther square may still block.
                    if (allowed(t)) out.push({from, t, 0, Castling::None});
                    if (q != kEmpty) break;
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Plays m on the board, saving in u everything unmake needs, and flips the side to move at the
// end. En passant is recognised by the target being the previous ep square with an enemy pawn
// behind it.
void Position::make(const Move& m, Undo& u)
{
    Piece* b = m_board.data();
    const int us = m_side;
    const int ci = colourIndex(us);
    u.epSquare = m_ep;
    u.rights = m_rights;
    u.captured = kEmpty;
    u.capturedSq = 0;
    u.rookFrom = u.rookTo = 0;
    u.kingFrom = m_king[ci];
    u.occupied[0] = m_occupied[0];
    u.occupied[1] = m_occupied[1];
    // The en passant square lives for one ply; a double pawn step sets it again below.
    m_ep = 0;
    const std::uint8_t ourBits =
        us == 1 ? (kCastleWhiteKing | kCastleWhiteQueen) : (kCastleBlackKing | kCastleBlackQueen);

    if (m.castleKind != Castling::None) {
        // Standard castling is the Chess960 rule with the rooks in the corners.
        const bool kingSide =
            m.castleKind == Castling::KingSide || m.castleKind == Castling::KingSide960;
        const Square rookFrom = kingSide ? m_kingRook[ci] : m_queenRook[ci];
        // The rook lands beside the king on the inner side: king to g1 (27) puts the rook on f1
        // (26), king to c1 (23) puts it on d1 (24).
        const Square rookTo = kingSide ? m.to - 1 : m.to + 1;
        // Both start squares are emptied before either piece is placed: in Chess960 the king may
        // land on the rook's start or the rook on the king's, as when king f1 and rook g1 swap on
        // the king side.
        b[m.from] = kEmpty;
        b[rookFrom] = kEmpty;
        b[rookTo] = kRook * us;
        b[m.to] = kKing * us;
        u.rookFrom = rookFrom;
        u.rookTo = rookTo;
        m_occupied[ci] =
            (m_occupied[ci] & ~(kBit[m.from] | kBit[rookFrom])) | kBit[rookTo] | kBit[m.to];
        m_king[ci] = m.to;
        m_rights &= static_cast<std::uint8_t>(~ourBits);
        m_side = -us;
        return;
    }

    const Piece p = b[m.from];
    // For ordinary moves the captured piece is whatever stood on to, kEmpty for a quiet move; en
    // passant replaces both fields below.
    u.captured = b[m.to];
    u.capturedSq = m.to;
    b[m.to] = p;
    b[m.from] = kEmpty;
    m_occupied[ci] = (m_occupied[ci] & ~kBit[m.from]) | kBit[m.to];
    // Clearing to in the other colour's set records a capture and changes nothing for a quiet
    // move.
    m_occupied[1 - ci] &= ~kBit[m.to];
    switch (p * us) {
    case kPawn:
        // A double step leaves the skipped square as the en passant target: e2 (35) to e4 (55)
        // gives 45.
        if (m.to == m.from + 20 * us) {
            m_ep = m.from + 10 * us;
        } else if (m.to == u.epSquare && u.captured == kEmpty && b[m.to - 10 * us] == -kPawn * us) {
            u.capturedSq = m.to - 10 * us;
            u.captured = b[u.capturedSq];
            b[u.capturedSq] = kEmpty;
            m_occupied[1 - ci] &= ~kBit[u.capturedSq];
        }
        // Promotion codes already carry the mover's sign, so they are stored as they are.
        if (m.promotion != 0) b[m.to] = m.promotion;
        break;
    case kKing:
        m_king[ci] = m.to;
        // Any king move drops both rights of that side.
        m_rights &= static_cast<std::uint8_t>(~ourBits);
        break;
    case kRook:
        if (m.from == m_kingRook[ci])
            m_rights &= static_cast<std::uint8_t>(us == 1 ? ~kCastleWhiteKing : ~kCastleBlackKing);
        if (m.from == m_queenRook[ci])
            m_rights &=
                static_cast<std::uint8_t>(us == 1 ? ~kCastleWhiteQueen : ~kCastleBlackQueen);
        break;
    default:
        break;
    }
    // Landing on any recorded rook square drops that right, which covers a rook captured on its
    // home square.
    if (m_rights) {
        if (m.to == m_kingRook[0]) m_rights &= static_cast<std::uint8_t>(~kCastleWhiteKing);
        if (m.to == m_queenRook[0]) m_rights &= static_cast<std::uint8_t>(~kCastleWhiteQueen);
        if (m.to == m_kingRook[1]) m_rights &= static_cast<std::uint8_t>(~kCastleBlackKing);
        if (m.to == m_queenRook[1]) m_rights &= static_cast<std::uint8_t>(~kCastleBlackQueen);
    }
    m_side = -us;
}

// Reverses make; it must get the same move and the Undo that make filled for it, before that Undo
// is reused. The side is flipped back first so us is the side that moved.
void Position::unmake(const Move& m, const Undo& u)
{
    Piece* b = m_board.data();
    m_side = -m_side;
    const int us = m_side;
    const int ci = colourIndex(us);
    m_ep = u.epSquare;
    m_rights = u.rights;
    m_king[ci] = u.kingFrom;
    m_occupied[0] = u.occupied[0];
    m_occupied[1] = u.occupied[1];
    if (m.castleKind != Castling::None) {
        // Same order as in make: clear the landing squares first, then put rook and king back, so
        // overlapping Chess960 squares come out right.
        b[m.to] = kEmpty;
        b[u.rookTo] = kEmpty;
        b[u.rookFrom] = kRook * us;
        b[m.from] = kKing * us;
        return;
    }
    // A promoted piece turns back into a pawn of the mover's colour.
    b[m.from] = m.promotion != 0 ? kPawn * us : b[m.to];
    b[m.to] = kEmpty;
    // This must follow clearing to: for a normal move capturedSq is to and the captured piece or
    // kEmpty goes back there; for en passant the pawn returns behind to, which stays empty.
    b[u.capturedSq] = u.captured;
}

std::uint64_t Position::perft(int depth)
{
    // Depth 1 counts the leaves with MoveCounter instead of making each move; depth 0 counts the
    // position itself.
    if (depth <= 1) {
        if (depth <= 0) return 1;
        MoveCounter counter;
        generate(counter);
        return static_cast<std::uint64_t>(counter.size);
    }
    // Each level keeps its own fixed-size list, because the children generate into theirs while
    // this loop still reads it.
    MoveList list;
    generate(list);
    std::uint64_t nodes = 0;
    // One Undo serves all children, since each make is undone before the next.
    Undo u;
    for (const Move& m : list) {
        make(m, u);
        nodes += perft(depth - 1);
        unmake(m, u);
    }
    return nodes;
}

} // namespace

// Builds a fresh Position per call, so board, zug and fi are only read.
void GenerateLegalMoves(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                        MoveList& out, const GenerateOptions& options)
{
    Position pos(board, zug, fi, options.castling);
    pos.generate(out, options.onlyFrom);
}

namespace detail {

bool IsGenerated(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, Square from,
                 Square to, bool castle960)
{
    // Always uses the Chess960 rule from fi; only the piece on from is generated, and the finder
    // matches to and whether the castling kind is a Chess960 one.
    Position pos(board, zug, fi, CastlingRule::FromFischerInfo);
    MoveFinder finder{to, castle960};
    pos.generate(finder, from);
    return finder.found;
}

int CountGenerated(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                   CastlingRule rule)
{
    // Unlike IsGenerated, the castling rule comes from the caller, so StandardOnly counts standard
    // castling even in a Fischer game.
    Position pos(board, zug, fi, rule);
    MoveCounter counter;
    pos.generate(counter);
    return counter.size;
}

} // namespace detail

std::uint64_t Perft(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, int depth)
{
    // Depth 0 or below is one node, without building a Position.
    if (depth <= 0) return 1;
    Position pos(board, zug, fi, CastlingRule::FromFischerInfo);
    return pos.perft(depth);
}

std::vector<DivideEntry> PerftDivide(const TSchachbrett& board, const TZug& zug,
                                     const TFischerInfo* fi, int depth)
{
    std::vector<DivideEntry> result;
    // Depth 0 or below gives no entries; at depth 1 every root move gets 1 node.
    if (depth <= 0) return result;
    Position pos(board, zug, fi, CastlingRule::FromFischerInfo);
    MoveList list;
    pos.generate(list);
    Undo u;
    for (const Move& m : list) {
        pos.make(m, u);
        result.push_back({m, pos.perft(depth - 1)});
        pos.unmake(m, u);
    }
    return result;
}

} // namespace qv::chess
