// Draws the options dialogs for docs/screenshots from the real windows:
// demo1 logged in against qvserver --demo, so the profile page is filled
// from the server.
//
//   options_screenshots DIR     (run under xvfb-run, or offscreen)
//
// options-<page>.png for the nine pages, options-connection.png,
// options-mail.png, tune-composer.png

#include "e2efixture.h"

#include "app/language.h"
#include "app/secretstore.h"
#include "ui/main/dialogs.h"
#include "ui/main/optcon.h"
#include "ui/main/options.h"
#include "ui/main/optmail.h"
#include "ui/main/speakersound.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using namespace qv;

namespace {

// Shows and raises the widget, then runs the event loop for the full 300 ms, since the predicate
// never turns true, so layout and painting finish before the grab. The PNG goes into dir, a
// "wrote" or "FAILED" line is printed, and the result is returned so main can AND it into ok.
bool save(QWidget& w, const QString& dir, const QString& name)
{
    w.show();
    w.raise();
    e2e::waitFor([] { return false; }, 300);
    const bool ok = w.grab().save(QDir(dir).filePath(name));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(name));
    return ok;
}

} // namespace

// Exits with 2 without a directory, and with 1 if the server, the sync or a wait fails. Otherwise
// it exits with 1 when any picture could not be saved, and 0 when all were written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: options_screenshots DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    // Each message box is answered Ok at once, so no box waits for a click during the run.
    ui::SetDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    app::LanguageTable& table = app::Language();
    // Index 0 with the built-in lines, so every caption comes from the built-in table.
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    e2e::DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start: %s\n", qPrintable(server.output()));
        return 1;
    }
    e2e::Client demo1(QStringLiteral("demo1"), server.port());
    // A reference into demo1's state: every change below, including ExtServer further down,
    // reaches the windows later built from demo1.state().
    app::TSettings& s = demo1.state().settings;
    // The desktop notices as they come by default (the test client turns them off).
    const app::TSettings defaults;
    s.NotifyZug = defaults.NotifyZug;
    s.NotifyRemis = defaults.NotifyRemis;
    s.NotifyEnde = defaults.NotifyEnde;
    s.NotifyAnfrage = defaults.NotifyAnfrage;
    s.NotifyPost = defaults.NotifyPost;
    s.NotifyLive = defaults.NotifyLive;
    s.NotifyErinnerung = defaults.NotifyErinnerung;
    // Sample colours, shortcuts and two signal entries, so the colour, shortcut and signal pages
    // are not empty.
    s.fontColors = {
        {QStringLiteral("NormalerText"), 0x000000},    {QStringLiteral("eigeneZeile"), 0x8B0000},
        {QStringLiteral("anFluesterZeile"), 0x008000}, {QStringLiteral("LoginZeile"), 0x808080},
        {QStringLiteral("LogoutZeile"), 0xA0A0A0},     {QStringLiteral("PinnwandKopf"), 0xC06000}};
    s.shortcuts = {{48, QStringLiteral("Hallo zusammen!")}, {71, QStringLiteral("Gute Partie!")}};
    s.ding[0] = {3, QStringLiteral(";619,90/0,30/619,90")};
    s.ding[2] = {2, QStringLiteral("/usr/share/sounds/wecker.wav;")};
    // Written under the client's root before the sync, so the files are in place when the windows
    // read them.
    ui::WriteChatList(demo1.state().rootPath(QStringLiteral("friendslist.qv")),
                      {QStringLiteral("demo2"), QStringLiteral("demo3")});
    ui::WriteChatList(demo1.state().rootPath(QStringLiteral("skypezuord.qv")),
                      {QStringLiteral("demo2=dora.zwei")});
    if (!demo1.sync()) {
        std::fprintf(stderr, "demo1 could not synchronise\n");
        return 1;
    }
    app::MemorySecretStore secrets;
    bool ok = true;
    {
        ui::TfrmOpt opt(demo1.state(), &secrets, &demo1.session());
        opt.resize(820, 600);
        opt.start();
        // The profile page must be filled from the server first; if it never comes online, nothing
        // is written and the run fails.
        if (!e2e::waitFor([&] { return opt.profileOnline(); })) return 1;
        opt.findChild<QLineEdit*>(QStringLiteral("edOrt"))->setText(QStringLiteral("Lübeck"));
        // The names follow the page order, so this array must hold at least PageCount entries.
        const char* pages[] = {"benutzer", "allgemein", "brett",      "signale", "chatfarben",
                               "chat",     "partie",    "kurztasten", "skype"};
        for (int p = 0; p < ui::TfrmOpt::PageCount; ++p) {
            opt.showPage(p);
            ok &=
                save(opt, dir, QStringLiteral("options-%1.png").arg(QString::fromLatin1(pages[p])));
        }
    }
    {
        // Set on the shared settings before the connection window is built from the same state.
        s.ExtServer = true;
        ui::TfrmOptCon con(demo1.state(), &secrets);
        ok &= save(con, dir, QStringLiteral("options-connection.png"));
    }
    {
        ui::TfrmOptMail mail(demo1.session().profile());
        mail.resize(600, 300);
        mail.start();
        // The template boxes are only filled once the list is complete; row 0 then shows its
        // second entry.
        if (!e2e::waitFor([&] { return mail.listComplete(); })) return 1;
        mail.templateBox(0)->setCurrentIndex(1);
        ok &= save(mail, dir, QStringLiteral("options-mail.png"));
    }
    {
        ui::TfrmSpeakerSound tune(app::DefaultSignalTune(2), 2);
        tune.resize(640, 260);
        QWidget* strip = tune.findChild<QWidget*>(QStringLiteral("pnlKeyboard"));
        // The keyboard strip is looked up before showing; once shown, the pointer is moved to
        // 220,30 in the strip's own coordinates, so the grab shows the strip with the pointer over
        // it.
        tune.show();
        QTest::mouseMove(strip, QPoint(220, 30));
        ok &= save(tune, dir, QStringLiteral("tune-composer.png"));
    }
    return ok ? 0 : 1;
}
