#pragma once

// "Grund eingeben ...": a text the user types for a request (a reason, or in
// memo mode the message that goes with a move), with the characters left
// and, in memo mode, "nicht wieder fragen". The challenge windows reuse it.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qv::ui {

class TfrmGrund : public QDialog {
    Q_OBJECT
public:
    // memo: a multi-line text with the remaining-characters label and the
    // check box; otherwise one line.
    TfrmGrund(const QString& caption, int maxLength, bool memo, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool dontAskAgain() const;
    int maxLength() const { return m_maxLength; }

private:
    void textChanged();

    int m_maxLength;
    QLabel* m_lblCaption = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_lblRest = nullptr;
    QCheckBox* m_cbNichtFragen = nullptr;
};

} // namespace qv::ui
