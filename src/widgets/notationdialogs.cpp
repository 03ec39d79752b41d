/*
 * Builds and places the two question dialogs the notation control opens while moving through a
 * game. Each create() turns the model's alternatives into a QStringList, constructs the dialog,
 * and moves it with placeOnScreen before handing it back unshown. NewMoveDialog stores the pressed
 * button as an AddMoveChoice, then rejects for Cancel and accepts otherwise. VariationDialog
 * stores a row index through take(), reached by a click or by keys caught in its event filter on
 * the list. The caller reads choice() or chosen() once the dialog has finished.
 */
#include "widgets/notationdialogs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace qv::widgets {

namespace {

QStringList toQt(const std::vector<std::string>& items)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& s : items)
        out << QString::fromStdString(s);
    return out;
}

// CustomizeWindowHint turns off the default decorations, so the title bar carries only the hints
// listed here: title, system menu and close button.
constexpr Qt::WindowFlags kSystemMenuOnly = Qt::Dialog | Qt::CustomizeWindowHint |
                                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                            Qt::WindowCloseButtonHint;

} // namespace

QPoint placeOnScreen(QPoint anchor, QSize size)
{
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // An anchor that lies on no screen falls back to the primary screen; with no screen at all the
    // anchor is returned unchanged.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return anchor;
    const QRect avail = screen->availableGeometry();
    QPoint p = anchor;
    // avail.right() is inclusive, so right() + 1 is the first pixel past the screen. For example,
    // with avail 0..1919, width 255 and anchor x 1800, the right edge 2055 lies past 1920, so x
    // becomes 1665.
    if (p.x() + size.width() > avail.right() + 1) p.setX(avail.right() + 1 - size.width());
    if (p.y() + size.height() > avail.bottom() + 1) p.setY(avail.bottom() + 1 - size.height());
    // These clamps run last, so a window larger than the screen keeps its top-left corner on
    // screen and overflows to the right or bottom.
    p.setX(std::max(p.x(), avail.left()));
    p.setY(std::max(p.y(), avail.top()));
    return p;
}

// --- Neuen Zug eingeben ------------------------------------------------------

NewMoveDialog::NewMoveDialog(const QStringList& alternatives, bool english, QWidget* parent)
    : QDialog(parent, kSystemMenuOnly)
{
    setWindowTitle(english ? QStringLiteral("Enter new move")
                           : QStringLiteral("Neuen Zug eingeben"));
    setFixedSize(255, 147);

    m_list = new QListWidget(this);
    m_list->setGeometry(2, 2, 121, 113);
    QFont bold = m_list->font();
    bold.setBold(true);
    m_list->setFont(bold);
    m_list->addItems(alternatives);
    // Only shows what is there; the buttons decide. Disabled, yet as
    // readable as an enabled list.
    QPalette pal = m_list->palette();
    // The disabled text colour is copied from the active one, so the disabled list reads like an
    // enabled one.
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    m_list->setPalette(pal);
    m_list->setEnabled(false);

    auto button = [this](const QString& text, int top, chess::AddMoveChoice choice) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(140, top, 100, 25);
        // With auto-default off, moving focus between buttons does not change which button Enter
        // presses; New variation stays the default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, choice] {
            // m_choice is set before accept() or reject(), so it already holds the answer when
            // finished() is emitted.
            m_choice = choice;
            if (choice == chess::AddMoveChoice::Cancel)
                reject();
            else
                accept();
        });
        return b;
    };
    using chess::AddMoveChoice;
    m_newVariation =
        button(english ? QStringLiteral("New variation") : QStringLiteral("Neue Variante"), 2,
               AddMoveChoice::NewVariation);
    m_overwrite = button(english ? QStringLiteral("Overwrite") : QStringLiteral("Überschreiben"),
                         30, AddMoveChoice::Overwrite);
    m_replace = button(english ? QStringLiteral("Replace move") : QStringLiteral("Zug ersetzen"),
                       58, AddMoveChoice::ReplaceMove);
    m_cancel = button(english ? QStringLiteral("Cancel") : QStringLiteral("Abbruch"), 90,
                      AddMoveChoice::Cancel);
    m_newVariation->setDefault(true);
    m_newVariation->setFocus();
    // Closing the window or pressing Escape also emits rejected, which leaves Cancel as the
    // recorded choice.
    connect(this, &QDialog::rejected, this, [this] { m_choice = chess::AddMoveChoice::Cancel; });
}

NewMoveDialog* NewMoveDialog::create(const std::vector<std::string>& alternatives, bool english,
                                     QWidget* parent, QPoint anchor)
{
    auto* dialog = new NewMoveDialog(toQt(alternatives), english, parent);
    dialog->move(placeOnScreen(anchor, dialog->frameGeometry().size()));
    return dialog;
}

// --- Variante wählen ---------------------------------------------------------

VariationDialog::VariationDialog(const QStringList& alternatives, bool english, QWidget* parent)
    : QDialog(parent, kSystemMenuOnly)
{
    setWindowTitle(english ? QStringLiteral("Select move") : QStringLiteral("Variante wählen"));
    m_list = new QListWidget(this);
    QFont bold = m_list->font();
    bold.setBold(true);
    m_list->setFont(bold);
    m_list->addItems(alternatives);
    // Row 0 is current from the start, so an immediate Enter takes the main continuation.
    m_list->setCurrentRow(0);
    // The filter sees the list's key presses before the list does. Left and Right therefore answer
    // the question instead of moving in the list, while Up and Down still move the selection.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { take(m_list->row(item)); });

    // The list fills the window; room for the items without a scroll bar
    // where the screen allows.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), m_list->fontMetrics().height());
    const int frame = 2 * m_list->frameWidth();
    // For example, 3 alternatives with rowHeight 18 and frame 2 give a height of 3*18 + 2 + 4 =
    // 60. Fewer than 2 items still get two rows, and more than 12 scroll.
    const int rows = std::clamp(static_cast<int>(alternatives.size()), 2, 12);
    const int width = std::max(160, m_list->sizeHintForColumn(0) + frame + 24);
    resize(width, rows * rowHeight + frame + 4);
    m_list->setGeometry(rect());
    m_list->setFocus();
}

void VariationDialog::take(int row)
{
    // Out-of-range rows are ignored and the dialog stays open, as when currentRow() is -1 on an
    // empty list.
    if (row < 0 || row >= m_list->count()) return;
    m_chosen = row;
    accept();
}

bool VariationDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Right:
            take(m_list->currentRow());
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Left:
            m_chosen = -1;
            reject();
            return true;
        default:
            break;
        }
    }
    // All other keys and objects go on to the base class.
    return QDialog::eventFilter(watched, event);
}

VariationDialog* VariationDialog::create(const std::vector<std::string>& alternatives, bool english,
                                         QWidget* parent, QPoint anchor)
{
    auto* dialog = new VariationDialog(toQt(alternatives), english, parent);
    dialog->move(placeOnScreen(anchor, dialog->frameGeometry().size()));
    return dialog;
}

} // namespace qv::widgets
