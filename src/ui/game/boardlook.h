#pragma once

// The look of a board from the member's board settings, shared by the game
// window and the test board.

namespace qv::app {
struct TSettings;
}
namespace qv::widgets {
class TBrett;
enum class TFigurenset;
} // namespace qv::widgets

namespace qv::ui {

// Square colours and pictures (wood or the member's bitmaps; a bitmap that
// cannot be read leaves the plain colours), the piece set (the member's own,
// the wooden one, F32, else `automatic`, the built-in set for the size) and
// the square size in pixels.
void ApplyBoardLook(widgets::TBrett& brett, const app::TSettings& s, int square,
                    widgets::TFigurenset automatic);

} // namespace qv::ui
