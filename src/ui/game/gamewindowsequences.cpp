// The game window's conditional move sequences: recording them on the board,
// naming and storing them, sending them with the move, and looking at and
// accepting the opponent's proposed ones.

#include "ui/game/gamewindow.h"

#include "app/trace.h"
#include "chess/notationmodel.h"
#include "chess/rules.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "ui/chat/frmchatask.h"
#include "ui/game/frmeventual.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelines.h"
#include "widgets/brett.h"
#include "widgets/notation.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

QChar codeCharOf(const chess::TZug& zug, bool chess960)
{
    return QLatin1Char(
        chess::MoveCodeChar(zug.Promotion, chess960 && chess::IsChess960Castling(zug.CastleKind)));
}

// The moves after `since` (null: from the start) up to the notation's end.
std::vector<const chess::TBaum*> movesAfter(widgets::TNotation& notation, const chess::TBaum* since)
{
    std::vector<const chess::TBaum*> path;
    for (const chess::TBaum* n = notation.model().currentMove(); n && n != since;
         n = chess::NotationModel::realPrevious(n))
        path.insert(path.begin(), n);
    return path;
}

QFrame* panelWithButton(QWidget* parent, const char* panel, const char* button, const QString& text,
                        QPushButton*& out)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(panel));
    p->setFrameShape(QFrame::StyledPanel);
    p->setAutoFillBackground(true);
    auto* l = new QHBoxLayout(p);
    l->setContentsMargins(4, 3, 4, 3);
    out = new QPushButton(text, p);
    out->setObjectName(QString::fromLatin1(button));
    l->addWidget(out);
    p->hide();
    return p;
}

} // namespace

// --- Controls -----------------------------------------------------------------

void TfrmSchach1::buildSequenceControls(QHBoxLayout* toolbar, QVBoxLayout* right)
{
    m_zf.btnZFstart = new QToolButton(this);
    m_zf.btnZFstart->setObjectName(QStringLiteral("btnZFstart"));
    m_zf.btnZFstart->setText(QStringLiteral("Eventualzugfolge eingeben"));
    m_zf.btnZFstart->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const int after = toolbar->indexOf(m_btnTest);
    toolbar->insertWidget(after < 0 ? toolbar->count() : after + 1, m_zf.btnZFstart);

    // Recording and proposals are both shown above the notation, where the
    // member looks while playing the sequence on the board.
    m_zf.pnlZFEnde =
        panelWithButton(this, "pnlZFEnde", "btnZFEnd",
                        QStringLiteral("Eventual-Zugfolge abschließen"), m_zf.btnZFEnd);
    m_zf.pnlZFEnde->setStyleSheet(QStringLiteral("#pnlZFEnde { background: #fff2c0; }"));
    m_zf.pnlZFs = panelWithButton(this, "pnlZFs", "btnZFs",
                                  QStringLiteral("Eventual-Zugfolge vorhanden ..."), m_zf.btnZFs);
    m_zf.pnlZFs->setStyleSheet(QStringLiteral("#pnlZFs { background: #dff0ff; }"));
    const int notationAt = right->indexOf(m_notation);
    right->insertWidget(notationAt < 0 ? 0 : notationAt, m_zf.pnlZFs);
    right->insertWidget(notationAt < 0 ? 0 : notationAt, m_zf.pnlZFEnde);

    connect(m_zf.btnZFstart, &QToolButton::clicked, this, &TfrmSchach1::btnZFstartClick);
    connect(m_zf.btnZFEnd, &QPushButton::clicked, this, &TfrmSchach1::btnZFEndClick);
    connect(m_zf.btnZFs, &QPushButton::clicked, this, &TfrmSchach1::btnZFsClick);
}

