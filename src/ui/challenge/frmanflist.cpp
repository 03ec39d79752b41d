/*
 * Lists received challenges for the member to accept or decline, and offers a small board view of
 * a challenge's start position. TfrmAnfList builds its rows from the store's AAN lines, skipping
 * lines already answered in ANT, and keeps m_entries in step with the rows. Accepting or declining
 * queues answers through StoreOwner in arrival order, removes the lines from AAN and saves both
 * lists. Closing asks once if rows remain, then saves and either reports to a waiting
 * synchronisation or sends the answers while connected. ShowChallengeList keeps one window per
 * session in g_window.
 */
#include "ui/challenge/frmanflist.h"

#include "app/language.h"
#include "app/placement.h"
#include "app/settings.h"
#include "chess/fen.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/challenge/challengeline.h"
#include "ui/game/frmgrund.h"
#include "ui/main/dialogs.h"
#include "ui/main/formplacement.h"
#include "ui/main/translateform.h"
#include "widgets/fenbild.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace qv::ui {

namespace {

// A QPointer, so it turns null once the window, deleted on close, is gone.
QPointer<TfrmAnfList> g_window;
// Answers given with challenges left over end in a short synchronisation,
// whose end would show those left at once again: that one is skipped. The
// mark is kept on the session.
const char* const kSkipQuestion = "qvSkipChallengeQuestion";
const char* const kPlacementName = "FRMANFLIST";

// The nick is taken from characters 1 to 15 after the J or N letter and trimmed. For example,
// "JMeier" padded to 16 characters gives "Meier".
QString pendingNick(const std::string& answer)
{
    return QString::fromStdString(answer).mid(1, 15).trimmed();
}

} // namespace

// --- FEN view ---------------------------------------------------------------------

QString FenViewCastling(const QString& fen)
{
    // Returns empty when the FEN does not read. Otherwise each side gets one line listing 0-0
    // and/or 0-0-0, or "./." when it has neither right.
    chess::TSchachbrett board = chess::EmptyBoard;
    chess::TZug zug;
    std::int16_t moveNumber = 0;
    if (!chess::ReadFen(fen.toStdString(), board, zug, nullptr, moveNumber)) return {};
    const auto side = [&zug](const QString& name, std::uint8_t king, std::uint8_t queen) {
        QString t = name + QLatin1Char(' ');
        if (zug.CastleRights & king) t += QStringLiteral("0-0 ");
        if (zug.CastleRights & queen) t += QStringLiteral("0-0-0 ");
        if (!(zug.CastleRights & (king | queen))) t += QStringLiteral("./.");
        return t;
    };
    return side(app::LookupText(QStringLiteral("fvWeiss")), chess::kCastleWhiteKing,
                chess::kCastleWhiteQueen) +
           QLatin1Char('\n') +
           side(app::LookupText(QStringLiteral("fvSchwarz")), chess::kCastleBlackKing,
                chess::kCastleBlackQueen);
}

TfrmFenView::TfrmFenView(const QString& position, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFenView"));
    setWindowTitle(QStringLiteral("FEN Ansicht"));
    // StartPositionFen turns a back rank into its Chess960 FEN, and an unreadable position gives
    // an empty FEN.
    const QString fen = StartPositionFen(position);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgFen"));
    // The pixmap is 10 × 16 + 2 pixels square for the 16-pixel cell size passed to ZeichneFenBild,
    // and is filled with the window colour first.
    QPixmap pix(10 * 16 + 2, 10 * 16 + 2);
    pix.fill(palette().color(QPalette::Window));
    widgets::ZeichneFenBild(pix, fen, 16, true, true);
    picture->setPixmap(pix);
    layout->addWidget(picture);
    auto* right = new QVBoxLayout;
    m_side = new QLabel(app::LookupText(chess::WhiteToMoveInFen(fen.toStdString())
                                            ? QStringLiteral("fvWeissAmZug")
                                            : QStringLiteral("fvSchwarzAmZug")),
                        this);
    m_side->setObjectName(QStringLiteral("lbAmZug"));
    auto* lbRochade = new QLabel(QStringLiteral("Rochademöglichkeiten:"), this);
    lbRochade->setObjectName(QStringLiteral("lbRochade"));
    m_castling = new QLabel(FenViewCastling(fen), this);
    m_castling->setObjectName(QStringLiteral("lbRochadeWerte"));
    right->addWidget(m_side);
    right->addSpacing(8);
    right->addWidget(lbRochade);
    right->addWidget(m_castling);
    right->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    right->addWidget(ok);
    layout->addLayout(right);
    TranslateForm(objectName(), this);
}

