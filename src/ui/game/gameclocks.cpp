// The game window's clocks: the two small clocks beside the player names,
// the big pair in the clock panel, the rapid settings panel of rapid
// correspondence games, and the low-time tone.

#include "ui/game/gamewindow.h"

#include "app/settings.h"
#include "app/signals.h"
#include "net/clientsession.h"
#include "store/saveobj.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamelive.h"
#include "widgets/brett.h"
#include "widgets/notation.h"
#include "widgets/timelabel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace qv::ui {

namespace {

// The warning colours: White's big clock, and the other three.
const QColor kWarningWhite(234, 27, 21);
const QColor kWarningOther(236, 55, 51);

// One handler for all game windows, kept in a function-local static. It stays empty until
// SetClockToneHandler sets it; from then on clockTick calls it instead of the speaker tune.
std::function<void(int, int)>& toneHandler()
{
    static std::function<void(int, int)> handler;
    return handler;
}

void configureClock(widgets::TTimeLabel* clock, const QColor& warning)
{
    // Defaults shared by all four clocks: a warning from 30 seconds left, 5 minutes in total with
    // no per-move time, and whole seconds only.
    clock->setSecWarning(30);
    clock->setSecTotal(300);
    clock->setSecPerMove(0);
    clock->setShowCentiSecs(false);
    clock->setColorWarning(warning);
    // The tag holds the last remaining whole second that sounded a tone; -1 matches no real count,
    // so the first full minute always sounds.
    clock->setProperty("tag", -1);
}

} // namespace

void SetClockToneHandler(std::function<void(int hz, int ms)> handler)
{
    toneHandler() = std::move(handler);
}

int ElapsedSecondsSince(double referenceTime, double now)
{
    // Whole days, then the hours, minutes and seconds of the rest of the day.
    const double diff = now - referenceTime;
    // A reference time later than now, equal to it or NaN gives 0, since !(diff > 0) is true for
    // each of them.
    if (!(diff > 0)) return 0;
    // Times are day counts with the time of day as the fraction: a diff of 1.5 gives 1 day plus
    // 0.5 × 86400 = 43200 s, so 129600 s in all.
    const double days = std::floor(diff);
    const double rest = diff - days;
    // The 1e-6 stops a fraction that lands a hair below a whole second from losing that second to
    // floor. The min caps the rest at 86399, so it never adds another whole day.
    const int seconds = int(std::floor(rest * 86400.0 + 1e-6));
    return int(days) * 86400 + std::min(seconds, 86399);
}

void TfrmSchach1::buildClockPanel(QBoxLayout* into)
{
    m_pnlClocks = new QFrame(this);
    m_pnlClocks->setObjectName(QStringLiteral("pnlClocks"));
    auto* l = new QHBoxLayout(m_pnlClocks);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(4);
    // White's big clock gets a white face with black digits, and Black's the reverse.
    auto big = [this](const char* name, bool white) {
        auto* c = new widgets::TTimeLabel(m_pnlClocks);
        c->setObjectName(QString::fromLatin1(name));
        QFont f = c->font();
        f.setPointSize(22);
        f.setBold(true);
        c->setFont(f);
        c->setAlignment(Qt::AlignCenter);
        c->setMinimumWidth(120);
        c->setFrameShape(QFrame::Box);
        c->setColor(white ? Qt::white : Qt::black);
        QPalette pal = c->palette();
        pal.setColor(QPalette::WindowText, white ? Qt::black : Qt::white);
        c->setPalette(pal);
        return c;
    };
    m_timew = big("timew", true);
    m_times = big("times", false);
    l->addStretch(1);
    l->addWidget(m_timew);
    l->addWidget(m_times);
    l->addStretch(1);
    m_pnlClocks->hide();
    into->addWidget(m_pnlClocks);

    // m_clkOben and m_clkUnten must already exist when this runs, since they are configured and
    // connected here together with the big pair.
    configureClock(m_timew, kWarningWhite);
    for (widgets::TTimeLabel* c : {m_times, m_clkOben, m_clkUnten})
        configureClock(c, kWarningOther);
    for (widgets::TTimeLabel* c : {m_timew, m_times, m_clkOben, m_clkUnten}) {
        // "05:00" matches the 300-second total set by configureClock until SetzeUhren gives the
        // real times.
        c->setText(QStringLiteral("05:00"));
        connect(c, &widgets::TTimeLabel::MoveNecessary, this, &TfrmSchach1::clockTick);
    }
}

void TfrmSchach1::clockTick(widgets::TTimeLabel* clock)
{
    // A short tone at most once per remaining whole second, when the shown
    // time reaches a full minute.
    if (!clock->Running() || !clock->text().endsWith(QStringLiteral("00"))) return;
    const int seconds = int(clock->remaining() / 1000);
    if (clock->property("tag").toInt() == seconds) return;
    clock->setProperty("tag", seconds);
    // A set handler takes the place of the speaker tune and receives 200 Hz for 15 ms.
    if (toneHandler())
        toneHandler()(200, 15);
    else
        app::PlaySpeakerTune(QStringLiteral("200,15"));
}

