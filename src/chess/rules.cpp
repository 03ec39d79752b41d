#include "chess/rules.h"

#include "chess/movetext.h"

#include <algorithm>
#include <cstdlib>

namespace qv::chess {

namespace {

constexpr bool isPlaying(Square sq)
{
    return sq >= 21 && sq <= 98 && sq % 10 >= 1 && sq % 10 <= 8;
}

// Any index a caller may hand us; everything outside the array reads as border.
inline Piece at(const TSchachbrett& board, Square sq)
{
    return (sq >= 0 && sq < 120) ? board[static_cast<std::size_t>(sq)] : kBorder;
}

inline bool isEnemy(Piece p, int side)
{
    return p != kBorder && p * side < 0;
}

inline int sideOf(const TZug& zug)
{
    return zug.SideToMove == 1 ? 1 : -1;
}

template <std::size_t N>
int slidingTargets(Square from, int side, const TSchachbrett& board, const std::array<int, N>& dirs,
                   TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    for (int d : dirs) {
        for (Square s = from + d;; s += d) {
            const Piece p = at(board, s);
            if (p == kBorder || p * side > 0) break;
            list->push_back(s);
            if (p != kEmpty) break;
        }
    }
    return 0;
}

template <std::size_t N>
void stepTargets(Square from, int side, const TSchachbrett& board,
                 const std::array<int, N>& offsets, TargetList& list)
{
    for (int d : offsets) {
        const Square s = from + d;
        const Piece p = at(board, s);
        if (p == kEmpty || isEnemy(p, side)) list.push_back(s);
    }
}

// Who stands where at the start of a Chess960 game, for one colour.
struct CastlePieces {
    Square king;
    Square kingRook;
    Square queenRook;
};

CastlePieces castlePiecesOf(const TFischerInfo& fi, int side)
{
    if (side == 1) return {fi.WhiteKing, fi.WhiteKingRook, fi.WhiteQueenRook};
    return {fi.BlackKing, fi.BlackKingRook, fi.BlackQueenRook};
}

// The Chess960 castlings of the king on `from` (targets negated).
void addChess960Castlings(Square from, const TZug& zug, const TSchachbrett& board,
                          const TFischerInfo& fi, TargetList& list)
{
    const int side = sideOf(zug);
    const CastlePieces cp = castlePiecesOf(fi, side);
    if (at(board, from) != kKing * side || from != cp.king) return;
    const Square base = side == 1 ? 20 : 90; // + file: c = 3, d = 4, f = 6, g = 7
    const Square c = base + 3, d = base + 4, f = base + 6, g = base + 7;
    const std::uint8_t kingBit = side == 1 ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = side == 1 ? kCastleWhiteQueen : kCastleBlackQueen;

    auto emptyExcept = [&](Square lo, Square hi, Square rook) {
        for (Square s = lo; s <= hi; ++s)
            if (s != from && s != rook && at(board, s) != kEmpty) return false;
        return true;
    };
    auto safe = [&](Square lo, Square hi) {
        for (Square s = lo; s <= hi; ++s)
            if (IsAttacked(s, side, board)) return false;
        return true;
    };

    if ((zug.CastleRights & kingBit) && at(board, cp.kingRook) == kRook * side) {
        if (safe(std::min(from, g), std::max(from, g)) &&
            emptyExcept(std::min(from + 1, f), g, cp.kingRook))
            list.push_back(-g);
    }
    if ((zug.CastleRights & queenBit) && at(board, cp.queenRook) == kRook * side) {
        if (safe(std::min(from, c), std::max(from, c)) &&
            emptyExcept(std::min({from, c, cp.queenRook}), std::max({from, c, d}), cp.queenRook))
            list.push_back(-c);
    }
}

int targetsOf(Piece kind, Square from, const TZug& zug, const TSchachbrett& board,
              const TFischerInfo* fi, bool chess960King, TargetList* list)
{
    const int side = sideOf(zug);
    switch (kind) {
    case kPawn:
        return PawnTargets(from, zug, board, list);
    case kRook:
        return RookTargets(from, side, board, list);
    case kBishop:
        return BishopTargets(from, side, board, list);
    case kKnight:
        return KnightTargets(from, side, board, list);
    case kKing:
        return chess960King ? KingTargets960(from, zug, board, fi, list)
                            : KingTargets(from, zug, board, list);
    default:
        return QueenTargets(from, side, board, list);
    }
}

} // namespace

// --- Targets -------------------------------------------------------------

int QueenTargets(Square from, int side, const TSchachbrett& board, TargetList* list)
{
    return slidingTargets(from, side, board, kQueenDirections, list);
}

int RookTargets(Square from, int side, const TSchachbrett& board, TargetList* list)
{
    return slidingTargets(from, side, board, kRookDirections, list);
}

int BishopTargets(Square from, int side, const TSchachbrett& board, TargetList* list)
{
    return slidingTargets(from, side, board, kBishopDirections, list);
}

int KnightTargets(Square from, int side, const TSchachbrett& board, TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (isPlaying(from)) stepTargets(from, side, board, kKnightOffsets, *list);
    return 0;
}

int KingTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    const int side = sideOf(zug);
    stepTargets(from, side, board, kQueenDirections, *list);

