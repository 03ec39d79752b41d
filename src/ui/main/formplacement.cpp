/*
 * Moves windows to and from entries of a placement list, keyed by the numeric id that
 * app::FormPlacementId gives a window name. Loading clamps the stored rectangle to the available
 * area of the window's screen and restores the maximised flag. Saving records the geometry the
 * window returns to, with that flag, through app::StorePlacement.
 */
#include "ui/main/formplacement.h"

#include "app/placement.h"
#include "ui/main/dialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv::ui {
namespace {

int idOf(const QString& windowName, QWidget* window)
{
    const int id = app::FormPlacementId(windowName);
    // Id 0 marks an unknown name: the warning opens without waiting, and the 0 is still used for
    // the lookup or store.
    if (id == 0)
        OpenMessage(window, QStringLiteral("Achtung, unbekannter Formularname: ") + windowName,
                    QMessageBox::Warning);
    return id;
}

QSize desktopSize(QWidget* window)
{
    // This falls back to the primary screen; with no screen at all, it assumes 1024×768.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

} // namespace

void LoadFormPlacement(const QString& windowName, QWidget* window, const QStringList& list)
{
    const int id = idOf(windowName, window);
    const auto placement = app::FindPlacement(list, id);
    if (!placement) {
        // With no entry for the id, the window only moves to the top left; its size and state stay
        // as they are.
        window->move(0, 0);
        return;
    }
    const QRect r = app::ClampPlacement(placement->rect, desktopSize(window));
    window->move(r.topLeft());
    window->resize(r.size());
    // Only the maximised bit changes; the other state bits, such as minimised, are kept.
    if (placement->maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    else
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
}

void SaveFormPlacement(const QString& windowName, QWidget* window, QStringList& list)
{
    const int id = idOf(windowName, window);
    app::Placement p;
    p.id = id;
    p.maximized = window->isMaximized();
    // The normal geometry is what a maximised window returns to.
    const QRect normal = p.maximized ? window->normalGeometry() : window->geometry();
    // The position is the frame's top left for a normal window, so the title bar counts, and the
    // normal geometry's for a maximised one; the size is always the client size.
    p.rect = QRect(window->isMaximized() ? normal.topLeft() : window->frameGeometry().topLeft(),
                   normal.size());
    app::StorePlacement(list, p);
}

} // namespace qv::ui
