#pragma once

// The chat's input box `memSay` with its history, nick completion,
// shortcut texts and the smiley picker above it.

#include "ui/chat/chatformat.h"

#include <QFrame>
#include <QMap>
#include <QPlainTextEdit>

#include <functional>

class QToolButton;

namespace qv::ui {

// 15 smileys in a row with arrows that move the row by 14 pictures.
class TSmileyPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kVisible = 15;
    static constexpr int kStep = 14;

    explicit TSmileyPanel(QWidget* parent = nullptr);

    int first() const { return m_first; }
    // The selection frame, 0 to 14 inside the row.
    int selected() const { return m_selected; }
    int selectedPicture() const { return m_first + m_selected; }
    void scrollBy(int pictures);
    // The frame one to the left or right; the row follows at its ends.
    void moveSelection(int delta);
    QToolButton* pictureButton(int i) const { return m_buttons.value(i); }

Q_SIGNALS:
    void smileyChosen(int picture);

private:
    void refresh();

    QToolButton* m_left;
    QToolButton* m_right;
    QList<QToolButton*> m_buttons;
    int m_first = 0;
    int m_selected = 0;
};

class TChatInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TChatInput(QWidget* parent = nullptr);

    void setSmileyPanel(TSmileyPanel* panel);
    TSmileyPanel* smileyPanel() const { return m_panel; }
    // The nicks Tab completes against, the own nick and the case rule.
    void setNickSource(std::function<QStringList()> nicks) { m_nicks = std::move(nicks); }
    void setOwnNick(const QString& nick) { m_ownNick = nick; }
    void setCaseSensitive(bool on) { m_caseSensitive = on; }
    // Ctrl + key code (48-57 digits, 65-90 letters) inserts the text.
    void setShortcutTexts(const QMap<int, QString>& texts) { m_shortcuts = texts; }

    ChatHistory& history() { return m_history; }
    // Puts `text` at the caret (the picker and the shortcuts).
    void insertAtCaret(const QString& text);
    void toggleSmileyPanel();

Q_SIGNALS:
    void enterPressed();
    void escapePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setBoxText(const QString& text);

    TSmileyPanel* m_panel = nullptr;
    std::function<QStringList()> m_nicks;
    QString m_ownNick;
    bool m_caseSensitive = false;
    QMap<int, QString> m_shortcuts;
    ChatHistory m_history;
};

} // namespace qv::ui