    const Square e = side == 1 ? 25 : 95;
    if (from != e || at(board, e) != kKing * side) return 0;
    const std::uint8_t kingBit = side == 1 ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = side == 1 ? kCastleWhiteQueen : kCastleBlackQueen;
    auto attacked = [&](Square s) { return IsAttacked(s, side, board); };
    if ((zug.CastleRights & kingBit) && at(board, e + 3) == kRook * side &&
        at(board, e + 1) == kEmpty && !attacked(e + 1) && at(board, e + 2) == kEmpty &&
        !attacked(e + 2) && !attacked(e))
        list->push_back(e + 2);
    // b1/b8 must be empty but may be attacked: the king never crosses it.
    if ((zug.CastleRights & queenBit) && at(board, e - 4) == kRook * side &&
        at(board, e - 3) == kEmpty && at(board, e - 1) == kEmpty && at(board, e - 2) == kEmpty &&
        !attacked(e - 1) && !attacked(e - 2) && !attacked(e))
        list->push_back(e - 2);
    return 0;
}

int KingTargets960(Square from, const TZug& zug, const TSchachbrett& board, const TFischerInfo* fi,
                   TargetList* list)
{
    if (!fi || !fi->Active) return KingTargets(from, zug, board, list);
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    stepTargets(from, sideOf(zug), board, kQueenDirections, *list);
    addChess960Castlings(from, zug, board, *fi, *list);
    return 0;
}

int PawnTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    const int side = sideOf(zug);
    const Square one = from + 10 * side;
    if (at(board, one) == kEmpty) {
        list->push_back(one);
        const bool onStartRank =
            side == 1 ? (from >= 31 && from <= 38) : (from >= 81 && from <= 88);
        if (onStartRank && at(board, one + 10 * side) == kEmpty) list->push_back(one + 10 * side);
    }
    for (int d : {9, 11}) {
        const Square s = from + d * side;
        const Piece p = at(board, s);
        if (isEnemy(p, side) || (zug.EpSquare != 0 && s == zug.EpSquare)) list->push_back(s);
    }
    return 0;
}

// --- Attacks, kings, legality -------------------------------------------

bool IsAttacked(Square sq, int side, const TSchachbrett& board)
{
    if (!isPlaying(sq)) return false;
    const int a = side == 1 ? -1 : 1; // any other value than 1 counts as Black, as elsewhere
    auto ray = [&](const auto& dirs, Piece wanted) {
        for (int d : dirs) {
            Square s = sq + d;
            while (at(board, s) == kEmpty)
                s += d;
            if (at(board, s) == wanted) return true;
        }
        return false;
    };
    auto step = [&](const auto& offsets, Piece wanted) {
        for (int d : offsets)
            if (at(board, sq + d) == wanted) return true;
        return false;
    };
    return ray(kQueenDirections, kQueen * a) || ray(kRookDirections, kRook * a) ||
           ray(kBishopDirections, kBishop * a) || step(kKnightOffsets, kKnight * a) ||
           at(board, sq - 9 * a) == kPawn * a || at(board, sq - 11 * a) == kPawn * a ||
           step(kQueenDirections, kKing * a);
}