QString TfrmFenView::sideText() const
{
    return m_side->text();
}

QString TfrmFenView::castlingText() const
{
    return m_castling->text();
}

// --- the list -----------------------------------------------------------------------

TfrmAnfList::TfrmAnfList(net::ClientSession& session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmAnfList"));
    // Qt deletes the window after it closes, which clears g_window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(app::LookupText(QStringLiteral("AnfListTitle")));
    auto* top = new QVBoxLayout(this);
    lbAlt = new QLabel(this);
    lbAlt->setObjectName(QStringLiteral("lbAlt"));
    lbAlt->setWordWrap(true);
    lbAlt->setStyleSheet(QStringLiteral("color: rgb(160,0,0);"));
    lbAlt->hide();
    top->addWidget(lbAlt);

    auto* columns = new QHBoxLayout;
    lbAnfragen = new QListWidget(this);
    lbAnfragen->setObjectName(QStringLiteral("lbAnfragen"));
    lbAnfragen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbAnfragen->setMinimumWidth(220);
    columns->addWidget(lbAnfragen);

    auto* detail = new QVBoxLayout;
    auto* typeRow = new QHBoxLayout;
    auto* lbSpielTyp = new QLabel(app::LookupText(QStringLiteral("SpielTyp")), this);
    lbSpielTyp->setObjectName(QStringLiteral("lbSpielTyp"));
    lbTyp = new QLabel(this);
    lbTyp->setObjectName(QStringLiteral("lbTyp"));
    QFont bold = lbTyp->font();
    bold.setBold(true);
    lbTyp->setFont(bold);
    typeRow->addWidget(lbSpielTyp);
    typeRow->addWidget(lbTyp, 1);
    detail->addLayout(typeRow);
    lbBedingungen = new QLabel(this);
    lbBedingungen->setObjectName(QStringLiteral("lbBedingungen"));
    lbBedingungen->setWordWrap(true);
    detail->addWidget(lbBedingungen);
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setReadOnly(true);
    detail->addWidget(memText, 1);
    pnlFen = new QWidget(this);
    auto* fenRow = new QHBoxLayout(pnlFen);
    fenRow->setContentsMargins(0, 0, 0, 0);
    auto* lbFen = new QLabel(QStringLiteral("StartFEN:"), pnlFen);
    lbFen->setObjectName(QStringLiteral("lbStartFEN"));
    edFen = new QLineEdit(pnlFen);
    edFen->setObjectName(QStringLiteral("edFen"));
    edFen->setReadOnly(true);
    btnFen = new QPushButton(QStringLiteral("..."), pnlFen);
    btnFen->setObjectName(QStringLiteral("btnFen"));
    btnFen->setFixedWidth(btnFen->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    fenRow->addWidget(lbFen);
    fenRow->addWidget(edFen, 1);
    fenRow->addWidget(btnFen);
    pnlFen->hide();
    detail->addWidget(pnlFen);
    columns->addLayout(detail, 1);
    top->addLayout(columns, 1);

    auto* buttons = new QHBoxLayout;
    btnAnnehmen = new QPushButton(app::LookupText(QStringLiteral("PartienAnnehmen")), this);
    btnAnnehmen->setObjectName(QStringLiteral("btnAnnehmen"));
    btnAblehnen = new QPushButton(app::LookupText(QStringLiteral("PartienAblehnen")), this);
    btnAblehnen->setObjectName(QStringLiteral("btnAblehnen"));
    btnSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));
    buttons->addWidget(btnAnnehmen);
    buttons->addWidget(btnAblehnen);
    buttons->addStretch(1);
    buttons->addWidget(btnSchliessen);
    top->addLayout(buttons);

    connect(lbAnfragen, &QListWidget::currentRowChanged, this, &TfrmAnfList::showFocused);
    connect(lbAnfragen, &QListWidget::itemSelectionChanged, this, &TfrmAnfList::updateButtons);
    connect(btnAnnehmen, &QPushButton::clicked, this, &TfrmAnfList::btnAnnehmenClick);
    connect(btnAblehnen, &QPushButton::clicked, this, &TfrmAnfList::btnAblehnenClick);
    connect(btnFen, &QPushButton::clicked, this, &TfrmAnfList::btnFenClick);
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    // Challenges fetched again while the window is open (a "NAN" from the
    // server) show at once.
    connect(&session.storeOwner(), &net::StoreOwner::changed, this,
            [this](const QList<net::StoreList>& lists) {
                // m_answering stops the saves inside answer from rebuilding rows that answer
                // removes itself. m_finished stops a window that has already finished from
                // reloading.
                if (!m_finished && !m_answering &&
                    lists.contains(net::StoreList::IncomingChallenges))
                    reload();
            });

    resize(620, 380);
    TranslateForm(objectName(), this);
    const auto& settings = session.state().settings;
    // A saved placement is restored; otherwise the window is centred on its parent, or left where
    // Qt puts it when there is no parent.
    if (app::FindPlacement(settings.FormsNew, app::FormPlacementId(QLatin1String(kPlacementName))))
        LoadFormPlacement(QLatin1String(kPlacementName), this, settings.FormsNew);
    else if (parent)
        move(parent->geometry().center() - rect().center());
    reload();
}

