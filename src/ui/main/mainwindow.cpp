#include "ui/main/mainwindow.h"

#include "app/appinfo.h"

namespace qv::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(app::applicationTitle());
    resize(1000, 700);
}

} // namespace qv::ui