Square FindKing(bool white, const TSchachbrett& board)
{
    const Piece wanted = white ? kKing : -kKing;
    for (int i = 0; i < 64; ++i)
        if (board[Sq64To120(i)] == wanted) return Sq64To120(i);
    return -1;
}

bool IsLegalMove(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi)
{
    const Square from = zug.FromSq;
    const Square to = zug.ToSq;
    if (!isPlaying(from) || !isPlaying(to)) return false;
    const int side = sideOf(zug);
    const Piece p = board[from];
    if (p == kEmpty || p == kBorder || p * side < 0) return false;

    TargetList targets;
    const bool active960 = fi && fi->Active;
    if (targetsOf(std::abs(p), from, zug, board, fi, active960, &targets) != 0) return false;
    const bool castle960 = zug.CastleKind == 3 || zug.CastleKind == 4;
    const Square wanted = castle960 ? -to : to;
    if (std::find(targets.begin(), targets.end(), wanted) == targets.end()) return false;

    TSchachbrett copy = board;
    if (from != to) {
        copy[to] = copy[from];
        copy[from] = kEmpty;
    }
    if (std::abs(p) == kPawn && to == zug.EpSquare && copy[to - 10 * side] == -kPawn * side)
        copy[to - 10 * side] = kEmpty;
    if (castle960 && active960) {
        // The castling rook may be what shields the king's destination (a
        // rook on b1 in front of an enemy queen on a1): judge the position
        // with the rook on its castling square as well.
        const CastlePieces cp = castlePiecesOf(*fi, side);
        const bool kingSide = to % 10 == 7;
        const Square rook = kingSide ? cp.kingRook : cp.queenRook;
        if (isPlaying(rook)) copy[rook] = kEmpty;
        copy[kingSide ? to - 1 : to + 1] = kRook * side;
        copy[to] = kKing * side;
    }
    const Square king = FindKing(side == 1, copy);
    return king >= 0 && !IsAttacked(king, side, copy);
}

int CountLegalMoves(const TSchachbrett& board, const TZug& zug, LegalMoveList* list)
{
    const int side = sideOf(zug);
    const Square king = FindKing(side == 1, board);
    if (king < 0) return 0;
    int count = 0;
    TargetList targets;
    targets.reserve(32);
    for (int i = 0; i < 64; ++i) {
        const Square from = Sq64To120(i);
        const Piece p = board[from];
        if (p == kEmpty || p == kBorder || p * side < 0) continue;
        const Piece kind = std::abs(p);
        if (targetsOf(kind, from, zug, board, nullptr, false, &targets) != 0) return -1;
        for (Square to : targets) {
            if (!isPlaying(to)) continue;
            TSchachbrett copy = board;
            copy[to] = copy[from];
            copy[from] = kEmpty;
            if (kind == kPawn && to == zug.EpSquare) copy[to - 10 * side] = kEmpty;
            if (IsAttacked(kind == kKing ? to : king, side, copy)) continue;
            count += (kind == kPawn && (to <= 30 || to > 88)) ? 4 : 1;
            if (list) list->push_back({std::to_string(from), to});
        }
    }
    return count;
}

// --- Game end and material ---------------------------------------------

int GameState(const TSchachbrett& board, const TZug& zug)
{
    const int n = CountLegalMoves(board, zug, nullptr);
    if (n == 0) {
        const Square king = FindKing(zug.SideToMove == 1, board);
        if (king < 0) return kPlayOn;
        return IsAttacked(king, sideOf(zug), board) ? kCheckmate : kStalemate;
    }
    if (!CanStillMate(board, true) && !CanStillMate(board, false)) return kNoMatingMaterial;
    return kPlayOn;
}

