/*
 * Builds a frameless splash window with the application title, a ring of eight small frames and a
 * status line. The constructor lays everything out, sizes the window and centres it on its screen.
 * A timer owned by the window calls tick every 120 ms; tick lights the frame at m_light, darkens
 * the rest and advances m_light modulo 8, so the light steps clockwise. setStatus changes the text
 * and repaints at once when visible, and status reads the text back.
 */
#include "ui/main/waitload.h"

#include "app/appinfo.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

TfrmWaitLoad::TfrmWaitLoad(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmWaitLoad"));
    setWindowTitle(app::applicationTitle());
    // Shown without taking the focus from whatever window is active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Colours by palette, not style sheet: a sheet would cascade into the
    // dialogs the start opens above the splash.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x2c));
    pal.setColor(QPalette::WindowText, QColor(0xf0, 0xea, 0xd6));
    setPalette(pal);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(app::applicationTitle(), this);
    QFont f = title->font();
    // Twice the label's default point size, in bold.
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // Eight panels round a square; the light walks clockwise.
    auto* ring = new QGridLayout;
    // Grid (row, column) pairs in clockwise order from the top left; the centre cell (1, 1) stays
    // empty.
    const int cells[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
    for (int i = 0; i < 8; ++i) {
        m_panels[i] = new QFrame(this);
        m_panels[i]->setFixedSize(14, 14);
        m_panels[i]->setFrameShape(QFrame::Box);
        ring->addWidget(m_panels[i], cells[i][0], cells[i][1]);
    }
    auto* ringRow = new QHBoxLayout;
    ringRow->addStretch();
    ringRow->addLayout(ring);
    ringRow->addStretch();
    layout->addLayout(ringRow);

    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumWidth(320);
    layout->addWidget(m_status);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &TfrmWaitLoad::tick);
    m_timer->start(120);
    // Called once by hand so a panel is lit before the first timeout.
    tick();
    adjustSize();
    // adjustSize comes first so that rect() holds the final size and the centring is exact.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmWaitLoad::tick()
{
    // All eight are restyled on each tick: only index m_light is lit, so the panel lit before goes
    // dark again.
    for (int i = 0; i < 8; ++i)
        m_panels[i]->setStyleSheet(i == m_light ? QStringLiteral("background: #e8c547;")
                                                : QStringLiteral("background: #35563f;"));
    // Wraps from 7 back to 0.
    m_light = (m_light + 1) % 8;
}

void TfrmWaitLoad::setStatus(const QString& text)
{
    m_status->setText(text);
    // Painted at once: the start does not hand the event loop a turn here.
    if (isVisible()) repaint();
}

QString TfrmWaitLoad::status() const
{
    return m_status->text();
}

} // namespace qv::ui
