#include "ui/main/mainwindow.h"
#include "unixsignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    qv::quitOnTerminationSignals(&app);

    qv::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
