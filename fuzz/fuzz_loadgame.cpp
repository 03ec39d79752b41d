// Reads arbitrary bytes as a PGN game. Besides staying clean under ASan and
// UBSan, a game that reads without error must read back from its own PGN
// text to the same tree and the same text.

#include "chess/notationmodel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace qv::chess;

bool sameTree(const NotationModel& a, const NotationModel& b)
{
    if (a.Partie().preGameComment != b.Partie().preGameComment) return false;
    std::vector<std::pair<const TBaum*, const TBaum*>> work{
        {a.rootLine()->first, b.rootLine()->first}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        for (; x || y; x = x->next, y = y->next) {
            if (!x || !y || !(x->zug == y->zug) || x->comment != y->comment) return false;
            const MoveLine* vx = x->variations;
            const MoveLine* vy = y->variations;
            for (; vx || vy; vx = vx->next, vy = vy->next) {
                if (!vx || !vy) return false;
                work.emplace_back(vx->first, vy->first);
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte chooses whether the bytes get a tag section in front,
    // so the fuzzer does not have to find "[" before it reaches the moves.
    std::string input;
    if (!text.empty() && (text.front() & 1)) {
        input = "[Event \"f\"]\n\n";
        text.remove_prefix(1);
    }
    input += text;

    NotationModel m;
    m.setUeberschrift(size % 2 == 0);
    const int rc = m.LoadGame(input);
    const std::string& shown = m.DisplayText();
    for (int p = 1; p <= static_cast<int>(shown.size()); p += 7)
        (void)m.SelectMoveAt(p);
    while (m.Forward()) {
    }
    while (m.Back()) {
    }
    m.Last();
    m.BackToBranch();
    m.ForwardToBranch();
    const std::string pgn = m.GameText();
    if (rc == 0) {
        NotationModel again;
        if (again.LoadGame(pgn) != 0 || !sameTree(m, again) || again.GameText() != pgn)
            __builtin_trap();
    }
    return 0;
}
