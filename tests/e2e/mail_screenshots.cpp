// Draws the mail window as a person sees it, with a mailbox and a pinboard
// filled the way the service fills them, and saves the pictures for the
// README. Run it on a display (Xvfb does):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/mail_screenshots docs/screenshots

#include "app/language.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/mailwindow.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <string>

using namespace qv;

namespace {

// Runs a local event loop for ms milliseconds, so pending layout, paint and timer events are
// handled before anything reads the widget.
void settle(int ms = 150)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Grabs the widget into a pixmap after settling and writes it to file, printing "wrote" or
// "FAILED" with the path. It returns whether the write succeeded so main can turn it into the exit
// code.
bool save(QWidget& w, const QString& file)
{
    settle();
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// Lays out a note in fixed-width columns: id padded to 6, date to 16, nick to 15, then the text.
// For example, 212 becomes "212" plus three spaces. The 16-character dates used here fill their
// column exactly, with no space before the nick. Longer values are never cut, because resize only
// grows the string.
std::string pinLine(int id, const char* date, const char* nick, const char* text)
{
    auto pad = [](std::string s, std::size_t n) {
        s.resize(std::max(s.size(), n), ' ');
        return s;
    };
    return pad(std::to_string(id), 6) + pad(date, 16) + pad(nick, 15) + text;
}

void fill(net::ClientSession& session)
{
    auto& mail = session.mail();
    struct In {
        const char* id;
        const char* date;
        const char* nick;
        const char* first;
        const char* last;
        const char* subject;
        const char* text;
        bool unread;
    };
    // The "\\n" sequences put a backslash followed by n into the text, not a line break.
    const In inbox[] = {
        {"1041", "2026-12-12 21:14", "demo2", "Anna", "Meyer", "Revanche im Najdorf?",
         "Hallo!\\n\\ndanke für die spannende Partie gestern. Im Najdorf habe ich nach 12...b5 "
         "den Faden verloren, aber 14.f5 war auch nicht ohne.\\n\\nLust auf eine Revanche mit "
         "vertauschten Farben? 5 Tage pro 10 Züge wie immer.\\n\\nViele Grüße\\nAnna",
         true},
        {"1038", "2026-12-11 08:02", "demo3", "Bernd", "Schulz", "Mannschaftsturnier Frühjahr",
         "Moin,\\nwir suchen noch ein viertes Brett. Hast du Zeit?", true},
        {"1022", "2026-12-08 17:45", "Quorvel", "", "", "Willkommen bei Quorvel",
         "Schön, dass du dabei bist. Viel Spaß beim Spielen!", false},
        {"1019", "2026-12-07 12:30", "demo2", "Anna", "Meyer", "Re: Urlaub",
         "Alles klar, gute Erholung!", false},
        {"1007", "2026-12-03 19:11", "demo3", "Bernd", "Schulz", "Analyse Partie 100003",
         "Ich habe mir die Stellung nach 23.Txe6 noch einmal angesehen ...", false},
    };
    // Unread entries go to the "new" box and read ones to "in".
    for (const auto& m : inbox)
        mail.addMessage(m.unread ? "new" : "in", m.id, m.date, m.text, m.subject, m.first, m.last,
                        m.nick);
    // Two sent mails to fill the sent box. Only 1030 is passed to applyReadStatus below.
    mail.addMessage("send", "1030", "2026-12-10 10:05", "Danke, gerne!", "Re: Revanche?", "", "",
                    "demo2");
    mail.addMessage("send", "1031", "2026-12-10 10:09", "Bin dabei.", "Turnier", "", "", "demo3");
    mail.applyReadStatus("1030;");
    mail.compose("demo3", "Brett 4", "Ja, ich spiele gern mit.");

    // The notes are appended in falling id order. OrdnePinn runs once, after the last append.
    auto& pin = session.pinboard();
    pin.append(pinLine(212, "2026-12-12 22:40", "demo3",
                       "Wer hat Lust auf eine Partie Chess960? Heute ab 20 Uhr im Chat."));
    pin.append(pinLine(211, "2026-12-12 18:03", "demo2",
                       "Neues Thematurnier: Königsgambit angenommen.\\n\\nAnmeldung bis Freitag "
                       "über die Webseite."));
    pin.append(pinLine(209, "2026-12-11 09:12", "demo1",
                       "Suche Trainingspartner für Fernschach, ca. 1800 ELO."));
    pin.append(pinLine(205, "2026-12-09 20:55", "Quorvel",
                       "Wartungsarbeiten am Sonntag zwischen 3 und 4 Uhr."));
    pin.append(
        pinLine(198, "2026-12-07 14:20", "demo2", "Glückwunsch an alle Sieger des Herbstcups!"));
    pin.OrdnePinn();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The first argument names the output folder, or the current folder if it is missing. mkpath
    // also creates any missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    // The built-in language lines are loaded before any window is built.
    app::LanguageTable& table = app::Language();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    // Every file the session writes lives in this temporary folder, which is removed when main
    // returns.
    QTemporaryDir dir;
    app::AppState state;
    state.DataRoot = dir.path();
    state.settings.Nick = QStringLiteral("demo1");
    state.iniPath = dir.filePath(QStringLiteral("q.ini"));
    // The folders are created before the session is constructed and loads its lists.
    state.createDirectories();
    net::ClientSession session(state);
    session.loadLists();
    fill(session);

    ui::TfrmMail2 window(session, nullptr);
    // This size fixes the size of both pictures.
    window.resize(980, 640);
    window.show();
    settle();
    // The first unread message, open for reading.
    window.selectMessage(QStringLiteral("1041"));
    bool ok = save(window, QDir(out).filePath(QStringLiteral("mail.png")));

    window.selectNode(ui::MailNode::Pinboard);
    window.selectMessage(QStringLiteral("211"));
    // save runs before "&& ok", so the second picture is written even if the first failed. Either
    // failure makes the exit code 1.
    ok = save(window, QDir(out).filePath(QStringLiteral("pinboard.png"))) && ok;
    return ok ? 0 : 1;
}