bool TfrmSchach1::bigClocksShown() const
{
    return !m_pnlClocks->isHidden();
}

widgets::TTimeLabel* TfrmSchach1::whiteClock() const
{
    if (bigClocksShown()) return m_timew;
    // Without the big panel, White's clock is the small one on White's side: the bottom one when
    // m_weissUnten, the top one otherwise. blackClock mirrors this.
    return m_weissUnten ? m_clkUnten : m_clkOben;
}

widgets::TTimeLabel* TfrmSchach1::blackClock() const
{
    if (bigClocksShown()) return m_times;
    return m_weissUnten ? m_clkOben : m_clkUnten;
}

void TfrmSchach1::stopAllClocks()
{
    for (widgets::TTimeLabel* c : {m_timew, m_times, m_clkOben, m_clkUnten})
        c->Stop();
}

void TfrmSchach1::showClockPair(bool big)
{
    // Stopping first means no clock keeps running once hidden; the caller starts the one it needs.
    stopAllClocks();
    m_pnlClocks->setVisible(big);
    m_clkOben->setVisible(!big);
    m_clkUnten->setVisible(!big);
}

int TfrmSchach1::SetzeUhren(int whiteSeconds, int blackSeconds, double referenceTime)
{
    // Measured before the clocks are set, and returned so the caller can pass it on to StarteUhr.
    const int elapsed = ElapsedSecondsSince(referenceTime, store::NowDateTime());
    showClockPair(m_session.state().settings.BigClocks);
    widgets::TTimeLabel* white = whiteClock();
    widgets::TTimeLabel* black = blackClock();
    white->setSecTotal(whiteSeconds);
    black->setSecTotal(blackSeconds);
    // Milliseconds are computed in 64 bits, so totals beyond about 24 days' worth of seconds do
    // not overflow int.
    white->SetRemaining(std::int64_t(whiteSeconds) * 1000);
    black->SetRemaining(std::int64_t(blackSeconds) * 1000);
    // StarteUhr starts a clock only after this has been called.
    m_uhrenAktiv = true;
    return elapsed;
}

void TfrmSchach1::StarteUhr(int elapsed)
{
    if (!m_uhrenAktiv) return;
    // Jumping to the last move makes WhiteToMoveAtEnd name the side whose clock runs now.
    m_notation->Last();
    widgets::TTimeLabel* clock = m_notation->WhiteToMoveAtEnd() ? whiteClock() : blackClock();
    // The remaining time is cut to whole seconds before elapsed is taken off: 300000 ms with 45 s
    // elapsed gives 255000 ms.
    clock->SetRemaining((clock->remaining() / 1000 - elapsed) * 1000);
    clock->Start();
}

// --- Rapid correspondence games ----------------------------------------------

void TfrmSchach1::setupRapidClocks(bool started)
{
    stopAllClocks();
    // Clocks belong only to rapid games in correspondence play or watch mode. Anywhere else all
    // are hidden and m_uhrenAktiv is off, so StarteUhr does nothing.
    const bool shown = m_istRapid && (m_modus == fmFern || m_modus == fmFernBeobachten);
    if (!shown) {
        m_pnlClocks->hide();
        m_clkOben->hide();
        m_clkUnten->hide();
        m_uhrenAktiv = false;
        return;
    }
    setRapidClocksFromRecord(started);
}

void TfrmSchach1::setRapidClocksFromRecord(bool start)
{
    // The record's times were true when it arrived: the time since its
    // transfer is already gone from the side to move.
    const int elapsed =
        SetzeUhren(m_spiel.integer("rapid_restzeitw"), m_spiel.integer("rapid_restzeits"),
                   m_spiel.fields.dateTime("ubdat"));
    // Only the side to move loses the elapsed time, and only when start is set; otherwise both
    // clocks show the record's times, stopped.
    if (start) StarteUhr(elapsed);
}

