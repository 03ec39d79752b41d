/*
 * Composes a correspondence challenge and hands the finished line to the challenge service. The
 * challenge goes to one member or, when isPublic() holds, out as a public one. The constructor
 * builds groups for time control, colour and rating, start position and text, and wires the
 * controls so that dependent widgets follow cbBZ, the day count and cb960. It then fills the
 * saving choices and translates. On sending, btnSchickClick checks the text and any given start
 * position, turns options() into m_line through ChallengeLine and accepts. Challenge() creates the
 * dialog and, on acceptance, sends that line while logged in, showing TfrmAnfSenden.
 */
#include "ui/challenge/frmfragen.h"

#include "app/language.h"
#include "app/settings.h"
#include "chess/fen.h"
#include "net/clientsession.h"
#include "net/webclient.h"
#include "ui/aux/frmbrettaufbauen.h"
#include "ui/aux/frmc960aufbau.h"
#include "ui/aux/frmsview.h"
#include "ui/game/frmanfsenden.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Upper bound on the challenge text in characters, kept by limitText, which cuts anything longer.
constexpr int kMaxText = 150;
const char* const kHelpPath = "/wiki/index.php?title=Spielzeit&";

// Each item shows the number and stores it as data. If selected is not among values, findData
// gives -1 and the box starts with no current item, whose data then reads as 0.
QComboBox* numberBox(QWidget* parent, const char* name, const QList<int>& values, int selected)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (int v : values)
        c->addItem(QString::number(v), v);
    c->setCurrentIndex(c->findData(selected));
    return c;
}

// Inclusive on both ends: range(0, 5) yields six values, and from > to yields an empty list.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

