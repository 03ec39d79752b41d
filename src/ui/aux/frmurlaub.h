#pragma once

// "Urlaubsverwaltung": the member's booked vacations with the remaining
// allowances, and the dialog TfrmUrlEdit that enters, changes and deletes
// them through the server. Works only while connected; opened without a
// connection it stays empty.

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace qv::net {
class ClientSession;
struct NetText;
} // namespace qv::net

namespace qv::ui {

// A server date: the first 10 characters, "." read as "-", year-month-day;
// "0000-00-00", a shorter text or an invalid date gives a null date.
QDate UrlaubDate(const QString& text);

// One GUR line.
struct VacationLine {
    QString id;
    QDate first;
    QDate last;
    QString type; // "1" special vacation
    QString reason;
    QString tournamentName;
    int tournament = 0; // not numeric: 0 (general)
    static VacationLine fromFields(const QStringList& f);
};

// One GUT line.
struct TournamentQuota {
    int number = 0;
    QString name;
    int allowed = 0;
    int used = 0;
};

// "1 Tag" / "3 Tage": last - first + 1 days.
QString UrlaubDauer(const QDate& first, const QDate& last);
// Whether a line shows under the filter: 0 all, 1 general only (tournament
// number below 3), else the tournament with that number (above 3).
bool UrlaubFilterShows(int filterIndex, int filterTournament, const VacationLine& line);
// The GUS request texts: 1 new, 2 change, 3 delete.
QString UrlaubRequestNew(const QDate& first, const QDate& last, int tournament,
                         const QString& reason);
QString UrlaubRequestChange(const QString& id, const QDate& first, const QDate& last,
                            int tournament, const QString& reason);
QString UrlaubRequestDelete(const QString& id);

class TfrmUrlEdit : public QDialog {
    Q_OBJECT
public:
    // tournaments: the choice list, "allgemeine Partien ohne Turnierurlaub"
    // (0) first. With line null a new vacation; otherwise that one changes.
    TfrmUrlEdit(const std::vector<TournamentQuota>& tournaments, int preselected,
                const VacationLine* line, QDate today, QWidget* parent = nullptr);

    // The request text once OK passed the checks.
    QString requestText() const { return m_request; }
    bool firstDayChangeable() const { return m_firstChangeable; }

    QDateEdit* dtVon = nullptr;
    QDateEdit* dtBis = nullptr;
    QComboBox* cbTurnier = nullptr;
    QLineEdit* edGrund = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();

private:
    QDate m_today;
    QString m_id;
    bool m_firstChangeable = true;
    QString m_request;
    std::vector<int> m_numbers;
};

class TfrmUrlaub : public QWidget {
    Q_OBJECT
public:
    TfrmUrlaub(net::ClientSession& session, QWidget* parent = nullptr);

    // Clears the lists and asks the server (job 17) when connected.
    void reload();
    // The day the dialog's checks take as today (tests pin it).
    void setToday(QDate today) { m_today = today; }
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }
    void setUrlOpener(std::function<void(const QString& path)> opener)
    {
        m_openPage = std::move(opener);
    }

    QTableWidget* grid() const { return sg; }
    QComboBox* filter() const { return cbFilter; }
    QString generalText() const;
    QString tournamentText() const;
    const std::vector<VacationLine>& lines() const { return m_lines; }
    QPointer<TfrmUrlEdit> editDialog() const { return m_edit; }
    QPointer<QDialog> sendingDialog() const { return m_sending; }

    void btnNeuClick();
    void btnAendernClick();
    void btnLoeschenClick();

private:
    void vacationRow(const QString& code, const QStringList& fields);
    void vacationReply(bool accepted, const net::NetText& text);
    void fillGrid();
    void updatePanels();
    void send(const QString& request);
    int selectedLine() const;
    int filterTournament() const;

    net::ClientSession& m_session;
    QDate m_today;
    std::vector<VacationLine> m_lines;
    std::vector<TournamentQuota> m_quotas;
    int m_allowed = 0, m_available = 0, m_used = 0;
    QString m_lastRequest;
    std::function<void(const QString&)> m_openPage;
    QPointer<TfrmUrlEdit> m_edit;
    QPointer<QDialog> m_sending;
    QLabel* m_sendingText = nullptr;
    QPushButton* m_sendingOK = nullptr;

    QTableWidget* sg = nullptr;
    QComboBox* cbFilter = nullptr;
    QLabel* lbAllgErlaubt = nullptr;
    QLabel* lbAllgGenommen = nullptr;
    QLabel* lbAllgVerfuegbar = nullptr;
    QStackedWidget* m_tournamentPages = nullptr;
    QLabel* lbTurnErlaubt = nullptr;
    QLabel* lbTurnGenommen = nullptr;
    QLabel* lbTurnVerfuegbar = nullptr;
    QPushButton* btnNeu = nullptr;
    QPushButton* btnAendern = nullptr;
    QPushButton* btnLoeschen = nullptr;
    QPushButton* btnClose = nullptr;
};

// Opens (or brings forward) the vacation window and loads its list.
TfrmUrlaub* ShowVacation(QWidget* parent, net::ClientSession& session);
TfrmUrlaub* VacationWindow();

} // namespace qv::ui