void TfrmSchach1::buildRapidPanel()
{
    m_pnlGDRapid = new QFrame(this);
    m_pnlGDRapid->setObjectName(QStringLiteral("pnlGDRapid"));
    m_pnlGDRapid->setFrameShape(QFrame::Box);
    m_pnlGDRapid->setAutoFillBackground(true);
    m_pnlGDRapid->setStyleSheet(
        QStringLiteral("#pnlGDRapid { background: #eef4ff; border: 2px solid #30508a; }"));
    auto* l = new QVBoxLayout(m_pnlGDRapid);
    auto* title =
        new QLabel(QStringLiteral("Einstellungen für die Rapidschach-Partie"), m_pnlGDRapid);
    title->setObjectName(QStringLiteral("lblGDRapid"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    l->addWidget(title);
    auto box = [this, l](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, m_pnlGDRapid);
        c->setObjectName(QString::fromLatin1(name));
        l->addWidget(c);
        return c;
    };
    m_cbRapSofort = box("cbRapSofort", QStringLiteral("Zug sofort nach Figur-Loslassen absenden"));
    m_cbRapBestaet = box("cbRapBestaet", QStringLiteral("Bestätigung vor Zug senden"));
    m_cbRapZugMsg = box("cbRapZugMsg", QStringLiteral("Zugnachricht abfragen"));
    m_cbRapOneKlick = box("cbRapOneKlick", QStringLiteral("Ein-Klick-Funktion aktivieren"));
    m_cbBigClocks = box("cbBigClocks", QStringLiteral("Große Uhren anzeigen"));
    m_cbRapNichtFragen = box("cbRapNichtFragen", QStringLiteral("nicht wieder fragen"));
    m_btnYesDelGame = new QPushButton(QStringLiteral("OK"), m_pnlGDRapid);
    m_btnYesDelGame->setObjectName(QStringLiteral("btnYesDelGame"));
    l->addWidget(m_btnYesDelGame, 0, Qt::AlignHCenter);
    // The panel is in no layout: it floats over the window, hidden until ZeigeRapidEinstellungen
    // centres and shows it.
    m_pnlGDRapid->hide();
    connect(m_btnYesDelGame, &QPushButton::clicked, this, &TfrmSchach1::btnYesDelGameClick);
}

bool TfrmSchach1::rapidPanelVisible() const
{
    return !m_pnlGDRapid->isHidden();
}

void TfrmSchach1::ZeigeRapidEinstellungen()
{
    const auto& s = m_session.state().settings;
    m_cbRapSofort->setChecked(s.RapSendSofort);
    m_cbRapBestaet->setChecked(s.RapSendBestaet);
    m_cbRapZugMsg->setChecked(s.RapAskZugMsg);
    m_cbRapOneKlick->setChecked(s.RapOneKlick);
    m_cbBigClocks->setChecked(s.BigClocks);
    // The "nicht wieder fragen" box always opens unchecked; btnYesDelGameClick stores it as the
    // inverse of RapAskZugOpt.
    m_cbRapNichtFragen->setChecked(false);
    m_pnlGDRapid->adjustSize();
    m_pnlGDRapid->move((width() - m_pnlGDRapid->width()) / 2,
                       (height() - m_pnlGDRapid->height()) / 2);
    // The content stays disabled until the panel's OK, so the panel works like a modal dialog
    // inside the window.
    m_content->setEnabled(false);
    m_pnlGDRapid->show();
    m_pnlGDRapid->raise();
}

void TfrmSchach1::btnYesDelGameClick()
{
    auto& s = m_session.state().settings;
    // The check box means "do not ask again", so it counts as changed when its state equals
    // RapAskZugOpt: checked while RapAskZugOpt is true is a change.
    const bool changed = m_cbRapSofort->isChecked() != s.RapSendSofort ||
                         m_cbRapBestaet->isChecked() != s.RapSendBestaet ||
                         m_cbRapZugMsg->isChecked() != s.RapAskZugMsg ||
                         m_cbRapOneKlick->isChecked() != s.RapOneKlick ||
                         m_cbBigClocks->isChecked() != s.BigClocks ||
                         m_cbRapNichtFragen->isChecked() == s.RapAskZugOpt;
    if (changed) {
        // Read before the settings are overwritten, since afterwards the two always agree.
        const bool bigChanged = m_cbBigClocks->isChecked() != s.BigClocks;
        s.RapSendSofort = m_cbRapSofort->isChecked();
        s.RapSendBestaet = m_cbRapBestaet->isChecked();
        s.RapAskZugMsg = m_cbRapZugMsg->isChecked();
        s.RapOneKlick = m_cbRapOneKlick->isChecked();
        s.BigClocks = m_cbBigClocks->isChecked();
        s.RapAskZugOpt = !m_cbRapNichtFragen->isChecked();
        if (bigChanged) {
            showClockPair(s.BigClocks);
            if (m_istRapid && m_uhrenAktiv) {
                const bool running = m_spiel.text("ergebnis") == "*";
                // A clock restarts only while the result is still "*" and the game's show time has
                // begun, i.e. ShowSek below 1 or ShowDeadline already passed.
                const bool started =
                    m_spiel.integer("ShowSek") < 1 || m_spiel.ShowDeadline <= store::NowDateTime();
                setRapidClocksFromRecord(running && started);
            }
        }
        // Saved only when something changed. The board's one-click move suggestion is switched on
        // only for rapid games.
        SaveGameSettings(m_session.state());
        m_brett->setZugVorschlagen(m_istRapid && s.RapOneKlick);
    }
    m_pnlGDRapid->hide();
    // A text notice under the panel stays until its own OK.
    if (m_pnlDialog->isHidden()) m_content->setEnabled(true);
}

} // namespace qv::ui
