// Draws the game window for docs/screenshots from the real widgets: an own
// game with captured pieces, comments and the opponent's message, and a
// watched game, in German. Runs only when QV_SCREENSHOT_DIR names the folder
// to write to:
//   QV_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=offscreen
//   build/bin/ui_tests --gtest_filter='GameScreenshots.*'

#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "store/movefile.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/mainwindow.h"
#include "ui/main/windowslots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Spins the event loop for at least ms milliseconds, up to 20 ms per round, so the layout and
// paint work that opening and resizing a window queue is done before the window is grabbed. A
// single processEvents call could return before that work is finished.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Adds a game record under id to the given list and fills the fields both screenshot games share:
// the watched flag, "ergebnis" as "*" and "ubdat" as the current time. The returned reference
// points into list, so the caller sets the remaining fields on it and then calls computeDerived.
store::TSpieleObj& record(store::TGameList& list, const std::string& id, bool watched)
{
    store::TSpieleObj& g = list.add(id);
    g.IsWatched = watched;
    g.fields.setText("ergebnis", "*");
    g.fields.setDateTime("ubdat", store::NowDateTime());
    return g;
}

} // namespace

TEST(GameScreenshots, DrawTheGameWindows)
{
    // Without QV_SCREENSHOT_DIR the pictures are drawn all the same (the
    // drawing is what the test checks) and thrown away.
    QTemporaryDir scratch;
    QString out = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (out.isEmpty()) out = scratch.path();

    // The language table is shared by the whole program. Clearing it and loading the built-in
    // lines at index 0 makes the captions come from the built-in table, whatever an earlier test
    // in the same run loaded.
    app::LanguageTable& table = app::Language();
    table.clear();
    table.LanguageIndex = 0;
    table.LoadLanguageTable(app::BuiltinLanguageLines());

    // All data goes to a temporary folder, so the pictures never read or change a real store or
    // ini file.
    QTemporaryDir dir;
    app::AppState state;
    state.DataRoot = dir.path();
    state.settings.Nick = QStringLiteral("demo1");
    state.settings.pnlFeldBreite = 8 * 52 + 16;
    state.iniPath = dir.filePath(QStringLiteral("q.ini"));
    state.createDirectories();
    net::ClientSession session(state);
    session.loadLists();
    app::MemorySecretStore secrets;
    ui::TForm1 form(state, &secrets);
    // The game windows are created once for the session here; opening a game later only takes one
    // of their slots.
    ui::CreateGameWindows(form, session);

    // demo1 (White) against demo2: the two knights, Fegatello line.
    const std::vector<std::string> own = {
        "14340;0d 00:12;Mein Lieblingszug.;;",
        "64440;0d 03:40;;;",
        "06250;0d 00:30;;;",
        "71520;0d 05:02;;;",
        "05320;0d 01:15;Italienisch.;;",
        "76550;0d 09:51;Zweispringerspiel.;;",
        "25460;0d 00:44;;Riskant, aber lustig;",
        "63430;1d 02:13;;;",
        "34430;0d 00:20;;;",
        "55430;0d 07:09;;;",
        "46650;0d 03:33;Das Fegatello!;;",
        "74650;0d 11:48;Erzwungen.;;",
        "03250;0d 00:58;;;",
        "65540;0d 04:27;;;",
        "01220;0d 02:02;;;",
        "52330;1d 04:20;Die Hauptvariante.;;Hallo Dora,\\nmutiger Angriff! Mal sehen, ob er hält.",
    };
    // demo1 plays White against demo2. "aktanzzug" is set to the number of move lines written
    // below, because a record that counts more moves than its file holds is refused as out of step
    // when opened. computeDerived runs only after all fields are set, so the derived values
    // reflect them.
    store::TSpieleObj& g = record(session.store().OwnGames, "100021", false);
    g.fields.setCharacter("farbe", 'W');
    g.fields.setText("gegner", "demo2");
    g.fields.setText("namew", "demo1 (Dora Demo)");
    g.fields.setText("names", "demo2 (Dieter Beispiel)");
    g.fields.setInteger("aktanzzug", int(own.size()));
    g.computeDerived();
    // The last argument is true here for the own game and false below for the watched one.
    ASSERT_EQ(store::SaveMoveFile(session.store().dataDir(), own, "100021", true),
              store::StoreError::None);

    const std::vector<std::string> watched = {
        "14340;0d 01:00;;;", "62420;0d 02:00;Sizilianisch.;;",
        "06250;0d 00:40;;;", "63530;0d 03:10;;;",
        "13330;0d 00:25;;;", "42330;0d 01:30;;;",
        "25330;0d 00:15;;;", "76550;0d 02:45;;;",
        "01220;0d 01:05;;;", "60500;0d 04:00;Najdorf.;;Jetzt wird es spannend!",
    };
    // The watched game gets no colour or opponent fields, only the two player names.
    store::TSpieleObj& w = record(session.store().WatchedGames, "100006", true);
    w.fields.setText("namew", "demo2");
    w.fields.setText("names", "demo3");
    w.fields.setInteger("aktanzzug", int(watched.size()));
    w.computeDerived();
    ASSERT_EQ(store::SaveMoveFile(session.store().dataDir(), watched, "100006", false),
              store::StoreError::None);

    struct Shot {
        const char* id;
        bool watched;
        const char* file;
    };
    // Each shot opens a stored game and then searches all six slots for its id. The search does
    // not skip hidden windows, so the last slot holding that id wins.
    for (const Shot& shot : {Shot{"100021", false, "game-window.png"},
                             Shot{"100006", true, "game-window-watched.png"}}) {
        ASSERT_EQ(ui::OpenStoredGame(session, QString::fromLatin1(shot.id), shot.watched),
                  ui::OpenGameResult::Opened);
        ui::TfrmSchach1* window = nullptr;
        for (int slot = 1; slot <= 6; ++slot)
            if (auto* candidate = ui::GameWindowOfSlot(slot);
                candidate && candidate->SpielID() == QLatin1String(shot.id))
                window = candidate;
        ASSERT_NE(window, nullptr);
        // A fixed size of 940 by 640 gives each picture the same dimensions on every run. settle
        // then lets the resize be laid out before grab renders the window into a pixmap.
        window->resize(940, 640);
        settle(200);
        EXPECT_TRUE(window->grab().save(out + QLatin1Char('/') + QString::fromLatin1(shot.file)));
        window->hide();
    }
    // GameWindowSlots is global, so every slot is marked free again; otherwise later tests in the
    // same run would find the slots taken.
    for (auto& slot : ui::GameWindowSlots)
        slot.inUse = false;
}
