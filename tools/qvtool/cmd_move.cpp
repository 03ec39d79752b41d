// qvtool move: queue a correspondence move in a local store, as a game
// window does when the member moves and sends, so that scripts and tests can
// play without windows. The move is checked against the stored game with the
// rules library; the next synchronisation sends it.

#include "commands.h"

#include "chess/currentposition.h"
#include "chess/fen.h"
#include "chess/movegen.h"
#include "chess/movetext.h"
#include "chess/rules.h"
#include "protocol/queuelines.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/movefile.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace qvtool {
namespace {

namespace chess = qv::chess;
namespace store = qv::store;

// "e2" or the server number "14".
std::optional<int> serverSquare(const std::string& text)
{
    if (text.size() != 2) return std::nullopt;
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    const char b = text[1];
    if (a >= 'a' && a <= 'h' && b >= '1' && b <= '8') return (b - '1') * 10 + (a - 'a');
    if (a >= '0' && a <= '7' && b >= '0' && b <= '7') return (a - '0') * 10 + (b - '0');
    return std::nullopt;
}

// The code letter of a promotion piece, German or English.
std::optional<char> promotionLetter(const std::string& text)
{
    if (text.size() != 1) return std::nullopt;
    const int piece = chess::PieceOfLetter(text[0]);
    if (piece < chess::kRook || piece > chess::kQueen) return std::nullopt;
    return chess::MoveCodeChar(piece, false);
}

int fail(const std::string& message, int code = 1)
{
    std::fprintf(stderr, "qvtool move: %s\n", message.c_str());
    return code;
}

} // namespace

