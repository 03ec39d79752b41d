/*
 * Lets the user compose a speaker tune by pressing on a strip, kept as text of
 * "frequency,duration" notes joined by '/'. TSpeakerKeyboard turns the mouse x into a frequency,
 * starts the held tone on a left press and, on release, stops it and reports the note with its
 * rounded, bounded length. TfrmSpeakerSound appends each reported note to the tune field, can
 * remove the last note, play the text or load a signal's default tune; edit() opens it without
 * blocking and hands the trimmed tune to a callback on OK.
 */
#include "ui/main/speakersound.h"

#include "app/settings.h"
#include "app/signals.h"
#include "ui/main/translateform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TSpeakerKeyboard::TSpeakerKeyboard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlKeyboard"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(200, 60);
}

QSize TSpeakerKeyboard::sizeHint() const
{
    return {600, 90};
}

void TSpeakerKeyboard::paintEvent(QPaintEvent*)
{
    // Lighter towards the high notes, with a mark every 300 Hz.
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0x2b, 0x4a, 0x6f));
    g.setColorAt(1, QColor(0xd8, 0xe6, 0xf5));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 140));
    // At 3 Hz per pixel the 100-pixel step puts the marks at 40, 340, 640 Hz and so on, over the
    // strip's lower third.
    for (int x = 0; x < width(); x += 100)
        p.drawLine(x, height() * 2 / 3, x, height());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TSpeakerKeyboard::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking makes this fire with no button held; positions left of the strip are clamped
    // to x 0, i.e. 40 Hz.
    Q_EMIT hovered(KeyboardFrequency(qMax(0, int(event->position().x()))));
}

void TSpeakerKeyboard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // KeyboardFrequency gives at least 40 for x of 0 or more, so a stored 0 can mean that no press
    // is in progress.
    m_pressedFrequency = KeyboardFrequency(qMax(0, int(event->position().x())));
    m_held.start();
    app::StartHeldTone(m_pressedFrequency);
}

void TSpeakerKeyboard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a matching left press finds the frequency still 0 and stops no tone and
    // adds no note.
    if (event->button() != Qt::LeftButton || m_pressedFrequency == 0) return;
    app::StopHeldTone();
    // The held time is rounded down to 10 ms and then bounded: a 237 ms press gives 230, a 20 ms
    // click gives kMinNoteMs, 50.
    const int ms = qBound(kMinNoteMs, int(m_held.elapsed() / 10 * 10), app::kMaxNoteMs);
    Q_EMIT noteAdded(m_pressedFrequency, ms);
    // Clearing the frequency marks the press as used, so a further release adds nothing.
    m_pressedFrequency = 0;
}

TfrmSpeakerSound::TfrmSpeakerSound(const QString& tune, int signalNo, QWidget* parent)
    : QDialog(parent), m_signalNo(signalNo)
{
    setObjectName(QStringLiteral("frmSpeakerSound"));
    setWindowTitle(QStringLiteral("Speaker Sound komponieren"));
    auto* v = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Klicken Sie auf die Leiste, um einen Ton anzufügen; "
                                           "je länger Sie drücken, desto länger der Ton."),
                            this);
    hint->setObjectName(QStringLiteral("lbHinweis"));
    hint->setWordWrap(true);
    v->addWidget(hint);
    pnlKeyboard = new TSpeakerKeyboard(this);
    v->addWidget(pnlKeyboard);
    lbFrequenz = new QLabel(QStringLiteral("- Hz"), this);
    lbFrequenz->setObjectName(QStringLiteral("lbFrequenz"));
    v->addWidget(lbFrequenz);
    auto* tuneLabel = new QLabel(QStringLiteral("Melodie (Frequenz,Dauer/...):"), this);
    tuneLabel->setObjectName(QStringLiteral("lbMelodie"));
    v->addWidget(tuneLabel);
    edTune = new QLineEdit(tune, this);
    edTune->setObjectName(QStringLiteral("edTune"));
    v->addWidget(edTune);

    auto* row = new QHBoxLayout;
    btnAbspielen = new QPushButton(QStringLiteral("Abspielen"), this);
    btnAbspielen->setObjectName(QStringLiteral("btnAbspielen"));
    btnLoeschen = new QPushButton(QStringLiteral("Letzten Ton löschen"), this);
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    btnStandard = new QPushButton(QStringLiteral("Standard setzen"), this);
    btnStandard->setObjectName(QStringLiteral("btnStandard"));
    // Only signals 0 to 9 get the button; btnStandardClick then moves 0 up to 1 through its clamp.
    btnStandard->setVisible(signalNo >= 0 && signalNo <= 9);
    row->addWidget(btnAbspielen);
    row->addWidget(btnLoeschen);
    row->addWidget(btnStandard);
    row->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    row->addWidget(btnOK);
    row->addWidget(btnAbbrechen);
    v->addLayout(row);

    connect(pnlKeyboard, &TSpeakerKeyboard::hovered, this,
            [this](int f) { lbFrequenz->setText(QString::number(f) + QStringLiteral(" Hz")); });
    connect(pnlKeyboard, &TSpeakerKeyboard::noteAdded, this, &TfrmSpeakerSound::addNote);
    connect(btnAbspielen, &QPushButton::clicked, this,
            [this] { app::PlaySpeakerTune(edTune->text()); });
    connect(btnLoeschen, &QPushButton::clicked, this, [this] {
        QString t = edTune->text();
        const int slash = t.lastIndexOf(QLatin1Char('/'));
        // Cuts the last note together with its slash: "440,200/880,100" becomes "440,200", and a
        // single note leaves the field empty.
        t.truncate(slash < 0 ? 0 : slash);
        edTune->setText(t);
    });
    connect(btnStandard, &QPushButton::clicked, this, &TfrmSpeakerSound::btnStandardClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(objectName(), this);
}

QString TfrmSpeakerSound::tune() const
{
    return edTune->text().trimmed();
}

void TfrmSpeakerSound::addNote(int frequency, int durationMs)
{
    QString t = edTune->text().trimmed();
    // A slash goes only between notes, so an empty field gets no leading one and a text ending in
    // '/' no double one; "440,200" plus 880 Hz for 150 ms gives "440,200/880,150".
    if (!t.isEmpty() && !t.endsWith(QLatin1Char('/'))) t += QLatin1Char('/');
    edTune->setText(t + QString::number(frequency) + QLatin1Char(',') +
                    QString::number(qBound(0, durationMs, app::kMaxNoteMs)));
}

void TfrmSpeakerSound::btnStandardClick()
{
    edTune->setText(app::DefaultSignalTune(qBound(1, m_signalNo, app::kSignalCount)));
}

void TfrmSpeakerSound::edit(QWidget* parent, const QString& tune, int signalNo,
                            std::function<void(const QString&)> then)
{
    auto* dialog = new TfrmSpeakerSound(tune, signalNo, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is copied into the connection and runs only on accept; the dialog deletes
    // itself when it closes either way, and an empty function is skipped.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, then] {
        if (then) then(dialog->tune());
    });
    // open() returns at once, so edit does not wait for the user's answer.
    dialog->open();
}

} // namespace qv::ui
