/*
 * The dialog lists stored move sequences in a grid. Choosing a row rebuilds the notation from the
 * saved start board and applies that line through ZFAnwenden. The navigation buttons and notation
 * move changes report the current position to the showPosition callback. Accepting emits
 * sequenceAccepted with the line's id and the count of moves before the current one, after
 * checking that the line applied without errors and that the user is to move. In View mode the
 * explanation and accept button are hidden, and the cancel button becomes a close button.
 */
#include "ui/game/frmeventual.h"

#include "chess/notationmodel.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamesequences.h"
#include "ui/main/translateform.h"
#include "widgets/notation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The minimum width keeps buttons with short arrow texts such as "<" from shrinking to slivers.
QToolButton* navButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setMinimumWidth(36);
    return b;
}

} // namespace

TfrmEventual::TfrmEventual(Mode mode, const QStringList& lines, const chess::TSchachbrett& board,
                           const chess::TZug& zug, int moveNumber,
                           const chess::TFischerInfo* fischerInfo, bool userWhite, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_lines(lines), m_board(board), m_zug(zug),
      m_moveNumber(moveNumber), m_userWhite(userWhite)
{
    setObjectName(QStringLiteral("frmEventual"));
    setWindowTitle(QStringLiteral("Eventual-Zugfolgen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // The Fischer info is copied so the pointer later handed to the notation stays valid for the
    // dialog's lifetime; m_hasFischer records whether there is one.
    if (fischerInfo) {
        m_fischer = *fischerInfo;
        m_hasFischer = true;
    }

    auto* root = new QVBoxLayout(this);
    m_lblErklaerung =
        new QLabel(QStringLiteral("Wählen sie die Zugfolge aus der Tabelle und den Zug in dem "
                                  "Notationsfenster, bis zu dem Sie "
                                  "den Vorschlag annehmen möchten. Sie sehen im Partiefenster im "
                                  "Hintergrund die entsprechende "
                                  "Stellung. Zum Abschließen auf den \"Annehmen\" Knopf klicken."),
                   this);
    m_lblErklaerung->setObjectName(QStringLiteral("lblErklaerung"));
    m_lblErklaerung->setWordWrap(true);
    root->addWidget(m_lblErklaerung);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("sgZugfolgen"));
    m_grid->setHorizontalHeaderLabels({Tr("zfspalteName"), Tr("zfspalteZugfolge")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumWidth(300);
    body->addWidget(m_grid, 3);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 2);
    m_notation = new widgets::TNotation(this);
    m_notation->setObjectName(QStringLiteral("Notation1"));
    m_notation->setMinimumSize(220, 180);
    right->addWidget(m_notation, 1);
    auto* nav = new QHBoxLayout;
    QToolButton* first = navButton(this, "btnFirst", QStringLiteral("|<"));
    QToolButton* prev = navButton(this, "btnPrev", QStringLiteral("<"));
    QToolButton* next = navButton(this, "btnNext", QStringLiteral(">"));
    QToolButton* last = navButton(this, "btnLast", QStringLiteral(">|"));
    nav->addStretch(1);
    for (QToolButton* b : {first, prev, next, last})
        nav->addWidget(b);
    nav->addStretch(1);
    right->addLayout(nav);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnAnnehmen = new QPushButton(QStringLiteral("bis zum ausgewählten Zug annehmen"), this);
    m_btnAnnehmen->setObjectName(QStringLiteral("btnAnnehmen"));
    m_btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    buttons->addWidget(m_btnAnnehmen);
    buttons->addWidget(m_btnAbbrechen);
    root->addLayout(buttons);

    // Translation runs before the View-mode changes, so the close text from Tr replaces the
    // translated cancel caption.
    TranslateForm(QStringLiteral("frmEventual"), this);
    if (mode == Mode::View) {
        m_lblErklaerung->hide();
        m_btnAnnehmen->hide();
        m_btnAbbrechen->setText(Tr("zfschliessen"));
    } else {
        m_btnAnnehmen->setDefault(true);
    }
    resize(680, 420);

    // Each line's id is stored under Qt::UserRole on the name item, where selectedId reads it
    // back; the second column shows a preview of the line.
    for (const QString& line : m_lines) {
        const SequenceLine l = ParseSequenceLine(line);
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        auto* name = new QTableWidgetItem(l.name);
        name->setData(Qt::UserRole, l.id);
        m_grid->setItem(row, 0, name);
        m_grid->setItem(row, 1, new QTableWidgetItem(SequencePreview(l)));
    }
    m_grid->resizeColumnToContents(0);

    m_notation->NewGame();
    // A move number of 0 or less starts the notation at move 1.
    m_notation->SetStartPosition(m_board, m_zug, std::max(1, m_moveNumber));
    if (m_hasFischer) m_notation->setFischerInfo(&m_fischer);

    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &TfrmEventual::rowChosen);
    connect(m_notation, &widgets::TNotation::OnMoveChange, this, [this] { positionChanged(); });
    connect(first, &QToolButton::clicked, this, [this] {
        m_notation->First();
        positionChanged();
    });
    connect(prev, &QToolButton::clicked, this, [this] {
        m_notation->Back();
        positionChanged();
    });
    connect(next, &QToolButton::clicked, this, [this] {
        m_notation->Forward();
        positionChanged();
    });
    connect(last, &QToolButton::clicked, this, [this] {
        m_notation->Last();
        positionChanged();
    });
    connect(m_btnAnnehmen, &QPushButton::clicked, this, &TfrmEventual::btnAnnehmenClick);
    connect(m_btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmEventual::~TfrmEventual() = default;

int TfrmEventual::rowCount() const
{
    return m_grid->rowCount();
}

void TfrmEventual::selectRow(int row)
{
    m_grid->selectRow(row);
}

QString TfrmEventual::selectedId() const
{
    // With single selection there is at most one selected row. A row without an item or id gives
    // an empty id.
    const auto rows = m_grid->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = m_grid->item(rows.first().row(), 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

int TfrmEventual::selectedIndex() const
{
    int index = -1;
    // This counts the nodes from the current move back to the start: a current third move gives 2,
    // and no current move gives -1.
    for (const chess::TBaum* n = m_notation->model().currentMove(); n;
         n = chess::NotationModel::realPrevious(n))
        ++index;
    return index;
}

void TfrmEventual::rowChosen()
{
    const QString id = selectedId();
    // Every choice starts from the dialog's own start position, so a line never builds on the
    // previously chosen one. The broken flag is reset before the new line is applied.
    m_rowBroken = false;
    m_notation->NewGame();
    m_notation->SetStartPosition(m_board, m_zug, std::max(1, m_moveNumber));
    if (m_hasFischer) m_notation->setFischerInfo(&m_fischer);
    if (!id.isEmpty()) {
        const QStringList errors =
            ZFAnwenden(*m_notation, id, -1, m_lines, m_hasFischer ? &m_fischer : nullptr);
        // Any error marks the row broken and shows all messages in one warning, one per line.
        m_rowBroken = !errors.isEmpty();
        if (m_rowBroken) NotifyGame(this, errors.join(QLatin1Char('\n')), QMessageBox::Warning);
    }
    positionChanged();
}

void TfrmEventual::positionChanged()
{
    m_notation->update();
    // showPosition is optional; when it is unset, only the dialog's notation is repainted.
    if (showPosition)
        showPosition(m_notation->model().currentBoard(), m_notation->model().currentZug());
}

void TfrmEventual::btnAnnehmenClick()
{
    const QString id = selectedId();
    const int index = selectedIndex();
    // The move is acceptable only if the side to move in the current position matches the user's
    // colour, where SideToMove equal to 1 is compared against m_userWhite.
    const bool userToMove = (m_notation->model().currentZug().SideToMove == 1) == m_userWhite;
    // The server plays the line as it stands; with an item skipped here the
    // chosen move would not be the one it plays.
    if (m_rowBroken || (id.isEmpty() && !m_grid->selectionModel()->selectedRows().isEmpty())) {
        NotifyGame(this, Tr("zfkaputt"));
        return;
    }
    // Three cases share one message: no row chosen, no current move (index -1), or the opponent to
    // move.
    if (id.isEmpty() || index < 0 || !userToMove) {
        NotifyGame(this, Tr("zfnurbisgegner"));
        return;
    }
    // After the signal, accept closes the dialog, and WA_DeleteOnClose then frees it.
    Q_EMIT sequenceAccepted(id, index);
    accept();
}

} // namespace qv::ui
