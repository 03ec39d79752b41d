#include "ui/main/mainwindow.h"

#include "app/appinfo.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "ui/main/dialogs.h"
#include "ui/main/firststart.h"
#include "ui/main/formplacement.h"
#include "ui/main/langsel.h"
#include "ui/main/waitload.h"
#include "ui/main/windowslots.h"

#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace qv::ui {

using app::LookupText;

QString CloseQueryText(const PendingWork& work)
{
    const QString crlf = QStringLiteral("\r\n");
    QString lines;
    auto add = [&](bool pending, const char* key) {
        if (pending)
            lines += QStringLiteral("- ") + LookupText(QString::fromUtf8(key)) + crlf;
    };
    add(work.queuedMoves > 0, "ZügeimAusgang");
    add(work.queuedAnswers > 0, "SpielantwortenimAusgang");
    add(work.unansweredChallenges > 0, "unbeantworteteAnfrage");
    add(work.unreadMail > 0, "ungelesenePost");
    add(work.outgoingMail > 0, "PostimAusgang");
    if (lines.isEmpty())
        return {};
    return LookupText(QStringLiteral("Duhastnoch")) + QLatin1Char(' ') + crlf + lines +
           LookupText(QStringLiteral("trotzdembeenden"));
}

TForm1::TForm1(app::AppState& state, app::SecretStore* secrets, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_secrets(secrets)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(app::applicationTitle());
    resize(1000, 700);

    auto* mnuDatei = menuBar()->addMenu(QStringLiteral("&Datei"));
    mnuDatei->setObjectName(QStringLiteral("mnuDatei"));
    auto* mnuSprachwahl = mnuDatei->addAction(QStringLiteral("Sprachwahl"));
    mnuSprachwahl->setObjectName(QStringLiteral("mnuSprachwahl"));
    connect(mnuSprachwahl, &QAction::triggered, this, &TForm1::mnuSprachwahlClick);
    mnuDatei->addSeparator();
    auto* mnuBeenden = mnuDatei->addAction(QStringLiteral("&Beenden"));
    mnuBeenden->setObjectName(QStringLiteral("mnuBeenden"));
    mnuBeenden->setShortcut(QKeySequence::Quit);
    connect(mnuBeenden, &QAction::triggered, this, &QWidget::close);

    // The game list brings the full toolbar; until then the connect button
    // lives in the status bar.
    btncon = new QToolButton(this);
    btncon->setObjectName(QStringLiteral("btncon"));
    statusBar()->addWidget(btncon);
    connect(btncon, &QToolButton::clicked, this, [this] {
        if (m_connected)
            Q_EMIT disconnectRequested();
        else
            Q_EMIT connectRequested();
    });
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    statusBar()->addWidget(lbStatus, 1);
    setConnected(false);
}

TForm1::~TForm1() = default;

PendingWork TForm1::pendingWork() const
{
    PendingWork work;
    if (!m_session)
        return work;
    const store::TLocalStore& store = m_session->store();
    work.queuedMoves = static_cast<int>(store.ZAU.size());
    work.queuedAnswers = static_cast<int>(store.ANT.size());
    // Answering a challenge removes it from the received list.
    work.unansweredChallenges = static_cast<int>(store.AAN.size());
    work.unreadMail = m_session->mail().stat().newCount;
    work.outgoingMail = m_session->mail().stat().outCount;
    return work;
}

void TForm1::setConnected(bool connected)
{
    m_connected = connected;
    m_btnconCaption = app::LookupEntry(QStringLiteral("btncon"), objectName()).split(QLatin1Char('^')).value(0);
    if (m_btnconCaption.isEmpty())
        m_btnconCaption = QStringLiteral("Verbinden");
    btncon->setText(connected ? LookupText(QStringLiteral("Trennen")) : m_btnconCaption);
    lbStatus->setText(connected ? m_state.settings.Nick : LookupText(QStringLiteral("nichtverbunden")));
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShowQueued) {
        m_firstShowQueued = true;
        QTimer::singleShot(0, this, &TForm1::FormFirstShow);
    }
}

void TForm1::setSplash(TfrmWaitLoad* splash)
{
    m_splash = splash;
}

void TForm1::freeSplash()
{
    if (m_splash)
        m_splash->deleteLater();
    m_splash = nullptr;
}

bool TForm1::askPassword()
{
    app::TSettings& s = m_state.settings;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!DialogsInteractive() || UnattendedPlatform() || TerminationRequested())
            return true;
        bool ok = false;
        const QString entered = QInputDialog::getText(this, app::applicationTitle(), LookupText(QStringLiteral("PasswortBitte")),
                                                      QLineEdit::Password, QString(), &ok);
        if (ok && entered == s.PW)
            return true;
        ShowMessage(this, LookupText(attempt == 1 ? QStringLiteral("falschesPW1") : QStringLiteral("falschesPW2")),
                    QMessageBox::Warning);
    }
    return false;
}