void TfrmAnfList::reload()
{
    // Pending answers are counted per lowercased nick. If ANT holds two answers for "Meier" and
    // AAN three challenges from "meier", the first two in AAN order are skipped and the third is
    // listed.
    const store::TLocalStore& store = m_session.store();
    // Challenges answered here but not yet sent may come back with a fetch
    // of the lists; they are not asked again.
    std::map<QString, int> answered;
    for (const auto& a : store.ANT)
        ++answered[pendingNick(a).toLower()];
    m_entries.clear();
    lbAnfragen->clear();
    bool old = false;
    for (const auto& line : store.AAN) {
        const IncomingChallenge c = ParseIncomingChallenge(line);
        // Old-format lines get no row; they only turn on the warning label.
        if (c.oldFormat) {
            old = true;
            continue;
        }
        if (int& n = answered[c.nick.toLower()]; n > 0) {
            --n;
            continue;
        }
        QString text = IncomingChallengeEntry(c);
        if (c.unreadable)
            text = c.nick + QLatin1Char(' ') + app::LookupText(QStringLiteral("anfUnlesbar"));
        auto* item = new QListWidgetItem(text, lbAnfragen);
        if (c.unreadable) item->setForeground(QColor(160, 0, 0));
        // m_entries holds the raw line of each row in row order, so a row index addresses both the
        // list and m_entries.
        m_entries.push_back({line, c.unreadable});
    }
    lbAlt->setText(app::LookupText(QStringLiteral("anfAltesFormat")));
    lbAlt->setVisible(old);
    // The first row is both focused and selected, so the details and buttons show it at once.
    if (lbAnfragen->count() > 0) {
        lbAnfragen->setCurrentRow(0);
        lbAnfragen->item(0)->setSelected(true);
    }
    showFocused();
    updateButtons();
}

QStringList TfrmAnfList::entries() const
{
    QStringList list;
    for (int i = 0; i < lbAnfragen->count(); ++i)
        list << lbAnfragen->item(i)->text();
    return list;
}

bool TfrmAnfList::oldFormatShown() const
{
    return !lbAlt->isHidden();
}

QString TfrmAnfList::detailText() const
{
    return memText->toPlainText();
}

QString TfrmAnfList::gameType() const
{
    return lbTyp->text();
}

QString TfrmAnfList::startPosition() const
{
    return edFen->text();
}

bool TfrmAnfList::startPositionShown() const
{
    return !pnlFen->isHidden();
}

void TfrmAnfList::showFocused()
{
    // The line is parsed again on each focus change. A row with no entry, such as -1 in an empty
    // list, clears the details.
    const int row = lbAnfragen->currentRow();
    if (row < 0 || row >= int(m_entries.size())) {
        lbTyp->clear();
        lbBedingungen->clear();
        memText->clear();
        pnlFen->hide();
        return;
    }
    const IncomingChallenge c = ParseIncomingChallenge(m_entries[std::size_t(row)].line);
    if (c.unreadable) {
        lbTyp->setText(app::LookupText(QStringLiteral("anfUnlesbar")));
        lbBedingungen->clear();
        memText->setPlainText(app::LookupText(QStringLiteral("anfUnlesbarText")));
        pnlFen->hide();
        return;
    }
    lbTyp->setText(app::LookupText(c.isPrivate ? QStringLiteral("PrivatePartie")
                                               : QStringLiteral("OpenPartie")));
    lbBedingungen->setText(ConditionsText(c));
    memText->setPlainText(c.text);
    const bool fen = ShowsStartPosition(c);
    // The FEN field is filled only for a position other than the normal start. Cursor position 0
    // shows the start of a long FEN.
    edFen->setText(fen ? c.startPosition : QString());
    edFen->setCursorPosition(0);
    pnlFen->setVisible(fen);
}

