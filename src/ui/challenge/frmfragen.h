#pragma once

// "Anfrage senden": the conditions of a correspondence challenge to one
// member, or of a public challenge to anyone. OK turns them into the
// challenge line; Challenge() sends it and shows the server's answer.

#include "ui/challenge/challengeline.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace qv::net {
class ClientSession;
}

namespace qv::ui {

class TfrmFragen : public QDialog {
    Q_OBJECT
public:
    // nick empty: a public challenge (Elo limits and number shown).
    TfrmFragen(net::ClientSession& session, const QString& nick, QWidget* parent = nullptr);

    bool isPublic() const { return m_nick.isEmpty(); }
    // The conditions as the controls show them (after OK: as checked).
    ChallengeOptions options() const;
    // The challenge line once OK passed its checks.
    QString challengeLine() const { return m_line; }
    // The set-up dialog opened by a "..." button, while it is open.
    QDialog* setupDialog() const { return m_setup; }
    void setUrlOpener(std::function<void(const QString& path)> opener)
    {
        m_openPage = std::move(opener);
    }

    // Actions of the controls, as a user triggers them.
    void btnSchickClick();
    void btnStellungClick();
    void btnThemaClick();
    void eloLeft();

    QLabel* lbnam = nullptr;
    QCheckBox* cbBZ = nullptr;
    QComboBox* cbatfz = nullptr;
    QComboBox* cbazft = nullptr;
    QComboBox* cbanzueb = nullptr;
    QComboBox* cbbzansp = nullptr;
    QRadioButton* rbWeiss = nullptr;
    QRadioButton* rbSchwarz = nullptr;
    QRadioButton* rbAuslosung = nullptr;
    QCheckBox* cbPrivat = nullptr;
    QCheckBox* cbELO = nullptr;
    QSpinBox* edMinElo = nullptr;
    QSpinBox* edMaxElo = nullptr;
    QRadioButton* rbNormal = nullptr;
    QRadioButton* rbThema = nullptr;
    QRadioButton* rbStellung = nullptr;
    QLineEdit* edThema = nullptr;
    QToolButton* btnThema = nullptr;
    QLineEdit* edStellung = nullptr;
    QToolButton* btnStellung = nullptr;
    QCheckBox* cb960 = nullptr;
    QComboBox* cbGesamt = nullptr;
    QComboBox* cbAnzahl = nullptr;
    QPlainTextEdit* memText = nullptr;
    QPushButton* btnSchick = nullptr;
    QPushButton* btnAbbruch = nullptr;

private:
    void timeControlChanged();
    void daysChanged();
    void chess960Changed();
    void limitText();

    net::ClientSession& m_session;
    QString m_nick;
    QString m_line;
    QPointer<QDialog> m_setup;
    std::function<void(const QString&)> m_openPage;
    QList<QWidget*> m_timeWidgets;
    QList<QWidget*> m_themeRow;
    int m_theme = 0; // the theme picked, 0 for none
    QList<QWidget*> m_publicOnly;
};

// Challenges nick (empty: anyone) to a correspondence game: refuses oneself
// with "anfandich", otherwise opens the dialog, and on OK sends the line and
// shows the sending dialog. Returns the dialog, or null when refused.
TfrmFragen* Challenge(QWidget* parent, net::ClientSession& session, const QString& nick);

} // namespace qv::ui