bool CanStillMate(const TSchachbrett& board, bool white)
{
    struct Material {
        int pawns = 0, rooks = 0, bishops = 0, knights = 0, queens = 0, rookPawns = 0;
        int total() const { return pawns + rooks + bishops + knights + queens; }
    };
    Material own, other;
    const int ownSign = white ? 1 : -1;
    for (int i = 0; i < 64; ++i) {
        const Square sq = Sq64To120(i);
        const Piece p = board[sq];
        if (p == kEmpty || p == kBorder || std::abs(p) > kKing) continue;
        Material& m = p * ownSign > 0 ? own : other;
        switch (std::abs(p)) {
        case kPawn:
            ++m.pawns;
            if ((sq % 10 == 1 || sq % 10 == 8) && sq >= 31 && sq <= 88) ++m.rookPawns;
            break;
        case kRook:
            ++m.rooks;
            break;
        case kBishop:
            ++m.bishops;
            break;
        case kKnight:
            ++m.knights;
            break;
        case kQueen:
            ++m.queens;
            break;
        default:
            break;
        }
    }
    if (own.total() == 0) return false;
    if (own.knights == 1 && own.total() == 1) return other.rookPawns > 0;
    if (own.bishops == 1 && own.total() == 1)
        return other.pawns > 1 || (other.pawns >= 1 && other.bishops >= 1);
    if (own.knights == 2 && own.total() == 2)
        return other.pawns + other.bishops + other.knights > 0;
    return true;
}

Piece CapturedPieceOf(const TSchachbrett& board, const TZug& zug)
{
    return zug.EpCaptureSq > 0 ? at(board, zug.EpCaptureSq) : at(board, zug.ToSq);
}

// --- Start positions ----------------------------------------------------

bool IsStartPosition(const TSchachbrett& board)
{
    return board == StartBoard;
}

bool IsChess960Setup(const TSchachbrett& board)
{
    for (int i = 0; i < 64; ++i) {
        const Piece p = board[Sq64To120(i)];
        const int rank = i / 8;
        if (rank == 0 && (p <= 0 || p > kKing)) return false;
        if (rank == 1 && p != kPawn) return false;
        if (rank >= 2 && rank <= 5 && p != kEmpty) return false;
        if (rank == 6 && p != -kPawn) return false;
        if (rank == 7 && (p >= 0 || p < -kKing)) return false;
    }
    if (board == StartBoard) return false;
    return board[25] != kKing || board[21] != kRook || board[28] != kRook || board[95] != -kKing ||
           board[91] != -kRook || board[98] != -kRook;
}

void FischerInfoFromBoard(TFischerInfo* fi, const TSchachbrett& board)
{
    if (!fi) return;
    fi->WhiteQueenRook = fi->WhiteKingRook = fi->BlackQueenRook = fi->BlackKingRook = 0;
    fi->Active = 1;
    for (int i = 0; i < 64; ++i) {
        const Square sq = Sq64To120(i);
        switch (board[sq]) {
        case kRook:
            (fi->WhiteQueenRook == 0 ? fi->WhiteQueenRook : fi->WhiteKingRook) = sq;
            break;
        case -kRook:
            (fi->BlackQueenRook == 0 ? fi->BlackQueenRook : fi->BlackKingRook) = sq;
            break;
        case kKing:
            fi->WhiteKing = sq;
            break;
        case -kKing:
            fi->BlackKing = sq;
            break;
        default:
            break;
        }
    }
}

// --- Making a move --------------------------------------------------------

