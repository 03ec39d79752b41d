/*
 * Turns the FEN and DEPTH words of a command into values, printing a "qvtool COMMAND:" message on
 * stderr and returning nullopt on failure. A FEN is read with Chess960 castling only when asked. A
 * depth must be the whole string and lie within the given bounds.
 */
#include "position_args.h"

#include "chess/fen.h"

#include <charconv>
#include <cstdio>

namespace qvtool {

std::optional<FenPosition> readFenArgument(const char* command, const std::string& fen,
                                           bool chess960)
{
    FenPosition p;
    // The castling mode is set before ReadFen so that the reader parses the castling field in that
    // mode.
    p.fischer.Active = chess960 ? 1 : 0;
    if (!qv::chess::ReadFen(fen, p.board, p.zug, &p.fischer, p.moveNumber)) {
        std::fprintf(stderr, "qvtool %s: unreadable FEN: %s\n", command, fen.c_str());
        return std::nullopt;
    }
    return p;
}

std::optional<int> parseDepthArgument(const char* command, const std::string& text, int lowest,
                                      int highest)
{
    int depth = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
    // The end check rejects trailing text such as "4x". An overflowing number sets ec. For
    // example, with bounds 1 to 6, "7" fails and "04" gives 4.
    if (ec != std::errc() || end != text.data() + text.size() || depth < lowest ||
        depth > highest) {
        std::fprintf(stderr, "qvtool %s: DEPTH must be a number from %d to %d\n", command, lowest,
                     highest);
        return std::nullopt;
    }
    return depth;
}

} // namespace qvtool
