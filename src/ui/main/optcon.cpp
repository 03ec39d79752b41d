/*
 * Builds the connection options dialog, fills it from the application settings, and on OK copies
 * the widgets back into those settings. The constructor lays out the widgets, translates them,
 * loads the values and wires the signals. updateEnabled keeps the credential fields in step with
 * the authentication and password-source choices. accept closes the dialog only when btnOKClick
 * has validated the input, written the settings file and passed the settings to the secret store,
 * whose answer arrives after the dialog may be gone.
 */
#include "ui/main/optcon.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// Each helper creates a child of parent, so Qt deletes it with the dialog, and gives it a Latin-1
// object name.
QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// "host" or "host:port" with a port of 1 to 65535.
bool validServer(const QString& text)
{
    // Examples: "host:8080" finds the colon at 4 and port 8080, true; ":80" fails because colon is
    // 0; "host:" fails because an empty port does not parse; "host:70000" is out of range. Outer
    // blanks are trimmed first, but a blank inside rejects the text.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.contains(QLatin1Char(' '))) return false;
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return true;
    bool ok = false;
    const int port = t.mid(colon + 1).toInt(&ok);
    return colon > 0 && ok && port >= 1 && port <= 65535;
}

} // namespace

TfrmOptCon::TfrmOptCon(app::AppState& state, app::SecretStore* secrets, QWidget* parent)
    : QDialog(parent), m_state(state), m_secrets(secrets)
{
    // This object name is the key TranslateForm receives further down.
    setObjectName(QStringLiteral("frmOptCon"));
    setWindowTitle(QStringLiteral("Verbindungseinstellungen"));
    auto* v = new QVBoxLayout(this);

    auto* server = group(this, "gbServer", QStringLiteral("Server"));
    auto* sg = new QGridLayout(server);
    rbStandard = radio(server, "rbStandard", QStringLiteral("Standardserver"));
    rbAnderer = radio(server, "rbAnderer", QStringLiteral("anderer Server (Name[:Port]):"));
    edServer = edit(server, "edServer");
    sg->addWidget(rbStandard, 0, 0, 1, 2);
    sg->addWidget(rbAnderer, 1, 0);
    sg->addWidget(edServer, 1, 1);
    cbNoPing =
        new QCheckBox(QStringLiteral("Erreichbarkeit vor dem Verbinden nicht prüfen"), server);
    cbNoPing->setObjectName(QStringLiteral("cbNoPing"));
    sg->addWidget(cbNoPing, 2, 0, 1, 2);
    v->addWidget(server);

    auto* socks = group(this, "gbSocks", QStringLiteral("SOCKS-Proxy (leer: keiner)"));
    auto* pg = new QGridLayout(socks);
    rbSocks4 = radio(socks, "rbSocks4", QStringLiteral("SOCKS 4"));
    rbSocks5 = radio(socks, "rbSocks5", QStringLiteral("SOCKS 5"));
    // The group makes the two SOCKS versions mutually exclusive.
    auto* versions = new QButtonGroup(socks);
    versions->addButton(rbSocks4);
    versions->addButton(rbSocks5);
    edSocksServer = edit(socks, "edSocksServer");
    edSocksPort = edit(socks, "edSocksPort");
    // The validator limits typing to 1..65535, but an empty field still passes and is stored
    // empty.
    edSocksPort->setValidator(new QIntValidator(1, 65535, edSocksPort));
    edSocksPort->setMaximumWidth(80);
    cbAuth = new QCheckBox(QStringLiteral("Authentifizierung"), socks);
    cbAuth->setObjectName(QStringLiteral("cbAuth"));
    edSocksUser = edit(socks, "edSocksUser");
    edSocksPW = edit(socks, "edSocksPW");
    edSocksPW->setEchoMode(QLineEdit::Password);
    auto* ver = new QHBoxLayout;
    ver->addWidget(rbSocks4);
    ver->addWidget(rbSocks5);
    ver->addStretch();
    pg->addLayout(ver, 0, 0, 1, 4);
    pg->addWidget(label(socks, "lbSocksServer", QStringLiteral("Server:")), 1, 0);
    pg->addWidget(edSocksServer, 1, 1);
    pg->addWidget(label(socks, "lbSocksPort", QStringLiteral("Port:")), 1, 2);
    pg->addWidget(edSocksPort, 1, 3);
    pg->addWidget(cbAuth, 2, 0, 1, 4);
    pg->addWidget(label(socks, "lbSocksUser", QStringLiteral("Benutzer:")), 3, 0);
    pg->addWidget(edSocksUser, 3, 1);
    pg->addWidget(label(socks, "lbSocksPW", QStringLiteral("Passwort:")), 3, 2);
    pg->addWidget(edSocksPW, 3, 3);
    v->addWidget(socks);

    auto* dfu = group(this, "gbDFU", QStringLiteral("DFÜ-Verbindung"));
    auto* dg = new QGridLayout(dfu);
    auto* none = label(
        dfu, "lbKeinDFU",
        QStringLiteral(
            "Dieses System wählt keine DFÜ-Verbindungen; die Angaben werden nur aufbewahrt."));
    none->setWordWrap(true);
    dg->addWidget(none, 0, 0, 1, 4);
    cbEintrag = new QComboBox(dfu);
    cbEintrag->setObjectName(QStringLiteral("cbEintrag"));
    dg->addWidget(label(dfu, "lbEintrag", QStringLiteral("Eintrag:")), 1, 0);
    dg->addWidget(cbEintrag, 1, 1, 1, 3);
    auto* dial = group(dfu, "gbVerbinden", QStringLiteral("beim Verbinden"));
    auto* dl = new QVBoxLayout(dial);
    rbNichtWaehlen = radio(dial, "rbNichtWaehlen", QStringLiteral("nicht wählen"));
    rbWaehlen = radio(dial, "rbWaehlen", QStringLiteral("wählen"));
    dl->addWidget(rbNichtWaehlen);
    dl->addWidget(rbWaehlen);
    auto* hang = group(dfu, "gbTrennen", QStringLiteral("beim Trennen"));
    auto* hl = new QVBoxLayout(hang);
    rbTrenNie = radio(hang, "rbTrenNie", QStringLiteral("nicht auflegen"));
    rbTrenSelbst = radio(hang, "rbTrenSelbst", QStringLiteral("auflegen, wenn selbst gewählt"));
    rbTrenImmer = radio(hang, "rbTrenImmer", QStringLiteral("immer auflegen"));
    hl->addWidget(rbTrenNie);
    hl->addWidget(rbTrenSelbst);
    hl->addWidget(rbTrenImmer);
    auto* cred = group(dfu, "gbAnmeldung", QStringLiteral("Anmeldung"));
    auto* cl = new QVBoxLayout(cred);
    rbPassEintrag = radio(cred, "rbPassEintrag", QStringLiteral("Daten des Eintrags"));
    rbPassFragen = radio(cred, "rbPassFragen", QStringLiteral("nach dem Passwort fragen"));
    rbPassGespeichert =
        radio(cred, "rbPassGespeichert", QStringLiteral("Benutzer und Passwort von hier"));
    cl->addWidget(rbPassEintrag);
    cl->addWidget(rbPassFragen);
    cl->addWidget(rbPassGespeichert);
    dg->addWidget(dial, 2, 0, 1, 2);
    dg->addWidget(hang, 2, 2, 1, 2);
    dg->addWidget(cred, 3, 0, 1, 2);
    auto* creds = new QFormLayout;
    edDfuUser = edit(dfu, "edDfuUser");
    edDfuPass = edit(dfu, "edDfuPass");
    edDfuPass->setEchoMode(QLineEdit::Password);
    creds->addRow(label(dfu, "lbDfuUser", QStringLiteral("Benutzer:")), edDfuUser);
    creds->addRow(label(dfu, "lbDfuPass", QStringLiteral("Passwort:")), edDfuPass);
    dg->addLayout(creds, 3, 2, 1, 2);
    v->addWidget(dfu);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);

    // Translation runs after every widget exists, so it reaches the whole form before the values
    // are loaded.
    TranslateForm(objectName(), this);

    const app::TSettings& s = m_state.settings;
    (s.ExtServer ? rbAnderer : rbStandard)->setChecked(true);
    // With the standard server chosen, the field starts empty, although the stored custom name is
    // kept (see btnOKClick).
    edServer->setText(s.ExtServer ? s.Server : QString());
    (s.socks == QLatin1String("4") ? rbSocks4 : rbSocks5)->setChecked(true);
    // Any socks value other than "4" shows SOCKS 5.
    edSocksServer->setText(s.server);
    edSocksPort->setText(s.port);
    cbAuth->setChecked(s.auth);
    edSocksUser->setText(s.user);
    edSocksPW->setText(s.pw);
    cbNoPing->setChecked(s.NOPING);
    // No phone book here: the stored entry is the only one to offer.
    cbEintrag->addItem(QString());
    // Index 0 is the empty item, meaning no entry; a stored entry becomes item 1 and is selected.
    if (!s.Eintrag.isEmpty()) {
        cbEintrag->addItem(s.Eintrag);
        cbEintrag->setCurrentIndex(1);
    }
    (s.wahl != 0 ? rbWaehlen : rbNichtWaehlen)->setChecked(true);
    (s.tren == 1 ? rbTrenSelbst : s.tren == 2 ? rbTrenImmer : rbTrenNie)->setChecked(true);
    (s.Passabfrage == 1   ? rbPassFragen
     : s.Passabfrage == 2 ? rbPassGespeichert
                          : rbPassEintrag)
        ->setChecked(true);
    edDfuUser->setText(s.dfuUser);
    edDfuPass->setText(s.pass1);

    // textEdited fires only on user edits, not on setText, so loading the stored name does not
    // switch the radio.
    connect(edServer, &QLineEdit::textEdited, this, [this] { rbAnderer->setChecked(true); });
    // The password radios are exclusive, so one click toggles two of them and updateEnabled runs
    // twice; both runs reach the same state.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(cbAuth), static_cast<QAbstractButton*>(rbPassEintrag),
          static_cast<QAbstractButton*>(rbPassFragen),
          static_cast<QAbstractButton*>(rbPassGespeichert)})
        connect(b, &QAbstractButton::toggled, this, &TfrmOptCon::updateEnabled);
    // OK goes through the overridden accept so validation runs; Cancel bypasses it and writes
    // nothing.
    connect(ok, &QPushButton::clicked, this, &TfrmOptCon::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The values were set before these connections existed, so no slot fired yet; this call
    // matches the enabled states to the loaded settings.
    updateEnabled();
}

