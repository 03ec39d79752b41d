/*
 * Implements chess rules on a 120-entry mailbox where White's pieces are positive, Black's are
 * negative, one rank is ten squares, and any index outside the array reads as border. The target
 * functions clear and fill a caller's list with the squares one piece may reach, and they return
 * -1 only for a null list. Legality checks, move counting and game-state detection lean on the
 * detail generator and attack test. MakeMove updates board and zug together: it records capture,
 * en passant, castling and lost rights in zug, computes notation and move text before the board
 * changes, then moves the pieces. Chess960 squares come from a TFischerInfo, which
 * FischerInfoFromBoard fills from a position.
 */
#include "chess/rules.h"

#include "chess/attack.h"
#include "chess/movegen.h"
#include "chess/movetext.h"

#include <algorithm>
#include <cstdlib>

namespace qv::chess {

namespace {

using detail::isPlaying;

// Any index a caller may hand us; everything outside the array reads as border.
inline Piece at(const TSchachbrett& board, Square sq)
{
    // Indexes below 0 or from 120 up read as border, so rays and offsets may step off the array
    // without the caller checking bounds.
    return (sq >= 0 && sq < 120) ? board[static_cast<std::size_t>(sq)] : kBorder;
}

inline bool isEnemy(Piece p, int side)
{
    // A piece is an enemy when its sign is opposite to side, and a border square never counts as
    // one.
    return p != kBorder && p * side < 0;
}

inline int sideOf(const TZug& zug)
{
    // Any SideToMove other than 1 is treated as Black.
    return zug.SideToMove == 1 ? 1 : -1;
}

template <std::size_t N>
int slidingTargets(Square from, int side, const TSchachbrett& board, const std::array<int, N>& dirs,
                   TargetList* list)
{
    // Returns -1 only for a null list. Otherwise the list is cleared and 0 is returned, even when
    // from is off the field and nothing is added.
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    for (int d : dirs) {
        // Each ray stops before the border or an own piece, and stops after adding an enemy's
        // square. Example: a rook on a1 with a2 and a3 empty and an enemy on a4 gets a2, a3 and a4
        // on that file.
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
    // Adds without clearing, so callers clear the list first. Only empty squares and enemy pieces
    // qualify.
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

// King steps plus the castlings the rule allows from `from`: targets are the
// king's destination, negated for Chess960 (an active fi).
int kingTargets(Square from, const TZug& zug, const TSchachbrett& board, const TFischerInfo* fi,
                TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    const int side = sideOf(zug);
    stepTargets(from, side, board, kQueenDirections, *list);

    // Without an active fi the standard squares are used: the king on the e-file and the rooks on
    // the h-file and a-file of the back rank.
    const bool chess960 = fi && fi->Active;
    const CastlePieces cp = chess960
                                ? castlePiecesOf(*fi, side)
                                : CastlePieces{BackRankSquare(side, 5), BackRankSquare(side, 8),
                                               BackRankSquare(side, 1)};
    // Castling is offered only while the king stands on its start square and that square really
    // holds this side's king.
    if (from != cp.king || at(board, from) != kKing * side) return 0;
    TSchachbrett scratch;
    const Piece* b = detail::withBorder(board, scratch);
    // Chess960 castling targets come back negated so a caller can tell them from an ordinary king
    // step; g1 is returned as minus the g1 index.
    const int sign = chess960 ? -1 : 1;
    const std::uint8_t kingBit = side == 1 ? kCastleWhiteKing : kCastleBlackKing;
    const std::uint8_t queenBit = side == 1 ? kCastleWhiteQueen : kCastleBlackQueen;
    // Each castling needs its right bit in CastleRights and a clear path to that rook. King side
    // lands on the g-file, queen side on the c-file.
    if ((zug.CastleRights & kingBit) && detail::castlingPathClear(b, from, side, cp.kingRook, true))
        list->push_back(sign * BackRankSquare(side, 7));
    if ((zug.CastleRights & queenBit) &&
        detail::castlingPathClear(b, from, side, cp.queenRook, false))
        list->push_back(sign * BackRankSquare(side, 3));
    return 0;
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
    // As with the sliding pieces, the list is cleared even when from is off the field.
    if (!list) return -1;
    list->clear();
    if (isPlaying(from)) stepTargets(from, side, board, kKnightOffsets, *list);
    return 0;
}

int KingTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list)
{
    return kingTargets(from, zug, board, nullptr, list);
}

int KingTargets960(Square from, const TZug& zug, const TSchachbrett& board, const TFischerInfo* fi,
                   TargetList* list)
{
    return kingTargets(from, zug, board, fi, list);
}

int PawnTargets(Square from, const TZug& zug, const TSchachbrett& board, TargetList* list)
{
    if (!list) return -1;
    list->clear();
    if (!isPlaying(from)) return 0;
    const int side = sideOf(zug);
    // Ten mailbox squares make one rank, so from + 10 * side is the square ahead for either
    // colour.
    const Square one = from + 10 * side;
    if (at(board, one) == kEmpty) {
        list->push_back(one);
        // The double step needs the start rank (2 for White, 7 for Black) and both squares ahead
        // empty; the enclosing test already checked the first one.
        const bool onStartRank = RankOf(from) == (side == 1 ? 2 : 7);
        if (onStartRank && at(board, one + 10 * side) == kEmpty) list->push_back(one + 10 * side);
    }
    for (int d : {9, 11}) {
        const Square s = from + d * side;
        const Piece p = at(board, s);
        // A diagonal is added only onto an enemy piece or the en passant square, and an EpSquare
        // of 0 means there is none.
        if (isEnemy(p, side) || (zug.EpSquare != 0 && s == zug.EpSquare)) list->push_back(s);
    }
    return 0;
}

// --- Attacks, kings, legality -------------------------------------------

bool IsAttacked(Square sq, int side, const TSchachbrett& board)
{
    // side names the defender, and the test asks whether the opposite colour attacks sq.
    if (!isPlaying(sq)) return false;
    TSchachbrett scratch;
    // Any other value than 1 counts as Black, as elsewhere.
    return detail::attackedBy(detail::withBorder(board, scratch), sq, side == 1 ? -1 : 1);
}

Square FindKing(bool white, const TSchachbrett& board)
{
    // The mailbox from a1 to h8 in one run: the border squares between the
    // ranks never hold a king, and the loop needs no square conversion.
    const Piece wanted = white ? kKing : -kKing;
    for (Square sq = Sq64To120(0); sq <= Sq64To120(63); ++sq)
        if (board[sq] == wanted) return sq;
    // Returns -1 when that king is missing.
    return -1;
}

bool IsLegalMove(const TSchachbrett& board, const TZug& zug, const TFischerInfo* fi)
{
    const Square from = zug.FromSq;
    const Square to = zug.ToSq;
    // Off-field squares are rejected before the generator is asked whether the move is among its
    // moves.
    if (!isPlaying(from) || !isPlaying(to)) return false;
    // CastleKind 3 or 4 asks for a Chess960 castling to ToSq, either side;
    // anything else for an ordinary move, a standard castling included.
    const bool castle960 = IsChess960Castling(zug.CastleKind);
    return detail::IsGenerated(board, zug, fi, from, to, castle960);
}

int CountLegalMoves(const TSchachbrett& board, const TZug& zug, LegalMoveList* list)
{
    // Without a list only the count is taken, and the sort is skipped.
    if (!list) return detail::CountGenerated(board, zug, nullptr, CastlingRule::StandardOnly);
    MoveList moves;
    GenerateLegalMoves(board, zug, nullptr, moves, {.castling = CastlingRule::StandardOnly});
    {
        // The generator puts the king first; the list is in a1..h8 order and
        // names a promotion once.
        std::array<const Move*, 256> sorted{};
        int n = 0;
        // Promotions to rook, bishop or knight are left out of the list, although moves.size below
        // still counts them.
        for (const Move& m : moves)
            if (std::abs(m.promotion) != kRook && std::abs(m.promotion) != kBishop &&
                std::abs(m.promotion) != kKnight)
                sorted[static_cast<std::size_t>(n++)] = &m;
        // The sort is stable, so moves from one square keep the generator's order.
        std::stable_sort(sorted.begin(), sorted.begin() + n, [](const Move* a, const Move* b) {
            return Sq120To64(a->from) < Sq120To64(b->from);
        });
        for (int i = 0; i < n; ++i)
            list->push_back({std::to_string(sorted[static_cast<std::size_t>(i)]->from),
                             sorted[static_cast<std::size_t>(i)]->to});
    }
    return moves.size;
}

// --- Game end and material ---------------------------------------------

GameStateCode GameState(const TSchachbrett& board, const TZug& zug)
{
    const int n = CountLegalMoves(board, zug, nullptr);
    if (n == 0) {
        const Square king = FindKing(zug.SideToMove == 1, board);
        // With no king of the side to move, neither mate nor stalemate is declared.
        if (king < 0) return kPlayOn;
        // Checkmate and stalemate are decided before material, so a mate stands even when little
        // material is left.
        return IsAttacked(king, sideOf(zug), board) ? kCheckmate : kStalemate;
    }
    // The game is drawn by material only when neither side can still mate.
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
        // Empty and border squares and any code above the king's are skipped. Kings reach the
        // default case and are not counted.
        if (p == kEmpty || p == kBorder || std::abs(p) > kKing) continue;
        Material& m = p * ownSign > 0 ? own : other;
        switch (std::abs(p)) {
        case kPawn:
            ++m.pawns;
            // A rook pawn here means a pawn on the a- or h-file on ranks 2 to 7.
            if ((FileOf(sq) == 1 || FileOf(sq) == 8) && RankOf(sq) >= 2 && RankOf(sq) <= 7)
                ++m.rookPawns;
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
    // A lone king cannot mate.
    if (own.total() == 0) return false;
    // A lone knight can mate only against an opposing rook pawn. A lone bishop needs two opposing
    // pawns or a pawn and a bishop. Two knights need any opposing pawn, bishop or knight.
    // Everything else counts as able to mate.
    if (own.knights == 1 && own.total() == 1) return other.rookPawns > 0;
    if (own.bishops == 1 && own.total() == 1)
        return other.pawns > 1 || (other.pawns >= 1 && other.bishops >= 1);
    if (own.knights == 2 && own.total() == 2)
        return other.pawns + other.bishops + other.knights > 0;
    return true;
}

Piece CapturedPieceOf(const TSchachbrett& board, const TZug& zug)
{
    // For en passant the captured pawn stands on EpCaptureSq, not on the destination, so the board
    // must still show the position before the move.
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
        // Rank 0 must hold only white pieces and rank 7 only black ones, with pawns filling ranks
        // 1 and 6 and the middle empty. Which pieces stand where on the back ranks is not checked.
        if (rank == 0 && (p <= 0 || p > kKing)) return false;
        if (rank == 1 && p != kPawn) return false;
        if (rank >= 2 && rank <= 5 && p != kEmpty) return false;
        if (rank == 6 && p != -kPawn) return false;
        if (rank == 7 && (p >= 0 || p < -kKing)) return false;
    }
    // The standard start is not Chess960, and neither is any layout with both kings and all four
    // rooks on their standard squares.
    if (board == StartBoard) return false;
    return board[sq::e1] != kKing || board[sq::a1] != kRook || board[sq::h1] != kRook ||
           board[sq::e8] != -kKing || board[sq::a8] != -kRook || board[sq::h8] != -kRook;
}

void FischerInfoFromBoard(TFischerInfo* fi, const TSchachbrett& board)
{
    if (!fi) return;
    // Zero marks a rook slot not yet filled. The king fields are not reset, so they keep their old
    // values when a colour has no king.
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
    // Nothing changes, not even zug, when either square is off the field.
    if (!isPlaying(from) || !isPlaying(to)) return;
    const bool active = fi && fi->Active;
    const Piece piece = board[from];
    const int mover = piece > 0 ? 1 : -1;

    zug.FromSq = from;
    zug.ToSq = to;
    // Read before the board changes. For en passant this is empty, since the taken pawn stands
    // elsewhere.
    zug.Captured = board[to];
    zug.NotationFlags = 0;
    zug.MoveAssessment = 0;
    zug.EpCaptureSq = 0;
    zug.EpSquare = 0;
    zug.Promotion = 0;
    zug.CastleKind = Castling::None;

    switch (piece) {
    case kPawn:
    case -kPawn: {
        const int up = 10 * mover;
        // A double step marks the square passed over: e2 to e4 sets EpSquare to e3.
        if (to == from + 2 * up) zug.EpSquare = from + up;
        const bool diagonal = to == from + up - 1 || to == from + up + 1;
        const bool onFifth = RankOf(from) == (mover == 1 ? 5 : 4);
        // Example: a white pawn on e5 moving to an empty d6 captures on d6 - 10, which is d5.
        if (diagonal && board[to] == kEmpty && onFifth) zug.EpCaptureSq = to - up;
        // The piece takes the mover's colour whatever sign the caller gave.
        zug.Promotion = std::abs(promotion) * mover;
        break;
    }
    case kRook:
        // A rook leaving its castling square drops that right. Chess960 uses fi's squares;
        // otherwise a1/h1 or a8/h8 are used.
        if (active ? from == fi->WhiteKingRook : from == sq::h1)
            zug.CastleRights &= ~kCastleWhiteKing;
        if (active ? from == fi->WhiteQueenRook : from == sq::a1)
            zug.CastleRights &= ~kCastleWhiteQueen;
        break;
    case -kRook:
        if (active ? from == fi->BlackKingRook : from == sq::h8)
            zug.CastleRights &= ~kCastleBlackKing;
        if (active ? from == fi->BlackQueenRook : from == sq::a8)
            zug.CastleRights &= ~kCastleBlackQueen;
        break;
    case kKing:
    case -kKing: {
        // The home square comes from fi only when both an active fi and c960 are given.
        const Square home = (active && c960) ? (mover == 1 ? fi->WhiteKing : fi->BlackKing)
                                             : BackRankSquare(mover, 5);
        if (from == home) {
            // Only a move from home onto the c- or g-file counts as castling, and c960 picks the
            // Chess960 kind.
            if (to == BackRankSquare(mover, 3))
                zug.CastleKind = c960 ? Castling::QueenSide960 : Castling::QueenSide;
            else if (to == BackRankSquare(mover, 7))
                zug.CastleKind = c960 ? Castling::KingSide960 : Castling::KingSide;
        }
        // Any king move, castling or not, clears both rights of its colour.
        zug.CastleRights &= mover == 1 ? ~(kCastleWhiteKing | kCastleWhiteQueen)
                                       : ~(kCastleBlackKing | kCastleBlackQueen);
        // A Chess960 king may castle onto its own rook: that takes nothing.
        if (zug.CastleKind != Castling::None) zug.Captured = kEmpty;
        break;
    }
    default:
        break;
    }

    // Landing on a rook's start square, as when capturing that rook, clears the right it carries
    // for either colour.
    if (active) {
        if (to == fi->WhiteKingRook) zug.CastleRights &= ~kCastleWhiteKing;
        if (to == fi->WhiteQueenRook) zug.CastleRights &= ~kCastleWhiteQueen;
        if (to == fi->BlackKingRook) zug.CastleRights &= ~kCastleBlackKing;
        if (to == fi->BlackQueenRook) zug.CastleRights &= ~kCastleBlackQueen;
    } else {
        if (to == sq::a1) zug.CastleRights &= ~kCastleWhiteQueen;
        if (to == sq::h1) zug.CastleRights &= ~kCastleWhiteKing;
        if (to == sq::a8) zug.CastleRights &= ~kCastleBlackQueen;
        if (to == sq::h8) zug.CastleRights &= ~kCastleBlackKing;
    }

    // The flags are computed on the board before the move, because the board is changed only
    // further down.
    ComputeNotationFlags(board, zug);
    zug.SideToMove = -zug.SideToMove;
    // MoveTextOf sees zug with SideToMove already flipped and the board still unchanged.
    if (moveText) *moveText = MoveTextOf(zug, board);

    // A "move" onto its own square would otherwise erase the piece.
    if (from != to) {
        board[to] = board[from];
        board[from] = kEmpty;
    }
    if (zug.EpCaptureSq != 0) board[zug.EpCaptureSq] = kEmpty;
    switch (zug.CastleKind) {
    case Castling::KingSide:
        // The rook comes from beside the king's target. On the king side it goes from the h-file
        // to the f-file (to+1 to to-1); on the queen side from the a-file to the d-file (to-2 to
        // to+1).
        board[to - 1] = board[to + 1];
        board[to + 1] = kEmpty;
        break;
    case Castling::QueenSide:
        board[to + 1] = board[to - 2];
        board[to - 2] = kEmpty;
        break;
    case Castling::KingSide960:
    case Castling::QueenSide960:
        // Without an active fi the king has already moved, but no rook is relocated.
        if (active) {
            const CastlePieces cp = castlePiecesOf(*fi, mover);
            const bool kingSide = zug.CastleKind == Castling::KingSide960;
            const Square rook = kingSide ? cp.kingRook : cp.queenRook;
            // The rook's square is cleared before the king is written to to, so a king castling
            // onto its own rook's square still ends up there.
            if (isPlaying(rook)) board[rook] = kEmpty;
            board[kingSide ? to - 1 : to + 1] = kRook * mover;
            board[to] = kKing * mover;
        }
        break;
    default:
        break;
    }
    // Written last, so the promoted piece replaces the pawn just placed on to.
    if (zug.Promotion != 0) board[to] = zug.Promotion;
}

} // namespace qv::chess