QList<int> TfrmAnfList::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < lbAnfragen->count(); ++i)
        if (lbAnfragen->item(i)->isSelected()) rows << i;
    return rows;
}

void TfrmAnfList::selectEntries(const QList<int>& rows)
{
    lbAnfragen->clearSelection();
    for (int r : rows)
        if (QListWidgetItem* item = lbAnfragen->item(r)) item->setSelected(true);
    // NoUpdate moves the focus to the first given row without changing the selection just made.
    // Rows out of range are skipped because item() returns null for them.
    if (!rows.isEmpty()) lbAnfragen->setCurrentRow(rows.first(), QItemSelectionModel::NoUpdate);
    showFocused();
    updateButtons();
}

void TfrmAnfList::updateButtons()
{
    const QList<int> rows = selectedRows();
    // A line that cannot be read can be declined, never accepted.
    const bool unreadable = std::any_of(
        rows.begin(), rows.end(), [this](int r) { return m_entries[std::size_t(r)].unreadable; });
    // One unreadable row in the selection is enough to disable accepting; declining stays
    // possible.
    btnAnnehmen->setEnabled(!rows.isEmpty() && !unreadable);
    btnAblehnen->setEnabled(!rows.isEmpty());
}

// Returns the first earlier row from the same member (nick compared case-insensitively) that is
// not among rows, or -1. For example, with rows {2} and row 0 from the same nick, the result is 0.
int TfrmAnfList::olderUnanswered(const QList<int>& rows) const
{
    // The list holds each member's challenges in the order they arrived.
    for (int r : rows) {
        const QString nick = ParseIncomingChallenge(m_entries[std::size_t(r)].line).nick;
        for (int o = 0; o < r; ++o)
            if (!rows.contains(o) && ParseIncomingChallenge(m_entries[std::size_t(o)].line)
                                             .nick.compare(nick, Qt::CaseInsensitive) == 0)
                return o;
    }
    return -1;
}

bool TfrmAnfList::answerOrderKept(const QList<int>& rows)
{
    const int older = olderUnanswered(rows);
    if (older < 0) return true;
    // An answer names only the challenger, and the server gives it to that
    // member's oldest open challenge: answering a newer one first would
    // settle the older one instead.
    const QString nick = ParseIncomingChallenge(m_entries[std::size_t(older)].line).nick;
    // The older challenge is selected so the member can answer it first, and the message names
    // that nick.
    selectEntries({older});
    ShowMessage(this, app::LookupText(QStringLiteral("anfAeltereZuerst")).arg(nick));
    return false;
}

void TfrmAnfList::answer(const QList<int>& rows, bool accept, const QString& reason)
{
    net::StoreOwner& owner = m_session.storeOwner();
    auto& received = owner.store().AAN;
    // Sorting is needed because selectedRows order is not relied on here; ascending order sends
    // answers oldest first.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // Answers leave in the order the challenges arrived, so that each meets
    // its own challenge on the server.
    for (int r : sorted) {
        const IncomingChallenge c = ParseIncomingChallenge(m_entries[std::size_t(r)].line);
        owner.queueAnswer(accept ? AcceptAnswer(c.nick) : DeclineAnswer(c.nick, reason));
    }
    // Rows are removed from the back so the smaller indices still to be processed stay valid. find
    // removes only the first identical AAN line, so each duplicate row removes one copy.
    for (auto r = sorted.rbegin(); r != sorted.rend(); ++r) {
        const std::string line = m_entries[std::size_t(*r)].line;
        if (auto it = std::find(received.begin(), received.end(), line); it != received.end())
            received.erase(it);
        m_entries.erase(m_entries.begin() + *r);
        delete lbAnfragen->takeItem(*r);
    }
    // Both lists are written at once, so an answer is never lost nor given twice.
    m_answering = true;
    owner.save(store::kTagANT);
    owner.save(store::kTagAAN);
    m_answering = false;
    // After answering, focus moves to the first remaining row, or the details are cleared when
    // none is left.
    if (lbAnfragen->count() > 0)
        selectEntries({0});
    else
        selectEntries({});
}

void TfrmAnfList::btnAnnehmenClick()
{
    const QList<int> rows = selectedRows();
    // The enabled check repeats updateButtons' rule, so no unreadable row can be accepted.
    if (rows.isEmpty() || !btnAnnehmen->isEnabled() || !answerOrderKept(rows)) return;
    answer(rows, true, QString());
}