int runMove(const Args& args)
{
    std::string dataRoot;
    std::string profile;
    std::string message;
    bool offerDraw = false;
    bool castle = false;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--datadir" && i + 1 < args.size())
            dataRoot = args[++i];
        else if (args[i] == "--profile" && i + 1 < args.size() && !args[i + 1].empty())
            profile = args[++i];
        else if (args[i] == "--message" && i + 1 < args.size())
            message = args[++i];
        else if (args[i] == "--draw")
            offerDraw = true;
        else if (args[i] == "--castle")
            castle = true;
        else if (args[i].rfind("--", 0) == 0)
            return fail("unknown option '" + args[i] + "'", 2);
        else
            words.push_back(args[i]);
    }
    if (dataRoot.empty() || words.size() < 3 || words.size() > 4)
        return fail("usage: qvtool move --datadir DIR [--profile NAME] GAMEID FROM TO [PROMOTION]",
                    2);
    const std::string gameId = words[0];
    const auto from = serverSquare(words[1]);
    const auto to = serverSquare(words[2]);
    std::optional<char> promo;
    if (words.size() == 4 && !(promo = promotionLetter(words[3])))
        return fail("the promotion piece is one of D T L S (or Q R B N)", 2);
    if (!store::IsValidGameId(gameId)) return fail("'" + gameId + "' is not a game id", 2);
    if (!from || !to) return fail("squares are written as e2 or as server numbers such as 14", 2);

    // The same layout as the client and `qvtool sync`: the store lies in the
    // "data" directory of the data root ("data<name>" for a profile).
    store::TLocalStore local(std::filesystem::path(dataRoot) / ("data" + profile));
    const auto report = local.LoadMainData();
    if (report.status != store::LoadReport::Status::Ok)
        return fail("cannot read the store in " + local.storePath().string());
    store::TSpieleObj* game = local.OwnGames.find(gameId);
    if (!game) return fail("no own game " + gameId + " in the store (synchronise first)");
    const std::string status = game->text("status");
    if (game->text("ergebnis") != "*" || status == "E" || status == "X")
        return fail("game " + gameId + " is over");
    for (const auto& line : local.ZAU)
        if (store::SplitField(line, ';', 1) == gameId)
            return fail("a move of game " + gameId + " is already queued");

    std::vector<std::string> moves;
    std::vector<std::string> conditionals;
    if (store::LoadMoveFile(local.dataDir(), gameId, true, moves, conditionals) !=
        store::StoreError::None)
        return fail("cannot read the moves of game " + gameId);
    std::erase_if(moves, [](const std::string& l) { return l.size() < 5; });
    if (static_cast<int>(moves.size()) != game->integer("aktanzzug"))
        return fail("the stored moves of game " + gameId +
                    " are not up to date (synchronise first)");

    const bool c960 = game->IsChess960;
    if (!chess::SetCurrentPosition(game->startPositionText(), c960))
        return fail("the start position of game " + gameId + " cannot be read");
    std::string text;
    for (const auto& line : moves) {
        const auto code = store::ParseMoveCode(line);
        if (!code) return fail("stored move '" + line + "' cannot be read");
        const bool white = chess::CurrentZug().SideToMove == 1;
        if (!chess::ApplyCurrentMove(chess::SquareFromServer(code->from),
                                     chess::SquareFromServer(code->to),
                                     chess::PromotionOfCodeChar(code->piece, white),
                                     code->isChess960Castling(), true, text))
            return fail("stored move '" + line + "' is illegal");
    }
    const bool white = chess::CurrentZug().SideToMove == 1;
    if (white != game->IAmWhite) return fail("it is not your move in game " + gameId);

    // Find the move among the legal ones: that decides a Chess960 castling
    // ("F") and whether a promotion piece is needed. A Chess960 king move
    // that is both a step and a castling is the step unless --castle says so.
    chess::MoveList legal;
    chess::GenerateLegalMoves(chess::CurrentBoard(), chess::CurrentZug(),
                              c960 ? chess::CurrentFischerInfo() : nullptr, legal);
    const chess::Square f = chess::SquareFromServer(*from);
    const chess::Square t = chess::SquareFromServer(*to);
    const chess::Piece wanted = promo ? chess::PromotionOfCodeChar(*promo, white) : chess::kEmpty;
    const chess::Move* found = nullptr;
    for (const auto& m : legal)
        if (m.from == f && m.to == t && m.promotion == wanted &&
            (chess::IsChess960Castling(m.castleKind) == castle || !found))
            found = &m;
    if (!found) {
        for (const auto& m : legal)
            if (m.from == f && m.to == t && m.promotion != chess::kEmpty && !promo)
                return fail("a pawn reaching the last rank needs a promotion piece (D T L S)", 2);
        return fail("the move is not legal in game " + gameId);
    }
    const bool castle960 = chess::IsChess960Castling(found->castleKind);
    std::string san;
    chess::ApplyCurrentMove(found->from, found->to, found->promotion, castle960, true, san);

    // As in the game window: moving while the opponent's draw offer is open
    // declines it ("N"); a draw offered with the move travels as "R".
    std::string actions;
    if (status == "R") actions += 'N';
    if (offerDraw) actions += 'R';
    const chess::TSchachbrett board = chess::CurrentBoard();
    const chess::TZug zug = chess::CurrentZug();
    const bool sideWhite = zug.SideToMove == 1;
    if (chess::IsAttacked(chess::FindKing(sideWhite, board), sideWhite ? 1 : -1, board))
        actions += 'S';
    const auto state = chess::GameState(board, zug);
    if (state == chess::kCheckmate)
        actions += 'M';
    else if (state == chess::kStalemate)
        actions += 'P';

    qv::protocol::request::QueuedMove queued;
    queued.gameId = gameId;
    queued.halfMove = static_cast<int>(moves.size() + 1);
    queued.move = store::MoveCodeText({*from, *to, castle960 ? 'F' : (promo ? *promo : '0')});
    queued.san = san;
    queued.actions = actions;
    queued.message = qv::protocol::QueuedMoveMessage(message);
    const std::string line = qv::protocol::QueueLine(queued);
    local.ZAU.push_back(line);
    if (local.save(store::kTagZAU) != store::StoreError::None)
        return fail("cannot write " + local.storePath().string());
    std::printf("queued: %s\n", line.c_str());
    return 0;
}

} // namespace qvtool