void TForm1::FormFirstShow()
{
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    app::TraceScope trace(QStringLiteral("TForm1.FormShow"));
    app::TSettings& s = m_state.settings;

    setConnected(m_connected);
    // Only a stored nickname needs its password now; the welcome dialog
    // reports a missing keyring when it stores the first one.
    if (m_keyringMissing && !s.Nick.isEmpty())
        ShowMessage(this, LookupText(QStringLiteral("keyringfehlt")).replace(QLatin1String("%s"), m_keyringError),
                    QMessageBox::Warning);

    if (s.Nick.isEmpty()) {
        freeSplash();
        TfrmFirstStart welcome(this);
        if (m_loginCheck)
            welcome.setLoginCheck(m_loginCheck);
        if (m_openPage)
            welcome.setOpenPage(m_openPage);
        const bool unattended = (UnattendedPlatform() && DialogsInteractive()) || TerminationRequested();
        if (unattended || welcome.exec() != QDialog::Accepted) {
            Q_EMIT terminateRequested(0);
            return;
        }
        s.Nick = welcome.nick();
        s.PW = welcome.password();
        auto ini = m_state.openSettings();
        const auto status = app::WriteReg(s, *ini, false, m_secrets, m_state.ProfileSuffix);
        if (!status.available)
            ShowMessage(this, LookupText(QStringLiteral("keyringfehlt")).replace(QLatin1String("%s"), status.errorString),
                        QMessageBox::Warning);
        // The login check connected while no nickname was stored yet.
        setConnected(m_connected);
        Q_EMIT connectRequested();
    } else {
        // The password is settled before anything connects in the member's
        // name: a connection with an empty password would be refused, and
        // the start password guards the whole session.
        if (m_keyringMissing && s.PW.isEmpty()) {
            // Without a keyring the password lives in memory only, so it is asked for.
            if (DialogsInteractive() && !UnattendedPlatform() && !TerminationRequested()) {
                bool ok = false;
                const QString entered = QInputDialog::getText(this, app::applicationTitle(),
                                                              LookupText(QStringLiteral("PasswortBitte")),
                                                              QLineEdit::Password, QString(), &ok);
                if (ok)
                    s.PW = entered.left(15);
            }
        } else if (!s.PW.isEmpty() && s.StartAskPW && !askPassword()) {
            Q_EMIT terminateRequested(0);
            return;
        }
        if (s.beimstart == 1)
            Q_EMIT connectRequested();
        else if (s.beimstart == 2 && AskYesNo(this, LookupText(QStringLiteral("SofortVerbinden"))))
            Q_EMIT connectRequested();
    }
    freeSplash();
}

void TForm1::mnuSprachwahlClick()
{
    app::LanguageTable& table = app::Language();
    const int before = table.LanguageIndex;
    const int chosen = RunLanguageDialog(this, table, false, [this](int lang) {
        auto ini = m_state.openSettings();
        app::WriteLanguage(lang, *ini);
        m_state.settings.lang = lang;
    });
    if (chosen >= 0 && chosen != before) {
        ShowMessage(this, LookupText(QStringLiteral("langselrestart")));
        if (m_connected)
            Q_EMIT disconnectRequested();
        Q_EMIT terminateRequested(0);
    }
}

bool TForm1::FormCloseQuery()
{
    const QString question = CloseQueryText(pendingWork());
    if (!question.isEmpty() && !AskYesNo(this, question))
        return false;
    for (WindowSlot& slot : GameWindowSlots) {
        if (!slot.window || !(slot.inUse || slot.window->isVisible()))
            continue;
        slot.window->close();
        if (slot.window && (slot.inUse || slot.window->isVisible()))
            return false;
    }
    return true;
}

void TForm1::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    app::TraceScope trace(QStringLiteral("TForm1.FormClose"));
    if (m_connected)
        Q_EMIT disconnectRequested();
    app::TSettings& s = m_state.settings;
    SaveFormPlacement(QStringLiteral("FORM1"), this, s.FormsNew);
    auto ini = m_state.openSettings();
    app::WriteCloseValues(s, *ini);
    ini->sync();
    if (ini->status() != QSettings::NoError)
        app::WriteTrace(QStringLiteral("Einstellungen konnten nicht geschrieben werden: ") + ini->fileName());
    if (m_session)
        m_session->saveLists();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    event->accept();
}

} // namespace qv::ui
