/*
 * Builds the live-challenge page and keeps, per session, the list of members online that the page
 * shows. LiveUsers is a child object of the session, found again by its object name, and follows
 * the chat service's join, leave and live-state signals; TrackLiveUsers must create it before the
 * user list arrives, or the page has nothing to copy. TLivePage copies that list into its table
 * once, in its constructor, so later joins and leaves do not reach an open page. The selected
 * member's capability level decides which options are shown. send() checks the input, then opens a
 * TfrmAnfrage waiting dialog, and closes the hosting window when the game starts.
 */
#include "ui/challenge/livepage.h"

#include "app/settings.h"
#include "chess/fen.h"
#include "net/services.h"
#include "ui/aux/frmc960aufbau.h"
#include "ui/challenge/frmanfrage.h"
#include "ui/game/gamedialogs.h"
#include "ui/game/gamewindow.h"
#include "ui/game/gamewindows.h"
#include "ui/main/translateform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Item data roles on the nick cell: they carry the member's capability level and live letter, so
// the selection can be read without looking the member up again.
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kLiveRole = Qt::UserRole + 2;
// Each entry also becomes the item data of its combo row, which is how resetOptions finds 5
// minutes by value rather than by index.
const int kMinutes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,
                        14, 15, 16, 18, 20, 25, 30, 45, 60, 90, 120};
// Kept as text; send() drops the first character and parses the rest, so "+15" gives 15 seconds
// and "+0" gives 0.
const char* const kIncrements[] = {"+0",  "+1",  "+2",  "+3",  "+4", "+5",
                                   "+10", "+15", "+20", "+30", "+60"};

// The members online as the server lists them, kept per session from the
// start, so that the page can copy the list when it opens.
class LiveUsers : public QObject {
public:
    // Parented to the session, so it lives as long as the session does; the object name set below
    // is what liveUsersOf searches for.
    explicit LiveUsers(net::ClientSession& session) : QObject(&session)
    {
        setObjectName(QStringLiteral("LiveUsers"));
        net::ChatService& chat = session.chat();
        connect(&chat, &net::ChatService::userListCleared, this, [this] { users.clear(); });
        // Any entry with the same nick is removed first, so a repeated join replaces the member
        // instead of adding a second row. Only the first letter of the live state is kept, in
        // upper case, and the level comes from the third field.
        connect(&chat, &net::ChatService::userJoined, this, [this](const net::ChatUser& u) {
            remove(u.nick());
            users.append(
                {u.nick(), u.live.left(1).toUpper(), LiveCapabilityLevel(u.fields.value(2))});
        });
        // The nick is trimmed before matching; the removal ignores case.
        connect(&chat, &net::ChatService::userLeft, this,
                [this](const QString& nick) { remove(nick.trimmed()); });
        // Only the live letter changes here; the level stays as it was at the join. Every entry
        // that matches the nick, ignoring case, is updated.
        connect(&chat, &net::ChatService::userLiveChanged, this,
                [this](const QString& nick, const QString& live) {
                    for (LiveUser& u : users)
                        if (u.nick.compare(nick, Qt::CaseInsensitive) == 0)
                            u.live = live.left(1).toUpper();
                });
    }
    // Erase-remove: drops every entry whose nick matches without regard to case; an unknown nick
    // leaves the list unchanged.
    void remove(const QString& nick)
    {
        users.erase(std::remove_if(users.begin(), users.end(),
                                   [&](const LiveUser& u) {
                                       return u.nick.compare(nick, Qt::CaseInsensitive) == 0;
                                   }),
                    users.end());
    }
    QList<LiveUser> users;
};

// Searches direct children only. The result is null until TrackLiveUsers has run for this session.
LiveUsers* liveUsersOf(net::ClientSession& session)
{
    return session.findChild<LiveUsers*>(QStringLiteral("LiveUsers"), Qt::FindDirectChildrenOnly);
}

// Letters other than G, J and N, the empty one included, are shown unchanged.
QString liveText(const QString& letter)
{
    if (letter == QLatin1String("G")) return Tr("spielt");
    if (letter == QLatin1String("J")) return Tr("ja");
    if (letter == QLatin1String("N")) return Tr("nein");
    return letter;
}

