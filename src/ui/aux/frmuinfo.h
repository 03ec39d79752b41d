#pragma once

// "Benutzerinformationen": one member's public profile, statistics, picture
// and a pie chart of won, lost and drawn games. At most one window exists;
// a new lookup reuses it and its fields keep their values until the
// server's replies (UI1, UI2, UIX) overwrite them.

#include "protocol/messages.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QPieSeries;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::net {
class ClientSession;
class TWebClient;
} // namespace qv::net

namespace qv::ui {

// --- the texts of the profile, kept apart so that they can be tested ----------
// "1450,12" -> "1450 - 12 gewertete Partien"; without a comma the field is
// shown unchanged before " gewertete Partien".
QString UInfoRatingText(const QString& field);
// Language key of the gender field: "maennlich" for a leading "m",
// "weiblich" for "w", otherwise "keineAngabe" (upper case included).
QString UInfoGenderKey(const QString& field);
// The address a click on the homepage opens; empty when there is none or
// it is no web address.
QUrl UInfoHomepageUrl(const QString& value);
// The address a click on the e-mail value opens; empty when there is none.
QUrl UInfoMailUrl(const QString& value);
// Field 19: up to three emblem items ("[name]", looked up in the smiley
// table) and the rank text that follows them.
struct UInfoRank {
    QStringList emblems; // every bracketed item, "]" included
    QString text;
};
UInfoRank UInfoParseRank(const QString& field);
// The chat smiley an emblem item stands for, the item compared without
// regard to case (the later of two equal texts); null when it is none. Drawn
// for a screen with device pixel ratio `dpr` at the same logical size.
QPixmap UInfoEmblemPicture(const QString& item, qreal dpr = 1.0);
// The chart's rotation after one tick of the turn buttons (+3 or -3),
// kept within 0 to 360.
int UInfoTurn(int angle, int step);

class TfrmUInfo : public QWidget {
    Q_OBJECT
public:
    TfrmUInfo(net::ClientSession& session, QWidget* parent = nullptr);
    ~TfrmUInfo() override;

    // Stores the nick, asks the server and shows the window.
    void lookup(const QString& nick);
    QString nick() const { return m_nick; }

    // The value shown beside a caption of the profile ("Name:", "EMail:" ...),
    // by the control name ("lbName", "lbEMail", ...).
    QString value(const QString& name) const;
    QStringList statistics() const;
    QPieSeries* pie() const { return m_pie; }
    bool hasPicture() const;
    int chartAngle() const { return m_angle; }

    // Renders the one-page report onto a printer (PDF without a printer).
    void renderReport(QPrinter& printer);
    // The report's title, naming the member whose profile is shown.
    QString reportTitle() const;
    // How links are opened; the default is the desktop's URL handler.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_open = std::move(opener); }
    net::TWebClient& web() { return *m_web; }

    void btnDruckClick();
    void ednKeyPress(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectServices();
    void showProfile(const qv::protocol::reply::UserInfoProfile& profile);
    void showStatistics(const QStringList& figures);
    void showPictureReply(const qv::protocol::reply::UserInfoEnd& end);
    void pictureLoaded(const QString& name, bool ok);
    void turnTick();
    void turnButtonToggled(QPushButton* button, bool on);
    QPixmap chartPicture();

    net::ClientSession& m_session;
    std::unique_ptr<net::TWebClient> m_web;
    std::function<bool(const QUrl&)> m_open;
    QString m_nick;
    QString m_pictureName;
    QString m_email;
    QString m_homepage;
    int m_angle = 0;

    QLineEdit* edn = nullptr;
    QPushButton* btnDruck = nullptr;
    std::map<QString, QLabel*> m_values;
    QPlainTextEdit* memBeschr = nullptr;
    std::array<QLabel*, 3> m_emblems{};
    QLabel* m_rankText = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* lbkb = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<QLabel*> m_stats;
    QChartView* m_chartView = nullptr;
    QChart* m_chart = nullptr;
    QPieSeries* m_pie = nullptr;
    QPushButton* btnl = nullptr;
    QPushButton* btnr = nullptr;
    QTimer* m_turnTimer = nullptr;
};

// Opens (or reuses) the window for nick. Without a login it shows
// "nichtverbunden" and does nothing else. Returns the window, or null.
TfrmUInfo* ShowUserInfo(QWidget* parent, net::ClientSession& session, const QString& nick);
// The window while it exists.
TfrmUInfo* UserInfoWindow();

} // namespace qv::ui
