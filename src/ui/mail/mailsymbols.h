#pragma once

// The pictures of the mail window, drawn here rather than loaded: the row
// symbols of the message list and the built-in background tile of the
// message view.

#include "ui/mail/mailmodel.h"

#include <QIcon>
#include <QPixmap>

namespace qv::ui {

// The symbol of a list row (16 x 16, cached).
QIcon MailSymbolIcon(MailSymbol symbol);
// The tree's pictures of the forum and the trash, which have no row symbol.
QIcon ForumIcon();
QIcon TrashIcon();
// The tile the message view shows when the background setting asks for a
// picture and none of the user's own is there: faint paper with a fibre.
QPixmap BuiltinBackgroundTile();

} // namespace qv::ui