// The page: the users online on the left, the options on the right.
class TLivePage : public QWidget {
public:
    // Layout: the member table on the left with stretch 1, and the options on the right with
    // stretch 2. The last four calls translate the captions, set the defaults, copy the members,
    // connect the controls, and run userChanged with no row selected. With no selection the level
    // is 0, so the clock group is hidden and sending is disabled.
    TLivePage(ClientSession& session, QWidget* parent) : QWidget(parent), m_session(session)
    {
        setObjectName(QStringLiteral("pnlLive"));
        auto* root = new QHBoxLayout(this);

        sgUser = new QTableWidget(0, 2, this);
        sgUser->setObjectName(QStringLiteral("sgUser"));
        sgUser->setHorizontalHeaderLabels({Tr("Nickname"), Tr("live")});
        sgUser->setSelectionBehavior(QAbstractItemView::SelectRows);
        sgUser->setSelectionMode(QAbstractItemView::SingleSelection);
        sgUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgUser->verticalHeader()->hide();
        sgUser->horizontalHeader()->setStretchLastSection(true);
        sgUser->setMinimumWidth(200);
        root->addWidget(sgUser, 1);

        auto* right = new QVBoxLayout;
        root->addLayout(right, 2);
        auto* target = new QHBoxLayout;
        auto* lblAn = new QLabel(QStringLiteral("Spielanfrage an:"), this);
        lblAn->setObjectName(QStringLiteral("lblSpielanfragean"));
        lblNick = new QLabel(this);
        lblNick->setObjectName(QStringLiteral("lblLiveNick"));
        QFont bold = lblNick->font();
        bold.setBold(true);
        lblNick->setFont(bold);
        target->addWidget(lblAn);
        target->addWidget(lblNick, 1);
        right->addLayout(target);

        auto* colours = new QGroupBox(QStringLiteral("Farbe"), this);
        colours->setObjectName(QStringLiteral("grpFarbe"));
        auto* cl = new QVBoxLayout(colours);
        rbWeiss = radio(colours, cl, "rbWeiss", QStringLiteral("ich möchte weiß sein"));
        rbSchwarz = radio(colours, cl, "rbSchwarz", QStringLiteral("ich möchte schwarz sein"));
        rbZufall = radio(colours, cl, "rbZufall", QStringLiteral("zufällige Auswahl der Farbe"));
        // White is the preselected colour; resetOptions does not touch the colour buttons, so a
        // choice here survives a change of member.
        rbWeiss->setChecked(true);
        right->addWidget(colours);

        grpZeit = new QGroupBox(QStringLiteral("Bedenkzeit"), this);
        grpZeit->setObjectName(QStringLiteral("grpZeit"));
        auto* tl = new QGridLayout(grpZeit);
        rbOhneZeit = new QRadioButton(QStringLiteral("Liveschach ohne Zeitbeschränkung"), grpZeit);
        rbOhneZeit->setObjectName(QStringLiteral("rbOhneZeit"));
        rbBlitz = new QRadioButton(QStringLiteral("Blitzschach mit Bedenkzeit:"), grpZeit);
        rbBlitz->setObjectName(QStringLiteral("rbBlitz"));
        cbMinuten = new QComboBox(grpZeit);
        cbMinuten->setObjectName(QStringLiteral("cbMinuten"));
        for (int m : kMinutes)
            cbMinuten->addItem(QString::number(m), m);
        auto* lblMin = new QLabel(QStringLiteral("Min."), grpZeit);
        lblMin->setObjectName(QStringLiteral("lblMin"));
        cbInkrement = new QComboBox(grpZeit);
        cbInkrement->setObjectName(QStringLiteral("cbInkrement"));
        for (const char* i : kIncrements)
            cbInkrement->addItem(QString::fromLatin1(i));
        auto* lblSek = new QLabel(QStringLiteral("Sek."), grpZeit);
        lblSek->setObjectName(QStringLiteral("lblSek"));
        auto* lblTimeout = new QLabel(QStringLiteral("wenn Zeit abgelaufen:"), grpZeit);
        lblTimeout->setObjectName(QStringLiteral("lblTimeout"));
        cbTimeout = new QComboBox(grpZeit);
        cbTimeout->setObjectName(QStringLiteral("cbTimeout"));
        cbTimeout->addItems(
            {QStringLiteral("Spiel läuft weiter"), QStringLiteral("Spiel verloren")});
        lblDisconnect = new QLabel(QStringLiteral("falls Spieler getrennt:"), grpZeit);
        lblDisconnect->setObjectName(QStringLiteral("lblDisconnect"));
        cbDisconnect = new QComboBox(grpZeit);
        cbDisconnect->setObjectName(QStringLiteral("cbDisconnect"));
        cbDisconnect->addItems(
            {QStringLiteral("Spiel verloren"), QStringLiteral("in Fernschachspiel umwandeln")});
        tl->addWidget(rbOhneZeit, 0, 0, 1, 5);
        tl->addWidget(rbBlitz, 1, 0);
        tl->addWidget(cbMinuten, 1, 1);
        tl->addWidget(lblMin, 1, 2);
        tl->addWidget(cbInkrement, 1, 3);
        tl->addWidget(lblSek, 1, 4);
        tl->addWidget(lblTimeout, 2, 0);
        tl->addWidget(cbTimeout, 2, 1, 1, 4);
        tl->addWidget(lblDisconnect, 3, 0);
        tl->addWidget(cbDisconnect, 3, 1, 1, 4);
        right->addWidget(grpZeit);

        grp960 = new QGroupBox(this);
        grp960->setObjectName(QStringLiteral("grp960"));
        auto* fl = new QGridLayout(grp960);
        cbChess960 = new QCheckBox(QStringLiteral("Chess 960 Partie"), grp960);
        cbChess960->setObjectName(QStringLiteral("cbChess960"));
        rbZufallStart = new QRadioButton(QStringLiteral("Zufällige Startaufstellung"), grp960);
        rbZufallStart->setObjectName(QStringLiteral("rbZufallStart"));
        rbVorgabe = new QRadioButton(QStringLiteral("Aufstellung vorgeben:"), grp960);
        rbVorgabe->setObjectName(QStringLiteral("rbVorgabe"));
        edGrundreihe = new QLineEdit(grp960);
        edGrundreihe->setObjectName(QStringLiteral("edGrundreihe"));
        // Limited to eight characters, one per square of a back rank.
        edGrundreihe->setMaxLength(8);
        btnGrundreihe = new QToolButton(grp960);
        btnGrundreihe->setObjectName(QStringLiteral("btnGrundreihe"));
        btnGrundreihe->setText(QStringLiteral("..."));
        fl->addWidget(cbChess960, 0, 0, 1, 3);
        fl->addWidget(rbZufallStart, 1, 0, 1, 3);
        fl->addWidget(rbVorgabe, 2, 0);
        fl->addWidget(edGrundreihe, 2, 1);
        fl->addWidget(btnGrundreihe, 2, 2);
        right->addWidget(grp960);

        btnSenden = new QPushButton(QStringLiteral("Anfrage a&bschicken"), this);
        btnSenden->setObjectName(QStringLiteral("btnLiveSenden"));
        right->addWidget(btnSenden, 0, Qt::AlignRight);
        right->addStretch(1);

        TranslateForm(QStringLiteral("frmOpenLive"), this);
        resetOptions();
        fillUsers();
        wire();
        userChanged();
    }