void TfrmSchach1::buildSequenceMenu()
{
    m_mnuSchliessen->addSeparator();
    auto add = [this](const char* name, const QString& text) {
        QAction* a = m_mnuSchliessen->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_zf.actZFstart = add("mnuZFstart", QStringLiteral("Eventual-Zugfolge zur Partie eingeben"));
    m_zf.actZFEnd = add("mnuZFEnd", QStringLiteral("Eventual-Zugfolge abschließen"));
    m_zf.actZeigeMeine =
        add("mnuZeigemeineZugf", QStringLiteral("Zeige meine Eventual-Zugfolgen zur Partie"));
    m_zf.actZFs =
        add("mnuZFs", QStringLiteral("Zeige vom Gegner vorgeschlagene Eventual-Zugfolgen"));
    connect(m_zf.actZFstart, &QAction::triggered, this, &TfrmSchach1::btnZFstartClick);
    connect(m_zf.actZFEnd, &QAction::triggered, this, &TfrmSchach1::btnZFEndClick);
    connect(m_zf.actZeigeMeine, &QAction::triggered, this, &TfrmSchach1::mnuZeigemeineZugfClick);
    connect(m_zf.actZFs, &QAction::triggered, this, &TfrmSchach1::btnZFsClick);
}

void TfrmSchach1::zfModusEin()
{
    m_zf.pnlZFEnde->hide();
    m_zf.pnlZFs->hide();
    m_zf.actZeigeMeine->setEnabled(false);
    const bool own = m_modus == fmFern;
    m_zf.btnZFstart->setVisible(own);
    m_zf.actZFstart->setVisible(own);
    m_zf.actZFEnd->setVisible(own);
    m_zf.actZeigeMeine->setVisible(own);
    m_zf.actZFs->setVisible(own);
}

void TfrmSchach1::zfMenuMirrors()
{
    m_zf.actZFEnd->setEnabled(!m_zf.pnlZFEnde->isHidden() && m_zf.btnZFEnd->isEnabled());
    m_zf.actZFs->setEnabled(!m_zf.pnlZFs->isHidden() && m_zf.btnZFs->isEnabled());
    m_zf.actZFstart->setEnabled(m_modus == fmFern && !m_zf.aufnahme);
    m_zf.actZeigeMeine->setEnabled(m_modus == fmFern && !m_zf.meineZugfolgen.isEmpty());
}

void TfrmSchach1::zfShowProposed()
{
    m_zf.pnlZFs->setVisible(m_modus == fmFern && !m_vorschlaege.isEmpty());
}

// --- Recording ------------------------------------------------------------------

bool TfrmSchach1::zfReset()
{
    // The game is about to be built again from the store: what was recorded
    // or accepted on the old one no longer fits it.
    const bool shown = m_zf.aufnahme || m_zf.angenommenGezeigt;
    m_zf.angenommenGezeigt = false;
    m_zf.meineZugfolgen.clear();
    m_zf.aufnahme = false;
    m_zf.zuege.clear();
    m_zf.san.clear();
    m_zf.notationVorher.clear();
    m_zf.pnlZFEnde->hide();
    return shown;
}

bool TfrmSchach1::ZFAufnahmeLaeuft()
{
    if (!m_zf.aufnahme) return false;
    NotifyGame(this, Tr("zflaeuft"));
    return true;
}

void TfrmSchach1::btnZFstartClick()
{
    if (m_modus != fmFern) return;
    if (m_zf.aufnahme) {
        NotifyGame(this, Tr("zfbereits"));
        return;
    }
    if (!m_aktionOffen || m_ausgangZug.isEmpty()) {
        NotifyGame(this, Tr("zferstnachzug"));
        return;
    }
    if (!AskGameYesNo(this, Tr("zfaufzeichnen"))) return;
    m_notation->Last();
    m_zf.aufnahme = true;
    m_zf.zuege.clear();
    m_zf.san.clear();
    m_zf.notationVorher = m_notation->model().GameText();
    m_zf.c960Vorher = m_c960Daten;
    m_zf.startNr = m_notation->NextMoveNumberText();
    m_zf.pnlZFEnde->show();
    m_btnUndo->setEnabled(false);
    setBoardFromNotation();
    setDarfZiehen(true);
    updateMenuMirrors();
    app::WriteTrace(QStringLiteral("TfrmSchach1.btnZFstartClick: recording for ") + m_spielId);
}

void TfrmSchach1::zfMoveDone()
{
    chess::TZug zug;
    m_brett->GetZug(zug);
    const QString code =
        MoveCodeOf(zug.FromSq, zug.ToSq, codeCharOf(zug, m_istC960 && m_c960Daten.Active));
    if (m_zf.zuege.isEmpty() && SecretFirstMoveTaken(m_zf.meineZugfolgen, code)) {
        setBoardFromNotation();
        NotifyGame(this, Tr("zfersterzug"));
        return;
    }
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    std::string san;
    {
        chess::TSchachbrett after = m_notation->model().currentBoard();
        chess::TZug made = m_notation->model().currentZug();
        chess::MakeMove(after, made, zug.FromSq, zug.ToSq, zug.Promotion,
                        chess::IsChess960Castling(zug.CastleKind), fi, &san);
    }
    if (m_notation->AddMove(zug) != widgets::TNotation::Entry::Done) {
        setBoardFromNotation();
        return;
    }
    const auto state =
        chess::GameState(m_notation->model().currentBoard(), m_notation->model().currentZug());
    if (state == chess::kCheckmate || state == chess::kStalemate) {
        NotifyGame(this, Tr(state == chess::kCheckmate ? "zfmatt" : "zfpatt"));
        zfEnd(true);
        return;
    }
    m_zf.zuege << code;
    m_zf.san << QString::fromStdString(san);
    m_notation->SetComment(QStringLiteral("zf"));
    setBoardFromNotation();
    updateCheckIndicator();
    refreshLegalFrom();
    zeigedran();
}

void TfrmSchach1::btnZFEndClick()
{
    if (!m_zf.aufnahme) return;
    if (m_zf.zuege.isEmpty()) {
        zfEnd(true);
        NotifyGame(this, Tr("zfkeinezuege"));
        return;
    }
    if (m_zf.zuege.size() % 2 == 1) {
        NotifyGame(this, Tr("zfeigenerzug"));
        return;
    }
    const QString first = m_zf.zuege.first();
    const bool shared = SharesFirstMove(m_zf.meineZugfolgen, first);
    SequenceNaming naming;
    naming.movesText = SequenceDisplayText(m_zf.startNr, m_zf.san);
    naming.existingCount = int(m_zf.meineZugfolgen.size());
    naming.sameFirstMove = shared;
    if (!m_zf.meineZugfolgen.isEmpty()) naming.fixedSecret = m_zf.meineZugfolgen.first().secret;
    // Asked before anything changes; the recording ends whatever the answer.
    const std::optional<SequenceChoice> choice = AskSequenceName(this, naming);
    if (choice) {
        SequenceRecord record;
        record.name = choice->name;
        record.moves = m_zf.zuege;
        record.sans = m_zf.san;
        record.secret = naming.fixedSecret.value_or(choice->secret);
        AddWithStandardRule(m_zf.meineZugfolgen, record, shared && choice->standard);
    }
    zfEnd(false);
}

void TfrmSchach1::zfEnd(bool /*aborted*/)
{
    m_zf.aufnahme = false;
    m_zf.zuege.clear();
    m_zf.san.clear();
    m_zf.pnlZFEnde->hide();
    m_btnUndo->setEnabled(true);
    setDarfZiehen(false);
    m_bulk = true;
    m_notation->model().LoadGame(m_zf.notationVorher);
    m_c960Daten = m_zf.c960Vorher;
    if (m_istC960 && m_c960Daten.Active) {
        m_notation->model().setFischerInfo(&m_c960Daten);
        m_brett->setFischerInfo(&m_c960Daten);
    }
    m_notation->Last();
    m_bulk = false;
    m_zf.notationVorher.clear();
    setBoardFromNotation();
    updateCheckIndicator();
    zeigedran();
    updateMenuMirrors();
}

// --- Sending and undo -------------------------------------------------------------

void TfrmSchach1::zfQueueSequences()
{
    // From now on the accepted moves belong to the move in the outbox.
    m_zf.angenommenGezeigt = false;
    if (m_zf.meineZugfolgen.isEmpty()) return;
    // The first move of a sequence is the reply to the move sent now, which
    // follows the accepted moves of the opponent's sequence, if any.
    int first = m_zugAnzahl + 2;
    if (!m_zfAngenommen.isEmpty()) first += std::max(0, m_zfBisZug.toInt() + 1);
    for (const SequenceRecord& r : std::as_const(m_zf.meineZugfolgen))
        m_session.storeOwner().queueSequence(SequenceOutboxLine(m_spielId, first, r).toStdString());
    m_zf.meineZugfolgen.clear();
    if (m_session.storeOwner().save(store::kTagEZA) != store::StoreError::None)
        NotifyGame(this, Tr("fehlerspeichern") + QStringLiteral(" (schach.dat)"),
                   QMessageBox::Warning);
}

bool TfrmSchach1::zfUndoConfirmed()
{
    // The undo that follows takes accepted moves away; where it is refused
    // after all (an outbox move kept), that shown move has the window
    // rebuilt at its next refresh anyway.
    if (m_zf.meineZugfolgen.isEmpty()) {
        m_zf.angenommenGezeigt = false;
        return true;
    }
    if (!AskGameYesNo(this, Tr("zfloeschen"), QMessageBox::Warning)) return false;
    m_zf.meineZugfolgen.clear();
    m_zf.angenommenGezeigt = false;
    updateMenuMirrors();
    return true;
}

// --- Looking and accepting ----------------------------------------------------------

void TfrmSchach1::mnuZeigemeineZugfClick()
{
    if (m_zf.meineZugfolgen.isEmpty()) {
        NotifyGame(this, Tr("zfkeinegemacht"));
        return;
    }
    QStringList rows;
    for (int i = 0; i < m_zf.meineZugfolgen.size(); ++i)
        rows << QString::number(i) + QLatin1Char(';') + SequenceRecordLine(m_zf.meineZugfolgen[i]);
    zfOpenDialog(false, rows);
}

void TfrmSchach1::btnZFsClick()
{
    if (m_modus != fmFern || ZFAufnahmeLaeuft()) return;
    if (!m_btnUndo->isHidden() && m_btnUndo->isEnabled()) {
        if (!AskGameYesNo(this, Tr("zfundo"))) return;
        if (!btnUndoClick()) return;
    }
    zfOpenDialog(true, m_vorschlaege);
}

void TfrmSchach1::zfOpenDialog(bool acceptMode, const QStringList& lines)
{
    if (lines.isEmpty()) {
        NotifyGame(this, Tr("zfkeine"));
        return;
    }
    // The sequences of the member's own list start after the own pending
    // move, the proposed ones at the game's end: both where the notation ends.
    m_notation->Last();
    setBoardFromNotation();
    QString digits;
    for (const QChar ch : m_notation->NextMoveNumberText())
        if (ch.isDigit()) digits += ch;
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    auto* dialog =
        new TfrmEventual(acceptMode ? TfrmEventual::Mode::Accept : TfrmEventual::Mode::View, lines,
                         m_notation->model().currentBoard(), m_notation->model().currentZug(),
                         digits.toInt(), fi, m_meineFarbe, this);
    dialog->showPosition = [this](const chess::TSchachbrett& board, const chess::TZug& zug) {
        m_brett->SetPosition(board, zug);
        m_brett->ClearMarks();
        m_brett->update();
    };
    auto chosen = std::make_shared<std::pair<QString, int>>();
    connect(dialog, &TfrmEventual::sequenceAccepted, this, [chosen](const QString& id, int index) {
        *chosen = {id, index};
    });
    // Beside the board, not over it: the board shows what the dialog chooses.
    const QRect board(m_pnlBrett->mapToGlobal(QPoint(0, 0)), m_pnlBrett->size());
    QPoint at(board.right() + 12, board.top());
    if (const QScreen* s = screen()) {
        const QRect free = s->availableGeometry();
        at.setX(std::max(free.left(), std::min(at.x(), free.right() - dialog->width())));
        at.setY(std::max(free.top(), std::min(at.y(), free.bottom() - dialog->height())));
    }
    dialog->move(at);
    if (dialog->rowCount() > 0) dialog->selectRow(0);
    connect(dialog, &QDialog::finished, this, [this, chosen] {
        // The dialog is gone: the game board shows the game again, and an
        // accepted line joins it.
        setBoardFromNotation();
        if (!chosen->first.isEmpty() && m_darfZiehen && !m_aktionOffen)
            ZFAnnehmen(chosen->first, chosen->second);
    });
    dialog->open();
}

void TfrmSchach1::ZFAnnehmen(const QString& id, int lastIndex)
{
    zfApplyAccepted(id, QString::number(lastIndex));
    m_zfAngenommen = id;
    m_zfBisZug = QString::number(lastIndex);
    m_zf.angenommenGezeigt = true;
    m_btnUndo->setEnabled(true);
    setBoardFromNotation();
    updateCheckIndicator();
    refreshLegalFrom();
    zeigedran();
    updateMenuMirrors();
}

void TfrmSchach1::zfApplyAccepted(const QString& id, const QString& index)
{
    if (id.isEmpty()) return;
    bool ok = false;
    const int last = index.toInt(&ok);
    const chess::TFischerInfo* fi = m_istC960 && m_c960Daten.Active ? &m_c960Daten : nullptr;
    m_notation->Last();
    const chess::TBaum* before = m_notation->model().currentMove();
    const QStringList errors = ZFAnwenden(*m_notation, id, ok ? last : -1, m_vorschlaege, fi);
    if (!errors.isEmpty()) NotifyGame(this, errors.join(QLatin1Char('\n')), QMessageBox::Warning);
    // The accepted moves take pieces as moves from the store do.
    for (const chess::TBaum* n : movesAfter(*m_notation, before)) {
        chess::TSchachbrett board;
        chess::TZug zug;
        m_notation->model().positionBefore(n, board, zug);
        AddSchlagFigur(chess::CapturedPieceOf(board, n->zug));
    }
}

} // namespace qv::ui
