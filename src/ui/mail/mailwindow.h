#pragma once

// The mail window `TfrmMail2` ("Nachrichtensystem"): the mailbox tree, the
// message list of the chosen box, the message view, the pinboard and the
// way to the web forum (opened in the user's browser).
//
// It changes the mail index and the pending pinboard notes directly and
// announces every change through the store owner, so the main window's
// indicators follow. Replies of the server reach it queued, and every
// question is asked before anything changes: after an answer the message is
// looked up again by its ID, since a synchronisation may have moved the
// index lines in the meantime.

#include "ui/mail/mailmodel.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::net {
class ClientSession;
class TWebClient;
} // namespace qv::net

namespace qv::ui {

class MailIndicator;
class TMailView;
class Tfrmmsg;
class TfrmPinnNew;

// The forum list page of the service's web site.
inline constexpr const char* kForumPath = "/forum/list.php?f=1&pureforum=1&collapse=1";
// How long a new message must stay selected before it counts as read.
inline constexpr int kReadDelayMs = 2000;

class TfrmMail2 : public QDialog {
    Q_OBJECT
public:
    // indicator (may be null) gives the nicks of the user list.
    TfrmMail2(net::ClientSession& session, MailIndicator* indicator, QWidget* parent = nullptr);
    ~TfrmMail2() override;

    void selectNode(MailNode node);
    MailNode currentNode() const;
    // Selects the list row of the message with that ID; false when none.
    bool selectMessage(const QString& id);
    QString selectedId() const;

    // Where forum pages are opened (false when that failed); the default is
    // the desktop's browser.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    // The design's buttons.
    void btnNeuClick();
    void btnAntwortenClick();
    void btnLoeschenClick();
    void btnPinnClick();

    QTreeWidget* tree() const { return tvMail; }
    QTableView* list() const { return sgm; }
    TMailListModel* model() const { return m_model; }
    TMailView* view() const { return rvMail; }
    QLabel* loadingNote() const { return lbLoadStatus; }
    QPushButton* newButton() const { return btnNeu; }
    QPushButton* replyButton() const { return btnAntworten; }
    QPushButton* deleteButton() const { return btnLoeschen; }
    QPushButton* pinButton() const { return btnPinn; }
    QTreeWidgetItem* nodeItem(MailNode node) const;

Q_SIGNALS:
    // A write or note dialog was opened (tests and the screenshot program
    // fill it in).
    void writeDialogOpened(qv::ui::Tfrmmsg* dialog);
    void noteDialogOpened(qv::ui::TfrmPinnNew* dialog);

public Q_SLOTS:
    // Takes the lists afresh from the store (after any change).
    void refresh();

protected:
    void done(int result) override;

private:
    void buildUi();
    void translate();
    void connectServices();
    void nodeChanged();
    void rowChanged();
    void readTimerFired();
    void headerClicked(int column);
    void updateTree();
    void updateButtons();
    void askReadStatus();
    void openForum();
    void openWriteDialog(const QString& recipient, const QString& subject);
    void deleteSelected();
    void deleteForeverAnswered(qint64 numericId, int position, const QString& id);
    // The index line of the selected row; -1 (after "Zuordnungsfehler!")
    // when it is gone.
    int locateSelected(bool complain);
    bool saveMail();
    void announceMail();
    // A non-blocking message box; `then` runs with the button pressed.
    void showBox(const QString& text, int icon, int buttons, std::function<void(int)> then = {});
    QStringList completionNicks() const;
    QString entryText(const QString& name, const QString& german) const;

    net::ClientSession& m_session;
    QPointer<MailIndicator> m_indicator;
    std::unique_ptr<net::TWebClient> m_web;
    std::function<bool(const QUrl&)> m_openUrl;

    QTreeWidget* tvMail = nullptr;
    QTableView* sgm = nullptr;
    TMailListModel* m_model = nullptr;
    TMailView* rvMail = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* btnNeu = nullptr;
    QPushButton* btnAntworten = nullptr;
    QPushButton* btnLoeschen = nullptr;
    QPushButton* btnPinn = nullptr;
    QWidget* m_legend = nullptr;
    QLabel* lbLegendUnread = nullptr;
    QLabel* lbLegendRead = nullptr;
    QLabel* lbLoadStatus = nullptr;
    QLabel* lbPinnWait = nullptr;
    QLabel* lbForum = nullptr;
    QPushButton* btnForum = nullptr;

    QTimer m_readTimer;
    QString m_readCandidate; // the new message the timer is for
    QString m_shownId;       // the message the view shows
    bool m_statusAsked = false;
    bool m_forumOpened = false;
    bool m_closing = false;
    bool m_refreshing = false;
    bool m_dying = false;
    QPointer<QDialog> m_openDialog;
};

// Opens the mail window (one per session; an open one is raised). The
// window is modal to `parent` and frees itself when closed.
TfrmMail2* ShowMailWindow(QWidget* parent, net::ClientSession& session,
                          MailIndicator* indicator = nullptr);

} // namespace qv::ui