    // Selects the first row whose nick matches without regard to case. When none matches, the
    // selection stays as it was. userChanged is called directly because selecting a row that is
    // already selected emits no selection signal.
    void preselect(const QString& nick)
    {
        for (int r = 0; r < sgUser->rowCount(); ++r)
            if (sgUser->item(r, 0)->text().compare(nick, Qt::CaseInsensitive) == 0) {
                sgUser->selectRow(r);
                break;
            }
        userChanged();
    }

private:
    static QRadioButton* radio(QWidget* parent, QBoxLayout* l, const char* name,
                               const QString& text)
    {
        auto* r = new QRadioButton(text, parent);
        r->setObjectName(QString::fromLatin1(name));
        l->addWidget(r);
        return r;
    }

    // Defaults: blitz with 5 minutes and +0, "Spiel verloren" on timeout (index 1) and on
    // disconnect (index 0), no Chess960, and a random start position with an empty rank field.
    void resetOptions()
    {
        rbBlitz->setChecked(true);
        cbMinuten->setCurrentIndex(cbMinuten->findData(5));
        cbInkrement->setCurrentIndex(0);
        cbTimeout->setCurrentIndex(1);
        cbDisconnect->setCurrentIndex(0);
        cbChess960->setChecked(false);
        rbZufallStart->setChecked(true);
        edGrundreihe->clear();
    }

    // Rows follow the tracker's order. The level and the live letter ride on the nick cell, while
    // the second column shows the translated word for the letter.
    void fillUsers()
    {
        sgUser->setRowCount(0);
        LiveUsers* users = liveUsersOf(m_session);
        if (!users) return;
        for (const LiveUser& u : users->users) {
            const int r = sgUser->rowCount();
            sgUser->insertRow(r);
            auto* nick = new QTableWidgetItem(u.nick);
            nick->setData(kLevelRole, u.level);
            nick->setData(kLiveRole, u.live);
            sgUser->setItem(r, 0, nick);
            sgUser->setItem(r, 1, new QTableWidgetItem(liveText(u.live)));
        }
    }

