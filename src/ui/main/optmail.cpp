/*
 * Builds the mail-notification dialog, fills it from the profile service's signals and sends the
 * edited choices back through the same service. start() opens a wait dialog and asks for the list;
 * templateRow adds one grid row per event, templateInfo adds templates to that row's combo box,
 * and templateListEnded freezes the list. OK turns the changed rows into pieces and counts the
 * templatesSaved confirmations down in m_piecesPending, closing only at zero; a timeout or
 * requestDropped resets the count and re-enables OK. m_wait serves both the load and the save, and
 * m_closing lets reject skip its discard question.
 */
#include "ui/main/optmail.h"

#include "app/language.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmwaitstate.h"
#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

// Entries are never split; a piece closes once it exceeds kMailChoicePiece, so it can be longer by
// up to one entry. With 12-character entries the first piece closes after 67 entries, at 804
// characters. No entries give an empty list.
QStringList MailChoicePieces(const QStringList& entries)
{
    QStringList pieces;
    QString text;
    for (const QString& e : entries) {
        text += e;
        if (text.size() > kMailChoicePiece) {
            pieces.append(text);
            text.clear();
        }
    }
    if (!text.isEmpty()) pieces.append(text);
    return pieces;
}

TfrmOptMail::TfrmOptMail(net::ProfileService& profile, QWidget* parent)
    : QDialog(parent), m_profile(profile)
{
    setObjectName(QStringLiteral("frmOptMail"));
    setWindowTitle(QStringLiteral("Mail-Einstellungen"));
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Wählen Sie, bei welchen Ereignissen Sie eine E-Mail erhalten möchten."),
        this);
    intro->setObjectName(QStringLiteral("lbHinweis"));
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("pnlZeilen"));
    m_grid = new QGridLayout(inner);
    m_grid->setColumnStretch(0, 1);
    // A stretch on a far row keeps the event rows packed at the top of the scroll area while there
    // are fewer than 1000 of them.
    m_grid->setRowStretch(1000, 1);
    scroll->setWidget(inner);
    v->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbrechen);
    v->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmOptMail::btnOKClick);
    connect(btnAbbrechen, &QPushButton::clicked, this, &TfrmOptMail::reject);

    connect(&m_profile, &net::ProfileService::templateRow, this, &TfrmOptMail::addRow);
    connect(&m_profile, &net::ProfileService::templateInfo, this, &TfrmOptMail::addTemplate);
    connect(&m_profile, &net::ProfileService::templateListEnded, this, [this] {
        // The list is taken as final once; a repeated end signal is ignored, and addRow and
        // addTemplate reject anything arriving later.
        if (m_complete) return;
        m_complete = true;
        if (m_wait) m_wait->answer(true);
        Q_EMIT listLoaded();
    });
    connect(&m_profile, &net::ProfileService::templatesSaved, this, [this] {
        // Confirmations arriving when nothing is pending, such as after a timeout, are ignored;
        // only the one that takes the count from one to zero closes the window, so three pieces
        // need three templatesSaved signals.
        if (m_piecesPending <= 0 || --m_piecesPending > 0) return;
        if (m_wait) m_wait->answer(true);
        Q_EMIT saved();
        m_closing = true;
        accept();
    });
    connect(&m_profile, &net::ProfileService::requestDropped, this, [this] {
        if (m_wait) m_wait->answer(false);
        // While loading, a dropped request only fails the wait dialog; while saving, the count is
        // cleared so late confirmations are ignored and OK can be pressed again.
        if (m_piecesPending > 0) {
            m_piecesPending = 0;
            btnOK->setEnabled(true);
            OpenMessage(this, app::LookupText(QStringLiteral("nichtverbunden")),
                        QMessageBox::Warning);
        }
    });
    TranslateForm(objectName(), this);
    resize(560, 360);
}

void TfrmOptMail::start()
{
    m_wait = new TfrmWaitState(this);
    m_wait->setAttribute(Qt::WA_DeleteOnClose);
    m_wait->setStatus(app::LookupText(QStringLiteral("HoleMailvorlagen")));
    // The wait dialog is the timer's context, so the timeout is not called if that dialog has been
    // deleted by then.
    QTimer::singleShot(kMailWaitMs, m_wait, [this] {
        if (!m_complete && m_wait) {
            app::WriteTrace(
                QStringLiteral("TfrmOptMail: no notification choices from the server in time"));
            m_wait->answer(false);
        }
    });
    m_wait->open();
    m_profile.fetchTemplates();
}

TfrmOptMail::Row* TfrmOptMail::rowOfEvent(int event)
{
    for (Row& r : m_rows)
        if (r.event == event) return &r;
    return nullptr;
}

