#include "ui/game/gamewindows.h"

#include "ui/main/windowslots.h"

namespace qv::ui {

void CreateGameWindows(TForm1& /*form*/, net::ClientSession& /*session*/)
{
    // Until the game window exists the slots only start out free.
    for (WindowSlot& slot : GameWindowSlots)
        slot.inUse = false;
    for (WindowSlot& slot : TestWindowSlots)
        slot.inUse = false;
}

OpenGameResult OpenStoredGame(net::ClientSession& /*session*/, const QString& /*gameId*/, bool /*watched*/)
{
    return OpenGameResult::NoWindows;
}

GameWindows& GameWindows::instance()
{
    static GameWindows windows;
    return windows;
}

} // namespace qv::ui