void TfrmAnfList::btnAblehnenClick()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !answerOrderKept(rows)) return;
    // Choice 0 asks for a reason, choice 1 declines without one, and anything else, including
    // closing the question, cancels.
    const int choice =
        AskChoice(this, windowTitle(), app::LookupText(QStringLiteral("FrageNachGrund")),
                  {app::LookupText(QStringLiteral("ja")), app::LookupText(QStringLiteral("nein")),
                   app::LookupText(QStringLiteral("anfAbbrechen"))});
    if (choice != 0 && choice != 1) return;
    QString reason;
    if (choice == 0) {
        TfrmGrund grund(app::LookupText(QStringLiteral("Grund")), 150, false, this);
        // Cancelling the reason dialog cancels the whole decline.
        if (grund.exec() != QDialog::Accepted) return;
        reason = grund.text().trimmed();
    }
    // The rows may have changed while the questions were open.
    if (selectedRows() != rows) return;
    answer(rows, false, reason);
}

void TfrmAnfList::btnFenClick()
{
    // Only one board view exists at a time; a new click closes the previous one, and each view
    // deletes itself on close.
    if (edFen->text().isEmpty()) return;
    if (m_fenView) m_fenView->close();
    m_fenView = new TfrmFenView(edFen->text(), this);
    m_fenView->setAttribute(Qt::WA_DeleteOnClose);
    m_fenView->show();
}

bool TfrmAnfList::confirmClose()
{
    // Asks at most once per showing, and never when no rows are left.
    if (m_closeConfirmed || lbAnfragen->count() == 0) return true;
    if (!AskYesNo(this, app::LookupText(QStringLiteral("unbeantanf")))) return false;
    m_closeConfirmed = true;
    return true;
}

void TfrmAnfList::closeEvent(QCloseEvent* event)
{
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    // A refused confirmation ignores the event, so the window stays open.
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    finish();
    QDialog::closeEvent(event);
}

void TfrmAnfList::showEvent(QShowEvent* event)
{
    // A window hidden by OK and shown again answers again when it closes.
    m_finished = false;
    m_closeConfirmed = false;
    QDialog::showEvent(event);
}

void TfrmAnfList::done(int result)
{
    // Schließen reaches here through accept. m_finished makes sure finish runs once, whether the
    // window is closed by done or by the close box.
    if (!m_finished) {
        if (!confirmClose()) return;
        finish();
    }
    QDialog::done(result);
}

void TfrmAnfList::finish()
{
    m_finished = true;
    SaveFormPlacement(QLatin1String(kPlacementName), this, m_session.state().settings.FormsNew);
    net::StoreOwner& owner = m_session.storeOwner();
    owner.save(store::kTagAAN);
    owner.save(store::kTagEAN);
    owner.save(store::kTagANT);
    // Any entry in ANT counts as answered. If challenges still remain, the session is marked so
    // that the list at the end of the following short synchronisation is skipped.
    const bool answered = !owner.store().ANT.empty();
    if (answered && !owner.store().AAN.empty()) m_session.setProperty(kSkipQuestion, true);
    // A waiting synchronisation is told the result instead of sending; otherwise the answers go
    // out only while connected.
    if (m_syncWaiting) {
        m_syncWaiting = false;
        m_session.session().incomingChallengesAnswered(answered);
    } else if (answered && m_session.session().isConnected()) {
        m_session.challenges().sendAnswers();
    }
}

// --- entry points -----------------------------------------------------------------

TfrmAnfList* ShowChallengeList(net::ClientSession& session, QWidget* parent, bool syncWaiting)
{
    // Consumes the skip mark: the waiting synchronisation hears that nothing was answered, and no
    // window opens.
    if (syncWaiting && session.property(kSkipQuestion).toBool()) {
        session.setProperty(kSkipQuestion, false);
        session.session().incomingChallengesAnswered(false);
        return nullptr;
    }
    // One window per session (a second session exists only in tests).
    if (!g_window || &g_window->session() != &session)
        g_window = new TfrmAnfList(session, parent);
    else
        g_window->reload();
    if (syncWaiting) {
        // In waiting mode, with no rows and no old-format note there is nothing to ask. A hidden
        // window is deleted, and the synchronisation is released at once.
        if (g_window->entries().isEmpty() && !g_window->oldFormatShown()) {
            // Nothing left to ask: every waiting line is answered already.
            if (!g_window->isVisible()) delete g_window.data();
            session.session().incomingChallengesAnswered(false);
            return nullptr;
        }
        g_window->setSyncWaiting(true);
    }
    // An already open window is raised and activated rather than duplicated.
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

TfrmAnfList* ChallengeListWindow()
{
    // Null when no list window exists.
    return g_window;
}

} // namespace qv::ui
