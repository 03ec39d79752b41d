#pragma once

// The write dialog `Tfrmmsg` ("Message schreiben ..."): recipient with
// completion from the nicks the window knows, subject and text. The text may
// hold at most kMaxMessageLength characters; the counter below it says how
// many remain. A longer text (pasted, say) is kept as it is, the counter
// turns negative and OK stays off until it is short enough, so nothing the
// user wrote is cut away unseen.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

inline constexpr int kMaxMessageLength = 1000;
// The server keeps at most this much of a subject and a recipient.
inline constexpr int kMaxSubjectLength = 100;
inline constexpr int kMaxRecipientLength = 30;

// "noch" + " " + n + " " + "Zeichen" in the user's language.
QString RemainingCharsText(int remaining);

class Tfrmmsg : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmmsg(const QStringList& nicks, QWidget* parent = nullptr);

    void setRecipient(const QString& nick);
    void setSubject(const QString& subject);
    QString recipient() const;
    QString subject() const;
    QString text() const;

    QLineEdit* recipientEdit() const { return edAn; }
    QLineEdit* subjectEdit() const { return edBetreff; }
    QPlainTextEdit* textEdit() const { return mmNachricht; }
    QLabel* counterLabel() const { return lbNoch; }
    QPushButton* okButton() const { return btnOK; }
    // Runs on OK; the dialog closes only when it returns true, so that what
    // could not be stored is still there to try again.
    void setAcceptCheck(std::function<bool()> check) { m_acceptCheck = std::move(check); }

private:
    void updateState();

    QLineEdit* edAn;
    QLineEdit* edBetreff;
    QPlainTextEdit* mmNachricht;
    QLabel* lbNoch;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    std::function<bool()> m_acceptCheck;
};

} // namespace qv::ui
