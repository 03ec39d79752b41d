/*
 * Builds the first-start login dialog and drives its login check through injected callbacks.
 * btnCheckClick validates both fields, then calls m_check with a completion; while a check is
 * pending, m_checking and the disabled button stop a second one from starting. The completion
 * either shows the error or shows the success notice and accepts once that notice is closed. The
 * page links and the connection options go through m_openPage and m_openConnectionOptions, and
 * each does nothing while unset. The Beenden button and Escape both reach the overridden reject,
 * which asks before the dialog closes.
 */
#include "ui/main/firststart.h"

#include "app/language.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {
// The same limit applies to nickname and password: it is the edits' maxLength, and nick() and
// password() cut to it again.
constexpr int kMaxLoginChars = 15;
}

TfrmFirstStart::TfrmFirstStart(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFirstStart"));
    setWindowTitle(QStringLiteral("Herzlich Willkommen - der erste Start von Quorvel"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    lbWelcome = new QLabel(app::LookupText(QStringLiteral("msgFirstStart")), this);
    lbWelcome->setObjectName(QStringLiteral("lbWelcome"));
    lbWelcome->setWordWrap(true);
    lbWelcome->setMinimumWidth(420);
    layout->addWidget(lbWelcome);

    auto* form = new QFormLayout;
    auto* lbNick = new QLabel(QStringLiteral("Nickname:"), this);
    lbNick->setObjectName(QStringLiteral("lbNick"));
    edNick = new QLineEdit(this);
    edNick->setObjectName(QStringLiteral("edNick"));
    edNick->setMaxLength(kMaxLoginChars);
    auto* lbPW = new QLabel(QStringLiteral("Passwort:"), this);
    lbPW->setObjectName(QStringLiteral("lbPW"));
    edPW = new QLineEdit(this);
    edPW->setObjectName(QStringLiteral("edPW"));
    edPW->setMaxLength(kMaxLoginChars);
    edPW->setEchoMode(QLineEdit::Password);
    form->addRow(lbNick, edNick);
    form->addRow(lbPW, edPW);
    layout->addLayout(form);

    auto* links = new QHBoxLayout;
    btnAnmelden = new QPushButton(QStringLiteral("Neu anmelden ..."), this);
    btnAnmelden->setObjectName(QStringLiteral("btnAnmelden"));
    btnPWVergessen = new QPushButton(QStringLiteral("Passwort vergessen ?"), this);
    btnPWVergessen->setObjectName(QStringLiteral("btnPWVergessen"));
    links->addWidget(btnAnmelden);
    links->addWidget(btnPWVergessen);
    links->addStretch();
    // Behind a proxy or with a server of its own the member must reach the
    // connection options before the login check can succeed.
    btnVerbindung = new QPushButton(QStringLiteral("Verbindungseinstellungen ..."), this);
    btnVerbindung->setObjectName(QStringLiteral("btnVerbindung"));
    // Stays disabled until setOpenConnectionOptions installs a non-empty function.
    btnVerbindung->setEnabled(false);
    links->addWidget(btnVerbindung);
    layout->addLayout(links);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCheck = new QPushButton(QStringLiteral("Anmeldung prüfen"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    // As the dialog's default button, it is pressed by Enter in either field.
    btnCheck->setDefault(true);
    btnBeenden = new QPushButton(QStringLiteral("Beenden"), this);
    btnBeenden->setObjectName(QStringLiteral("btnBeenden"));
    buttons->addWidget(btnCheck);
    buttons->addWidget(btnBeenden);
    layout->addLayout(buttons);

    connect(btnCheck, &QPushButton::clicked, this, &TfrmFirstStart::btnCheckClick);
    // This reaches the overridden reject below, so Beenden asks before closing, just as Escape
    // does.
    connect(btnBeenden, &QPushButton::clicked, this, &TfrmFirstStart::reject);
    connect(btnAnmelden, &QPushButton::clicked, this, [this] {
        if (m_openPage) m_openPage(QStringLiteral("/main/anmelden.php3"));
    });
    connect(btnPWVergessen, &QPushButton::clicked, this, &TfrmFirstStart::btnPWVergessenClick);
    connect(btnVerbindung, &QPushButton::clicked, this, [this] {
        if (m_openConnectionOptions) m_openConnectionOptions();
    });

    TranslateForm(objectName(), this);
}

void TfrmFirstStart::setOpenConnectionOptions(std::function<void()> open)
{
    m_openConnectionOptions = std::move(open);
    // Passing an empty function disables the button again.
    btnVerbindung->setEnabled(bool(m_openConnectionOptions));
}

QString TfrmFirstStart::nick() const
{
    // The text is trimmed before the cut, so "  ab  " gives "ab" and a nickname of only spaces
    // counts as empty.
    return edNick->text().trimmed().left(kMaxLoginChars);
}

QString TfrmFirstStart::password() const
{
    // Not trimmed: leading and trailing spaces are part of the password.
    return edPW->text().left(kMaxLoginChars);
}

void TfrmFirstStart::btnCheckClick()
{
    // A click that arrives while a check is running is ignored.
    if (m_checking) return;
    if (nick().isEmpty() || password().isEmpty()) {
        OpenMessage(this, app::LookupText(QStringLiteral("msgdatagef")), QMessageBox::Warning);
        return;
    }
    // Without a check function, the member is told there is no connection, and nothing is sent.
    if (!m_check) {
        OpenMessage(this, app::LookupText(QStringLiteral("nichtverbunden")), QMessageBox::Warning);
        return;
    }
    // The flag is set and the button disabled before m_check is called, so a completion that runs
    // synchronously inside m_check still finds them set and restores them.
    m_checking = true;
    btnCheck->setEnabled(false);
    // The completion may arrive after the dialog is destroyed; the QPointer then makes it a no-op.
    QPointer<TfrmFirstStart> self(this);
    m_check(nick(), password(), [self](bool ok, const QString& error) {
        if (!self) return;
        self->m_checking = false;
        self->btnCheck->setEnabled(true);
        if (!ok) {
            // An empty error text falls back to the generic text under the key "pwfehler".
            OpenMessage(self, error.isEmpty() ? app::LookupText(QStringLiteral("pwfehler")) : error,
                        QMessageBox::Warning);
            return;
        }
        // The dialog closes once the member has read the confirmation; the
        // box is the dialog's child and goes with it.
        OpenMessage(self, app::LookupText(QStringLiteral("AnmeldungOK")), QMessageBox::Information,
                    [self] {
                        if (self) self->accept();
                    });
    });
}

void TfrmFirstStart::btnPWVergessenClick()
{
    // Capturing this is enough: the box is the dialog's child, and its continuation goes with it.
    OpenYesNo(this, app::LookupText(QStringLiteral("pwverg")), [this](bool yes) {
        if (yes && m_openPage) m_openPage(QStringLiteral("/sonst/pwvergessen.php3"));
    });
}

void TfrmFirstStart::reject()
{
    OpenYesNo(this, app::LookupText(QStringLiteral("endefrage")), [this](bool yes) {
        // QDialog::reject is named explicitly to bypass this override, which would otherwise only
        // ask again; No leaves the dialog open.
        if (yes) QDialog::reject();
    });
}

} // namespace qv::ui
