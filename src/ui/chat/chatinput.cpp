/*
 * Runs the chat input box and the smiley row shown with it. TSmileyPanel shows kVisible
 * consecutive pictures starting at m_first, keeps a selection frame at m_selected inside the row,
 * and reports a chosen picture number through smileyChosen. TChatInput handles the keyboard: while
 * the panel is visible it passes arrows, Escape and Enter to the panel, and otherwise turns keys
 * into shortcut texts, history browsing, nick completion and the enterPressed and escapePressed
 * signals. setSmileyPanel must be called for the panel keys and the picker to work; until then
 * m_panel is null and those branches are skipped.
 */
#include "ui/chat/chatinput.h"

#include "ui/chat/smileys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QToolButton>

namespace qv::ui {

TSmileyPanel::TSmileyPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlSmileys"));
    setFrameShape(QFrame::StyledPanel);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(1);
    m_left = new QToolButton(this);
    m_left->setObjectName(QStringLiteral("btnSmileyLeft"));
    m_left->setArrowType(Qt::LeftArrow);
    // No button in the row takes focus, so the caret and the keyboard stay in the input box while
    // the member clicks.
    m_left->setFocusPolicy(Qt::NoFocus);
    l->addWidget(m_left);
    for (int i = 0; i < kVisible; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("btnSmiley%1").arg(i));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(kSmileySize, kSmileySize));
        b->setCheckable(true);
        // The picture number is read when the click happens, so after scrolling the same button
        // sends a different picture: with m_first at 14, button 2 sends 16.
        connect(b, &QToolButton::clicked, this, [this, i] { Q_EMIT smileyChosen(m_first + i); });
        m_buttons.append(b);
        l->addWidget(b);
    }
    m_right = new QToolButton(this);
    m_right->setObjectName(QStringLiteral("btnSmileyRight"));
    m_right->setArrowType(Qt::RightArrow);
    m_right->setFocusPolicy(Qt::NoFocus);
    l->addWidget(m_right);
    l->addStretch(1);
    connect(m_left, &QToolButton::clicked, this, [this] { scrollBy(-kStep); });
    connect(m_right, &QToolButton::clicked, this, [this] { scrollBy(kStep); });
    refresh();
}

void TSmileyPanel::scrollBy(int pictures)
{
    // Keeps m_first between 0 and kSmileyPictures - kVisible, so a step of 14 near the end stops
    // at the last full row.
    m_first = std::clamp(m_first + pictures, 0, kSmileyPictures - kVisible);
    refresh();
}

void TSmileyPanel::moveSelection(int delta)
{
    const int wanted = m_selected + delta;
    // Past either end of the row the frame stays where it is and the row moves by one picture
    // instead, so the selected picture still moves by one. At the first or last picture nothing
    // changes. Example: m_first 0, frame 14 and delta +1 scroll to m_first 1, which selects
    // picture 15.
    if (wanted < 0) {
        if (m_first > 0) scrollBy(-1);
    } else if (wanted >= kVisible) {
        if (m_first + kVisible < kSmileyPictures) scrollBy(1);
    } else {
        m_selected = wanted;
    }
    refresh();
}

void TSmileyPanel::refresh()
{
    for (int i = 0; i < kVisible; ++i) {
        QToolButton* b = m_buttons[i];
        const int n = m_first + i;
        b->setIcon(SmileyIcon(n));
        b->setToolTip(SmileyFirstText(n));
        b->setChecked(i == m_selected);
    }
    // The arrows are disabled at the same ends that scrollBy clamps to.
    m_left->setEnabled(m_first > 0);
    m_right->setEnabled(m_first + kVisible < kSmileyPictures);
}

TChatInput::TChatInput(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("memSay"));
    setTabChangesFocus(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TChatInput::setSmileyPanel(TSmileyPanel* panel)
{
    m_panel = panel;
    // Inserts the picture's text form at the caret, then hides the picker and gives focus back to
    // the box so the member can keep typing.
    connect(panel, &TSmileyPanel::smileyChosen, this, [this](int picture) {
        insertAtCaret(SmileyFirstText(picture));
        m_panel->hide();
        setFocus();
    });
}

void TChatInput::toggleSmileyPanel()
{
    if (m_panel) m_panel->setVisible(!m_panel->isVisible());
}

void TChatInput::insertAtCaret(const QString& text)
{
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
}

void TChatInput::setBoxText(const QString& text)
{
    setPlainText(text);
    // Moves the caret to the end, so typing continues after the recalled text.
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void TChatInput::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    // While the picker is open it takes Left, Right, Escape and Enter first, so Enter chooses a
    // smiley instead of sending the box.
    if (m_panel && m_panel->isVisible()) {
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            m_panel->moveSelection(key == Qt::Key_Left ? -1 : 1);
            return;
        }
        if (key == Qt::Key_Escape) {
            m_panel->hide();
            return;
        }
        if (enter) {
            Q_EMIT m_panel->smileyChosen(m_panel->selectedPicture());
            return;
        }
    }
    if (ctrl && key == Qt::Key_Space) {
        toggleSmileyPanel();
        return;
    }
    // A Ctrl shortcut that has no text set falls through to the keys below and finally to the
    // editor's own handling.
    if (ctrl &&
        ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))) {
        // Qt's key codes of digits and letters are the virtual-key codes.
        const QString text = m_shortcuts.value(key);
        if (!text.isEmpty()) {
            insertAtCaret(text);
            return;
        }
    }
    // Plain Up and Down always browse the history and never move the caret. Up hands over the box
    // text so that ChatHistory keeps it for when Down browses back past the newest entry. The key
    // is consumed even when there is no entry.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !ctrl) {
        const auto next = key == Qt::Key_Up ? m_history.older(toPlainText()) : m_history.newer();
        if (next) setBoxText(*next);
        return;
    }
    // Enter with any modifier, Shift included, sends the box and never inserts a line break.
    if (enter) {
        Q_EMIT enterPressed();
        return;
    }
    // Tab and Shift+Tab never insert a tab or move focus, since tab focus is off; Backtab counts
    // as Shift. The box is replaced only when completion changed the text, and the caret then goes
    // to the position CompleteNick reports.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const QString text = toPlainText();
        const Completion c = CompleteNick(
            text, textCursor().position(), m_nicks ? m_nicks() : QStringList(), m_ownNick,
            m_caseSensitive, mods.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab);
        if (c.beep) {
            QApplication::beep();
        } else if (c.text != text) {
            setPlainText(c.text);
            QTextCursor cur = textCursor();
            cur.setPosition(c.caret);
            setTextCursor(cur);
        }
        return;
    }
    if (key == Qt::Key_Escape) {
        Q_EMIT escapePressed();
        return;
    }
    // Any key not handled above gets the editor's normal handling.
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace qv::ui
