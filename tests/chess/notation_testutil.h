#pragma once

// Small helpers for the notation model's tests.

#include "chess/notationmodel.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::chess::testing {

inline Square sq(std::string_view name)
{
    return 10 * (name[1] - '1' + 2) + (name[0] - 'a' + 1);
}

// A move as the board hands it to AddMove: from, to and a promotion.
inline TZug mv(std::string_view from, std::string_view to, Piece promotion = 0)
{
    TZug z{};
    z.FromSq = sq(from);
    z.ToSq = sq(to);
    z.Promotion = promotion;
    return z;
}

// Empty when both trees hold the same moves, annotations, comments and
// variations in the same order; otherwise where they first differ.
inline std::string treeDifference(const NotationModel& a, const NotationModel& b)
{
    if (a.Partie().preGameComment != b.Partie().preGameComment) return "pre-game comment";
    std::vector<std::pair<const TBaum*, const TBaum*>> work;
    work.emplace_back(a.rootLine()->first, b.rootLine()->first);
    long index = 0;
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        for (; x || y; x = x->next, y = y->next, ++index) {
            const std::string where = "node " + std::to_string(index);
            if (!x || !y) return where + ": one line is longer";
            if (!(x->zug == y->zug)) return where + ": move or annotation";
            if (x->comment != y->comment)
                return where + ": comment \"" + x->comment + "\" vs \"" + y->comment + "\"";
            const MoveLine* vx = x->variations;
            const MoveLine* vy = y->variations;
            for (; vx || vy; vx = vx->next, vy = vy->next) {
                if (!vx || !vy) return where + ": variation count";
                work.emplace_back(vx->first, vy->first);
            }
        }
    }
    return {};
}

// The moves of a line as display texts of its nodes.
inline std::vector<std::string> lineTexts(NotationModel& m, const TBaum* first)
{
    const std::string& text = m.DisplayText();
    std::vector<std::string> out;
    for (const TBaum* n = first; n; n = n->next)
        out.push_back(text.substr(static_cast<std::size_t>(n->textPos - 1),
                                  static_cast<std::size_t>(n->textLen)));
    return out;
}

} // namespace qv::chess::testing
