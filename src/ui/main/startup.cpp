#include "ui/main/startup.h"
#include "ui/chat/chatstyles.h"

#include "app/appinfo.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "ui/game/gamewindows.h"
#include "ui/main/application.h"
#include "ui/main/clientwiring.h"
#include "ui/main/dialogs.h"
#include "ui/main/formplacement.h"
#include "ui/main/langsel.h"
#include "ui/main/mainwindow.h"
#include "ui/main/translateform.h"
#include "ui/main/waitload.h"
#include "ui/main/windowslots.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QUrl>

namespace qv::ui {

TForm1* StartClient(app::AppState& state, app::SecretStore& secrets, const QStringList& arguments)
{
    QApplication::setApplicationDisplayName(app::applicationTitle());
    state.applyCommandLine(app::ParseCommandLine(arguments));
    app::SetBeepHandler(&QApplication::beep);

    auto* splash = new TfrmWaitLoad;
    splash->setStatus(QStringLiteral("Lade Daten ..."));
    splash->show();

    // The data root is where the trace files go; it exists before anything is traced to it.
    QDir().mkpath(state.DataRoot);
    if (auto* qvApp = qobject_cast<QuorvelApplication*>(QCoreApplication::instance()))
        qvApp->setTraceDir(state.DataRoot);
    app::SetTraceFile(state.traceToFile, state.rootPath(QStringLiteral("debug.log")));
    app::WriteTrace(QStringLiteral("Anwendung gestartet ------------------------"));

    auto* form = new TForm1(state, &secrets);
    form->setSplash(splash);

    splash->setStatus(QStringLiteral("Lade Einstellungen ..."));
    {
        auto ini = state.openSettings();
        // The chat's style names are the values the section "Font" holds.
        EnterChatStyleDefaults(state.settings);
        app::ReadReg(state.settings, *ini);
        if (app::ApplyDirRule(state.settings, state.DataRoot))
            ini->setValue(QStringLiteral("Option/DIR"), state.settings.DIR);
        // The keyring answers while the rest of the start goes on; the first
        // show waits for its answer, never the event loop.
        form->startStepPending();
        app::LoadSecrets(state.settings, &secrets, ini->fileName(), state.ProfileSuffix, form,
                         [form](const app::SecretStatus& status) { form->secretsLoaded(status); });
    }
    state.buildServerList();
    if (state.portOverridden)
        app::WriteTrace(QStringLiteral("Port aus der Befehlszeile: ") + state.Port);
    LoadFormPlacement(QStringLiteral("FORM1"), form, state.settings.FormsNew);

    splash->setStatus(QStringLiteral("Lade Sprachdatei ..."));
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = app::LanguageTable::IndexOfLang(state.settings.lang);
    table.LoadDefault(state.DataRoot);
    if (table.LanguageIndex == 2) {
        // The first start asks for the language; the first show waits for
        // the answer, nothing else does.
        form->startStepPending();
        OpenLanguageDialog(
            nullptr, table, true,
            [&state](int lang) {
                auto ini = state.openSettings();
                app::WriteLanguage(lang, *ini);
                state.settings.lang = lang;
            },
            [form](int) {
                InstallQtTranslations(app::Language().LanguageIndex);
                form->retranslate();
                form->startStepDone();
            });
    } else {
        InstallQtTranslations(table.LanguageIndex);
        form->retranslate();
    }

    QString failed;
    if (!state.createDirectories(&failed))
        app::WriteTrace(QStringLiteral("Verzeichnis konnte nicht angelegt werden: ") + failed);

    splash->setStatus(QStringLiteral("Initialisiere Serververbindung ..."));
    // The session is the window's child: it lives exactly as long.
    auto* session = new net::ClientSession(state, nullptr, form);
    splash->setStatus(QStringLiteral("Lade Daten"));
    session->loadLists();
    form->setSession(session);
    WireClient(*form, *session, state, &secrets);
    WireWindows(*form, *session, state, &secrets);
    CreateGameWindows(*form, *session);

    form->setOpenPage([&state](const QString& path) {
        QDesktopServices::openUrl(QUrl(state.settings.webHost + path));
    });
    return form;
}

int RunClient(app::AppState& state, app::SecretStore& secrets, const QStringList& arguments)
{
    TForm1* form = StartClient(state, secrets, arguments);
    int exitCode = 0;
    bool terminated = false;
    QObject::connect(form, &TForm1::terminateRequested, form, [&](int code) {
        exitCode = code;
        terminated = true;
        QCoreApplication::exit(code);
    });
    form->show();
    // A termination signal during the start must not be swallowed by the
    // event loop: the close sequence runs at once.
    if (!TerminationRequested()) exitCode = QApplication::exec();
    if (!terminated) {
        // A signal ends the program without questions but with the close
        // sequence, so the settings are kept as on a normal close.
        if (TerminationRequested())
            form->FormClose();
        else if (form->isVisible())
            form->close();
    }
    delete form;
    return exitCode;
}

} // namespace qv::ui
