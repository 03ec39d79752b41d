#include "app/appinfo.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "startbenchmark.h"
#include "ui/main/application.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmupdate.h"
#include "ui/main/startup.h"
#include "unixsignals.h"

#include <QIcon>
#include <QMessageBox>

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[])
{
    const auto mainEntered = std::chrono::steady_clock::now();
    qv::ui::QuorvelApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    // The menu entry's name: desktops match the running windows to it (and
    // to its icon) by this name and by the window class, "Quorvel".
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    // The built-in copy of the installed icon: a theme lookup would search
    // every icon folder at start for the same picture.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel.svg")));
    qv::quitOnTerminationSignals(&app, &qv::ui::RequestTermination);

    const QString program = QString::fromLocal8Bit(argv[0]);
    switch (qv::app::RoleOfExecutable(program)) {
    case qv::app::ExecutableRole::Client:
        break;
    case qv::app::ExecutableRole::Updater: {
        QStringList arguments = QApplication::arguments();
        arguments.removeFirst();
        qv::app::AppState state;
        return qv::ui::RunUpdater(state, arguments);
    }
    case qv::app::ExecutableRole::Wrong: {
        const QString text = QString::fromLatin1(qv::ui::kWrongApplicationName);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // Nothing else runs yet: the box is the program's only window, and
        // the event loop ends when it is answered.
        QMessageBox box(QMessageBox::Critical, qv::app::applicationTitle(), text, QMessageBox::Ok);
        QObject::connect(&box, &QMessageBox::finished, &app, [] { QCoreApplication::exit(1); });
        box.open();
        QApplication::exec();
        return 1;
    }
    }

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const int settleMs = qv::StartBenchmark::takeSwitch(arguments);
    if (settleMs >= 0) {
        new qv::StartBenchmark(
            mainEntered, settleMs,
            [] {
                qv::ui::RequestTermination();
                QCoreApplication::exit(0);
            },
            &app);
    }
    qv::app::AppState state;
    qv::app::KeychainSecretStore secrets;
    return qv::ui::RunClient(state, secrets, arguments);
}
