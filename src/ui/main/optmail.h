#pragma once

// The choice of notification mails: one row per event the server offers,
// with "<Keine Mail>" or one of the event's templates and the PGN box.
// OK sends only the rows whose template changed, in pieces of about 800
// characters; a row whose PGN box alone changed is not sent.

#include <QDialog>
#include <QPointer>

#include "ui/main/frmwaitstate.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace qv::net {
class ClientSession;
class ProfileService;
struct MailTemplateRow;
} // namespace qv::net

namespace qv::ui {

inline constexpr int kMailChoicePiece = 800;
// How long the window waits for the list or the confirmation of a save.
inline constexpr int kMailWaitMs = 20000;

// Splits the changed rows' text ("ev,tpl,pgn;" each) into the pieces that
// are sent one "MVS" each: a piece is sent as soon as it grows beyond
// kMailChoicePiece characters.
QStringList MailChoicePieces(const QStringList& entries);

class TfrmOptMail : public QDialog {
    Q_OBJECT
public:
    TfrmOptMail(net::ProfileService& profile, QWidget* parent = nullptr);

    // Fetches the rows (the wait dialog shows meanwhile).
    void start();
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QComboBox* templateBox(int row) const;
    QCheckBox* pgnBox(int row) const;
    // The entries OK would send, one "ev,tpl,pgn;" per changed row.
    QStringList changedEntries() const;
    bool hasChanges() const;
    // Sends the changes; the window closes when the server has them.
    void btnOKClick();
    bool listComplete() const { return m_complete; }
    TfrmWaitState* waitDialog() const { return m_wait; }

    void reject() override;

Q_SIGNALS:
    void listLoaded();
    void saved();

private:
    struct Row {
        int event = 0;
        int current = 0;
        bool pgn = false;
        QLabel* name = nullptr;
        QComboBox* choice = nullptr;
        QCheckBox* withPgn = nullptr;
    };
    void addRow(const net::MailTemplateRow& row);
    void addTemplate(int event, int templateNo, const QString& name);
    Row* rowOfEvent(int event);

    net::ProfileService& m_profile;
    std::vector<Row> m_rows;
    QGridLayout* m_grid = nullptr;
    QPointer<TfrmWaitState> m_wait;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbbrechen = nullptr;
    bool m_complete = false;
    int m_piecesPending = 0;
    bool m_closing = false;
};

// Opens the mail options modally; "nichtverbunden" without a connection.
void ShowMailOptions(QWidget* parent, net::ClientSession& session);

} // namespace qv::ui
