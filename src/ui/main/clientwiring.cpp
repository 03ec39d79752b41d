/*
 * Connects the main window and its toolbar, menus, chat and game list to the session's services
 * and to the other areas' windows. WireClient handles connecting, login, server messages, notices
 * and the status window. WireWindows builds the mail indicator, the notifier, the search menu,
 * test boards, user information, vacation and challenges. The lambdas capture the form, session
 * and state by reference, so they rely on these outliving the connections; most are tied to the
 * form as context object and end with it. Windows that are made on demand sit behind shared
 * QPointers, which become null when the window is deleted, so the next signal creates a fresh one.
 */
#include "ui/main/clientwiring.h"

#include "app/language.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "ui/aux/frmbzp.h"
#include "ui/aux/frmschachprobe.h"
#include "ui/aux/frmsview.h"
#include "ui/aux/frmuinfo.h"
#include "ui/aux/frmurlaub.h"
#include "ui/challenge/challengewiring.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmanfrageget.h"
#include "ui/challenge/frmopen.h"
#include "ui/challenge/livepage.h"
#include "ui/chat/chatarea.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/game/serverview.h"
#include "ui/mail/mailindicator.h"
#include "ui/mail/mailwindow.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmmeldung.h"
#include "ui/main/frmstate.h"
#include "ui/main/frmwaitstate.h"
#include "ui/main/gamelist.h"
#include "ui/main/mainwindow.h"
#include "ui/main/notifier.h"
#include "ui/main/options.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <memory>

namespace qv::ui {

void WireClient(TForm1& form, net::ClientSession& session, app::AppState& state,
                app::SecretStore* /*secrets*/)
{
    net::SessionService& s = session.session();
    // Queued delivery lets the emitting service finish its reply handling before any dialog opens.
    const auto queued = Qt::QueuedConnection;

    QObject::connect(&form, &TForm1::connectRequested, &s, &net::SessionService::connectAndSync);
    QObject::connect(&form, &TForm1::disconnectRequested, &s,
                     &net::SessionService::disconnectFromServer);
    QObject::connect(&s, &net::SessionService::connectedChanged, &form, &TForm1::setConnected);

    QObject::connect(
        &s, &net::SessionService::message, &form,
        [&form](const net::NetText& t) {
            // The refused stored login has its own notice (loginRefused).
            if (t.key == QLatin1String("udatfail")) return;
            OpenMessage(&form, net::renderNetText(t));
        },
        queued);
    // Only the change to logged in is acted on; a logout reaches the form through connectedChanged
    // alone.
    QObject::connect(&s, &net::SessionService::loggedInChanged, &form, [&form](bool in) {
        if (in) form.loggedIn();
    });
    // Server notices gather in one notice window; the connection's progress
    // in the status window, made when its first line comes.
    auto notices = std::make_shared<QPointer<TfrmMeldung>>();
    QObject::connect(
        &s, &net::SessionService::serverNotice, &form,
        [&form, notices](const QString& t) {
            if (!*notices) *notices = new TfrmMeldung(&form);
            (*notices)->addNotice(t);
        },
        queued);
    auto status = std::make_shared<QPointer<TfrmState>>();
    // Used only by the two signals that bring text; finishing and closing below never create the
    // window.
    auto statusWindow = [&form, status]() -> TfrmState* {
        if (!*status) *status = new TfrmState(&form);
        return *status;
    };
    QObject::connect(
        &s, &net::SessionService::statusLine, &form,
        [statusWindow](const net::NetText& t) { statusWindow()->setLine(net::renderNetText(t)); },
        queued);
    QObject::connect(
        &s, &net::SessionService::statusAppend, &form,
        [statusWindow](const net::NetText& t) { statusWindow()->append(net::renderNetText(t)); },
        queued);
    QObject::connect(
        &s, &net::SessionService::statusFinished, &form,
        [status] {
            if (*status) (*status)->finish();
        },
        queued);
    QObject::connect(
        &s, &net::SessionService::statusClosed, &form,
        [status] {
            if (*status) (*status)->closeWindow();
        },
        queued);
    QObject::connect(&s, &net::SessionService::accountInfo, &form,
                     [&form, &state](const net::AccountInfo& info) {
                         // Shown for 10000 ms in the status bar, built from the stored nick and
                         // the server's account data.
                         form.statusBar()->showMessage(
                             net::renderAccountLine(state.settings.Nick, info), 10000);
                     });
    QObject::connect(
        &s, &net::SessionService::newVersionOffered, &form,
        [&form] {
            // Starting an updater is the update issue's; until then a yes says
            // that it could not be started.
            OpenYesNo(&form, app::LookupText(QStringLiteral("msgNewVersion")), [&form](bool yes) {
                if (yes) OpenMessage(&form, app::LookupText(QStringLiteral("msgUpdateError")));
            });
        },
        queued);
    QObject::connect(&s, &net::SessionService::terminateRequested, &form,
                     &TForm1::terminateRequested, queued);
    QObject::connect(&s, &net::SessionService::storedLoginRefused, &form, &TForm1::loginRefused,
                     queued);

    // The check's result reaches the caller only through done, asynchronously, after the server
    // answers.
    form.setLoginCheck([&s, &form](const QString& nick, const QString& password,
                                   std::function<void(bool, const QString&)> done) {
        // The wait dialog stands over the asking window until the answer.
        QWidget* over =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &form;
        // Held by QPointer because WA_DeleteOnClose can delete the dialog (closed by the user)
        // before the answer comes; the answer then skips it.
        QPointer<TfrmWaitState> wait = new TfrmWaitState(over);
        wait->setAttribute(Qt::WA_DeleteOnClose);
        wait->setStatus(app::LookupText(QStringLiteral("connectstart")));
        wait->open();
        // One answer per check: the connection is dropped with the check.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(
            &s, &net::SessionService::loginCheckFinished, &s,
            [once, done, wait](bool ok, const net::NetText& text) {
                QObject::disconnect(*once);
                if (wait) wait->answer(ok);
                // On success the text is empty; on failure it is the server's rendered reason.
                done(ok, ok ? QString() : net::renderNetText(text));
            },
            Qt::QueuedConnection);
        // Sent after the connection exists, so the answer cannot arrive unheard.
        s.testLogin(nick, password);
    });
}

