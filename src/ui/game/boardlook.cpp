/*
 * Copies the member's board settings onto a TBrett in a fixed order: square colours, square
 * patterns, piece set, then the square size. Both patterns are reset to null images unless wood or
 * picture files are chosen, so an earlier pattern never survives a switch back to plain colours.
 */
#include "ui/game/boardlook.h"

#include "app/settings.h"
#include "widgets/brett.h"
#include "widgets/pieceset.h"

#include <QImage>

namespace qv::ui {

void ApplyBoardLook(widgets::TBrett& brett, const app::TSettings& s, int square,
                    widgets::TFigurenset automatic)
{
    brett.setWhiteSquareColor(app::FromWindowsColour(s.hell));
    brett.setBlackSquareColor(app::FromWindowsColour(s.dunk));
    QImage lightPattern, darkPattern;
    if (s.FeldWood) {
        lightPattern = widgets::WoodTexture(false);
        darkPattern = widgets::WoodTexture(true);
    } else if (s.FeldFile) {
        lightPattern = QImage(s.FileHell);
        darkPattern = QImage(s.FileDunk);
    }
    brett.setWhiteSquarePattern(lightPattern);
    brett.setBlackSquarePattern(darkPattern);
    bool custom = false;
    if (s.FigCustom && !s.FigCustFile.isEmpty()) {
        QString file = s.FigCustFile;
        if (file.endsWith(QStringLiteral(".fpi"), Qt::CaseInsensitive))
            file = file.left(file.size() - 4) + QStringLiteral(".bmp");
        custom = brett.setUserFiguren(file);
    }
    if (!custom && s.FigSet == 1)
        custom = brett.AssignPieceBitmap(widgets::WoodenPieceSet(), widgets::TFigurenset::User);
    const widgets::TFigurenset wanted = s.FigSet == 2 ? widgets::TFigurenset::F32 : automatic;
    // setFiguren is skipped when a user set was loaded, and also when the board already shows the
    // wanted set with a nonzero cell size, which avoids a needless reload.
    if (!custom && (brett.Figuren() != wanted || brett.pieceCellSize() == 0))
        brett.setFiguren(wanted);
    brett.setGroesse(square);
}

} // namespace qv::ui