void MakeMove(TSchachbrett& board, TZug& zug, Square from, Square to, Piece promotion, bool c960,
              const TFischerInfo* fi, std::string* moveText)
{
    if (!isPlaying(from) || !isPlaying(to)) return;
    const bool active = fi && fi->Active;
    const Piece piece = board[from];
    const int mover = piece > 0 ? 1 : -1;

    zug.FromSq = from;
    zug.ToSq = to;
    zug.Captured = board[to];
    zug.NotationFlags = 0;
    zug.MoveAssessment = 0;
    zug.EpCaptureSq = 0;
    zug.EpSquare = 0;
    zug.Promotion = 0;
    zug.CastleKind = 0;

    switch (piece) {
    case kPawn:
    case -kPawn: {
        const int up = 10 * mover;
        if (to == from + 2 * up) zug.EpSquare = from + up;
        const bool diagonal = to == from + up - 1 || to == from + up + 1;
        const bool onFifth = mover == 1 ? (from >= 59 && from <= 70) : (from >= 49 && from <= 60);
        if (diagonal && board[to] == kEmpty && onFifth) zug.EpCaptureSq = to - up;
        // The piece takes the mover's colour whatever sign the caller gave.
        zug.Promotion = std::abs(promotion) * mover;
        break;
    }
    case kRook:
        if (active ? from == fi->WhiteKingRook : from == 28) zug.CastleRights &= ~kCastleWhiteKing;
        if (active ? from == fi->WhiteQueenRook : from == 21)
            zug.CastleRights &= ~kCastleWhiteQueen;
        break;
    case -kRook:
        if (active ? from == fi->BlackKingRook : from == 98) zug.CastleRights &= ~kCastleBlackKing;
        if (active ? from == fi->BlackQueenRook : from == 91)
            zug.CastleRights &= ~kCastleBlackQueen;
        break;
    case kKing:
    case -kKing: {
        const Square home = (active && c960) ? (mover == 1 ? fi->WhiteKing : fi->BlackKing)
                                             : (mover == 1 ? 25 : 95);
        const Square base = mover == 1 ? 20 : 90;
        if (from == home) {
            if (to == base + 3)
                zug.CastleKind = c960 ? 4 : 2;
            else if (to == base + 7)
                zug.CastleKind = c960 ? 3 : 1;
        }
        zug.CastleRights &= mover == 1 ? ~(kCastleWhiteKing | kCastleWhiteQueen)
                                       : ~(kCastleBlackKing | kCastleBlackQueen);
        // A Chess960 king may castle onto its own rook: that takes nothing.
        if (zug.CastleKind != 0) zug.Captured = kEmpty;
        break;
    }
    default:
        break;
    }

    if (active) {
        if (to == fi->WhiteKingRook) zug.CastleRights &= ~kCastleWhiteKing;
        if (to == fi->WhiteQueenRook) zug.CastleRights &= ~kCastleWhiteQueen;
        if (to == fi->BlackKingRook) zug.CastleRights &= ~kCastleBlackKing;
        if (to == fi->BlackQueenRook) zug.CastleRights &= ~kCastleBlackQueen;
    } else {
        if (to == 21) zug.CastleRights &= ~kCastleWhiteQueen;
        if (to == 28) zug.CastleRights &= ~kCastleWhiteKing;
        if (to == 91) zug.CastleRights &= ~kCastleBlackQueen;
        if (to == 98) zug.CastleRights &= ~kCastleBlackKing;
    }

    ComputeNotationFlags(board, zug);
    zug.SideToMove = -zug.SideToMove;
    if (moveText) *moveText = MoveTextOf(zug, board);

    // A "move" onto its own square would otherwise erase the piece.
    if (from != to) {
        board[to] = board[from];
        board[from] = kEmpty;
    }
    if (zug.EpCaptureSq != 0) board[zug.EpCaptureSq] = kEmpty;
    switch (zug.CastleKind) {
    case 1:
        board[to - 1] = board[to + 1];
        board[to + 1] = kEmpty;
        break;
    case 2:
        board[to + 1] = board[to - 2];
        board[to - 2] = kEmpty;
        break;
    case 3:
    case 4:
        if (active) {
            const CastlePieces cp = castlePiecesOf(*fi, mover);
            const Square rook = zug.CastleKind == 3 ? cp.kingRook : cp.queenRook;
            if (isPlaying(rook)) board[rook] = kEmpty;
            board[zug.CastleKind == 3 ? to - 1 : to + 1] = kRook * mover;
            board[to] = kKing * mover;
        }
        break;
    default:
        break;
    }
    if (zug.Promotion != 0) board[to] = zug.Promotion;
}

} // namespace qv::chess
