#include "chess/movegen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::chess {

namespace {

constexpr int kQueenDirs[8] = {-9, -11, 9, 11, -1, 10, 1, -10};
constexpr int kKnightJumps[8] = {19, 21, 12, -8, -19, -21, -12, 8};

constexpr bool isDiagonal(int d)
{
    return d == 9 || d == -9 || d == 11 || d == -11;
}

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

// What a move changed, for taking it back.
struct Undo {
    std::uint64_t occupied[2];
    Piece captured;
    Square capturedSq;
    Square rookFrom;
    Square rookTo;
    Square kingFrom;
    std::int32_t epSquare;
    std::uint8_t rights;
};

// A position for generating and making moves in place. The board is a
// sanitised copy: border entries are always kBorder, so no ray needs a
// bounds check, and any other value than a piece code reads as empty.
class Position {
public:
    Position(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi)
    {
        m_board = EmptyBoard;
        for (int i = 0; i < 64; ++i) {
            const Square sq = Sq64To120(i);
            const Piece p = board[sq];
            if (p >= -kKing && p <= kKing) {
                m_board[sq] = p;
                if (p != kEmpty) m_occupied[p > 0 ? 0 : 1] |= kBit[sq];
                if (p == kKing && m_king[0] == 0) m_king[0] = sq;
                if (p == -kKing && m_king[1] == 0) m_king[1] = sq;
            }
        }
        m_side = zug.SideToMove == 1 ? 1 : -1;
        m_rights = zug.CastleRights;
        m_ep = (zug.EpSquare >= 21 && zug.EpSquare <= 98) ? zug.EpSquare : 0;
        m_chess960 = fi && fi->Active;
        if (m_chess960) {
            m_castleKing[0] = fi->WhiteKing;
            m_castleKing[1] = fi->BlackKing;
            m_kingRook[0] = fi->WhiteKingRook;
            m_kingRook[1] = fi->BlackKingRook;
            m_queenRook[0] = fi->WhiteQueenRook;
            m_queenRook[1] = fi->BlackQueenRook;
        } else {
            m_castleKing[0] = 25;
            m_castleKing[1] = 95;
            m_kingRook[0] = 28;
            m_kingRook[1] = 98;
            m_queenRook[0] = 21;
            m_queenRook[1] = 91;
        }
        for (Square* s : {&m_castleKing[0], &m_castleKing[1], &m_kingRook[0], &m_kingRook[1],
                          &m_queenRook[0], &m_queenRook[1]})
            if (*s < 0 || *s >= 120) *s = 0;
    }

    template <typename Sink> void generate(Sink& out);
    void make(const Move& m, Undo& u);
    void unmake(const Move& m, const Undo& u);
    std::uint64_t perft(int depth);

private:
    static int colourIndex(int side) { return side == 1 ? 0 : 1; }

    // Is sq attacked by a piece of colour `by`?
    bool attacked(Square sq, int by) const
    {
        const Piece* b = m_board.data();
        if (b[sq - 9 * by] == kPawn * by || b[sq - 11 * by] == kPawn * by) return true;
        for (int j : kKnightJumps)
            if (b[sq + j] == kKnight * by) return true;
        for (int d : kQueenDirs) {
            Square s = sq + d;
            Piece p = b[s];
            if (p == kKing * by) return true;
            while (p == kEmpty) {
                s += d;
                p = b[s];
            }
            if (p == kQueen * by || p == (isDiagonal(d) ? kBishop : kRook) * by) return true;
        }
        return false;
    }