    // Picking any clock combo (minutes, increment or timeout) checks the blitz button, but picking
    // a disconnect option checks the no-time button. Typing a back rank, or accepting the setup
    // dialog, checks the fixed-position button. The setup dialog is opened window-modal with
    // open() and deletes itself on close.
    void wire()
    {
        connect(sgUser, &QTableWidget::itemSelectionChanged, this, [this] { userChanged(); });
        auto blitz = [this] { rbBlitz->setChecked(true); };
        connect(cbMinuten, &QComboBox::activated, this, blitz);
        connect(cbInkrement, &QComboBox::activated, this, blitz);
        connect(cbTimeout, &QComboBox::activated, this, blitz);
        connect(cbDisconnect, &QComboBox::activated, this,
                [this] { rbOhneZeit->setChecked(true); });
        connect(cbChess960, &QCheckBox::toggled, this, [this] { update960(); });
        connect(edGrundreihe, &QLineEdit::textEdited, this,
                [this] { rbVorgabe->setChecked(true); });
        connect(btnGrundreihe, &QToolButton::clicked, this, [this] {
            auto* setup = new TfrmC960Aufbau(m_session.state().settings.Design, this);
            setup->setAttribute(Qt::WA_DeleteOnClose);
            setup->setReihe(edGrundreihe->text());
            connect(setup, &QDialog::accepted, this, [this, setup] {
                edGrundreihe->setText(setup->reihe());
                rbVorgabe->setChecked(true);
            });
            setup->open();
        });
        connect(btnSenden, &QPushButton::clicked, this, [this] { send(); });
    }

    // The nick cell (column 0) of the first selected row, or null when no row is selected.
    QTableWidgetItem* selected() const
    {
        const auto rows = sgUser->selectionModel()->selectedRows();
        return rows.isEmpty() ? nullptr : sgUser->item(rows.first().row(), 0);
    }

    // 0 when nothing is selected, which hides the clock options in userChanged.
    int level() const
    {
        const QTableWidgetItem* it = selected();
        return it ? it->data(kLevelRole).toInt() : 0;
    }

    // Level 0 hides the clock group and resets the options. Level 1 shows the group but hides the
    // disconnect row, and disables and unchecks Chess960. Level 2 shows everything. With level 0
    // the hidden controls still hold the defaults, so send reads blitz with 300 seconds.
    void userChanged()
    {
        const QTableWidgetItem* it = selected();
        lblNick->setText(it ? it->text() : QString());
        btnSenden->setEnabled(it != nullptr);
        const int lv = level();
        grpZeit->setVisible(lv >= 1);
        lblDisconnect->setVisible(lv >= 2);
        cbDisconnect->setVisible(lv >= 2);
        if (lv < 1) resetOptions();
        cbChess960->setEnabled(lv >= 2);
        if (lv < 2) cbChess960->setChecked(false);
        update960();
    }

    // The Chess960 sub-options are usable only while the checkbox is on.
    void update960()
    {
        const bool on = cbChess960->isChecked();
        rbZufallStart->setEnabled(on);
        rbVorgabe->setEnabled(on);
        edGrundreihe->setEnabled(on);
        btnGrundreihe->setEnabled(on);
    }

