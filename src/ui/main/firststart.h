#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

// The welcome dialog of a profile without a nickname. Its login check asks
// the server through an injected function; success stores nickname and
// password and accepts. Any other way out asks "endefrage" first; the
// caller ends the program on a rejected dialog.
class TfrmFirstStart : public QDialog {
    Q_OBJECT
public:
    // Answers a test login: calls `done` with success or an error text.
    using LoginCheck = std::function<void(const QString& nick, const QString& password,
                                          std::function<void(bool ok, const QString& error)> done)>;

    explicit TfrmFirstStart(QWidget* parent = nullptr);

    void setLoginCheck(LoginCheck check) { m_check = std::move(check); }
    // Opens a web page of the service by its path ("/main/anmelden.php3").
    void setOpenPage(std::function<void(const QString& path)> open)
    {
        m_openPage = std::move(open);
    }

    // Opens the connection options (the button stays disabled without it).
    void setOpenConnectionOptions(std::function<void()> open);

    QString nick() const;
    QString password() const;

    QLineEdit* nickEdit() const { return edNick; }
    QLineEdit* passwordEdit() const { return edPW; }
    QPushButton* checkButton() const { return btnCheck; }
    QPushButton* connectionButton() const { return btnVerbindung; }

    void reject() override;

private:
    void btnCheckClick();
    void btnPWVergessenClick();

    QLabel* lbWelcome = nullptr;
    QLineEdit* edNick = nullptr;
    QLineEdit* edPW = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnAnmelden = nullptr;
    QPushButton* btnPWVergessen = nullptr;
    QPushButton* btnBeenden = nullptr;
    QPushButton* btnVerbindung = nullptr;
    LoginCheck m_check;
    std::function<void(const QString&)> m_openPage;
    std::function<void()> m_openConnectionOptions;
    bool m_checking = false;
};

} // namespace qv::ui