void WireWindows(TForm1& form, net::ClientSession& session, app::AppState& state,
                 app::SecretStore* /*secrets*/)
{
    // Null when the form has no tool button of that object name; each area below is then left
    // unwired.
    const auto button = [&form](const char* name) {
        return form.findChild<QToolButton*>(QString::fromLatin1(name));
    };

    // Mail: the indicator lives with the window and counts from the start,
    // so the write dialog's completion knows every nick seen since.
    auto* mail = new MailIndicator(session, &form);
    if (QToolButton* btnPost = button("btnPost")) {
        btnPost->setEnabled(true);
        QObject::connect(btnPost, &QToolButton::clicked, &form,
                         [&form, &session, mail] { ShowMailWindow(&form, session, mail); });
        // The caption is taken once, so the count replaces rather than piles up: "Post" with 3
        // unread reads "Post (3)", and back to "Post" at 0.
        const QString caption = btnPost->text();
        QObject::connect(
            mail, &MailIndicator::indicatorsChanged, btnPost, [btnPost, caption](int unread, int) {
                btnPost->setText(unread > 0 ? caption + QStringLiteral(" (%1)").arg(unread)
                                            : caption);
            });
        QObject::connect(
            mail, &MailIndicator::newMailButtonVisible, btnPost, [btnPost](bool visible) {
                // Bold plus a tooltip marks unread mail; both are cleared when the indicator hides
                // it.
                QFont f = btnPost->font();
                f.setBold(visible);
                btnPost->setFont(f);
                btnPost->setToolTip(visible ? app::LookupText(QStringLiteral("ungelesenePost"))
                                            : QString());
            });
    }
    // The tray balloon is used only when the tray icon shows and mail desktop notices are off;
    // otherwise the status bar shows it for 10 s with line breaks joined, so "a\nb" reads "a / b".
    QObject::connect(mail, &MailIndicator::newMailArrived, &form,
                     [&form, &state](const QString& title, const QString& text) {
                         // With desktop notices for mail the notifier shows the balloon.
                         if (form.trayIcon() && form.trayIcon()->isVisible() &&
                             !state.settings.NotifyPost)
                             form.trayIcon()->showMessage(title, text);
                         else
                             form.statusBar()->showMessage(
                                 title + QStringLiteral(": ") +
                                     QString(text).replace(QLatin1Char('\n'), QLatin1String(" / ")),
                                 10000);
                     });
    // Fills the indicator from the current store so the button is right before the first change
    // arrives.
    mail->refresh();

    // Desktop notices and think-time reminders.
    auto* notifier = new TNotifier(session, &form, &form);
    notifier->desktop().setTrayIcon(form.trayIcon());
    // A mail notice opens the mail window with the same indicator as the toolbar button.
    notifier->setOpener(NoticeTarget::Mail, [&form, &session, mail](const NoticeTarget&) {
        ShowMailWindow(&form, session, mail);
    });
    notifier->setOpener(NoticeTarget::Challenges, [&form, &session](const NoticeTarget&) {
        ShowChallengeList(session, &form);
    });

    // Options: the toolbar button, and what an OK changes at once.
    if (QToolButton* btnOptionen = button("btnOptionen")) {
        btnOptionen->setEnabled(true);
        QObject::connect(btnOptionen, &QToolButton::clicked, &form, &TForm1::showOptions);
    }
    QObject::connect(&OptionsApplied::instance(), &OptionsApplied::programEndRequested, &form,
                     [&form] { Q_EMIT form.terminateRequested(0); });
    QObject::connect(&OptionsApplied::instance(), &OptionsApplied::applied, &form,
                     [&form, notifier](OptionChanges changes) {
                         // The tabs are refilled only when the game list option changed and the
                         // form has a game list.
                         if (changes.testFlag(OptionChange::GameList) && form.gameList())
                             form.gameList()->FillTabs(false);
                         if (changes.testFlag(OptionChange::Tray)) {
                             form.applyTraySetting();
                             // Hands the form's current tray icon over again; setTrayIcon ignores
                             // an unchanged pointer.
                             notifier->desktop().setTrayIcon(form.trayIcon());
                         }
                     });

    // Games on the server: the "Partien" button pops up the search
    // window's four modes.
    if (QToolButton* btnSuche = button("btnSuche")) {
        auto* menu = new QMenu(btnSuche);
        menu->setObjectName(QStringLiteral("mnuPartien"));
        // Each entry's text key is also the action's object name.
        const std::pair<const char*, TfrmSView::Mode> modes[] = {
            {"mnuFernPartien", TfrmSView::GameSearch},
            {"mnuLivePartien", TfrmSView::LiveGames},
            {"mnuThemen", TfrmSView::Themes},
            {"mnuRangliste", TfrmSView::RatingList}};
        for (const auto& [key, mode] : modes) {
            QAction* a = menu->addAction(app::LookupText(QString::fromLatin1(key)));
            a->setObjectName(QString::fromLatin1(key));
            // The binding is copied into an init-capture because C++17 lambdas cannot capture
            // structured bindings.
            QObject::connect(a, &QAction::triggered, &form, [&form, &session, mode = mode] {
                ShowGameSearch(&form, session, mode);
            });
        }
        btnSuche->setMenu(menu);
        // With InstantPopup a click opens the menu at once; the button has no action of its own.
        btnSuche->setPopupMode(QToolButton::InstantPopup);
        btnSuche->setEnabled(true);
    }
    InstallServerGameViewer(session);
    // A game found by its id opens as a view of the server's game.
    QObject::connect(
        &session.games(), &net::GameService::gameFetched, &form,
        [&session](const net::FetchedGame& g) {
            ViewServerGame(session, g.first, g.second, g.third, false, false);
        },
        Qt::QueuedConnection);
    QObject::connect(
        &session.games(), &net::GameService::gameFetchFailed, &form,
        [&form](const net::NetText& t) { OpenMessage(&form, net::renderNetText(t)); },
        Qt::QueuedConnection);

    // Test boards: the toolbar's empty one, the search window's themes.
    if (QToolButton* btnTestbrett = button("btnTestbrett")) {
        btnTestbrett->setEnabled(true);
        QObject::connect(btnTestbrett, &QToolButton::clicked, &form,
                         [&session] { OpenEmptyTestBoard(session); });
    }
    if (QMenu* windows = form.windowMenu()) {
        // The entry goes before the menu's last separator; with none, separator stays null and
        // insertAction appends it at the end.
        QAction* separator = nullptr;
        for (QAction* a : windows->actions())
            if (a->isSeparator()) separator = a;
        auto* empty = new QAction(QStringLiteral("öffne leeres &Testfenster"), windows);
        empty->setObjectName(QStringLiteral("mnuLeeresTestfenster"));
        // The German text stays when the language table has no entry under the form's name.
        const QString caption = app::LookupEntry(empty->objectName(), form.objectName());
        if (!caption.isEmpty()) empty->setText(caption);
        windows->insertAction(separator, empty);
        QObject::connect(empty, &QAction::triggered, &form,
                         [&session] { OpenEmptyTestBoard(session); });
    }
    SetThemeBoardOpener([&session](const QString& caption, const QString& menuCaption,
                                   const QString& pgn, bool whiteToMove) {
        OpenThemeTestBoard(session, caption, menuCaption, pgn, whiteToMove);
    });

    // User information from the game list's context menu.
    if (form.gameList())
        QObject::connect(
            form.gameList(), &TGameList::userInfoWanted, &form,
            [&form, &session](const QString& nick) { ShowUserInfo(&form, session, nick); });
    // The think-time log of the selected game.
    if (form.gameList())
        QObject::connect(form.gameList(), &TGameList::thinkTimeLogWanted, &form,
                         [&form, &session](const QString& id) { ZeigeBZP(&form, session, id); });

    // User information and challenges from the chat's user list.
    if (form.chat()) {
        QObject::connect(
            form.chat(), &TChatArea::userInfoWanted, &form,
            [&form, &session](const QString& nick) { ShowUserInfo(&form, session, nick); });
        // The second argument chooses a live challenge rather than a correspondence one.
        form.chat()->setChallengeHandler([&form, &session](const QString& nick, bool live) {
            ShowOpenWindow(session, nick, live, &form);
        });
        // A diagram's "open test board" link: a free test window with the position.
        form.chat()->setTestBoardOpener(
            [&session](const QString& fen) { OpenFreeTestBoard(&session, fen); });
        // Whispers with the live opponent are copied into the live window.
        QObject::connect(form.chat(), &TChatArea::whisperLine, &form,
                         [&session](const QString& nick, const QString& text, bool own) {
                             // Without a live window for the session the whisper stays only in the
                             // chat.
                             if (TfrmSchach1* live = LiveWindowOf(session))
                                 live->PrivatChatZeile(nick, text, own);
                         });
    }

    // Vacation: only with a connection, as the window works only online.
    if (QMenu* options = form.findChild<QMenu*>(QStringLiteral("mnuOptionen"))) {
        QAction* vacation = options->addAction(QStringLiteral("&Urlaubsverwaltung ..."));
        vacation->setObjectName(QStringLiteral("mnuUrlaub"));
        // A table entry can hold several parts joined by '^'; only the first is the caption, so
        // "Urlaub^more" gives "Urlaub".
        const QString caption = app::LookupEntry(QStringLiteral("mnuUrlaub"), form.objectName())
                                    .split(QLatin1Char('^'))
                                    .value(0);
        if (!caption.isEmpty()) vacation->setText(caption);
        // Starts from the current connection state and then follows every change, since the window
        // only works online.
        vacation->setEnabled(session.session().isConnected());
        QObject::connect(&session.session(), &net::SessionService::connectedChanged, vacation,
                         &QAction::setEnabled);
        QObject::connect(vacation, &QAction::triggered, &form,
                         [&form, &session] { ShowVacation(&form, session); });
    }

    // Challenges: the start-a-game window, the received challenges.
    WireChallenges(form, session);
    // Live games: the incoming live challenges, and the members online that
    // the live page of "Partie beginnen" lists.
    TrackLiveUsers(session);
    InstallLiveChallenges(&form, session);
}

} // namespace qv::ui