void TfrmOptCon::updateEnabled()
{
    edSocksUser->setEnabled(cbAuth->isChecked());
    edSocksPW->setEnabled(cbAuth->isChecked());
    // Entry data needs neither field, asking for the password needs only the user name, and
    // credentials stored here need both.
    edDfuUser->setEnabled(!rbPassEintrag->isChecked());
    edDfuPass->setEnabled(rbPassGespeichert->isChecked());
}

void TfrmOptCon::accept()
{
    // A false result leaves the dialog open; btnOKClick has already shown its message.
    if (btnOKClick()) QDialog::accept();
}

bool TfrmOptCon::btnOKClick()
{
    // Both checks come before any write, so a rejected OK leaves the settings untouched. Choosing
    // to dial with the empty entry (index 0) is refused.
    if (rbWaehlen->isChecked() && cbEintrag->currentText().trimmed().isEmpty()) {
        OpenMessage(this, app::LookupText(QStringLiteral("keinDFÜ")), QMessageBox::Warning);
        return false;
    }
    if (rbAnderer->isChecked() && !validServer(edServer->text())) {
        OpenMessage(this, app::LookupText(QStringLiteral("servernamefalsch")),
                    QMessageBox::Warning);
        // Focus goes to the server field so the member can correct the name at once.
        edServer->setFocus();
        return false;
    }
    app::TSettings& s = m_state.settings;
    s.ExtServer = rbAnderer->isChecked();
    // With the standard server chosen, the previous custom name stays stored and reappears if the
    // other server is chosen again.
    if (s.ExtServer) s.Server = edServer->text().trimmed();
    s.socks = rbSocks4->isChecked() ? QStringLiteral("4") : QStringLiteral("5");
    s.server = edSocksServer->text().trimmed();
    s.port = edSocksPort->text().trimmed();
    s.auth = cbAuth->isChecked();
    s.user = edSocksUser->text();
    s.pw = edSocksPW->text();
    s.NOPING = cbNoPing->isChecked();
    s.Eintrag = cbEintrag->currentText().trimmed();
    s.wahl = rbWaehlen->isChecked() ? 1 : 0;
    // Same encoding as on loading: 1 for hang up when dialed by this program, 2 for always, 0 for
    // never; Passabfrage uses 1 for ask, 2 for stored here, 0 for the entry's data.
    s.tren = rbTrenSelbst->isChecked() ? 1 : rbTrenImmer->isChecked() ? 2 : 0;
    s.Passabfrage = rbPassFragen->isChecked() ? 1 : rbPassGespeichert->isChecked() ? 2 : 0;
    s.dfuUser = edDfuUser->text();
    s.pass1 = edDfuPass->text();
    const auto ini = m_state.openSettings();
    app::WriteReg(s, *ini, true);
    // sync writes the file now, so the secret store below works with a file that already holds
    // these settings.
    ini->sync();
    // The keyring answers later; the window that opened this dialog hears
    // of a failure, as this dialog is gone by then.
    QPointer<QWidget> over = parentWidget();
    // The callback can run after the dialog is deleted, so it captures plain values and a guarded
    // pointer, not this or the settings.
    const bool hasPassword = !s.pw.isEmpty();
    app::StoreSecret(s, true, m_secrets, ini->fileName(), m_state.ProfileSuffix, over,
                     [over, hasPassword](const app::SecretStatus& status) {
                         // When the keyring is available nothing more is done.
                         if (status.available) return;
                         // The password is not written anywhere else; the
                         // member learns why it will be asked for again.
                         app::WriteTrace(QStringLiteral("TfrmOptCon: keyring not available - ") +
                                         status.errorString);
                         // The guarded pointer is null if the opening window has closed meanwhile;
                         // the failure is then only traced. With an empty password there is
                         // nothing lost, so no message appears.
                         if (hasPassword && over)
                             OpenMessage(over,
                                         app::LookupText(QStringLiteral("keinSchluesselbund")),
                                         QMessageBox::Warning);
                     });
    return true;
}

TfrmOptCon* OpenConnectionOptions(QWidget* parent, app::AppState& state, app::SecretStore* secrets)
{
    // WA_DeleteOnClose frees the dialog once it closes, so the returned pointer is valid only
    // until then. open shows it window-modal and returns at once, before the member chooses.
    auto* dialog = new TfrmOptCon(state, secrets, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace qv::ui
