// Draws the chat room as members see it, against `qvserver --demo`: demo1's
// main window in the enlarged chat view with the user list, styled lines,
// smileys and a position diagram sent by demo2 and demo3; and the sheet of
// all smiley pictures with their first texts. Run it on a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/chat_screenshots docs/screenshots
//
// With QT_SCALE_FACTOR=2 it draws instead a few chat lines with smileys and
// the smiley picker as a High-DPI screen shows them (no server needed).

#include "e2efixture.h"

#include "app/language.h"
#include "ui/challenge/frmanflist.h"
#include "ui/chat/chatarea.h"
#include "ui/chat/chatinput.h"
#include "ui/chat/chatview.h"
#include "ui/chat/smileys.h"
#include "ui/chat/userlist.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTest>

#include <cstdio>

using namespace qv;
using namespace qv::e2e;

namespace {

bool save(QWidget& w, const QString& file)
{
    waitFor([] { return false; }, 300);
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

ui::TChatArea* enter(Client& c)
{
    for (app::TSignal& s : c.state().settings.ding)
        s.typ = 0;
    c.state().settings.AutoChat = true;
    ui::TForm1& w = c.mainWindow();
    w.resize(1000, 640);
    w.show();
    if (!c.sync()) return nullptr;
    if (waitFor([] { return ui::ChallengeListWindow() != nullptr; }, 500))
        ui::ChallengeListWindow()->close();
    ui::TChatArea* chat = w.chat();
    // Received challenges hold the entry back until they are answered.
    if (!waitFor([&] { return chat->users()->rowOfNick(c.state().settings.Nick) >= 0; }, 3000))
        chat->joinChat();
    waitFor([&] { return chat->users()->rowOfNick(c.state().settings.Nick) >= 0; });
    return chat;
}

void say(ui::TChatArea& chat, const QString& text)
{
    chat.input()->setPlainText(text);
    QTest::keyClick(chat.input(), Qt::Key_Return);
    waitFor([] { return false; }, 120);
}

// All pictures in a grid, each with its first text.
bool smileySheet(const QString& file)
{
    QWidget sheet;
    sheet.setObjectName(QStringLiteral("smileySheet"));
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(pal);
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(2);
    constexpr int kColumns = 12;
    QFont small = sheet.font();
    small.setPointSize(7);
    for (int n = 0; n < ui::kSmileyPictures; ++n) {
        auto* cell = new QWidget(&sheet);
        auto* l = new QVBoxLayout(cell);
        l->setContentsMargins(2, 2, 2, 2);
        l->setSpacing(1);
        auto* pic = new QLabel(cell);
        pic->setPixmap(QPixmap::fromImage(ui::SmileyPicture(n))
                           .scaled(36, 36, Qt::KeepAspectRatio, Qt::FastTransformation));
        pic->setAlignment(Qt::AlignCenter);
        auto* text =
            new QLabel(QString::number(n) + QLatin1Char(' ') + ui::SmileyFirstText(n), cell);
        text->setFont(small);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(pic);
        l->addWidget(text);
        grid->addWidget(cell, n / kColumns, n % kColumns);
    }
    sheet.show();
    return save(sheet, file);
}

// Chat lines with smileys and a diagram row of tiles, and the picker below,
// at the screen's pixel ratio.
bool hidpiChat(const QString& file)
{
    QWidget w;
    w.setObjectName(QStringLiteral("hidpiChat"));
    auto* l = new QVBoxLayout(&w);
    l->setContentsMargins(4, 4, 4, 4);
    auto* view = new ui::TChatView(&w);
    auto* panel = new ui::TSmileyPanel(&w);
    l->addWidget(view);
    l->addWidget(panel);
    view->addLine(QStringLiteral("(demo2) Guten Abend zusammen :-) wer spielt mit? [BIER] [TEE]"));
    view->addLine(
        QStringLiteral("(demo3) Ich! ;-) Aber erst das hier: [S-ST][W-SB][S-WK][W-LEER] <3"));
    view->addLine(QStringLiteral("(demo1) Gleich :-D [YES] [*] [K-B] [S-R] [KST]"));
    w.resize(520, 150);
    w.show();
    return save(w, file);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: chat_screenshots <directory>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    app::LanguageTable& table = app::Language();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());
    // Nobody answers questions here.
    ui::SetDialogResponder(
        [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });

    if (qApp->devicePixelRatio() != 1.0)
        return hidpiChat(dir + QStringLiteral("/chat-smileys@2x.png")) ? 0 : 1;

    bool ok = smileySheet(dir + QStringLiteral("/smileys.png"));

    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "qvserver did not start\n");
        return 1;
    }
    Client a(QStringLiteral("demo1"), server.port());
    Client b(QStringLiteral("demo2"), server.port());
    Client c(QStringLiteral("demo3"), server.port());
    ui::TChatArea* ca = enter(a);
    ui::TChatArea* cb = enter(b);
    ui::TChatArea* cc = enter(c);
    if (!ca || !cb || !cc) return 1;
    a.mainWindow().btnUmschaltClick();
    say(*cb, QStringLiteral("Guten Abend zusammen :-) wer hat Lust auf eine Partie?"));
    say(*cc, QStringLiteral("Ich! [BIER] Aber erst schau dir das an, Schwarz am Zug:"));
    say(*cc, QStringLiteral(
                 "FEN(r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5)"));
    say(*cb, QStringLiteral("Italienisch :-D die Turnierseite steht auf www.example.org/turnier"));
    say(*ca, QStringLiteral(".a holt Kaffee [TEE]"));
    say(*cc, QStringLiteral(".m demo1 spielst du heute noch? ;-)"));
    say(*ca, QStringLiteral("Gleich! <3 [S-ST][S-SB][W-SK]"));
    say(*cb, QStringLiteral(".c 2"));
    waitFor([&] {
        const int r = ca->users()->rowOfNick(QStringLiteral("demo2"));
        return r >= 0 && ca->users()->inOtherRoom(r);
    });
    ca->selectNick(QStringLiteral("demo3"));
    ca->input()->setPlainText(QStringLiteral("Schach ist ein Spiel "));
    ca->input()->setFocus();
    ca->smileyPanel()->show();
    ok = save(a.mainWindow(), dir + QStringLiteral("/chat.png")) && ok;
    return ok ? 0 : 1;
}