    template <typename Sink> void addPawnMove(Sink& out, Square from, Square to) const
    {
        if (to >= 91 || to <= 28) {
            for (Piece kind : {kQueen, kRook, kBishop, kKnight})
                out.push({from, to, kind * m_side, 0});
        } else {
            out.push({from, to, 0, 0});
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

bool Position::kingSafeAfter(const Move& m)
{
    Undo u;
    const int us = m_side;
    make(m, u);
    const bool safe = m_king[colourIndex(us)] != 0 && !attacked(m_king[colourIndex(us)], -us);
    unmake(m, u);
    return safe;
}

template <typename Sink> void Position::addCastlings(Sink& out)
{
    const int us = m_side;
    const int ci = colourIndex(us);
    const Square from = m_king[ci];
    const Piece* b = m_board.data();
    const std::uint8_t kingBit = us == 1 ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = us == 1 ? kCastleWhiteQueen : kCastleBlackQueen;
    if (!(m_rights & (kingBit | queenBit)) || from != m_castleKing[ci]) return;
    const Square base = us == 1 ? 20 : 90;
    const Square c = base + 3, d = base + 4, f = base + 6, g = base + 7;

    if (!m_chess960) {
        // King e1/e8, rook in the corner; b1 may be attacked but not occupied.
        if ((m_rights & kingBit) && b[from + 3] == kRook * us && b[f] == kEmpty && b[g] == kEmpty &&
            !attacked(f, -us) && !attacked(g, -us))
            out.push({from, g, 0, 1});
        if ((m_rights & queenBit) && b[from - 4] == kRook * us && b[from - 3] == kEmpty &&
            b[c] == kEmpty && b[d] == kEmpty && !attacked(d, -us) && !attacked(c, -us))
            out.push({from, c, 0, 2});
        return;
    }

    auto emptyExcept = [&](Square lo, Square hi, Square rook) {
        for (Square s = lo; s <= hi; ++s)
            if (s != from && s != rook && b[s] != kEmpty) return false;
        return true;
    };
    auto safe = [&](Square lo, Square hi) {
        for (Square s = lo; s <= hi; ++s)
            if (attacked(s, -us)) return false;
        return true;
    };
    const Square kr = m_kingRook[ci];
    // Emptiness first: it is cheap and usually fails.
    if ((m_rights & kingBit) && kr != 0 && b[kr] == kRook * us &&
        emptyExcept(std::min(from + 1, f), g, kr) && safe(std::min(from, g), std::max(from, g))) {
        const Move m{from, g, 0, 3};
        if (kingSafeAfter(m)) out.push(m);
    }
    const Square qr = m_queenRook[ci];
    if ((m_rights & queenBit) && qr != 0 && b[qr] == kRook * us &&
        emptyExcept(std::min({from, c, qr}), std::max({from, c, d}), qr) &&
        safe(std::min(from, c), std::max(from, c))) {
        const Move m{from, c, 0, 4};
        if (kingSafeAfter(m)) out.push(m);
    }
}

template <typename Sink> void Position::generate(Sink& out)
{
    out.size = 0;
    const int us = m_side;
    const Square k = m_king[colourIndex(us)];
    if (k == 0) return;
    Piece* b = m_board.data();

    // Pins and checks, seen from the king.
    std::int8_t pin[120];
    std::int8_t block[120];
    std::memset(pin, 0, sizeof pin);
    int checkers = 0;
    bool blockUsed = false;
    for (int d : kQueenDirs) {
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
            if (!blockUsed) {
                std::memset(block, 0, sizeof block);
                blockUsed = true;
            }
            ++checkers;
            for (Square t = k + d; t != s + d; t += d)
                block[t] = 1;
        }
    }
    for (int j : kKnightJumps) {
        if (b[k + j] == -kKnight * us) {
            if (!blockUsed) {
                std::memset(block, 0, sizeof block);
                blockUsed = true;
            }
            ++checkers;
            block[k + j] = 1;
        }
    }
    for (int j : {9 * us, 11 * us}) {
        if (b[k + j] == -kPawn * us) {
            if (!blockUsed) {
                std::memset(block, 0, sizeof block);
                blockUsed = true;
            }
            ++checkers;
            block[k + j] = 1;
        }
    }

    // The king steps with itself lifted off, so it cannot hide behind itself.
    b[k] = kEmpty;
    for (int d : kQueenDirs) {
        const Square t = k + d;
        const Piece p = b[t];
        if ((p == kEmpty || (p * us < 0 && p != kBorder)) && !attacked(t, -us))
            out.push({k, t, 0, 0});
    }
    b[k] = kKing * us;
    if (checkers >= 2) return;
    if (checkers == 0) addCastlings(out);

    auto allowed = [&](Square t) { return checkers == 0 || block[t]; };
    const int fwd = 10 * us;
    for (std::uint64_t own = m_occupied[colourIndex(us)] & ~kBit[k]; own; own &= own - 1) {
        const Square from = Sq64To120(__builtin_ctzll(own));
        const Piece p = b[from];
        const int pd = pin[from];
        switch (p * us) {
        case kPawn: {
            const Square one = from + fwd;
            if ((pd == 0 || pd == fwd || pd == -fwd) && b[one] == kEmpty) {
                if (allowed(one)) addPawnMove(out, from, one);
                const bool startRank =
                    us == 1 ? (from >= 31 && from <= 38) : (from >= 81 && from <= 88);
                if (startRank && b[one + fwd] == kEmpty && allowed(one + fwd))
                    out.push({from, one + fwd, 0, 0});
            }
            for (int c : {9 * us, 11 * us}) {
                if (pd != 0 && pd != c && pd != -c) continue;
                const Square t = from + c;
                const Piece q = b[t];
                if (q * us < 0 && q != kBorder) {
                    if (allowed(t)) addPawnMove(out, from, t);
                } else if (q == kEmpty && t == m_ep) {
                    // Rare enough to judge by making it: the two pawns leave
                    // a rank at once, which no pin test sees.
                    const Move m{from, t, 0, 0};
                    if (kingSafeAfter(m)) addPawnMove(out, from, t);
                }
            }
            break;
        }
        case kKnight:
            if (pd != 0) break;
            for (int j : kKnightJumps) {
                const Square t = from + j;
                const Piece q = b[t];
                if ((q == kEmpty || (q * us < 0 && q != kBorder)) && allowed(t))
                    out.push({from, t, 0, 0});
            }
            break;
        case kRook:
        case kBishop:
        case kQueen: {
            const int kind = p * us;
            for (int d : kQueenDirs) {
                if (kind == kRook && isDiagonal(d)) continue;
                if (kind == kBishop && !isDiagonal(d)) continue;
                if (pd != 0 && pd != d && pd != -d) continue;
                for (Square t = from + d;; t += d) {
                    const Piece q = b[t];
                    if (q == kBorder || q * us > 0) break;
                    if (allowed(t)) out.push({from, t, 0, 0});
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
    m_ep = 0;
    const std::uint8_t ourBits =
        us == 1 ? (kCastleWhiteKing | kCastleWhiteQueen) : (kCastleBlackKing | kCastleBlackQueen);

    if (m.castleKind != 0) {
        Square rookFrom, rookTo;
        switch (m.castleKind) {
        case 1:
            rookFrom = m.to + 1;
            rookTo = m.to - 1;
            break;
        case 2:
            rookFrom = m.to - 2;
            rookTo = m.to + 1;
            break;
        case 3:
            rookFrom = m_kingRook[ci];
            rookTo = m.to - 1;
            break;
        default:
            rookFrom = m_queenRook[ci];
            rookTo = m.to + 1;
            break;
        }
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
    u.captured = b[m.to];
    u.capturedSq = m.to;
    b[m.to] = p;
    b[m.from] = kEmpty;
    m_occupied[ci] = (m_occupied[ci] & ~kBit[m.from]) | kBit[m.to];
    m_occupied[1 - ci] &= ~kBit[m.to];
    switch (p * us) {
    case kPawn:
        if (m.to == m.from + 20 * us) {
            m_ep = m.from + 10 * us;
        } else if (m.to == u.epSquare && u.captured == kEmpty && b[m.to - 10 * us] == -kPawn * us) {
            u.capturedSq = m.to - 10 * us;
            u.captured = b[u.capturedSq];
            b[u.capturedSq] = kEmpty;
            m_occupied[1 - ci] &= ~kBit[u.capturedSq];
        }
        if (m.promotion != 0) b[m.to] = m.promotion;
        break;
    case kKing:
        m_king[ci] = m.to;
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
    if (m_rights) {
        if (m.to == m_kingRook[0]) m_rights &= static_cast<std::uint8_t>(~kCastleWhiteKing);
        if (m.to == m_queenRook[0]) m_rights &= static_cast<std::uint8_t>(~kCastleWhiteQueen);
        if (m.to == m_kingRook[1]) m_rights &= static_cast<std::uint8_t>(~kCastleBlackKing);
        if (m.to == m_queenRook[1]) m_rights &= static_cast<std::uint8_t>(~kCastleBlackQueen);
    }
    m_side = -us;
}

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
    if (m.castleKind != 0) {
        b[m.to] = kEmpty;
        b[u.rookTo] = kEmpty;
        b[u.rookFrom] = kRook * us;
        b[m.from] = kKing * us;
        return;
    }
    b[m.from] = m.promotion != 0 ? kPawn * us : b[m.to];
    b[m.to] = kEmpty;
    b[u.capturedSq] = u.captured;
}

std::uint64_t Position::perft(int depth)
{
    if (depth <= 1) {
        if (depth <= 0) return 1;
        MoveCounter counter;
        generate(counter);
        return static_cast<std::uint64_t>(counter.size);
    }
    MoveList list;
    generate(list);
    std::uint64_t nodes = 0;
    Undo u;
    for (const Move& m : list) {
        make(m, u);
        nodes += perft(depth - 1);
        unmake(m, u);
    }
    return nodes;
}

} // namespace

void GenerateLegalMoves(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi,
                        MoveList& out)
{
    Position pos(board, zug, fi);
    pos.generate(out);
}

std::uint64_t Perft(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi, int depth)
{
    if (depth <= 0) return 1;
    Position pos(board, zug, fi);
    return pos.perft(depth);
}

std::vector<DivideEntry> PerftDivide(const TSchachbrett& board, const TZug& zug,
                                     const TFischerInfo* fi, int depth)
{
    std::vector<DivideEntry> result;
    if (depth <= 0) return result;
    Position pos(board, zug, fi);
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
