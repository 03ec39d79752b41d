/*
 * Wires the challenge features onto the main window. The existing challenge button follows the
 * connection state and opens the start-a-game window. A new bold button is inserted right after it
 * on the toolbar and is visible only while the store's received-challenge list AAN is non-empty,
 * rechecked on each StoreOwner change to the incoming challenges. The session's
 * incomingChallengesWaiting signal opens the received list in waiting mode. The lambdas hold form
 * and session by reference, so both must outlive the widgets.
 */
#include "ui/challenge/challengewiring.h"

#include "app/language.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/challenge/frmanflist.h"
#include "ui/challenge/frmopen.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"

#include <QToolBar>
#include <QToolButton>

namespace qv::ui {

void WireChallenges(TForm1& form, net::ClientSession& session)
{
    net::SessionService& s = session.session();
    // If the form has no such button, the start-a-game wiring is skipped.
    if (auto* btn = form.findChild<QToolButton*>(QStringLiteral("btnHerausforderung"))) {
        btn->setEnabled(s.isConnected());
        QObject::connect(&s, &net::SessionService::connectedChanged, btn, &QToolButton::setEnabled);
        QObject::connect(btn, &QToolButton::clicked, &form,
                         [&form, &session] { ShowOpenWindow(session, {}, false, &form); });
    }

    // "neue Herausforderungen" stands beside the challenge button while
    // received challenges wait for an answer.
    auto* btnNeu = new QToolButton(&form);
    btnNeu->setObjectName(QStringLiteral("btnNeueAnfragen"));
    btnNeu->setText(QStringLiteral("neue Herausforderungen"));
    // The language entry replaces the German default with its text before the first "^"; an empty
    // entry keeps the default.
    const QString caption = app::LookupEntry(btnNeu->objectName(), form.objectName());
    if (!caption.isEmpty()) btnNeu->setText(caption.section(QLatin1Char('^'), 0, 0));
    QFont bold = btnNeu->font();
    bold.setBold(true);
    btnNeu->setFont(bold);
    if (auto* bar = form.findChild<QToolBar*>(QStringLiteral("tbMain"))) {
        QAction* before = nullptr;
        bool next = false;
        // Finds the action after the challenge button's widget. If the button is last or absent,
        // before stays null and the new button is appended at the end.
        for (QAction* a : bar->actions()) {
            if (next) {
                before = a;
                break;
            }
            if (QWidget* w = bar->widgetForAction(a);
                w && w->objectName() == QLatin1String("btnHerausforderung"))
                next = true;
        }
        QAction* action = before ? bar->insertWidget(before, btnNeu) : bar->addWidget(btnNeu);
        const auto refresh = [action, &session] {
            // Hides the action, not the widget, because a widget placed on a toolbar is shown and
            // hidden through its action.
            action->setVisible(!session.store().AAN.empty());
        };
        refresh();
        QObject::connect(&session.storeOwner(), &net::StoreOwner::changed, btnNeu,
                         [refresh](const QList<net::StoreList>& lists) {
                             if (lists.contains(net::StoreList::IncomingChallenges)) refresh();
                         });
    }
    QObject::connect(btnNeu, &QToolButton::clicked, &form, [&form, &session] {
        if (!session.session().isConnected()) {
            ShowMessage(&form, app::LookupText(QStringLiteral("nichtverbunden")));
            return;
        }
        ShowChallengeList(session, &form);
    });

    // The end of a synchronisation waits while the received challenges are
    // shown; the list answers when it closes.
    QObject::connect(
        &s, &net::SessionService::incomingChallengesWaiting, &form,
        [&form, &session] { ShowChallengeList(session, &form, true); }, Qt::QueuedConnection);
}

} // namespace qv::ui