    // Checks run in a fixed order: the back rank, then the own nick, then the target's live letter
    // N, then a visible live game window, then a waiting dialog already open. Each failed check
    // returns with a notice, except the last, which returns silently. For Chess960 with a random
    // start, or with an empty rank field, the field is cleared and no back rank is set.
    void send()
    {
        const QTableWidgetItem* it = selected();
        if (!it) return;
        const QString nick = it->text().trimmed();
        LiveChallengeOptions o;
        o.chess960 = cbChess960->isChecked();
        if (o.chess960) {
            if (rbVorgabe->isChecked() && !edGrundreihe->text().trimmed().isEmpty()) {
                const QString rank = edGrundreihe->text().trimmed();
                if (!chess::IsValidBackRank(rank.toStdString())) {
                    NotifyGame(this, QStringLiteral("Vorgegebene Startaufstellung ungültig."),
                               QMessageBox::Warning);
                    return;
                }
                o.backRank = rank;
            } else {
                edGrundreihe->clear();
            }
        }
        // The colour travels as a letter: W for white, S for black, and ? for random.
        o.colour = rbWeiss->isChecked()     ? QStringLiteral("W")
                   : rbSchwarz->isChecked() ? QStringLiteral("S")
                                            : QStringLiteral("?");
        // Minutes become seconds, so 10 gives 600; without blitz the value is 0. The increment is
        // read from the combo even when no clock is chosen.
        o.seconds = rbBlitz->isChecked() ? cbMinuten->currentData().toInt() * 60 : 0;
        o.increment = cbInkrement->currentText().mid(1).toInt();
        o.timeoutChoice = cbTimeout->currentIndex();

        if (nick.compare(m_session.state().settings.Nick, Qt::CaseInsensitive) == 0) {
            NotifyGame(this, Tr("anfandich"));
            return;
        }
        if (it->data(kLiveRole).toString() == QLatin1String("N")) {
            NotifyGame(this, Tr("usernolive"));
            return;
        }
        if (TfrmSchach1* live = LiveWindowOf(m_session); live && live->isVisible()) {
            NotifyGame(this, Tr("liveaktiv"));
            return;
        }
        // m_waiting is a QPointer to a dialog deleted on close, so it becomes null once the dialog
        // is gone. That allows only one pending challenge from this page.
        if (m_waiting) return;
        auto* dialog = new TfrmAnfrage(m_session.live(), nick, o, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_waiting = dialog;
        // The QPointer lets the lambda return when the page is gone. On Started it closes the
        // page's top-level window, unless the page is its own window. On Refused it shows the
        // server's reason, or, when that is empty, the refusing nick followed by the translated
        // text.
        QPointer<TLivePage> self(this);
        connect(dialog, &QDialog::finished, this, [self, dialog](int result) {
            if (!self) return;
            if (result == TfrmAnfrage::Started) {
                if (QWidget* w = self->window(); w && w != self) w->close();
            } else if (result == TfrmAnfrage::Refused) {
                const QString reason = dialog->refusedReason();
                NotifyGame(self, !reason.isEmpty() ? reason
                                                   : dialog->refusedNick() + QLatin1Char(' ') +
                                                         Tr("willnichtlive"));
            }
        });
        // The finished handler is connected before send(), so the dialog's result is handled
        // whenever it arrives.
        dialog->send();
    }

    ClientSession& m_session;
    QPointer<TfrmAnfrage> m_waiting;
    QTableWidget* sgUser = nullptr;
    QLabel* lblNick = nullptr;
    QRadioButton *rbWeiss = nullptr, *rbSchwarz = nullptr, *rbZufall = nullptr;
    QGroupBox* grpZeit = nullptr;
    QRadioButton *rbOhneZeit = nullptr, *rbBlitz = nullptr;
    QComboBox *cbMinuten = nullptr, *cbInkrement = nullptr, *cbTimeout = nullptr,
              *cbDisconnect = nullptr;
    QLabel* lblDisconnect = nullptr;
    QGroupBox* grp960 = nullptr;
    QCheckBox* cbChess960 = nullptr;
    QRadioButton *rbZufallStart = nullptr, *rbVorgabe = nullptr;
    QLineEdit* edGrundreihe = nullptr;
    QToolButton* btnGrundreihe = nullptr;
    QPushButton* btnSenden = nullptr;
};

} // namespace

// For example "16" gives 2; "9" also gives 2, because '9' sorts after '1'. "10" and "0D" give 1,
// and "0C" or an empty code gives 0.
int LiveCapabilityLevel(const QString& versionCode)
{
    // Compared as text, as the server's version codes are.
    if (QString::compare(versionCode, QStringLiteral("15")) > 0) return 2;
    if (QString::compare(versionCode, QStringLiteral("0C")) > 0) return 1;
    return 0;
}

// Creates the tracker only if the session has none, so calling it twice keeps the first list.
void TrackLiveUsers(ClientSession& session)
{
    if (!liveUsersOf(session)) new LiveUsers(session);
}

// A copy of the tracked list, or an empty list when no tracker exists.
QList<LiveUser> LiveUsersOnline(ClientSession& session)
{
    LiveUsers* users = liveUsersOf(session);
    return users ? users->users : QList<LiveUser>();
}

// The page is owned through Qt's parent and child ownership and is deleted with parent.
QWidget* CreateLiveChallengePage(ClientSession& session, QWidget* parent)
{
    return new TLivePage(session, parent);
}

// Does nothing when livePage is null or is not a page made by CreateLiveChallengePage.
void PreselectLiveUser(QWidget* livePage, const QString& nick)
{
    if (auto* page = dynamic_cast<TLivePage*>(livePage)) page->preselect(nick);
}

} // namespace qv::ui
