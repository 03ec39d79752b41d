/*
 * Runs a chess engine on a mailbox board of ten squares per row, where 21 is A1 and 98 is H8, and
 * reports the chosen move, a status, trace lines and a score. TMiniMax guards one Search object
 * with a busy flag. It runs that search either on the calling thread or on a single worker thread,
 * then hands the results to OnStop. Each run calls setup, then rootSearch (iterative deepening
 * over the root move list), then applyRepetitionRule (which may bring another root move to the
 * front), then report (which turns the front move into a TZug). Below the root, search is
 * alpha-beta with a capture-only tail; it shares one move stack whose per-ply ranges live in
 * m_moveStart, and it drives generate, pick, makeMove and unmakeMove. Scores are centipawns from
 * the side to move's view, and the trace and score text flip them to White's view.
 */
#include "chess/minimax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qv::chess {

namespace {

// Plies 0..30 are searchable; the evaluation at ply 30 still reads the
// mobility slot of ply 31, hence two spare slots.
constexpr int kMaxPly = 30;
constexpr int kPlySlots = kMaxPly + 2;

// Scores near this bound mark mates: evaluate returns kInfinity - ply when the enemy king can be
// taken, so a shorter mate scores higher.
constexpr int kInfinity = 32000;
// pick() writes this into a chosen move's score and only takes scores above it, so no move is
// returned twice at one ply.
constexpr int kPicked = -32000;

// Indexed by piece kind as listed in kRanges: rook 500, bishop 350, knight 325, queen 900. Kings
// count 0, so material sums leave them out.
constexpr std::array<int, 7> kPieceValue = {0, 100, 500, 350, 325, 900, 0};

// Diagonals 0..3, orthogonals 4..7, knight jumps 8..15.
constexpr std::array<int, 16> kDirections = {-9, -11, 9,  11, -1,  10,  1,   -10,
                                             19, 21,  12, -8, -19, -21, -12, 8};

// Selects a slice of kDirections by index. generate walks first..last and, when slides is set,
// keeps stepping in each direction until it meets a piece or the border.
struct DirectionRange {
    int first;
    int last; // inclusive; last < first: no piece moves
    bool slides;
};
// By piece kind; pawns move by their own rules.
constexpr std::array<DirectionRange, 7> kRanges = {{
    {0, -1, false}, // empty
    {0, -1, false}, // pawn
    {4, 7, true},   // rook
    {0, 3, true},   // bishop
    {8, 15, false}, // knight
    {0, 7, true},   // queen
    {0, 7, false},  // king
}};

// With ten squares per row and two border rows below, 21 gives rank 1 and 98 gives rank 8; border
// squares fall outside 1..8.
constexpr int rankOf(Square sq)
{
    return sq / 10 - 1;
} // 1..8 on the board
constexpr int fileOf(Square sq)
{
    return sq % 10;
} // 1..8 on the board

// Accepts 21..98 with a column digit of 1..8, so 25 is a playing square while 20 and 29 are border
// columns.
constexpr bool isPlayingSquare(int sq)
{
    return sq >= 21 && sq <= 98 && sq % 10 >= 1 && sq % 10 <= 8;
}

// A table given rank 8 first, as one reads a board, turned into mailbox order.
using RankRows = std::array<std::array<int, 8>, 8>;
// Fills only the 64 playing squares and leaves the border at 0. Unmirrored, rank r reads rows[8 -
// r]; mirrored, it reads rows[r - 1]. So square 84 (rank 7, file 4) reads rows[1][3] in the plain
// table and rows[6][3] in the mirrored one.
constexpr std::array<int, 120> mailboxTable(const RankRows& rows, bool mirrored)
{
    std::array<int, 120> t{};
    for (int rank = 1; rank <= 8; ++rank) {
        const int row = mirrored ? rank - 1 : 8 - rank; // rows[0] is rank 8
        for (int file = 1; file <= 8; ++file)
            t[10 * (rank + 1) + file] = rows[row][file - 1];
    }
    return t;
}

constexpr RankRows kCentreRows = {{
    {4, 0, 8, 12, 12, 8, 0, 4},
    {4, 8, 12, 16, 16, 12, 8, 4},
    {8, 12, 16, 20, 20, 16, 12, 8},
    {12, 16, 20, 24, 24, 20, 16, 12},
    {12, 16, 20, 24, 24, 20, 16, 12},
    {8, 12, 16, 20, 20, 16, 12, 8},
    {4, 8, 12, 16, 16, 12, 8, 4},
    {4, 0, 8, 12, 12, 8, 0, 4},
}};

constexpr RankRows kWhitePawnRows = {{
    {0, 0, 0, 0, 0, 0, 0, 0},
    {18, 18, 28, 32, 32, 20, 20, 20},
    {12, 12, 22, 28, 28, 14, 14, 14},
    {10, 10, 20, 26, 26, 10, 10, 10},
    {8, 8, 16, 22, 22, 4, 4, 4},
    {6, 6, 8, 8, 8, 4, 6, 6},
    {4, 4, 0, 0, 0, 6, 6, 6},
    {0, 0, 0, 0, 0, 0, 0, 0},
}};

constexpr auto kCentre = mailboxTable(kCentreRows, false);
constexpr auto kWhitePawn = mailboxTable(kWhitePawnRows, false);
// Black's rank 2 row is White's rank 7 row, and so on.
constexpr auto kBlackPawn = mailboxTable(kWhitePawnRows, true);
// Spot checks of the mapping: 21 (rank 1, file 1) reads rows[7][0], and 55 (rank 4, file 5) reads
// rows[4][4].
static_assert(kCentre[21] == 4 && kCentre[22] == 0 && kCentre[55] == 24 && kCentre[98] == 4);
static_assert(kWhitePawn[84] == 32 && kWhitePawn[36] == 6 && kBlackPawn[34] == 32 &&
              kBlackPawn[86] == 6);

// White (1) maps to slot 0; every other value maps to slot 1, matching the rule that any side but
// White counts as Black.
constexpr int sideIndex(int side)
{
    return side == 1 ? 0 : 1;
}

// The engine's own attack test: pawns and knights first, then the first piece on
// each of the eight rays. A pawn or knight met on a ray never attacks, a king
// only from the neighbouring square. s must be a playing square.
bool attackedBy(const TSchachbrett& b, Square s, int a)
{
    // A White pawn attacks upward, so it stands 9 or 11 below the target; a Black pawn stands 9 or
    // 11 above it.
    if (a == 1) {
        if (b[s - 9] == 1 || b[s - 11] == 1) return true;
    } else {
        if (b[s + 9] == -1 || b[s + 11] == -1) return true;
    }
    const int knight = kKnight * a;
    for (int k = 8; k < 16; ++k)
        if (b[s + kDirections[k]] == knight) return true;
    for (int k = 0; k < 8; ++k) {
        const int d = kDirections[k];
        int t = s + d;
        bool adjacent = true;
        // Empty squares are passed over. adjacent stays true only if the very first square is
        // occupied, which is what limits a king to attacking from next door.
        while (b[t] == kEmpty) {
            t += d;
            adjacent = false;
        }
        const int p = b[t];
        // The border and the defender's own pieces end the ray without attacking.
        if (p == kBorder || p * a <= 0) continue;
        switch (p * a) {
        case kKing:
            if (adjacent) return true;
            break;
        case kQueen:
            return true;
        case kRook:
            // Indices 4..7 are the orthogonals, so a rook attacks only along them and a bishop
            // only along 0..3.
            if (k >= 4) return true;
            break;
        case kBishop:
            if (k < 4) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Clamps outside input to what the engine can index safely: the border is
// always 100, a playing square holds a piece code -6..6 (anything else counts
// as empty).
TSchachbrett normalisedBoard(const TSchachbrett& in)
{
    // Only the 64 squares Sq64To120 names are copied, so the border comes solely from EmptyBoard.
    // A playing square holding a code such as 7 becomes empty, which keeps every piece kind within
    // 0..6 for the tables.
    TSchachbrett b = EmptyBoard;
    for (int i = 0; i < 64; ++i) {
        const Square sq = Sq64To120(i);
        const int p = in[sq];
        b[sq] = (p >= -kKing && p <= kKing) ? p : kEmpty;
    }
    return b;
}

// Scans in Sq64To120 order. With two kings of one colour only the first found counts, and 0 means
// none; callers test for 0 before using the square.
Square firstKing(const TSchachbrett& b, int side)
{
    for (int i = 0; i < 64; ++i) {
        const Square sq = Sq64To120(i);
        if (b[sq] == kKing * side) return sq;
    }
    return 0;
}

std::string formatCentipawns(int value)
{
    char buf[32];
    // Pawns with two decimals: -35 becomes "-0.35" and 125 becomes "1.25".
    std::snprintf(buf, sizeof buf, "%.2f", value / 100.0);
    return buf;
}

} // namespace

std::string EngineSquareName(Square sq)
{
    // The column digit gives the letter and rankOf the digit, so 25 becomes "E1" and 98 becomes
    // "H8".
    if (!isPlayingSquare(sq)) return "--";
    std::string s(2, ' ');
    s[0] = static_cast<char>('A' + fileOf(sq) - 1);
    s[1] = static_cast<char>('0' + rankOf(sq));
    return s;
}

// The search state of one engine: position, move stack, per-ply arrays,
// principal variation and killers. Only the thread that holds the engine's
// claim touches it.
class TMiniMax::Search {
public:
    // The stack holds at least one move even for a stack size of zero or less. It never grows;
    // push reports overflow instead.
    Search(TMiniMax& owner, int stackSize)
        : m_owner(owner), m_capacity(std::max(1, stackSize)),
          m_stack(static_cast<std::size_t>(m_capacity))
    {}

    // --- Set-up and operations
    void setup(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi);
    void rootSearch(int depth, bool quiet);
    void applyRepetitionRule();
    bool engineLegal(Square from, Square to, int promotionKind);
    bool sideToMoveInCheck() const;
    TZug report(EngineStatus& status);

    // --- Move generation and making
    void generate(bool full);
    int pick();
    void makeMove(const EngineMove& m);
    void unmakeMove(const EngineMove& m);

    // --- Evaluation and search
    int evaluate(int alpha, int beta);
    int search(int alpha, int beta, int depth);

    // --- Principal variation and trace
    void storePv(const EngineMove& m);
    std::string pvText() const;
    void fireTrace();
    void clearTrace() { m_trace.assign(2, std::string()); }

    // An overflowed stack counts as a stop, so every loop that tests stopped() unwinds after the
    // first overflow.
    bool stopped() const
    {
        return m_overflow || m_owner.m_stopRequested.load(std::memory_order_relaxed);
    }
    bool overflowed() const { return m_overflow; }
    int rootCount() const { return m_rootCount; }
    // Indices 0..rootCount-1 hold the root list, which rootSearch reorders so that index 0 is the
    // best move found.
    const EngineMove& rootMove(int j) const { return m_stack[static_cast<std::size_t>(j)]; }
    std::vector<EngineLineMove> rootLine() const;
    std::uint64_t nodes() const { return m_nodes; }
    int rootScore() const { return m_rootAlpha; }
    int side() const { return m_side; }
    const std::vector<std::string>& trace() const { return m_trace; }

    // Written by push, rootSearch and engineLegal, and read back by report; runAnalyse, IsMate and
    // SuggestMove reset it before each run.
    EngineStatus status = EngineStatus::Normal;

private:
    // One earlier analysis: its setup board and the from/to of the move that ended at the front of
    // the root list.
    struct Remembered {
        bool valid = false;
        TSchachbrett board{};
        EngineLineMove move;
    };

    void addQuiet(Square from, Square to, int kind, int promotion = 0, int castle = 0, int ep = 0);
    void addCapture(Square from, Square to, int kind, int victim, int promotion = 0);
    bool push(const EngineMove& m);
    int orderingBonus(Square from, Square to) const;
    void generatePawn(Square sq, bool full);
    void generateCastling();
    void generateCastling960();
    void computePawnStructure();
    int whitePawn(Square sq, int npm, int development) const;
    int blackPawn(Square sq, int npm, int development) const;
    Square king(int side) const { return m_kingSq[sideIndex(side)]; }
    bool validRookSquare(Square sq, int side) const
    {
        return isPlayingSquare(sq) && rankOf(sq) == (side == 1 ? 1 : 8);
    }

    TMiniMax& m_owner;
    int m_capacity;
    std::vector<EngineMove> m_stack;
    // Next free stack index. generate resets it to the current ply's start, so a ply's list
    // overwrites whatever earlier siblings' subtrees left above it.
    int m_top = 0;

    // The working board: makeMove and unmakeMove change it in place, while m_setupBoard keeps the
    // normalised input for applyRepetitionRule.
    TSchachbrett m_board{};
    TSchachbrett m_setupBoard{};
    TZug m_setupZug;
    int m_side = 1;
    int m_ply = 0;
    // Extension ceiling; rootSearch sets it to the iteration depth plus 3.
    int m_maxPly = 0;
    std::uint64_t m_nodes = 0;
    // King squares by sideIndex, 0 when a side has none. makeMove and unmakeMove follow king
    // moves.
    std::array<Square, 2> m_kingSq{};
    bool m_inCheck = false;
    // Set by rootSearch; suppresses the overflow trace in push and most root reporting.
    bool m_quiet = false;
    bool m_overflow = false;
    int m_rootCount = 0;
    int m_rootAlpha = 0;

    bool m_chess960 = false;
    TFischerInfo m_fischer;

    // Per-ply slots indexed by ply: the en-passant target open at that ply, material from that
    // ply's mover's view, and combined non-pawn material of both sides. makeMove rebuilds each
    // slot from the one below, so unmakeMove has nothing to undo for them.
    std::array<int, kPlySlots> m_epTarget{};
    std::array<int, kPlySlots> m_material{};
    std::array<int, kPlySlots> m_nonPawn{};
    // Destination of the move that led to each ply; used for the recapture bonus and extension.
    std::array<int, kPlySlots> m_lastTo{};
    // Sum of kCentre over the destinations of quiet bishop and rook moves; the generate of ply p
    // writes slot p + 1.
    std::array<int, kPlySlots> m_mobility{};
    // The stack range of ply p runs from m_moveStart[p] up to m_moveStart[p + 1]; the extra slot
    // closes the deepest ply's range.
    std::array<int, kPlySlots + 1> m_moveStart{};
    // The mover's m_castled flag before each ply's move, which unmakeMove restores.
    std::array<std::uint8_t, kPlySlots> m_castledBefore{};

    // Per-square count, set in setup and raised for both squares of every made move. Castling and
    // the development terms read a value above 0 as moved.
    std::array<int, 120> m_moved{};
    // By sideIndex: 1 once the side has castled, or when it did not hold both of its castling
    // rights at setup.
    std::array<std::uint8_t, 2> m_castled{};

    // Triangular principal variation: row p holds the best line found from ply p, and
    // m_pvLength[p] gives its length.
    std::array<std::array<EngineLineMove, kPlySlots>, kPlySlots> m_pv{};
    std::array<int, kPlySlots> m_pvLength{};
    // Two from/to moves per ply that last caused a beta cutoff, the newest in slot 0.
    std::array<std::array<EngineLineMove, 2>, kPlySlots> m_killers{};

    // Pawn structure of the position being evaluated; files 0 and 9 stay 0
    // so neighbouring-file tests need no bounds check.
    std::array<std::int8_t, 120> m_whitePawnAttacks{};
    std::array<std::int8_t, 120> m_blackPawnAttacks{};
    std::array<int, 10> m_whitePawnsOnFile{};
    std::array<int, 10> m_blackPawnsOnFile{};
    std::array<int, 10> m_whiteRooksOnFile{};
    std::array<int, 10> m_blackRooksOnFile{};

    std::vector<std::string> m_trace = {std::string(), std::string()};

    // The repetition rule remembers the last two analyses that scored well.
    Remembered m_lastAnalysis;
    Remembered m_analysisBefore;
};

// ---------------------------------------------------------------- set-up

void TMiniMax::Search::setup(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi)
{
    // Everything the search indexes comes from the normalised copy.
    m_board = normalisedBoard(board);
    m_setupBoard = m_board;
    m_setupZug = zug;
    // As everywhere in the rules, a side other than White counts as Black.
    m_side = zug.SideToMove == 1 ? 1 : -1;
    m_ply = 0;
    m_top = 0;
    m_overflow = false;
    m_rootCount = 0;
    m_nodes = 0;

    // Material is summed from White's view with kings left out, then turned to the side to move's
    // view. Non-pawn material counts both sides: 6500 for the full starting set, 2 × (2×500 +
    // 2×350 + 2×325 + 900).
    int balance = 0;
    int nonPawn = 0;
    for (int i = 0; i < 64; ++i) {
        const int p = m_board[Sq64To120(i)];
        const int kind = std::abs(p);
        if (kind == 0 || kind == kKing) continue;
        balance += p > 0 ? kPieceValue[kind] : -kPieceValue[kind];
        if (kind != kPawn) nonPawn += kPieceValue[kind];
    }
    m_material[0] = m_side == 1 ? balance : -balance;
    m_nonPawn[0] = nonPawn;
    m_kingSq[0] = firstKing(m_board, 1);
    m_kingSq[1] = firstKing(m_board, -1);

    // Chess960 rules apply only when FischerInfo is given and active; otherwise m_fischer is reset
    // so that no squares from an earlier set-up remain.
    m_chess960 = fi != nullptr && fi->Active != 0;
    m_fischer = m_chess960 ? *fi : TFischerInfo{};

    // Every square starts as moved. Only the kings' start squares and the rooks of rights still
    // held are cleared, so the castling generators need no separate rights check.
    m_moved.fill(0);
    for (int i = 0; i < 64; ++i)
        m_moved[Sq64To120(i)] = 1;
    const std::uint8_t rights = zug.CastleRights;
    auto unmoved = [this](Square sq) {
        if (isPlayingSquare(sq)) m_moved[sq] = 0;
    };
    if (m_chess960) {
        unmoved(m_fischer.WhiteKing);
        unmoved(m_fischer.BlackKing);
        if (rights & kCastleWhiteKing) unmoved(m_fischer.WhiteKingRook);
        if (rights & kCastleWhiteQueen) unmoved(m_fischer.WhiteQueenRook);
        if (rights & kCastleBlackKing) unmoved(m_fischer.BlackKingRook);
        if (rights & kCastleBlackQueen) unmoved(m_fischer.BlackQueenRook);
    } else {
        // Standard start squares: 25 and 95 are E1 and E8, 28 and 98 are the H rooks, and 21 and
        // 91 are the A rooks.
        unmoved(25);
        unmoved(95);
        if (rights & kCastleWhiteKing) unmoved(28);
        if (rights & kCastleWhiteQueen) unmoved(21);
        if (rights & kCastleBlackKing) unmoved(98);
        if (rights & kCastleBlackQueen) unmoved(91);
    }
    // A side counts as castled unless it holds both of its rights. These masks are the same bits
    // report clears: 0x02 and 0x04 for White, 0x08 and 0x10 for Black.
    m_castled[0] = (rights & 0x06) == 0x06 ? 0 : 1;
    m_castled[1] = (rights & 0x18) == 0x18 ? 0 : 1;

    // An en-passant target from outside counts only where a pawn really
    // passed over it; anything else would let the generator step off the board.
    const Square ep = zug.EpSquare;
    m_epTarget[0] = 0;
    if (isPlayingSquare(ep) && m_board[ep] == kEmpty) {
        // With White to move the target must be on rank 6 with a Black pawn directly below it on
        // rank 5; for example, target 76 needs a Black pawn on 66.
        if (m_side == 1 && rankOf(ep) == 6 && m_board[ep - 10] == -kPawn) m_epTarget[0] = ep;
        if (m_side == -1 && rankOf(ep) == 3 && m_board[ep + 10] == kPawn) m_epTarget[0] = ep;
    }
    // addCapture compares ply-1 capture destinations with this square for its 300 bonus.
    m_lastTo[0] = zug.ToSq;
    m_moveStart[0] = 0;
    m_mobility.fill(0);
    // A fresh position starts without the previous search's hints, so the
    // same position always gets the same answer.
    m_pvLength.fill(0);
    for (auto& k : m_killers)
        k = {};
}

// False when the side to move has no king.
bool TMiniMax::Search::sideToMoveInCheck() const
{
    const Square own = king(m_side);
    return own != 0 && attackedBy(m_board, own, -m_side);
}

// ------------------------------------------------------- move generation

bool TMiniMax::Search::push(const EngineMove& m)
{
    // On the first overflow the status becomes NoMove and, unless quiet, one trace line is added
    // and sent; later overflows only return false.
    if (m_top >= m_capacity) {
        if (!m_overflow) {
            m_overflow = true;
            status = EngineStatus::NoMove;
            if (!m_quiet) {
                m_trace.push_back("ERROR: Zugstapel Ueberlauf");
                fireTrace();
            }
        }
        return false;
    }
    m_stack[static_cast<std::size_t>(m_top++)] = m;
    return true;
}

int TMiniMax::Search::orderingBonus(Square from, Square to) const
{
    const EngineLineMove mv{from, to};
    // Ordering knows squares only: every promotion of the variation's move
    // gets the bonus, as the killers do.
    if (m_ply < m_pvLength[0]) {
        const auto& pv = m_pv[0][static_cast<std::size_t>(m_ply)];
        if (pv.from == from && pv.to == to) return 500;
    }
    const auto& k = m_killers[static_cast<std::size_t>(m_ply)];
    if (k[0] == mv) return 250;
    if (k[1] == mv) return 150;
    return 0;
}

void TMiniMax::Search::addQuiet(Square from, Square to, int kind, int promotion, int castle, int ep)
{
    EngineMove m;
    m.from = static_cast<std::uint8_t>(from);
    m.to = static_cast<std::uint8_t>(to);
    m.promotion = static_cast<std::uint8_t>(promotion);
    m.castleKind = static_cast<std::uint8_t>(castle);
    m.epSquare = static_cast<std::uint8_t>(ep);
    m.score = static_cast<std::int16_t>(orderingBonus(from, to));
    // Mobility counts only quiet bishop and rook moves that reached the stack. It goes into the
    // slot the child ply's evaluation reads as its own.
    if (push(m) && (kind == kBishop || kind == kRook))
        m_mobility[static_cast<std::size_t>(m_ply + 1)] += kCentre[static_cast<std::size_t>(to)];
}

void TMiniMax::Search::addCapture(Square from, Square to, int kind, int victim, int promotion)
{
    // A king is never taken as a move. A position where it could be is caught by evaluate at the
    // node where the capture would be made.
    if (victim == kKing) return;
    // Most valuable victim, least valuable attacker: a pawn taking a rook scores 500 - 100/8 =
    // 488, and a queen taking a pawn 100 - 900/8 = -12. A capture on the destination of the move
    // before the last adds 300.
    int score = kPieceValue[static_cast<std::size_t>(victim)] -
                kPieceValue[static_cast<std::size_t>(kind)] / 8;
    if (m_ply >= 1 && to == m_lastTo[static_cast<std::size_t>(m_ply - 1)]) score += 300;
    score += orderingBonus(from, to);
    EngineMove m;
    m.from = static_cast<std::uint8_t>(from);
    m.to = static_cast<std::uint8_t>(to);
    m.captured = static_cast<std::uint8_t>(victim);
    m.promotion = static_cast<std::uint8_t>(promotion);
    m.score = static_cast<std::int16_t>(score);
    push(m);
}

void TMiniMax::Search::generatePawn(Square sq, bool full)
{
    static constexpr std::array<int, 4> kPromotions = {kQueen, kKnight, kBishop, kRook};
    const int s = m_side;
    const int rank = rankOf(sq);
    // lastRankBefore is the rank from which a step promotes; startRank allows the double step.
    const int lastRankBefore = s == 1 ? 7 : 2;
    const int startRank = s == 1 ? 2 : 7;
    const Square ahead = sq + 10 * s;
    if (m_board[ahead] == kEmpty) {
        // Promotions are made even when full is false, so the capture-only tail sees them. Each
        // promoting step yields four moves, queen first.
        if (rank == lastRankBefore) {
            for (int promo : kPromotions)
                addQuiet(sq, ahead, kPawn, promo);
        } else if (full) {
            addQuiet(sq, ahead, kPawn);
            if (rank == startRank && m_board[sq + 20 * s] == kEmpty)
                addQuiet(sq, sq + 20 * s, kPawn, 0, 0, ahead);
        }
    }
    // For Black s is -1, so the offsets become -11 and -9. The sign test skips empty squares and
    // own pieces, and the border is excluded first.
    for (int offset : {11, 9}) {
        const Square to = sq + offset * s;
        const int q = m_board[to];
        if (q == kBorder || q * s >= 0) continue;
        if (rank == lastRankBefore) {
            for (int promo : kPromotions)
                addCapture(sq, to, kPawn, std::abs(q), promo);
        } else {
            addCapture(sq, to, kPawn, std::abs(q));
        }
    }
}

void TMiniMax::Search::generateCastling()
{
    const int s = m_side;
    const int base = s == 1 ? 20 : 90;
    const Square k = base + 5;
    // Standard castling needs the king on 25 or 95 with m_moved still 0.
    if (m_board[k] != kKing * s || m_moved[k] != 0) return;
    const Square h = base + 8, f = base + 6, g = base + 7;
    // King side needs F and G empty and the king, F and G unattacked. Queen side needs B, C and D
    // empty but tests only the king, D and C for attacks. Kinds 1 and 2 tell makeMove which rook
    // to move.
    if (m_board[h] == kRook * s && m_moved[h] == 0 && m_board[f] == kEmpty &&
        m_board[g] == kEmpty && !attackedBy(m_board, k, -s) && !attackedBy(m_board, f, -s) &&
        !attackedBy(m_board, g, -s))
        addQuiet(k, g, kKing, 0, 1);
    const Square a = base + 1, b = base + 2, c = base + 3, d = base + 4;
    if (m_board[a] == kRook * s && m_moved[a] == 0 && m_board[d] == kEmpty &&
        m_board[c] == kEmpty && m_board[b] == kEmpty && !attackedBy(m_board, k, -s) &&
        !attackedBy(m_board, d, -s) && !attackedBy(m_board, c, -s))
        addQuiet(k, c, kKing, 0, 2);
}

void TMiniMax::Search::generateCastling960()
{
    const int s = m_side;
    // In Chess960 the king and rooks start on any back-rank square, so the ranges are built from
    // the actual squares; the king still lands on G or C and the rook on F or D.
    const Square k = s == 1 ? m_fischer.WhiteKing : m_fischer.BlackKing;
    if (!validRookSquare(k, s) || m_board[k] != kKing * s || m_moved[k] != 0) return;
    const int base = s == 1 ? 20 : 90;
    // clear ignores the king and the castling rook, which may stand inside the range they vacate.
    auto clear = [&](Square lo, Square hi, Square rook) {
        for (Square x = lo; x <= hi; ++x)
            if (x != k && x != rook && m_board[x] != kEmpty) return false;
        return true;
    };
    auto safe = [&](Square lo, Square hi) {
        for (Square x = lo; x <= hi; ++x)
            if (attackedBy(m_board, x, -s)) return false;
        return true;
    };
    const Square kingRook = s == 1 ? m_fischer.WhiteKingRook : m_fischer.BlackKingRook;
    if (validRookSquare(kingRook, s) && m_board[kingRook] == kRook * s && m_moved[kingRook] == 0) {
        const Square f = base + 6, g = base + 7;
        // Every square from the king to G, both ends included, must be unattacked. For example,
        // king 22 with rook 24 needs 22..27 safe and 23, 25, 26 and 27 empty.
        if (safe(std::min(k, g), std::max(k, g)) && clear(std::min(k + 1, f), g, kingRook))
            addQuiet(k, g, kKing, 0, 3);
    }
    const Square queenRook = s == 1 ? m_fischer.WhiteQueenRook : m_fischer.BlackQueenRook;
    if (validRookSquare(queenRook, s) && m_board[queenRook] == kRook * s &&
        m_moved[queenRook] == 0) {
        const Square c = base + 3, d = base + 4;
        // The empty range spans the king, C, D and the rook. For example, king 26 with rook 21
        // needs 22..25 empty, and 23..26 unattacked.
        if (safe(std::min(k, c), std::max(k, c)) &&
            clear(std::min({k, c, queenRook}), std::max({k, c, d}), queenRook))
            addQuiet(k, c, kKing, 0, 4);
    }
}

void TMiniMax::Search::generate(bool full)
{
    const auto ply = static_cast<std::size_t>(m_ply);
    // This ply's moves start where the parent's list ended, overwriting stale entries from earlier
    // siblings' subtrees.
    m_top = m_moveStart[ply];
    m_mobility[ply + 1] = 0;
    const int s = m_side;
    // The scan stops as soon as the stack overflows.
    for (Square sq = 21; sq <= 98 && !m_overflow; ++sq) {
        const int p = m_board[sq];
        if (p == kEmpty || p == kBorder || p * s < 0) continue;
        const int kind = p * s;
        if (kind == kPawn) {
            generatePawn(sq, full);
            continue;
        }
        const DirectionRange& r = kRanges[static_cast<std::size_t>(kind)];
        for (int k = r.first; k <= r.last; ++k) {
            const int d = kDirections[static_cast<std::size_t>(k)];
            // Steps along one direction: an empty square adds a quiet move and continues only for
            // sliders, an enemy piece adds a capture, and any piece or the border ends the ray.
            for (Square to = sq + d;; to += d) {
                const int q = m_board[to];
                if (q == kEmpty) {
                    if (full) addQuiet(sq, to, kind);
                    if (r.slides) continue;
                } else if (q != kBorder && q * s < 0) {
                    addCapture(sq, to, kind, std::abs(q));
                }
                break;
            }
        }
    }
    // En passant: own pawns 9 or 11 behind the target may capture, and the captured pawn stands 10
    // back. For White with target 76, the pawns are on 67 or 65 and the captured pawn on 66.
    const Square t = m_epTarget[ply];
    if (t != 0 && !m_overflow) {
        for (int offset : {9, 11}) {
            const Square from = t - offset * s;
            if (m_board[from] != kPawn * s) continue;
            EngineMove m;
            m.from = static_cast<std::uint8_t>(from);
            m.to = static_cast<std::uint8_t>(t);
            m.captured = kPawn;
            m.epSquare = static_cast<std::uint8_t>(t - 10 * s);
            m.score = 100;
            push(m);
        }
    }
    // Castling is generated whether or not full is set.
    if (!m_overflow) {
        if (m_chess960)
            generateCastling960();
        else
            generateCastling();
    }
    // Closes this ply's range; pick and engineLegal read exactly these bounds.
    m_moveStart[ply + 1] = m_top;
}

int TMiniMax::Search::pick()
{
    const auto ply = static_cast<std::size_t>(m_ply);
    // Selection instead of a sort: each call scans the ply's range for the highest score and marks
    // the winner, so scores 488, 0, 250 come out as 488, 250, 0, and then -1 ends the loop.
    int best = -1;
    int bestScore = kPicked;
    for (int i = m_moveStart[ply]; i < m_moveStart[ply + 1]; ++i) {
        const int score = m_stack[static_cast<std::size_t>(i)].score;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best >= 0) m_stack[static_cast<std::size_t>(best)].score = kPicked;
    return best;
}

// ------------------------------------------------------ making moves

void TMiniMax::Search::makeMove(const EngineMove& m)
{
    const int s = m_side;
    // Raises ply first; the slot ply describes the position after the move.
    const auto ply = static_cast<std::size_t>(++m_ply);
    m_lastTo[ply] = m.to;
    m_epTarget[ply] = 0;
    // Material is stored from the next mover's view, so the parent's value is negated and anything
    // the mover gains is subtracted.
    m_material[ply] = -m_material[ply - 1];
    m_nonPawn[ply] = m_nonPawn[ply - 1];
    // Both squares are counted, so the castling tests and development terms see a square as moved
    // once a piece has left or entered it; unmakeMove subtracts the same two.
    ++m_moved[m.from];
    ++m_moved[m.to];
    m_castledBefore[ply] = m_castled[static_cast<std::size_t>(sideIndex(s))];

    // epSquare has two uses. On an en-passant capture it names the occupied square of the passed
    // pawn, which is removed. On a double step it names the empty square passed over, which
    // becomes the reply's target.
    if (m.epSquare != 0) {
        if (m_board[m.epSquare] != kEmpty) {
            m_board[m.epSquare] = kEmpty;
            m_material[ply] -= kPieceValue[kPawn];
        } else {
            m_epTarget[ply] = m.epSquare;
        }
    } else if (m.captured != 0) {
        m_material[ply] -= kPieceValue[m.captured];
        if (m.captured != kPawn) m_nonPawn[ply] -= kPieceValue[m.captured];
    }

    const int piece = m_board[m.from];
    const int base = s == 1 ? 20 : 90;
    if (m.castleKind >= 3) {
        // The king may land on the rook's square or the rook on the king's,
        // so both leave before either arrives.
        const Square rookFrom =
            m.castleKind == 3 ? (s == 1 ? m_fischer.WhiteKingRook : m_fischer.BlackKingRook)
                              : (s == 1 ? m_fischer.WhiteQueenRook : m_fischer.BlackQueenRook);
        const Square rookTo = base + (m.castleKind == 3 ? 6 : 4);
        m_board[m.from] = kEmpty;
        m_board[rookFrom] = kEmpty;
        m_board[m.to] = piece;
        m_board[rookTo] = kRook * s;
    } else {
        m_board[m.from] = kEmpty;
        m_board[m.to] = piece;
        // Standard castling: kind 1 moves the H rook to F, and kind 2 moves the A rook to D.
        if (m.castleKind == 1) {
            m_board[base + 8] = kEmpty;
            m_board[base + 6] = kRook * s;
        } else if (m.castleKind == 2) {
            m_board[base + 1] = kEmpty;
            m_board[base + 4] = kRook * s;
        }
    }
    // For example, a queen promotion adds 100 - 900 = -800 to the next mover's material and 900 to
    // the non-pawn total.
    if (m.promotion != 0) {
        m_board[m.to] = m.promotion * s;
        m_material[ply] += kPieceValue[kPawn] - kPieceValue[m.promotion];
        m_nonPawn[ply] += kPieceValue[m.promotion];
    }
    if (m.castleKind != 0) m_castled[static_cast<std::size_t>(sideIndex(s))] = 1;
    if (piece == kKing * s) m_kingSq[static_cast<std::size_t>(sideIndex(s))] = m.to;
    m_side = -s;
}

void TMiniMax::Search::unmakeMove(const EngineMove& m)
{
    // Flips the side back first, so s is the mover of the move being undone. The per-ply slots
    // need no restoring, because the next makeMove at this ply rebuilds them.
    m_side = -m_side;
    const int s = m_side;
    const auto ply = static_cast<std::size_t>(m_ply);
    --m_moved[m.from];
    --m_moved[m.to];
    // After a promotion the square holds the new piece, so the pawn is rebuilt from the side
    // instead.
    const int piece = m.promotion != 0 ? kPawn * s : m_board[m.to];
    const int base = s == 1 ? 20 : 90;
    if (m.castleKind >= 3) {
        const Square rookFrom =
            m.castleKind == 3 ? (s == 1 ? m_fischer.WhiteKingRook : m_fischer.BlackKingRook)
                              : (s == 1 ? m_fischer.WhiteQueenRook : m_fischer.BlackQueenRook);
        const Square rookTo = base + (m.castleKind == 3 ? 6 : 4);
        // The mirror of makeMove's order: both arrival squares are cleared before king and rook
        // return, as the squares may overlap.
        m_board[m.to] = kEmpty;
        m_board[rookTo] = kEmpty;
        m_board[rookFrom] = kRook * s;
        m_board[m.from] = piece;
    } else {
        m_board[m.to] = kEmpty;
        m_board[m.from] = piece;
        // An en-passant capture puts the enemy pawn back beside the destination, which stays
        // empty; a double step has no capture and restores nothing.
        if (m.epSquare != 0 && m.captured != 0)
            m_board[m.epSquare] = -kPawn * s;
        else if (m.captured != 0)
            m_board[m.to] = -m.captured * s;
        if (m.castleKind == 1) {
            m_board[base + 6] = kEmpty;
            m_board[base + 8] = kRook * s;
        } else if (m.castleKind == 2) {
            m_board[base + 4] = kEmpty;
            m_board[base + 1] = kRook * s;
        }
    }
    m_castled[static_cast<std::size_t>(sideIndex(s))] = m_castledBefore[ply];
    if (piece == kKing * s) m_kingSq[static_cast<std::size_t>(sideIndex(s))] = m.from;
    --m_ply;
}

// ------------------------------------------------------------ evaluation

void TMiniMax::Search::computePawnStructure()
{
    m_whitePawnAttacks.fill(0);
    m_blackPawnAttacks.fill(0);
    m_whitePawnsOnFile.fill(0);
    m_blackPawnsOnFile.fill(0);
    m_whiteRooksOnFile.fill(0);
    m_blackRooksOnFile.fill(0);
    // Counts how many pawns of each colour attack every square, and how many pawns and rooks of
    // each colour stand on each file 1..8.
    for (Square sq = 21; sq <= 98; ++sq) {
        switch (m_board[sq]) {
        case kPawn:
            ++m_whitePawnAttacks[sq + 9];
            ++m_whitePawnAttacks[sq + 11];
            ++m_whitePawnsOnFile[fileOf(sq)];
            break;
        case -kPawn:
            ++m_blackPawnAttacks[sq - 9];
            ++m_blackPawnAttacks[sq - 11];
            ++m_blackPawnsOnFile[fileOf(sq)];
            break;
        case kRook:
            ++m_whiteRooksOnFile[fileOf(sq)];
            break;
        case -kRook:
            ++m_blackRooksOnFile[fileOf(sq)];
            break;
        default:
            break;
        }
    }
}

int TMiniMax::Search::whitePawn(Square sq, int npm, int development) const
{
    const int file = fileOf(sq);
    // row is the rank plus 1, so a pawn on rank 2 has row 3 and one on rank 7 has row 8.
    const int row = rankOf(sq) + 1;
    int v;
    // Above 2700 of combined non-pawn material the square table applies, and pawns on files A, B,
    // F, G and H beyond rank 3 lose 15 while development is under 4. Otherwise the base is 4 per
    // row.
    if (npm > 2700) {
        v = kWhitePawn[sq];
        if (development < 4 && (file <= 2 || file >= 6) && row > 4) v -= 15;
    } else {
        v = 4 * row;
    }
    const int own = m_whitePawnsOnFile[file];
    // Isolated (no own pawn on either neighbouring file) costs 12, and 12 more when doubled.
    // Doubling alone costs 15 as well, so a doubled isolated pawn loses 39 in all.
    if (m_whitePawnsOnFile[file - 1] == 0 && m_whitePawnsOnFile[file + 1] == 0) {
        v -= 12;
        if (own >= 2) v -= 12;
    }
    if (own >= 2) v -= 15;
    const Square front = sq + 10;
    // Supported means an own pawn guards this square or the one in front; it adds row.
    const bool supported = m_whitePawnAttacks[sq] > 0 || m_whitePawnAttacks[front] > 0;
    if (supported) v += row;
    // An enemy pawn on the file ends the scoring here, so only pawns on files free of enemy pawns
    // get the backward and passed terms.
    if (m_blackPawnsOnFile[file] > 0) return v;
    // Backward: not guarded where it stands, and the square ahead is attacked by more enemy pawns
    // than own ones. An enemy rook on the file costs 8 more.
    if (m_whitePawnAttacks[sq] == 0 && m_blackPawnAttacks[front] > m_whitePawnAttacks[front]) {
        v -= 10;
        if (m_blackRooksOnFile[file] > 0) v -= 8;
        return v;
    }
    // Counts as passed only if no Black pawn attacks this square or any square ahead of it up to
    // rank 6.
    for (Square t = sq; rankOf(t) <= 6; t += 10)
        if (m_blackPawnAttacks[t] > 0) return v;
    // Passed pawns weigh more as pieces leave. Below 2700, a rank 6 pawn (row 7) gains 112, 14
    // more with an own rook on the file, and 56 more when no pieces remain.
    if (npm < 2700) {
        v += 16 * row;
        if (m_whiteRooksOnFile[file] > 0) v += 2 * row;
        if (m_blackRooksOnFile[file] > 0) v -= 2 * row;
        if (npm == 0) v += 8 * row;
        if (supported) v += 4 * row;
        // Loses 4 per row when a Black piece stands on the square ahead and no own pawn guards it.
        if (m_board[front] < 0 && m_whitePawnAttacks[front] == 0) v -= 4 * row;
    } else {
        v += 8 * row;
        if (supported) v += 2 * row;
    }
    return v;
}

// The mirror image of whitePawn, from Black's view (the caller subtracts it).
// The blockade term is as the engine has always had it: it looks for a Black
// piece in front, where White's looks for an enemy one.
int TMiniMax::Search::blackPawn(Square sq, int npm, int development) const
{
    const int file = fileOf(sq);
    // Counted from Black's side as 10 minus the rank, so rank 7 gives 3 and rank 2 gives 8,
    // matching whitePawn's rows.
    const int row = 10 - rankOf(sq);
    int v;
    if (npm > 2700) {
        v = kBlackPawn[sq];
        if (development < 4 && (file <= 2 || file >= 6) && row > 4) v -= 15;
    } else {
        v = 4 * row;
    }
    const int own = m_blackPawnsOnFile[file];
    if (m_blackPawnsOnFile[file - 1] == 0 && m_blackPawnsOnFile[file + 1] == 0) {
        v -= 12;
        if (own >= 2) v -= 12;
    }
    if (own >= 2) v -= 15;
    const Square front = sq - 10;
    const bool supported = m_blackPawnAttacks[sq] > 0 || m_blackPawnAttacks[front] > 0;
    if (supported) v += row;
    if (m_whitePawnsOnFile[file] > 0) return v;
    if (m_blackPawnAttacks[sq] == 0 && m_whitePawnAttacks[front] > m_blackPawnAttacks[front]) {
        v -= 10;
        if (m_whiteRooksOnFile[file] > 0) v -= 8;
        return v;
    }
    // Scans down to rank 3, the mirror of White's scan up to rank 6.
    for (Square t = sq; rankOf(t) >= 3; t -= 10)
        if (m_whitePawnAttacks[t] > 0) return v;
    if (npm < 2700) {
        v += 16 * row;
        if (m_blackRooksOnFile[file] > 0) v += 2 * row;
        if (m_whiteRooksOnFile[file] > 0) v -= 2 * row;
        if (npm == 0) v += 8 * row;
        if (supported) v += 4 * row;
        if (m_board[front] < 0 && m_blackPawnAttacks[front] == 0) v -= 4 * row;
    } else {
        v += 8 * row;
        if (supported) v += 2 * row;
    }
    return v;
}

int TMiniMax::Search::evaluate(int alpha, int beta)
{
    const int s = m_side;
    const auto ply = static_cast<std::size_t>(m_ply);
    const Square enemyKing = king(-s);
    // If the side to move can take the enemy king, the previous move was illegal. kInfinity - ply
    // makes the parent see it as its worst possible score.
    if (enemyKing != 0 && attackedBy(m_board, enemyKing, s)) return kInfinity - m_ply;
    // search and rootSearch read m_inCheck right after this call.
    m_inCheck = sideToMoveInCheck();

    const int material = m_material[ply];
    const int npm = m_nonPawn[ply];
    // Lazy cut: with more than 700 of non-pawn material and material more than 350 outside the
    // window, the positional terms are skipped. With alpha 0 and material -400, -400 is returned
    // at once.
    if (npm > 700 && (material < alpha - 350 || material > beta + 350)) return material;

    computePawnStructure();
    const auto& mv = m_moved;
    // Development adds the castled flag to the moved marks of the B, C, F and G back-rank squares;
    // the pawn and queen terms compare it with 4.
    const int devWhite = m_castled[0] + (mv[22] > 0) + (mv[23] > 0) + (mv[26] > 0) + (mv[27] > 0);
    const int devBlack = m_castled[1] + (mv[92] > 0) + (mv[93] > 0) + (mv[96] > 0) + (mv[97] > 0);
    const Square wk = m_kingSq[0];
    const Square bk = m_kingSq[1];

    // p collects the positional terms from White's view; it is negated at the end when Black is to
    // move.
    int p = 0;
    int pawns = 0;
    int whiteBishops = 0, blackBishops = 0;
    int whiteRooksHigh = 0, blackRooksLow = 0;
    for (Square sq = 21; sq <= 98; ++sq) {
        const int piece = m_board[sq];
        if (piece == kEmpty || piece == kBorder) continue;
        const int rank = rankOf(sq);
        const int file = fileOf(sq);
        switch (piece) {
        case kPawn:
            p += whitePawn(sq, npm, devWhite);
            ++pawns;
            break;
        case -kPawn:
            p -= blackPawn(sq, npm, devBlack);
            ++pawns;
            break;
        case kKnight:
            p += kCentre[sq] / 2;
            break;
        case -kKnight:
            p -= kCentre[sq] / 2;
            break;
        case kBishop:
            ++whiteBishops;
            // A bishop on D3 or E3 in front of its own pawn on D2 or E2 blocks that pawn and costs
            // 20.
            if ((sq == 44 || sq == 45) && m_board[sq - 10] == kPawn) p -= 20;
            break;
        case -kBishop:
            ++blackBishops;
            if ((sq == 74 || sq == 75) && m_board[sq + 10] == -kPawn) p += 20;
            break;
        case kRook:
            if (rank >= 7) ++whiteRooksHigh;
            // Rooks gain 4 on the C, D and E files, 8 on a file without enemy pawns, and 5 more
            // when the file has no pawns at all.
            if (file >= 3 && file <= 5) p += 4;
            if (m_blackPawnsOnFile[file] == 0) {
                p += 8;
                if (m_whitePawnsOnFile[file] == 0) p += 5;
            }
            break;
        case -kRook:
            if (rank <= 2) ++blackRooksLow;
            if (file >= 3 && file <= 5) p -= 4;
            if (m_whitePawnsOnFile[file] == 0) {
                p -= 8;
                if (m_blackPawnsOnFile[file] == 0) p -= 5;
            }
            break;
        case kQueen:
            // Before development reaches 4, a queen off its back rank costs 15. Afterwards it
            // loses 2 per step of rank plus file distance to the enemy king, so 5 steps cost 10.
            if (devWhite < 4) {
                if (rank != 1) p -= 15;
            } else if (bk != 0) {
                p -= 2 * (std::abs(rank - rankOf(bk)) + std::abs(file - fileOf(bk)));
            }
            break;
        case -kQueen:
            if (devBlack < 4) {
                if (rank != 8) p += 15;
            } else if (wk != 0) {
                p += 2 * (std::abs(rank - rankOf(wk)) + std::abs(file - fileOf(wk)));
            }
            break;
        case kKing:
            // Below 2700 the king is drawn to the centre. Above it, the king is pushed away from
            // the centre, fined 35 for a moved king or two moved rooks before castling, rewarded
            // for own pawns one and two ranks ahead, and fined 12 per nearby file where only enemy
            // rooks stand.
            if (npm < 2700) {
                p += kCentre[sq];
            } else {
                if (m_castled[0] == 0 && (mv[25] > 0 || (mv[28] > 0 && mv[21] > 0))) p -= 35;
                p -= 4 * kCentre[sq];
                for (int df = -1; df <= 1; ++df) {
                    if (file + df < 1 || file + df > 8) continue;
                    if (m_board[sq + 10 + df] == kPawn) p += 15;
                    if (m_board[sq + 20 + df] == kPawn) p += 6;
                    if (m_blackPawnsOnFile[file + df] == 0 && m_blackRooksOnFile[file + df] > 0)
                        p -= 12;
                }
            }
            break;
        case -kKing:
            if (npm < 2700) {
                p -= kCentre[sq];
            } else {
                if (m_castled[1] == 0 && (mv[95] > 0 || (mv[98] > 0 && mv[91] > 0))) p += 35;
                p += 4 * kCentre[sq];
                for (int df = -1; df <= 1; ++df) {
                    if (file + df < 1 || file + df > 8) continue;
                    if (m_board[sq - 10 + df] == -kPawn) p -= 15;
                    if (m_board[sq - 20 + df] == -kPawn) p -= 6;
                    if (m_whitePawnsOnFile[file + df] == 0 && m_whiteRooksOnFile[file + df] > 0)
                        p += 12;
                }
            }
            break;
        default:
            break;
        }
    }
    // Kings in opposition: the side that must move gives way.
    if (npm < 2700 && wk != 0 && bk != 0) {
        // On the same file two ranks apart the squares differ by 20; on the same rank two files
        // apart, by 2. The side to move pays 10, or 30 with no pieces left.
        const int diff = std::abs(wk - bk);
        if (diff == 20 || diff == 2) {
            const int penalty = npm == 0 ? 30 : 10;
            p += s == 1 ? -penalty : penalty;
        }
    }

    // With no pawns on the board, the score is 0 for at most 350 of non-pawn material, for exactly
    // 650 (two 325-point pieces), or for a material gap under 100 with at most 700.
    if (pawns == 0) {
        if (npm <= 350 || npm == 650) return 0;
        if (std::abs(material) < 100 && npm <= 700) return 0;
    }

    // The bishop pair is worth 15 to either side.
    if (whiteBishops >= 2) p += 15;
    if (blackBishops >= 2) p -= 15;
    // Rooks on rank 7 or 8 earn 10 when the enemy king is also on those ranks, and 35 for two or
    // more.
    if (whiteRooksHigh > 0 && bk != 0 && rankOf(bk) >= 7) {
        p += 10;
        if (whiteRooksHigh >= 2) p += 25;
    }
    if (blackRooksLow > 0 && wk != 0 && rankOf(wk) <= 2) {
        p -= 10;
        if (blackRooksLow >= 2) p -= 25;
    }

    if (s == -1) p = -p;
    // From ply 1 on, the slot written by the last generate at this ply minus the slot written by
    // the parent's generate is divided by 16 and taken off.
    if (m_ply >= 1) p -= (m_mobility[ply + 1] - m_mobility[ply]) / 16;
    return material + p;
}

// ---------------------------------------------------------------- search

void TMiniMax::Search::storePv(const EngineMove& m)
{
    // Row ply becomes this move followed by the child's row, cut to fit 32 entries; with a 3-move
    // child line the new length is 4.
    const auto ply = static_cast<std::size_t>(m_ply);
    auto& row = m_pv[ply];
    row[0] = EngineLineMove{m.from, m.to, m.promotion, m.castleKind};
    int n = 1;
    if (ply + 1 < m_pv.size()) {
        const int tail = std::min(m_pvLength[ply + 1], static_cast<int>(row.size()) - 1);
        std::copy_n(m_pv[ply + 1].begin(), tail, row.begin() + 1);
        n += tail;
    }
    m_pvLength[ply] = n;
}

int TMiniMax::Search::search(int alpha, int beta, int depth)
{
    ++m_nodes;
    const auto ply = static_cast<std::size_t>(m_ply);
    // Clears this ply's line so that a node which improves nothing leaves no stale variation for
    // storePv at the parent.
    m_pvLength[ply] = 0;
    const int v = evaluate(alpha, beta);
    const bool inCheck = m_inCheck;

    // A check extends the search by one while m_ply + depth stays within m_maxPly + 1. When the
    // last two moves landed on the same square, the search extends from ply 2 on, within m_maxPly,
    // and only if v lies within 150 of the window.
    if (inCheck && m_ply + depth < m_maxPly + 1)
        ++depth;
    else if (m_ply >= 2 && m_ply + depth < m_maxPly && m_lastTo[ply] == m_lastTo[ply - 1] &&
             alpha - 150 <= v && v <= beta + 150)
        ++depth;

    // Returns the static score when stopped, deeper than 5 plies into the capture tail, at the ply
    // limit, or when the enemy king can be taken.
    if (stopped() || depth < -5 || v == kInfinity - m_ply || m_ply >= kMaxPly) return v;
    // Standing pat: at depth 1 or less (0 or less when in check), a score already at beta ends the
    // node.
    if (v >= beta && depth + (inCheck ? 1 : 0) <= 1) return v;

    // Generates every move only while depth remains; below that, best starts at the static score
    // so the side may decline every capture.
    generate(depth > 0);
    if (m_overflow) return v;
    int best = depth > 0 ? -kInfinity : v;
    int i;
    while ((i = pick()) >= 0) {
        const EngineMove m = m_stack[static_cast<std::size_t>(i)];
        makeMove(m);
        const int value = -search(-beta, -alpha, depth - 1);
        unmakeMove(m);
        // On a stop the partial best is returned at once; callers test stopped() themselves before
        // using it.
        if (stopped()) return best;
        if (value > best) {
            best = value;
            if (value >= beta) {
                if (depth > 0) storePv(m);
                auto& k = m_killers[ply];
                k[1] = k[0];
                k[0] = EngineLineMove{m.from, m.to};
                break;
            }
            if (value > alpha) {
                if (depth > 0) storePv(m);
                alpha = value;
            }
        }
    }
    // If every move let the king be taken, best is exactly -(kInfinity - (ply + 1)). Without check
    // that is stalemate and scores 0; in check it stays as the mate score.
    if (best == -(kInfinity - (m_ply + 1)) && !inCheck) return 0;
    return best;
}

std::string TMiniMax::Search::pvText() const
{
    // Gives text such as "E2-E4 E7-E5 ", with a trailing space and no promotion piece.
    std::string text;
    for (int i = 0; i < m_pvLength[0]; ++i) {
        const auto& mv = m_pv[0][static_cast<std::size_t>(i)];
        text += EngineSquareName(mv.from);
        text += '-';
        text += EngineSquareName(mv.to);
        text += ' ';
    }
    return text;
}

std::vector<EngineLineMove> TMiniMax::Search::rootLine() const
{
    return {m_pv[0].begin(), m_pv[0].begin() + m_pvLength[0]};
}

void TMiniMax::Search::fireTrace()
{
    // Joins the trace lines with newlines for OnTrace; nothing is built when no handler is set.
    if (!m_owner.OnTrace) return;
    std::string text;
    for (std::size_t i = 0; i < m_trace.size(); ++i) {
        if (i > 0) text += '\n';
        text += m_trace[i];
    }
    m_owner.fireTrace(text);
}

void TMiniMax::Search::rootSearch(int depth, bool quiet)
{
    m_quiet = quiet;
    m_ply = 0;
    m_rootCount = 0;
    m_rootAlpha = -kInfinity;
    // A position where the side to move can take the enemy king is not searched: the root list
    // stays empty, and report then gives NoMove.
    const int v = evaluate(-kInfinity, kInfinity);
    if (v == kInfinity) return;
    const bool inCheck = m_inCheck;
    m_nodes = 0;
    // The root list is generated once and reused by every iteration; only its order changes.
    generate(true);
    m_rootCount = m_moveStart[1] - m_moveStart[0];

    const bool english = m_owner.English;
    int alpha = -kInfinity;
    int beta = kInfinity;
    int finished = 0;
    // From depth 2 on, the window is set 100 either side of the previous score.
    for (int d = 1; d <= depth && !stopped(); ++d) {
        if (d > 1) {
            beta = alpha + 100;
            alpha = alpha - 100;
        }
        // Extensions may reach three plies past the nominal depth.
        m_maxPly = d + 3;
        for (int j = 0; j < m_rootCount; ++j) {
            const EngineMove m = m_stack[static_cast<std::size_t>(j)];
            makeMove(m);
            int value = -search(-beta, -alpha, d - 1);
            unmakeMove(m);
            if (stopped()) break;
            // The first move, which is the previous best, sets the score. A result outside the
            // window is searched again with that side open, and then alpha and beta become a null
            // window just above it.
            if (j == 0) {
                if (value < alpha || value >= beta) {
                    makeMove(m);
                    value = value < alpha ? -search(-value, kInfinity, d - 1)
                                          : -search(-kInfinity, -value, d - 1);
                    unmakeMove(m);
                    if (stopped()) break;
                }
                alpha = value;
                beta = value + 1;
                storePv(m);
                if (!quiet) {
                    std::string score = formatCentipawns(value);
                    // Turns the side-to-move score into White's view, so with Black to move 0.35
                    // shows as "-0.35".
                    if (m_side == -1) score = score.front() == '-' ? score.substr(1) : "-" + score;
                    m_trace[0] = std::string(english ? "Depth" : "Tiefe") + ": " +
                                 std::to_string(d) + "  " + (english ? "Value" : "Wert") + ": " +
                                 score;
                    m_trace[1] = pvText();
                    fireTrace();
                }
            } else if (value > alpha) {
                // A later move that beats the null window is searched again with its upper bound
                // open. If it still wins, it becomes the best and is rotated to the front,
                // shifting the moves before it down by one.
                makeMove(m);
                const int again = -search(-kInfinity, -value, d - 1);
                unmakeMove(m);
                if (stopped()) break;
                if (again > alpha) {
                    alpha = again;
                    beta = again + 1;
                    storePv(m);
                    if (!quiet) m_trace[1] = pvText();
                    fireTrace();
                    std::rotate(m_stack.begin(), m_stack.begin() + j, m_stack.begin() + j + 1);
                }
            }
        }
        // Only an iteration that was not stopped counts as finished.
        if (!stopped()) finished = d;
    }
    m_rootAlpha = alpha;

    if (m_overflow) return;
    if (finished == 0) {
        // Stopped before one full iteration: nothing is known about the moves.
        status = EngineStatus::NoMove;
        return;
    }
    // Every root move gave up the king: -31999 is the score of a reply that takes it at ply 1.
    if (alpha < -31998) {
        status = inCheck ? EngineStatus::Checkmated : EngineStatus::Stalemate;
        if (!quiet) {
            m_trace[1] = inCheck ? "MATT!" : "PATT!";
            fireTrace();
        }
    } else if (!quiet) {
        if (alpha < -31989) {
            m_trace[0] += "  Matt in " + std::to_string((alpha + 31999) / 2);
        } else if (alpha >= 31990) {
            const int n = (31998 - alpha) / 2;
            if (n == 0) {
                status = EngineStatus::MatesInOne;
                m_trace[0] = "Matt";
            } else {
                m_trace[0] += "  Matt in " + std::to_string(n);
            }
        }
        fireTrace();
    }
}

bool TMiniMax::Search::engineLegal(Square from, Square to, int promotionKind)
{
    // Looks only in the current ply's list, which is the root list after rootSearch, and never
    // matches Chess960 castling moves. With a promotion kind the matching promotion wins;
    // otherwise the first from/to match does, which is the queen when there are four.
    const auto ply = static_cast<std::size_t>(m_ply);
    int found = -1;
    for (int i = m_moveStart[ply]; i < m_moveStart[ply + 1]; ++i) {
        const EngineMove& e = m_stack[static_cast<std::size_t>(i)];
        if (e.from != from || e.to != to || e.castleKind >= 3) continue;
        if (found < 0) found = i;
        if (promotionKind != 0 && e.promotion == promotionKind) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    const EngineMove m = m_stack[static_cast<std::size_t>(found)];
    const int mover = m_side;
    // Tests legality by making the move and checking whether the mover's king is attacked; a side
    // without a king always passes.
    makeMove(m);
    const Square own = king(mover);
    const bool legal = own == 0 || !attackedBy(m_board, own, -mover);
    unmakeMove(m);
    if (!legal) status = EngineStatus::LeavesKingInCheck;
    return legal;
}

void TMiniMax::Search::applyRepetitionRule()
{
    // After a full stack or an early stop the list order says little.
    if (m_rootCount == 0 || status == EngineStatus::NoMove) return;
    // The score as line 0 shows it, turned back to the side to move's view:
    // the rule is about not repeating while ahead, whichever side that is.
    double score = 1000;
    // "Depth: 5  Value: 1.25" yields 1.25. A line ending in a mate note, or reading "Matt", does
    // not parse completely and leaves the score at 1000.
    const std::string& line = m_trace[0];
    const auto colon = line.rfind(':');
    std::string_view text = colon == std::string::npos ? std::string_view(line)
                                                       : std::string_view(line).substr(colon + 1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
        score = m_side == -1 ? -parsed : parsed;
    // Nothing changes unless the side to move is at least half a pawn ahead.
    if (score < 0.5) return;

    const EngineMove best = m_stack[0];
    // Acts only when the analysis two runs back had the same setup board and chose the same
    // from/to as now.
    if (m_analysisBefore.valid && m_analysisBefore.board == m_setupBoard &&
        m_analysisBefore.move == EngineLineMove{best.from, best.to}) {
        const int moverKind = std::abs(m_board[best.from]);
        const int moverValue = moverKind == kKing ? 1000 : kPieceValue[moverKind];
        // Testing alternatives must not leave status 3 behind for the move
        // that is finally reported.
        const EngineStatus saved = status;
        const int limit = std::min(m_rootCount, 80);
        for (int j = 1; j < limit; ++j) {
            const EngineMove& e = m_stack[static_cast<std::size_t>(j)];
            // An alternative among the first 80 qualifies when its ordering score plus 100 per
            // pawn of advantage exceeds the value of the piece the best move moves, with a king
            // counted as 1000. For example, a quiet move scored 0 at +1.25 against a pawn move
            // gives 0 - 100 + 125 > 0. The first legal one found goes to the front.
            if (e.score - moverValue + 100 * score > 0 && engineLegal(e.from, e.to, 0)) {
                std::rotate(m_stack.begin(), m_stack.begin() + j, m_stack.begin() + j + 1);
                break;
            }
        }
        status = saved;
    }
    // Shifts the memory by one: the previous analysis moves back, and this one, with whatever move
    // is now in front, becomes the last.
    m_analysisBefore = m_lastAnalysis;
    m_lastAnalysis = Remembered{true, m_setupBoard, EngineLineMove{m_stack[0].from, m_stack[0].to}};
}

TZug TMiniMax::Search::report(EngineStatus& st)
{
    // Starts from the setup TZug, so fields the engine does not set pass through unchanged.
    TZug r = m_setupZug;
    int chosen = m_rootCount > 0 ? 0 : -1;
    if (st == EngineStatus::NoMove && chosen == 0) {
        // After a full stack or an early stop the front of the root list is
        // the best move seen so far; it goes out only when it is legal.
        chosen = -1;
        for (int j = 0; j < m_rootCount && chosen < 0; ++j) {
            const EngineMove& e = m_stack[static_cast<std::size_t>(j)];
            const int mover = m_side;
            makeMove(e);
            const Square own = king(mover);
            if (own == 0 || !attackedBy(m_board, own, -mover)) chosen = j;
            unmakeMove(e);
        }
    }
    if (m_rootCount == 0) st = EngineStatus::NoMove;
    if (chosen < 0) {
        // Without a move, the from, to and capture fields are cleared and no castling is marked.
        r.FromSq = r.ToSq = r.EpCaptureSq = r.Promotion = r.Captured = 0;
        r.CastleKind = Castling::None;
        return r;
    }
    const EngineMove m = m_stack[static_cast<std::size_t>(chosen)];
    const int s = m_side;
    makeMove(m);
    r.FromSq = m.from;
    r.ToSq = m.to;
    // The engine's own move keeps the design's castling codes.
    r.CastleKind = static_cast<Castling>(m.castleKind);
    // Promotion and capture are given as signed piece codes: the new piece in the mover's colour,
    // the victim in the other colour.
    r.Promotion = m.promotion * s;
    r.Captured = -s * m.captured;
    // Only an en-passant capture carries both an epSquare and a capture, so it fills EpCaptureSq.
    // A double step passes its square on as the new EpSquare, and other moves set it to 0.
    if (m_epTarget[0] != 0 && m.captured != 0) {
        r.EpCaptureSq = m.epSquare;
        r.EpSquare = 0;
    } else {
        r.EpCaptureSq = 0;
        r.EpSquare = m.epSquare;
    }
    auto moved = [this](Square sq) { return isPlayingSquare(sq) && m_moved[sq] > 0; };
    const bool c960 = m_chess960;
    // Rights are cleared by square after the move is made, so a king or rook leaving its square
    // now, or a square already marked at setup, drops the matching bits.
    if (moved(c960 ? m_fischer.WhiteKing : 25)) r.CastleRights &= static_cast<std::uint8_t>(~0x06);
    if (moved(c960 ? m_fischer.WhiteQueenRook : 21))
        r.CastleRights &= static_cast<std::uint8_t>(~0x04);
    if (moved(c960 ? m_fischer.WhiteKingRook : 28))
        r.CastleRights &= static_cast<std::uint8_t>(~0x02);
    if (moved(c960 ? m_fischer.BlackKing : 95)) r.CastleRights &= static_cast<std::uint8_t>(~0x18);
    if (moved(c960 ? m_fischer.BlackQueenRook : 91))
        r.CastleRights &= static_cast<std::uint8_t>(~0x10);
    if (moved(c960 ? m_fischer.BlackKingRook : 98))
        r.CastleRights &= static_cast<std::uint8_t>(~0x08);
    r.SideToMove = -s;
    const Square enemy = king(-s);
    // GivesCheck only replaces Normal, so statuses such as MatesInOne are kept.
    if (st == EngineStatus::Normal && enemy != 0 && attackedBy(m_board, enemy, s))
        st = EngineStatus::GivesCheck;
    unmakeMove(m);
    return r;
}

// ------------------------------------------------------------- TMiniMax

TMiniMax::TMiniMax() : m_search(std::make_unique<Search>(*this, kMoveStackSize)) {}

TMiniMax::~TMiniMax()
{
    {
        // m_quit is set under the mutex so the worker cannot miss it between its test and its
        // wait; stop() then cuts short a running search before the join.
        std::lock_guard lock(m_workerMutex);
        m_quit = true;
    }
    stop();
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

bool TMiniMax::claim()
{
    bool expected = false;
    // Only one caller at a time gets the engine; while it is claimed, Analyse, startAnalyse,
    // IsMate and SuggestMove return false or 0 at once.
    if (!m_busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
    // Each new claim clears an earlier stop request.
    m_stopRequested.store(false, std::memory_order_relaxed);
    return true;
}

void TMiniMax::release()
{
    m_busy.store(false, std::memory_order_release);
}

void TMiniMax::stop()
{
    m_stopRequested.store(true, std::memory_order_relaxed);
}

void TMiniMax::fireTrace(const std::string& text)
{
    if (OnTrace) OnTrace(*this, text);
}

bool TMiniMax::Analyse(const TSchachbrett& board, const TZug& zug, std::uint8_t depth)
{
    if (!claim()) return false;
    // Runs on the calling thread; runAnalyse releases the claim before OnStop fires.
    runAnalyse(board, zug, depth);
    return true;
}

bool TMiniMax::startAnalyse(const TSchachbrett& board, const TZug& zug, std::uint8_t depth)
{
    if (!claim()) return false;
    {
        std::lock_guard lock(m_workerMutex);
        // The claim taken above travels with the job. runAnalyse releases it, or workerLoop does
        // if the engine quits before the job runs.
        m_job = Job{board, zug, depth};
        // One worker for the engine's life: a search started from OnStop on
        // the worker is picked up when the handler returns, so no thread is
        // ever left running on its own.
        if (!m_worker.joinable()) m_worker = std::thread([this] { workerLoop(); });
    }
    m_wake.notify_one();
    return true;
}

void TMiniMax::workerLoop()
{
    std::unique_lock lock(m_workerMutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || m_job.has_value(); });
        if (m_quit) {
            if (m_job) {
                m_job.reset();
                release();
            }
            m_idle.notify_all();
            return;
        }
        // The job is copied and the mutex dropped during the search, so startAnalyse from an
        // OnStop handler can queue the next job; m_workerActive tells wait() that a search is
        // under way.
        const Job job = *m_job;
        m_job.reset();
        m_workerActive = true;
        lock.unlock();
        runAnalyse(job.board, job.zug, job.depth);
        lock.lock();
        m_workerActive = false;
        m_idle.notify_all();
    }
}

void TMiniMax::wait()
{
    std::unique_lock lock(m_workerMutex);
    // The worker cannot wait for itself (a handler on it calling wait()).
    if (std::this_thread::get_id() == m_worker.get_id()) return;
    // Returns once no job is queued and none is running, or on quit.
    m_idle.wait(lock, [this] { return m_quit || (!m_job && !m_workerActive); });
}

void TMiniMax::runAnalyse(const TSchachbrett& board, const TZug& zug, std::uint8_t depth)
{
    Search& s = *m_search;
    // A depth of 0 is searched as 1.
    const int d = std::max<int>(1, depth);
    s.status = EngineStatus::Normal;
    s.setup(board, zug, FischerInfo);
    // OnSchach fires before the search when the side to move is in check.
    if (s.sideToMoveInCheck() && OnSchach) OnSchach(*this);
    s.rootSearch(d, false);
    s.applyRepetitionRule();
    // A mate or stalemate verdict from a run that was not stopped is taken again by a depth-1
    // search, whose status and trace are then reported.
    if ((s.status == EngineStatus::Checkmated || s.status == EngineStatus::Stalemate) &&
        !m_stopRequested.load(std::memory_order_relaxed)) {
        s.status = EngineStatus::Normal;
        s.rootSearch(1, false);
    }
    EngineResult r;
    r.status = s.status;
    r.zug = s.report(r.status);
    r.trace = s.trace();
    r.scoreText = formatCentipawns(s.rootScore());
    // The score text shows White's view, like the trace.
    if (s.side() == -1)
        r.scoreText = r.scoreText.front() == '-' ? r.scoreText.substr(1) : "-" + r.scoreText;
    r.principalVariation = s.rootLine();
    r.nodes = s.nodes();
    m_result = r.zug;
    m_status = r.status;
    m_finalTrace = r.trace;
    m_scoreText = r.scoreText;
    s.clearTrace();
    // The claim is released before OnStop so the handler can start the next analysis; the stored
    // result fields are already set by then.
    release();
    if (OnStop) OnStop(*this, std::move(r));
}

bool TMiniMax::IsMate(const TSchachbrett& board, const TZug& zug)
{
    if (!claim()) return false;
    Search& s = *m_search;
    s.status = EngineStatus::Normal;
    s.setup(board, zug, FischerInfo);
    // A quiet depth-1 search decides it: rootSearch marks Checkmated when every move leaves the
    // king capturable and the side is in check.
    s.rootSearch(1, true);
    const bool mate = s.status == EngineStatus::Checkmated;
    release();
    return mate;
}

Square TMiniMax::SuggestMove(const TSchachbrett& board, const TZug& zug, Square square)
{
    if (!claim()) return 0;
    Search& s = *m_search;
    s.status = EngineStatus::Normal;
    s.setup(board, zug, FischerInfo);
    Square answer = 0;
    // For a square holding a piece of the side to move, returns the destination of the first legal
    // root move from it; for any other square, the origin of the first legal move to it. The
    // search puts its best move at the front of the root list, and 0 means no such move or a busy
    // engine.
    if (isPlayingSquare(square)) {
        s.rootSearch(kSuggestDepth, true);
        const int piece = normalisedBoard(board)[square];
        const bool own = piece != kEmpty && piece * s.side() > 0;
        for (int j = 0; j < s.rootCount() && answer == 0; ++j) {
            const EngineMove& e = s.rootMove(j);
            if (own ? e.from != square : e.to != square) continue;
            if (s.engineLegal(e.from, e.to, 0)) answer = own ? e.to : e.from;
        }
    }
    release();
    return answer;
}

bool TMiniMax::IsCheck(const TSchachbrett& board, const TZug&) const
{
    // Checks both kings whatever the turn, and claims nothing, since it works only on a normalised
    // copy.
    const TSchachbrett b = normalisedBoard(board);
    const Square wk = firstKing(b, 1);
    const Square bk = firstKing(b, -1);
    return (wk != 0 && attackedBy(b, wk, -1)) || (bk != 0 && attackedBy(b, bk, 1));
}

std::uint64_t TMiniMax::nodes() const
{
    return m_search->nodes();
}

std::vector<EngineMove> TMiniMax::rootMoves() const
{
    std::vector<EngineMove> moves;
    // Copies the root list in the order the last search left it.
    for (int j = 0; j < m_search->rootCount(); ++j)
        moves.push_back(m_search->rootMove(j));
    return moves;
}

std::vector<EngineLineMove> TMiniMax::principalVariation() const
{
    return m_search->rootLine();
}

std::string TMiniMax::scoreText() const
{
    return m_scoreText;
}

std::string TMiniMax::finalTrace(int line) const
{
    // A line outside the stored range gives an empty string.
    if (line < 0 || line >= static_cast<int>(m_finalTrace.size())) return {};
    return m_finalTrace[static_cast<std::size_t>(line)];
}

} // namespace qv::chess