TfrmFragen::TfrmFragen(net::ClientSession& session, const QString& nick, QWidget* parent)
    : QDialog(parent), m_session(session), m_nick(nick.trimmed())
{
    setObjectName(QStringLiteral("frmFragen"));
    setWindowTitle(QStringLiteral("Anfrage senden"));
    auto* top = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    // The head label differs for a public challenge, both in its text and in its object name.
    auto* lbAn = new QLabel(isPublic() ? app::LookupText(QStringLiteral("oeffheraus"))
                                       : QStringLiteral("Partieherausforderung an:"),
                            this);
    lbAn->setObjectName(isPublic() ? QStringLiteral("lbOeffentlich") : QStringLiteral("lbAn"));
    lbnam = new QLabel(m_nick, this);
    lbnam->setObjectName(QStringLiteral("lbnam"));
    QFont bold = lbnam->font();
    bold.setBold(true);
    lbnam->setFont(bold);
    lbAn->setFont(bold);
    head->addWidget(lbAn);
    head->addWidget(lbnam, 1);
    top->addLayout(head);

    auto* columns = new QHBoxLayout;
    top->addLayout(columns);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // --- time control
    auto* gbZeit = new QGroupBox(QStringLiteral("Bedenkzeit"), this);
    gbZeit->setObjectName(QStringLiteral("gbBedenkzeit"));
    auto* zl = new QGridLayout(gbZeit);
    cbBZ = new QCheckBox(QStringLiteral("Bedenkzeitverwaltung aktiv"), gbZeit);
    cbBZ->setObjectName(QStringLiteral("cbBZ"));
    cbBZ->setChecked(true);
    zl->addWidget(cbBZ, 0, 0, 1, 2);
    // Defaults are 40 days, 10 moves and no overruns; cbbzansp stays empty until daysChanged fills
    // it at the end of the constructor.
    cbatfz = numberBox(gbZeit, "cbatfz", ChallengeDayChoices(), 40);
    cbazft = numberBox(gbZeit, "cbazft", range(1, 100), 10);
    cbanzueb = numberBox(gbZeit, "cbanzueb", range(0, 5), 0);
    cbbzansp = new QComboBox(gbZeit);
    cbbzansp->setObjectName(QStringLiteral("cbbzansp"));
    const auto label = [gbZeit](const char* name, const QString& text) {
        auto* l = new QLabel(text, gbZeit);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    QLabel* lbTage = label("lbTage", QStringLiteral("Tage:"));
    QLabel* lbZuege = label("lbZuege", QStringLiteral("Züge:"));
    QLabel* lbUeb = label("lbUeberschreitungen", QStringLiteral("zulässige Überschreitungen:"));
    QLabel* lbAnsp = label("lbAnsparen", QStringLiteral("Bedenkzeit ansparen:"));
    zl->addWidget(lbTage, 1, 0);
    zl->addWidget(cbatfz, 1, 1);
    zl->addWidget(lbZuege, 2, 0);
    zl->addWidget(cbazft, 2, 1);
    zl->addWidget(lbUeb, 3, 0);
    zl->addWidget(cbanzueb, 3, 1);
    zl->addWidget(lbAnsp, 4, 0);
    zl->addWidget(cbbzansp, 4, 1);
    // These are enabled and disabled together with cbBZ by timeControlChanged. cbBZ itself stays
    // out of the list so it can switch them back on, and cbGesamt is not affected.
    m_timeWidgets = {cbatfz, cbazft, cbanzueb, cbbzansp, lbTage, lbZuege, lbUeb, lbAnsp};
    auto* lbGesamt = label("lbGesamt", QStringLiteral("Gesamtspielzeit (ohne Urlaub)"));
    cbGesamt = new QComboBox(gbZeit);
    cbGesamt->setObjectName(QStringLiteral("cbGesamt"));
    for (const auto& [text, days] : TotalTimeChoices())
        cbGesamt->addItem(text, days);
    zl->addWidget(lbGesamt, 5, 0);
    zl->addWidget(cbGesamt, 5, 1);
    auto* lbInfo = new QLabel(QStringLiteral("<a href=\"#\">[Info?]</a>"), gbZeit);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setTextFormat(Qt::RichText);
    zl->addWidget(lbInfo, 6, 1, Qt::AlignRight);
    // m_openPage is only assigned at the end of the constructor; the check keeps an empty function
    // from being called.
    connect(lbInfo, &QLabel::linkActivated, this, [this] {
        if (m_openPage) m_openPage(QString::fromLatin1(kHelpPath));
    });
    left->addWidget(gbZeit);

    // --- colour, kind, rating
    auto* gbFarbe = new QGroupBox(QStringLiteral("Farbe"), this);
    gbFarbe->setObjectName(QStringLiteral("rgFarbe"));
    gbFarbe->setProperty("radioGroup", true);
    auto* fl = new QHBoxLayout(gbFarbe);
    rbWeiss = new QRadioButton(QStringLiteral("Weiß"), gbFarbe);
    rbSchwarz = new QRadioButton(QStringLiteral("Schwarz"), gbFarbe);
    rbAuslosung = new QRadioButton(QStringLiteral("Auslosung"), gbFarbe);
    rbWeiss->setChecked(true);
    fl->addWidget(rbWeiss);
    fl->addWidget(rbSchwarz);
    fl->addWidget(rbAuslosung);
    right->addWidget(gbFarbe);
    cbPrivat = new QCheckBox(QStringLiteral("Private Partie"), this);
    cbPrivat->setObjectName(QStringLiteral("cbPrivat"));
    cbELO = new QCheckBox(QStringLiteral("mit ELO-Wertung"), this);
    cbELO->setObjectName(QStringLiteral("cbELO"));
    cbELO->setChecked(true);
    right->addWidget(cbPrivat);
    right->addWidget(cbELO);
    auto* eloRow = new QHBoxLayout;
    auto* lbMin = new QLabel(QStringLiteral("Mind.-ELO:"), this);
    lbMin->setObjectName(QStringLiteral("lbMinElo"));
    edMinElo = new QSpinBox(this);
    edMinElo->setObjectName(QStringLiteral("edMinElo"));
    edMinElo->setRange(0, 5000);
    edMinElo->setValue(1);
    auto* lbMax = new QLabel(QStringLiteral("Max.-ELO:"), this);
    lbMax->setObjectName(QStringLiteral("lbMaxElo"));
    edMaxElo = new QSpinBox(this);
    edMaxElo->setObjectName(QStringLiteral("edMaxElo"));
    edMaxElo->setRange(10, 5000);
    edMaxElo->setValue(5000);
    eloRow->addWidget(lbMin);
    eloRow->addWidget(edMinElo);
    eloRow->addWidget(lbMax);
    eloRow->addWidget(edMaxElo);
    right->addLayout(eloRow);
    // Leaving either box runs FixEloLimits over both values and writes both back, the maximum
    // first.
    connect(edMinElo, &QSpinBox::editingFinished, this, &TfrmFragen::eloLeft);
    connect(edMaxElo, &QSpinBox::editingFinished, this, &TfrmFragen::eloLeft);
    auto* countRow = new QHBoxLayout;
    auto* lbAnzahl = new QLabel(QStringLiteral("Anzahl der Herausforderungen:"), this);
    lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
    cbAnzahl = numberBox(this, "cbAnzahl", range(1, 5), 1);
    countRow->addWidget(lbAnzahl);
    countRow->addWidget(cbAnzahl);
    countRow->addStretch(1);
    right->addLayout(countRow);
    // Shown only for a public challenge; see the loop after the buttons.
    m_publicOnly = {lbMin, edMinElo, lbMax, edMaxElo, lbAnzahl, cbAnzahl};
    right->addStretch(1);

    // --- start position
    auto* gbStart = new QGroupBox(QStringLiteral("Ausgangsstellung"), this);
    gbStart->setObjectName(QStringLiteral("gbStart"));
    auto* sl = new QGridLayout(gbStart);
    rbNormal = new QRadioButton(QStringLiteral("normale Ausgangsstellung"), gbStart);
    rbNormal->setObjectName(QStringLiteral("rbNormal"));
    rbNormal->setChecked(true);
    rbThema = new QRadioButton(QStringLiteral("Thema-Partie:"), gbStart);
    rbThema->setObjectName(QStringLiteral("rbThema"));
    edThema = new QLineEdit(gbStart);
    edThema->setObjectName(QStringLiteral("edThema"));
    edThema->setReadOnly(true);
    btnThema = new QToolButton(gbStart);
    btnThema->setObjectName(QStringLiteral("btnThema"));
    btnThema->setText(QStringLiteral("..."));
    rbStellung = new QRadioButton(QStringLiteral("Stellung vorgeben:"), gbStart);
    rbStellung->setObjectName(QStringLiteral("rbStellung"));
    edStellung = new QLineEdit(gbStart);
    edStellung->setObjectName(QStringLiteral("edStellung"));
    edStellung->setMinimumWidth(300);
    btnStellung = new QToolButton(gbStart);
    btnStellung->setObjectName(QStringLiteral("btnStellung"));
    btnStellung->setText(QStringLiteral("..."));
    cb960 = new QCheckBox(QStringLiteral("Chess960 Partie"), gbStart);
    cb960->setObjectName(QStringLiteral("cb960"));
    sl->addWidget(rbNormal, 0, 0, 1, 2);
    sl->addWidget(cb960, 0, 2, Qt::AlignRight);
    sl->addWidget(rbThema, 1, 0);
    sl->addWidget(edThema, 1, 1);
    sl->addWidget(btnThema, 1, 2);
    sl->addWidget(rbStellung, 2, 0);
    sl->addWidget(edStellung, 2, 1);
    sl->addWidget(btnStellung, 2, 2);
    sl->setColumnStretch(1, 1);
    // Hidden while cb960 is checked, since no theme is offered for Chess960.
    m_themeRow = {rbThema, edThema, btnThema};
    top->addWidget(gbStart);

    auto* lbText = new QLabel(QStringLiteral("Herausforderungstext:"), this);
    lbText->setObjectName(QStringLiteral("lbText"));
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setFixedHeight(64);
    top->addWidget(lbText);
    top->addWidget(memText);

    auto* buttons = new QHBoxLayout;
    btnSchick = new QPushButton(QStringLiteral("Anfrage senden"), this);
    btnSchick->setObjectName(QStringLiteral("btnSchick"));
    btnSchick->setDefault(true);
    btnAbbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbruch->setObjectName(QStringLiteral("btnAbbruch"));
    buttons->addStretch(1);
    buttons->addWidget(btnSchick);
    buttons->addWidget(btnAbbruch);
    top->addLayout(buttons);

    for (QWidget* w : m_publicOnly)
        w->setVisible(isPublic());

    connect(cbBZ, &QCheckBox::toggled, this, &TfrmFragen::timeControlChanged);
    // activated fires only on a user's choice, so picking any time value turns time control back
    // on, while programmatic refills in daysChanged do not.
    connect(cbatfz, &QComboBox::activated, this, [this] { cbBZ->setChecked(true); });
    // A different day count changes the saving choices; currentIndexChanged also fires when code
    // changes the index.
    connect(cbatfz, &QComboBox::currentIndexChanged, this, &TfrmFragen::daysChanged);
    for (QComboBox* c : {cbazft, cbanzueb, cbbzansp})
        connect(c, &QComboBox::activated, this, [this] { cbBZ->setChecked(true); });
    connect(cb960, &QCheckBox::toggled, this, &TfrmFragen::chess960Changed);
    connect(edStellung, &QLineEdit::textEdited, this, [this] { rbStellung->setChecked(true); });
    connect(btnStellung, &QToolButton::clicked, this, &TfrmFragen::btnStellungClick);
    connect(btnThema, &QToolButton::clicked, this, &TfrmFragen::btnThemaClick);
    connect(memText, &QPlainTextEdit::textChanged, this, &TfrmFragen::limitText);
    connect(btnSchick, &QPushButton::clicked, this, &TfrmFragen::btnSchickClick);
    connect(btnAbbruch, &QPushButton::clicked, this, &QDialog::reject);

    // numberBox set the day count before this connection existed, so the saving choices are filled
    // here once by hand.
    daysChanged();
    TranslateForm(objectName(), this);
    // Runs after TranslateForm so that the start-radio text chosen here is the one that stays.
    chess960Changed();

    // Parented to the dialog, so the raw pointer captured by m_openPage lives as long as the
    // dialog.
    auto* web = new net::TWebClient(session.state(), this);
    m_openPage = [web](const QString& path) { web->openPage(path, false); };
}

void TfrmFragen::timeControlChanged()
{
    for (QWidget* w : m_timeWidgets)
        w->setEnabled(cbBZ->isChecked());
}

void TfrmFragen::daysChanged()
{
    // The saving value chosen before the refill is kept when the new list has it; otherwise the
    // first entry is taken. With no valid current data, the lookup is for 0.
    const int previous = cbbzansp->currentData().isValid() ? cbbzansp->currentData().toInt() : 0;
    const QSignalBlocker block(cbbzansp);
    cbbzansp->clear();
    for (const auto& [text, value] : SavingChoices(cbatfz->currentData().toInt()))
        cbbzansp->addItem(text, value);
    const int kept = cbbzansp->findData(previous);
    cbbzansp->setCurrentIndex(kept >= 0 ? kept : 0);
}

void TfrmFragen::chess960Changed()
{
    const bool c960 = cb960->isChecked();
    // Read before the text changes. When normal is not chosen, turning Chess960 on moves the
    // choice to rbStellung, because the theme row disappears, and turning it off moves it to
    // rbThema.
    const bool firstChosen = rbNormal->isChecked();
    rbNormal->setText(c960 ? app::LookupText(QStringLiteral("anfAuswuerfeln"))
                           : app::LookupText(QStringLiteral("anfNormalStart")));
    for (QWidget* w : m_themeRow)
        w->setVisible(!c960);
    // A Chess960 back rank has eight pieces; 32767 is QLineEdit's default limit, used for a FEN.
    edStellung->setMaxLength(c960 ? 8 : 32767);
    if (!firstChosen) (c960 ? rbStellung : rbThema)->setChecked(true);
}

void TfrmFragen::limitText()
{
    const QString text = memText->toPlainText();
    // size() counts UTF-16 units. Pasting 200 characters keeps the first 150 and puts the cursor
    // at the end; the blocker stops setPlainText from re-entering this slot through textChanged.
    if (text.size() <= kMaxText) return;
    const QSignalBlocker block(memText);
    memText->setPlainText(text.left(kMaxText));
    QTextCursor c = memText->textCursor();
    c.movePosition(QTextCursor::End);
    memText->setTextCursor(c);
}

void TfrmFragen::eloLeft()
{
    int lo = edMinElo->value();
    int hi = edMaxElo->value();
    FixEloLimits(lo, hi);
    edMaxElo->setValue(hi);
    edMinElo->setValue(lo);
}

void TfrmFragen::btnStellungClick()
{
    // While m_setup still holds a dialog, further clicks do nothing.
    if (m_setup) return;
    QDialog* dlg = nullptr;
    if (cb960->isChecked()) {
        // Chess960 uses the back-rank editor, seeded from the field's text; a normal game uses the
        // board setup, loaded from the field as a FEN.
        auto* c960 = new TfrmC960Aufbau(m_session.state().settings.Design, this);
        c960->setReihe(edStellung->text());
        connect(c960, &QDialog::accepted, this, [this, c960] {
            edStellung->setText(c960->reihe());
            rbStellung->setChecked(true);
        });
        dlg = c960;
    } else {
        auto* setup = new TfrmBrettAufbauen(this);
        setup->loadFen(edStellung->text());
        connect(setup, &QDialog::accepted, this, [this, setup] {
            edStellung->setText(setup->fen());
            rbStellung->setChecked(true);
        });
        dlg = setup;
    }
    // The editor deletes itself when closed and does not block; only its accepted signal writes
    // the result back and selects rbStellung.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::ApplicationModal);
    m_setup = dlg;
    dlg->show();
}

void TfrmFragen::btnThemaClick()
{
    QString name;
    // Only a positive number counts as a choice; anything else leaves the previous theme, name and
    // selection untouched.
    const int theme = PickTheme(this, m_session, &name);
    if (theme > 0) {
        // The member reads the theme's name; its number goes on the wire.
        m_theme = theme;
        edThema->setText(name);
        rbThema->setChecked(true);
    }
}

ChallengeOptions TfrmFragen::options() const
{
    ChallengeOptions o;
    o.nick = m_nick;
    o.colour = rbSchwarz->isChecked() ? u'S' : rbAuslosung->isChecked() ? u'?' : u'W';
    o.isPrivate = cbPrivat->isChecked();
    // The line is one frame: line breaks travel as the two characters "\n".
    o.text = memText->toPlainText().trimmed();
    // \r\n is replaced first so that a Windows line ending becomes a single marker: "a\r\nb"
    // becomes a, backslash, n, b.
    o.text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    o.timeControl = cbBZ->isChecked();
    o.days = cbatfz->currentData().toInt();
    o.moves = cbazft->currentData().toInt();
    o.overruns = cbanzueb->currentData().toInt();
    o.saving = cbbzansp->currentData().toInt();
    o.chess960 = cb960->isChecked();
    // A theme is sent only while its row is visible, that is, without Chess960.
    if (rbThema->isChecked() && !o.chess960) o.theme = m_theme;
    // A named challenge always counts one.
    o.publicCount = isPublic() ? cbAnzahl->currentData().toInt() : 1;
    o.rated = cbELO->isChecked();
    o.minElo = edMinElo->value();
    o.maxElo = edMaxElo->value();
    if (rbStellung->isChecked()) {
        o.startPosition = edStellung->text().trimmed();
        // For Chess960 the back rank is sent in capitals, for example rnbqkbnr becomes RNBQKBNR.
        if (o.chess960) o.startPosition = o.startPosition.toUpper();
    }
    o.totalDays = cbGesamt->currentData().toInt();
    return o;
}

void TfrmFragen::btnSchickClick()
{
    // A challenge needs text: blank or whitespace-only text stops here with a warning and the
    // dialog stays open.
    if (memText->toPlainText().trimmed().isEmpty()) {
        ShowMessage(this, app::LookupText(QStringLiteral("anfTextFehlt")), QMessageBox::Warning);
        return;
    }
    if (rbStellung->isChecked()) {
        const QString text = edStellung->text().trimmed();
        // An empty position field falls back to the normal start instead of failing.
        if (text.isEmpty()) {
            rbNormal->setChecked(true);
        } else if (cb960->isChecked()) {
            if (!chess::IsValidBackRank(text.toStdString())) {
                ShowMessage(this, app::LookupText(QStringLiteral("anfC960ungueltig")),
                            QMessageBox::Warning);
                return;
            }
        } else {
            // The board, move and move number only serve the parse; the result of ReadFen alone
            // decides.
            chess::TSchachbrett board = chess::EmptyBoard;
            chess::TZug zug;
            std::int16_t moveNumber = 0;
            if (!chess::ReadFen(text.toStdString(), board, zug, nullptr, moveNumber)) {
                ShowMessage(this, app::LookupText(QStringLiteral("anfFENungueltig")),
                            QMessageBox::Warning);
                return;
            }
        }
    }
    // m_line is set before accept(), since the accepted handler in Challenge() reads the line as
    // soon as accept() emits.
    m_line = ChallengeLine(options());
    accept();
}

TfrmFragen* Challenge(QWidget* parent, net::ClientSession& session, const QString& nick)
{
    // A self-challenge is caught by comparing case-insensitively with the stored nick; an empty or
    // blank nick skips the check.
    if (!nick.trimmed().isEmpty() &&
        nick.trimmed().compare(session.state().settings.Nick, Qt::CaseInsensitive) == 0) {
        ShowMessage(parent, app::LookupText(QStringLiteral("anfandich")));
        return nullptr;
    }
    auto* dlg = new TfrmFragen(session, nick, parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::ApplicationModal);
    // Runs when the dialog is accepted. When logged out, the member is told and nothing is sent,
    // so the composed line is dropped.
    QObject::connect(dlg, &QDialog::accepted, dlg, [dlg, parent, &session] {
        if (!session.session().isLoggedIn()) {
            ShowMessage(parent, app::LookupText(QStringLiteral("errangem")), QMessageBox::Warning);
            return;
        }
        // The sending window is created over the challenge service and shown before the line goes
        // out.
        auto* sending = new TfrmAnfSenden(session.challenges(), parent);
        sending->setObjectName(QStringLiteral("frmAnfSenden"));
        sending->show();
        session.challenges().sendChallenge(dlg->challengeLine());
    });
    dlg->show();
    // Null when the member challenged himself. The dialog deletes itself when closed, so the
    // pointer is only good until then.
    return dlg;
}

} // namespace qv::ui
