/*
 * Runs the vacation window and its edit dialog. reload() asks the session's search service for
 * vacations. vacationRow then collects GUR rows into m_lines and GUT rows into m_quotas, and on a
 * GUE row it fills the general totals, rebuilds the tournament entries of the filter and refills
 * the grid. Only the GUE row triggers that refresh, so rows that arrive after it stay hidden until
 * the next one. New, changed and deleted vacations become semicolon-separated request strings that
 * send() hands to the service while a reused waiting dialog shows. vacationReply puts the server's
 * answer in that dialog and empties the lists when the change was accepted.
 */
#include "ui/aux/frmurlaub.h"

#include "app/language.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/frmsok.h"
#include "net/webclient.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Becomes null once the window is deleted on close, so ShowVacation then builds a new one.
QPointer<TfrmUrlaub> g_window;

constexpr const char* kHelpPath = "/wiki/index.php?title=Urlaub&";

// Looks up a language text by its Latin-1 key.
QString lang(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// Only exactly 1 takes the singular; 0 and negative counts, such as an overdrawn quota, read
// "Tage".
QString days(int n)
{
    return n == 1 ? QStringLiteral("1 Tag") : QString::number(n) + QStringLiteral(" Tage");
}

// Semicolons separate the fields of a request, so each one in the reason becomes a backslash
// followed by a semicolon, e.g. "a;b" becomes "a\;b".
QString escapeReason(QString text)
{
    return text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
}

// Requests carry dates as yyyy-MM-dd; an invalid QDate gives an empty string here.
QString iso(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Only the first ten characters count, so a time after the date is ignored, and dots are accepted
// as separators ("yyyy.MM.dd" reads like "yyyy-MM-dd"). Text shorter than ten characters, an
// all-zero date or anything that does not parse yields an invalid QDate.
QDate UrlaubDate(const QString& text)
{
    if (text.size() < 10) return {};
    QString t = text.left(10);
    t.replace(QLatin1Char('.'), QLatin1Char('-'));
    if (t == QLatin1String("0000-00-00")) return {};
    return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

// Fields in order: 0 id (trimmed), 1 first day, 2 last day, 3 type, 4 reason, 5 tournament name, 6
// tournament number. Missing fields read as empty, and a number that does not parse becomes 0.
VacationLine VacationLine::fromFields(const QStringList& f)
{
    VacationLine l;
    l.id = f.value(0).trimmed();
    l.first = UrlaubDate(f.value(1));
    l.last = UrlaubDate(f.value(2));
    l.type = f.value(3);
    l.reason = f.value(4);
    l.tournamentName = f.value(5);
    bool ok = false;
    const int n = f.value(6).trimmed().toInt(&ok);
    l.tournament = ok ? n : 0;
    return l;
}

// Counts both ends, so a start and the day after it give 1 + 1 = "2 Tage". The unit follows
// whether the dates are equal, not the count. An invalid date gives 0.
QString UrlaubDauer(const QDate& first, const QDate& last)
{
    const qint64 n = first.isValid() && last.isValid() ? first.daysTo(last) + 1 : 0;
    return QString::number(n) + (first == last ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));
}

// Index 0 or below shows everything. Index 1 (general only) shows lines whose tournament number is
// below 3. Any higher index shows only lines of the chosen tournament, and only when that number
// is above 3, so a chosen number of 3 or less shows no rows.
bool UrlaubFilterShows(int filterIndex, int filterTournament, const VacationLine& line)
{
    if (filterIndex <= 0) return true;
    if (filterIndex == 1) return line.tournament < 3;
    return filterTournament > 3 && line.tournament == filterTournament;
}

// Operation 1 with an empty id field: "1;;first;last;tournament;reason".
QString UrlaubRequestNew(const QDate& first, const QDate& last, int tournament,
                         const QString& reason)
{
    return QStringLiteral("1;;") + iso(first) + QLatin1Char(';') + iso(last) + QLatin1Char(';') +
           QString::number(tournament) + QLatin1Char(';') + escapeReason(reason);
}

// Operation 2 names the id of the vacation to replace; the other fields match the new request.
QString UrlaubRequestChange(const QString& id, const QDate& first, const QDate& last,
                            int tournament, const QString& reason)
{
    return QStringLiteral("2;") + id + QLatin1Char(';') + iso(first) + QLatin1Char(';') +
           iso(last) + QLatin1Char(';') + QString::number(tournament) + QLatin1Char(';') +
           escapeReason(reason);
}

// Operation 3 needs only the id; the three trailing separators leave the other fields empty.
QString UrlaubRequestDelete(const QString& id)
{
    return QStringLiteral("3;") + id + QStringLiteral(";;;");
}

// --- TfrmUrlEdit ---------------------------------------------------------------

TfrmUrlEdit::TfrmUrlEdit(const std::vector<TournamentQuota>& tournaments, int preselected,
                         const VacationLine* line, QDate today, QWidget* parent)
    : QDialog(parent), m_today(today)
{
    // Deletes itself when closed, so the window that opens it holds it only until finished.
    setObjectName(QStringLiteral("frmUrlEdit"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(lang(line ? "urlbearb" : "neuurl"));

    cbTurnier = new QComboBox(this);
    cbTurnier->setObjectName(QStringLiteral("cbTurnier"));
    cbTurnier->addItem(QStringLiteral("allgemeine Partien ohne Turnierurlaub"));
    // m_numbers runs parallel to the combo: item 0 is general vacation with number 0, and item i +
    // 1 holds the number of tournaments[i].
    m_numbers.push_back(0);
    for (const TournamentQuota& q : tournaments) {
        cbTurnier->addItem(q.name);
        m_numbers.push_back(q.number);
    }
    dtVon = new QDateEdit(this);
    dtVon->setObjectName(QStringLiteral("dtVon"));
    dtBis = new QDateEdit(this);
    dtBis->setObjectName(QStringLiteral("dtBis"));
    for (QDateEdit* d : {dtVon, dtBis}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    edGrund = new QLineEdit(this);
    edGrund->setObjectName(QStringLiteral("edGrund"));
    edGrund->setMaxLength(200);

    // A new vacation starts tomorrow at the earliest and by default runs to today + 8, eight days
    // counted inclusively.
    const QDate tomorrow = today.addDays(1);
    if (!line) {
        // preselected is a combo index; one outside the items falls back to general vacation.
        cbTurnier->setCurrentIndex(
            preselected >= 0 && preselected < cbTurnier->count() ? preselected : 0);
        dtVon->setMinimumDate(tomorrow);
        dtVon->setDate(tomorrow);
        dtBis->setMinimumDate(tomorrow);
        dtBis->setDate(today.addDays(8));
    } else {
        m_id = line->id;
        // Only a vacation that has not begun may move its start or change
        // its tournament.
        m_firstChangeable = today < line->first;
        const auto it = std::find(m_numbers.begin(), m_numbers.end(), line->tournament);
        // A tournament number not in the list falls back to the general item.
        cbTurnier->setCurrentIndex(it == m_numbers.end() ? 0 : int(it - m_numbers.begin()));
        if (m_firstChangeable) {
            dtVon->setMinimumDate(tomorrow);
            dtBis->setMinimumDate(tomorrow);
        } else {
            // The minimum reaches back to the old start because QDateEdit clamps its date to the
            // minimum, and a raised minimum would silently move the start of a running vacation.
            // The end may be shortened to today but no earlier.
            dtVon->setMinimumDate(line->first.isValid() ? std::min(line->first, today) : today);
            dtBis->setMinimumDate(today);
        }
        // An invalid start falls back to tomorrow and an invalid end to the start.
        dtVon->setDate(line->first.isValid() ? line->first : tomorrow);
        dtBis->setDate(line->last.isValid() ? line->last : dtVon->date());
        edGrund->setText(line->reason);
        dtVon->setEnabled(m_firstChangeable);
        cbTurnier->setEnabled(m_firstChangeable);
    }
    // The end is pushed forward with the start. While the start is editable the end may not fall
    // before it, but a running vacation keeps today as its end minimum.
    connect(dtVon, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d > dtBis->date()) dtBis->setDate(d);
        if (m_firstChangeable) dtBis->setMinimumDate(d);
    });

    auto* form = new QFormLayout;
    auto* lbTurnier = new QLabel(QStringLiteral("Turnier:"), this);
    lbTurnier->setObjectName(QStringLiteral("lbTurnier"));
    auto* lbVon = new QLabel(QStringLiteral("Von:"), this);
    lbVon->setObjectName(QStringLiteral("lbVon"));
    auto* lbBis = new QLabel(QStringLiteral("Bis:"), this);
    lbBis->setObjectName(QStringLiteral("lbBis"));
    auto* lbGrund = new QLabel(QStringLiteral("Grund:"), this);
    lbGrund->setObjectName(QStringLiteral("lbGrund"));
    form->addRow(lbTurnier, cbTurnier);
    form->addRow(lbVon, dtVon);
    form->addRow(lbBis, dtBis);
    form->addRow(lbGrund, edGrund);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmUrlEdit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Setting the title after TranslateForm makes the new-or-edit language text the final title,
    // whatever the translation pass set.
    TranslateForm(objectName(), this);
    setWindowTitle(lang(line ? "urlbearb" : "neuurl"));
}

// Checks in order: end before start, end in the past, then a past start, which is allowed only for
// a vacation already running. Only after all three pass is the request stored and the dialog
// accepted.
void TfrmUrlEdit::btnOKClick()
{
    const QDate first = dtVon->date();
    const QDate last = dtBis->date();
    if (first > last) {
        ShowMessage(this, lang("msgbisvor"));
        return;
    }
    if (last < m_today) {
        ShowMessage(this, QStringLiteral("Urlaubsende darf nicht in der Vergangenheit liegen"));
        return;
    }
    if (m_firstChangeable && first < m_today) {
        ShowMessage(this, QStringLiteral("Urlaubsbeginn muß in der Zukunft liegen"));
        return;
    }
    // The combo always holds the general item, and an index of -1 maps to it, so the lookup stays
    // inside m_numbers.
    const int tournament = m_numbers[std::size_t(std::max(0, cbTurnier->currentIndex()))];
    // An empty m_id marks a dialog opened for a new vacation.
    m_request = m_id.isEmpty()
                    ? UrlaubRequestNew(first, last, tournament, edGrund->text())
                    : UrlaubRequestChange(m_id, first, last, tournament, edGrund->text());
    accept();
}

// --- TfrmUrlaub ------------------------------------------------------------------

TfrmUrlaub::TfrmUrlaub(net::ClientSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("frmUrlaub"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Urlaubsverwaltung"));

    auto* lbFilter = new QLabel(QStringLiteral("Filter:"), this);
    lbFilter->setObjectName(QStringLiteral("lbFilter"));
    cbFilter = new QComboBox(this);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->addItem(QStringLiteral("alles anzeigen, allgemeinen Urlaub & Turnierurlaub"));
    cbFilter->addItem(QStringLiteral("nur allgemeinen Urlaub anzeigen"));
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lbFilter);
    filterRow->addWidget(cbFilter, 1);

    // Seven columns; the first six get fixed widths and the reason column takes the rest.
    sg = new QTableWidget(0, 7, this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels({lang("ID"), lang("Turnier"), lang("Von"), lang("Bis"),
                                   lang("Dauer"), lang("Typ"), lang("Grund")});
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->verticalHeader()->hide();
    sg->horizontalHeader()->setStretchLastSection(true);
    sg->verticalHeader()->setDefaultSectionSize(20);
    const int widths[] = {50, 120, 80, 80, 60, 70};
    for (int i = 0; i < 6; ++i)
        sg->setColumnWidth(i, widths[i]);

    auto* gbAllg = new QGroupBox(QStringLiteral("Allgemeiner Urlaub"), this);
    gbAllg->setObjectName(QStringLiteral("gbAllg"));
    auto* fa = new QFormLayout(gbAllg);
    lbAllgErlaubt = new QLabel(gbAllg);
    lbAllgGenommen = new QLabel(gbAllg);
    lbAllgVerfuegbar = new QLabel(gbAllg);
    fa->addRow(new QLabel(QStringLiteral("erlaubt:"), gbAllg), lbAllgErlaubt);
    fa->addRow(new QLabel(QStringLiteral("genommen:"), gbAllg), lbAllgGenommen);
    fa->addRow(new QLabel(QStringLiteral("verfügbar:"), gbAllg), lbAllgVerfuegbar);

    auto* gbTurn = new QGroupBox(QStringLiteral("Turnierurlaub"), this);
    gbTurn->setObjectName(QStringLiteral("gbTurn"));
    auto* tv = new QVBoxLayout(gbTurn);
    // Page 0 is the note that no tournament is chosen and page 1 the quota figures. tournamentText
    // and updatePanels rely on that order.
    m_tournamentPages = new QStackedWidget(gbTurn);
    auto* none =
        new QLabel(QStringLiteral("Kein Turnier gewählt.\nFür Status nach Turnier filtern oder "
                                  "Turnierurlaubssatz auswählen"),
                   m_tournamentPages);
    none->setObjectName(QStringLiteral("lbKeinTurnier"));
    none->setWordWrap(true);
    auto* quota = new QWidget(m_tournamentPages);
    auto* ft = new QFormLayout(quota);
    lbTurnErlaubt = new QLabel(quota);
    lbTurnGenommen = new QLabel(quota);
    lbTurnVerfuegbar = new QLabel(quota);
    ft->addRow(new QLabel(QStringLiteral("erlaubt:"), quota), lbTurnErlaubt);
    ft->addRow(new QLabel(QStringLiteral("genommen:"), quota), lbTurnGenommen);
    ft->addRow(new QLabel(QStringLiteral("verfügbar:"), quota), lbTurnVerfuegbar);
    m_tournamentPages->addWidget(none);
    m_tournamentPages->addWidget(quota);
    tv->addWidget(m_tournamentPages);

    auto* panels = new QHBoxLayout;
    panels->addWidget(gbAllg, 1);
    panels->addWidget(gbTurn, 1);

    btnNeu = new QPushButton(QStringLiteral("&Neu"), this);
    btnNeu->setObjectName(QStringLiteral("btnNeu"));
    btnAendern = new QPushButton(QStringLiteral("&Ändern"), this);
    btnAendern->setObjectName(QStringLiteral("btnAendern"));
    btnLoeschen = new QPushButton(QStringLiteral("&Löschen"), this);
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    btnClose = new QPushButton(QStringLiteral("S&chließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* lbLink =
        new QLabel(QStringLiteral("<a href=\"#\">&gt;&gt; Link zur Webseite &lt;&lt;</a>"), this);
    lbLink->setObjectName(QStringLiteral("lbLink"));
    lbLink->setTextFormat(Qt::RichText);
    connect(lbLink, &QLabel::linkActivated, this, [this] {
        if (m_openPage) m_openPage(QString::fromLatin1(kHelpPath));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbLink);
    buttons->addStretch(1);
    buttons->addWidget(btnNeu);
    buttons->addWidget(btnAendern);
    buttons->addWidget(btnLoeschen);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(sg, 1);
    layout->addLayout(panels);
    layout->addLayout(buttons);
    resize(700, 440);

    TranslateForm(objectName(), this);

    // The help page opens in the browser through the web client.
    auto* web = new net::TWebClient(session.state(), this);
    m_openPage = [web](const QString& path) { web->openPage(path, false); };

    connect(&m_session.search(), &net::SearchService::vacationRow, this, &TfrmUrlaub::vacationRow);
    connect(&m_session.search(), &net::SearchService::vacationReply, this,
            &TfrmUrlaub::vacationReply);
    // The filter is applied by rebuilding the whole grid.
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this] { fillGrid(); });
    connect(sg, &QTableWidget::itemSelectionChanged, this, &TfrmUrlaub::updatePanels);
    connect(btnNeu, &QPushButton::clicked, this, &TfrmUrlaub::btnNeuClick);
    connect(btnAendern, &QPushButton::clicked, this, &TfrmUrlaub::btnAendernClick);
    connect(btnLoeschen, &QPushButton::clicked, this, &TfrmUrlaub::btnLoeschenClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // With no row selected yet, this disables change and delete.
    updatePanels();
}

// The three general figures joined by "|".
QString TfrmUrlaub::generalText() const
{
    return lbAllgErlaubt->text() + QLatin1Char('|') + lbAllgGenommen->text() + QLatin1Char('|') +
           lbAllgVerfuegbar->text();
}

QString TfrmUrlaub::tournamentText() const
{
    // Empty while no tournament quota is shown.
    if (m_tournamentPages->currentIndex() == 0) return {};
    return lbTurnErlaubt->text() + QLatin1Char('|') + lbTurnGenommen->text() + QLatin1Char('|') +
           lbTurnVerfuegbar->text();
}

void TfrmUrlaub::reload()
{
    // Without a connection the current lists and grid stay as they are.
    if (!m_session.session().isConnected()) return;
    m_lines.clear();
    m_quotas.clear();
    sg->setRowCount(0);
    m_session.search().requestVacations();
}

void TfrmUrlaub::vacationRow(const QString& code, const QStringList& fields)
{
    if (code == QLatin1String("GUR")) {
        m_lines.push_back(VacationLine::fromFields(fields));
    } else if (code == QLatin1String("GUT")) {
        TournamentQuota q;
        // GUT fields: 0 number, 1 name, 3 allowed, 4 used; field 2 is not read. A non-numeric
        // value reads as 0.
        q.number = fields.value(0).trimmed().toInt();
        q.name = fields.value(1);
        q.allowed = fields.value(3).trimmed().toInt();
        q.used = fields.value(4).trimmed().toInt();
        // An empty line ends an empty list on some servers.
        if (q.number != 0 || !q.name.isEmpty()) m_quotas.push_back(q);
    } else if (code == QLatin1String("GUE")) {
        // GUE fields come in the order allowed, available, used.
        m_allowed = fields.value(0).trimmed().toInt();
        m_available = fields.value(1).trimmed().toInt();
        m_used = fields.value(2).trimmed().toInt();
        lbAllgErlaubt->setText(days(m_allowed));
        lbAllgGenommen->setText(days(m_used));
        lbAllgVerfuegbar->setText(days(m_available));
        // The filter list follows the quotas; the choice survives when it
        // still exists.
        const QString chosen = cbFilter->currentIndex() >= 2 ? cbFilter->currentText() : QString();
        const int chosenIndex = cbFilter->currentIndex();
        const QSignalBlocker block(cbFilter);
        while (cbFilter->count() > 2)
            cbFilter->removeItem(2);
        for (const TournamentQuota& q : m_quotas)
            cbFilter->addItem(q.name, q.number);
        // Example: if the filter was on the first quota at index 2 and that quota now comes third,
        // findText finds it at 4. If it is gone, the filter falls back to "alles anzeigen".
        int again = chosenIndex == 1 ? 1 : 0;
        if (!chosen.isEmpty() && cbFilter->findText(chosen) >= 2)
            again = cbFilter->findText(chosen);
        cbFilter->setCurrentIndex(again);
        fillGrid();
    }
}

int TfrmUrlaub::filterTournament() const
{
    const int i = cbFilter->currentIndex();
    // The tournament number is stored as item data; the two general entries give 0.
    return i >= 2 ? cbFilter->itemData(i).toInt() : 0;
}

void TfrmUrlaub::fillGrid()
{
    // Rebuilt from m_lines each time, so the line indices stored in the rows always match the
    // current list.
    sg->setRowCount(0);
    const int index = cbFilter->currentIndex();
    const int tournament = filterTournament();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const VacationLine& l = m_lines[i];
        // Only matching lines get rows, so row numbers and line indices differ once a filter is
        // set.
        if (!UrlaubFilterShows(index, tournament, l)) continue;
        const int row = sg->rowCount();
        sg->insertRow(row);
        const QString cells[] = {
            l.id,
            l.tournamentName,
            l.first.toString(QStringLiteral("dd.MM.yyyy")),
            l.last.toString(QStringLiteral("dd.MM.yyyy")),
            UrlaubDauer(l.first, l.last),
            l.type == QLatin1String("1") ? lang("Sonder") : QStringLiteral("Regulär"),
            l.reason,
        };
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The row remembers its line and its tournament.
            item->setData(Qt::UserRole, int(i));
            item->setData(Qt::UserRole + 1, l.tournament);
            sg->setItem(row, c, item);
        }
    }
    updatePanels();
}

int TfrmUrlaub::selectedLine() const
{
    const auto rows = sg->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    // Every cell of a row holds the same line index, so column 0 is enough.
    const QTableWidgetItem* item = sg->item(rows.first().row(), 0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TfrmUrlaub::updatePanels()
{
    const int line = selectedLine();
    // Change and delete need a line with an id.
    const bool hasId = line >= 0 && !m_lines[std::size_t(line)].id.isEmpty();
    btnAendern->setEnabled(hasId);
    btnLoeschen->setEnabled(hasId);
    int tournament = line >= 0 ? m_lines[std::size_t(line)].tournament : 0;
    // A general line (number below 2), or no selection, shows the filter's tournament instead, so
    // a tournament filter alone brings up its quota.
    if (tournament < 2 && filterTournament() > 0) tournament = filterTournament();
    const auto it =
        std::find_if(m_quotas.begin(), m_quotas.end(),
                     [tournament](const TournamentQuota& q) { return q.number == tournament; });
    if (tournament > 1 && it != m_quotas.end()) {
        lbTurnErlaubt->setText(days(it->allowed));
        lbTurnGenommen->setText(days(it->used));
        // Available is allowed minus used and can drop below zero.
        lbTurnVerfuegbar->setText(days(it->allowed - it->used));
        m_tournamentPages->setCurrentIndex(1);
    } else {
        m_tournamentPages->setCurrentIndex(0);
    }
}

// One edit dialog at a time; m_edit is cleared when it finishes.
void TfrmUrlaub::btnNeuClick()
{
    if (m_edit) return;
    m_edit =
        new TfrmUrlEdit(m_quotas, cbFilter->currentIndex() >= 2 ? cbFilter->currentIndex() - 1 : 0,
                        nullptr, today(), this);
    // The dialog pointer is captured when the dialog is created, so the slot reads its own request
    // even after m_edit has changed.
    connect(m_edit, &QDialog::accepted, this, [this, dlg = m_edit] { send(dlg->requestText()); });
    // The dialog deletes itself later; a new one may open at once.
    connect(m_edit, &QDialog::finished, this, [this] { m_edit = nullptr; });
    m_edit->open();
}

void TfrmUrlaub::btnAendernClick()
{
    const int line = selectedLine();
    if (line < 0 || m_edit) return;
    // The constructor reads the line only while it runs, so a copy on the stack is enough.
    const VacationLine copy = m_lines[std::size_t(line)];
    m_edit = new TfrmUrlEdit(m_quotas, 0, &copy, today(), this);
    connect(m_edit, &QDialog::accepted, this, [this, dlg = m_edit] { send(dlg->requestText()); });
    // The dialog deletes itself later; a new one may open at once.
    connect(m_edit, &QDialog::finished, this, [this] { m_edit = nullptr; });
    m_edit->open();
}

void TfrmUrlaub::btnLoeschenClick()
{
    const int line = selectedLine();
    if (line < 0) return;
    const QString id = m_lines[std::size_t(line)].id;
    // Nothing is sent unless the user confirms.
    if (AskYesNo(this, lang("msgurldel"))) send(UrlaubRequestDelete(id));
}

void TfrmUrlaub::send(const QString& request)
{
    // Kept so the reply can tell a deletion from a save.
    m_lastRequest = request;
    // "Anfrage wird gesendet ...": OK waits for the server's answer.
    if (!m_sending) {
        m_sending = new QDialog(this);
        // Kept and reused: the next request shows in the same box.
        m_sending->setObjectName(QStringLiteral("frmAnfSenden"));
        m_sending->setWindowTitle(QStringLiteral("Anfrage wird gesendet ..."));
        m_sendingText = new QLabel(m_sending);
        m_sendingText->setObjectName(QStringLiteral("lblText"));
        m_sendingText->setTextFormat(Qt::PlainText);
        m_sendingText->setWordWrap(true);
        m_sendingText->setMinimumWidth(300);
        m_sendingOK = new QPushButton(QStringLiteral("OK"), m_sending);
        m_sendingOK->setObjectName(QStringLiteral("btnOK"));
        connect(m_sendingOK, &QPushButton::clicked, m_sending, &QDialog::accept);
        auto* l = new QVBoxLayout(m_sending);
        l->addWidget(m_sendingText);
        l->addWidget(m_sendingOK, 0, Qt::AlignRight);
    }
    m_sendingText->setText(QStringLiteral("Anfrage wird zum Server übertragen"));
    // OK stays disabled until vacationReply arrives.
    m_sendingOK->setEnabled(false);
    m_sending->open();
    m_session.search().sendVacation(request);
}

void TfrmUrlaub::vacationReply(bool accepted, const net::NetText& text)
{
    if (m_sending) {
        // The server answers a deletion with the same words as a saved
        // vacation: the window knows which it asked for.
        const bool deleted = accepted && m_lastRequest.startsWith(QLatin1String("3;"));
        m_sendingText->setText(deleted ? lang("urlaubgeloescht") : net::renderNetText(text));
        m_sendingOK->setEnabled(true);
        // A word-wrapped answer of several lines gets the height it needs.
        m_sending->adjustSize();
    }
    // The service reloads the list itself after an accepted change; the
    // lists start again for it.
    if (accepted) {
        // Clearing the rows together with m_lines keeps no row pointing into the emptied list.
        m_lines.clear();
        m_quotas.clear();
        sg->setRowCount(0);
    }
}

// --- entry points --------------------------------------------------------------

TfrmUrlaub* ShowVacation(QWidget* parent, net::ClientSession& session)
{
    // Built once and reused; every call reloads the list.
    if (!g_window) g_window = new TfrmUrlaub(session, parent);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    g_window->reload();
    return g_window;
}

// Null when no window is open or after it has been closed.
TfrmUrlaub* VacationWindow()
{
    return g_window;
}

} // namespace qv::ui