void TfrmOptMail::addRow(const net::MailTemplateRow& row)
{
    // A second row for an event already shown is skipped, so the first row's widgets stay.
    if (m_complete || rowOfEvent(row.event)) return;
    Row r;
    r.event = row.event;
    r.current = row.chosenTemplate;
    r.pgn = row.withPgn == 1;
    QWidget* parent = m_grid->parentWidget();
    // The grid line equals the row's index in m_rows, so templateBox and pgnBox count rows in the
    // same order as the grid.
    const int line = static_cast<int>(m_rows.size());
    r.name = new QLabel(row.eventName, parent);
    r.name->setObjectName(QStringLiteral("lbEreignis%1").arg(row.event));
    r.choice = new QComboBox(parent);
    r.choice->setObjectName(QStringLiteral("cbVorlage%1").arg(row.event));
    // Item 0 stands for no mail; because its data is 0, addTemplate refuses template numbers of 0
    // or below.
    r.choice->addItem(app::LookupText(QStringLiteral("keineMail")), 0);
    r.withPgn = new QCheckBox(app::LookupText(QStringLiteral("mitPGN")), parent);
    r.withPgn->setObjectName(QStringLiteral("cbPGN%1").arg(row.event));
    r.withPgn->setChecked(r.pgn);
    m_grid->addWidget(r.name, line, 0);
    m_grid->addWidget(r.choice, line, 1);
    m_grid->addWidget(r.withPgn, line, 2);
    m_rows.push_back(r);
}

void TfrmOptMail::addTemplate(int event, int templateNo, const QString& name)
{
    Row* r = rowOfEvent(event);
    if (m_complete || !r || templateNo <= 0 || r->choice->findData(templateNo) >= 0) return;
    r->choice->addItem(name, templateNo);
    // The stored choice is selected only when its template arrives; until then the combo box shows
    // the no-mail item.
    if (templateNo == r->current) r->choice->setCurrentIndex(r->choice->count() - 1);
}

QComboBox* TfrmOptMail::templateBox(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].choice : nullptr;
}

QCheckBox* TfrmOptMail::pgnBox(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].withPgn : nullptr;
}

QStringList TfrmOptMail::changedEntries() const
{
    QStringList entries;
    for (const Row& r : m_rows) {
        // Only the template number decides whether a row is sent; the PGN flag rides along, so
        // event 3 switched to template 7 with the box checked gives "3,7,1;".
        const int chosen = r.choice->currentData().toInt();
        if (chosen != r.current)
            entries.append(QStringLiteral("%1,%2,%3;")
                               .arg(r.event)
                               .arg(chosen)
                               .arg(r.withPgn->isChecked() ? 1 : 0));
    }
    return entries;
}

bool TfrmOptMail::hasChanges() const
{
    for (const Row& r : m_rows)
        if (r.choice->currentData().toInt() != r.current || r.withPgn->isChecked() != r.pgn)
            return true;
    return false;
}

void TfrmOptMail::btnOKClick()
{
    const QStringList pieces = MailChoicePieces(changedEntries());
    // Nothing to send: the window closes at once, without a wait dialog or a server call.
    if (pieces.isEmpty()) {
        m_closing = true;
        accept();
        return;
    }
    app::WriteTrace(QStringLiteral("A: TfrmOptMail.btnOKClick"));
    btnOK->setEnabled(false);
    m_piecesPending = static_cast<int>(pieces.size());
    m_wait = new TfrmWaitState(this);
    m_wait->setAttribute(Qt::WA_DeleteOnClose);
    m_wait->setStatus(app::LookupText(QStringLiteral("SaveMailvorlagen")));
    QTimer::singleShot(kMailWaitMs, m_wait, [this] {
        if (m_piecesPending > 0 && m_wait) {
            // Unconfirmed: the window stays open with the choices, so the
            // member can try again.
            m_piecesPending = 0;
            m_wait->answer(false);
            btnOK->setEnabled(true);
            OpenMessage(this, app::LookupText(QStringLiteral("nichtverbunden")),
                        QMessageBox::Warning);
        }
    });
    m_wait->open();
    for (const QString& p : pieces)
        m_profile.saveTemplates(p);
}

void TfrmOptMail::reject()
{
    // Escape and the window's close button end here too; the question is skipped once the window
    // is closing or when nothing was edited.
    if (!m_closing && hasChanges() &&
        !AskYesNo(this, app::LookupText(QStringLiteral("aenderungenverwerfen"))))
        return;
    m_closing = true;
    QDialog::reject();
}

void ShowMailOptions(QWidget* parent, net::ClientSession& session)
{
    if (!session.session().isConnected()) {
        OpenMessage(parent, app::LookupText(QStringLiteral("nichtverbunden")),
                    QMessageBox::Warning);
        return;
    }
    // The window waits for the server's templates; nothing here waits for it.
    auto* dialog = new TfrmOptMail(session.profile(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The zero-delay timer runs start after open has returned; with the dialog as context it is
    // not called if the dialog is already gone.
    QTimer::singleShot(0, dialog, &TfrmOptMail::start);
}

} // namespace qv::ui
