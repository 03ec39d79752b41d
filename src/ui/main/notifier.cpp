/*
 * Turns session events into desktop notices and keeps think-time reminders for the member's own
 * games. The constructor marks every challenge and game already in the store as known, so only
 * later ones become news. It also loads the reminder state from the settings file and runs a
 * reminder check at once, on a timer and after each sync. Challenges and mails are gathered one by
 * one and posted as a single notice when their list or transfer ends. Each notice goes through
 * post; activating one raises the main window and hands its target to the opener registered for
 * that kind.
 */
#include "ui/main/notifier.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "chess/movetext.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "store/saveobj.h"
#include "store/spieleobj.h"
#include "ui/game/gamewindows.h"

#include <QMainWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace qv::ui {

namespace {

// Seconds per day, used to split durations and to compare against the server's whole-day counts.
constexpr qint64 kDay = 86400;
constexpr const char* kReminderGroup = "Erinnerungen";

QString lookup(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// Decodes the store's date value into parts and builds a QDateTime from them, so all differences
// below are taken in local time.
QDateTime toDateTime(store::TDateTime value)
{
    const auto p = store::DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// True when the language index is 1; NoticeMoveText then turns the German move notation into
// English notation.
bool english()
{
    return app::Language().LanguageIndex == 1;
}

// "2 Tg. 3 Std.", "23 Std. 5 Min.", "40 Min."
QString durationText(qint64 seconds)
{
    // A negative rest is shown as zero. Example: 93784 seconds gives 1 day, 2 hours, 3 minutes;
    // days are present, so the text is "1 Tg. 2 Std." and the minutes are dropped.
    seconds = std::max<qint64>(seconds, 0);
    const qint64 days = seconds / kDay;
    const qint64 hours = seconds % kDay / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const auto part = [](qint64 n, const char* unit) {
        return QString::number(n) + QLatin1Char(' ') + lookup(unit);
    };
    if (days > 0) return part(days, "notifyTage") + QLatin1Char(' ') + part(hours, "notifyStd");
    if (hours > 0) return part(hours, "notifyStd") + QLatin1Char(' ') + part(minutes, "notifyMin");
    return part(minutes, "notifyMin");
}

// Ids become keys of the settings file: nothing that could make a group.
bool isPlainId(const QString& id)
{
    // One to twenty ASCII letters or digits only, so no slash or backslash can reach a settings
    // key and an empty id is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,20}$"));
    return plain.match(id).hasMatch();
}

QString challengeKey(const QString& nick, const QString& id)
{
    // The nickname is lowercased, so the same challenge listed with different case keeps the same
    // key.
    return nick.toLower() + QLatin1Char('|') + id;
}

// The seconds the user has thought at the record's arrival, measured from
// the opponent's last move; the server itself tells only whole days. Only
// when the two agree: a vacation stops the server's count but not this
// one, and a clock far out of step with the server's would mislead.
std::optional<qint64> thoughtSinceLastMove(const store::TSpieleObj& game)
{
    // Before the first move there is no opponent's move to measure from.
    if (game.integer("aktanzzug") < 1) return std::nullopt;
    const store::TDateTime lastMove = game.fields.dateTime("LastZugDat");
    if (lastMove <= 0) return std::nullopt;
    // The seconds from the opponent's last move to the record's arrival time "ubdat".
    const qint64 thought = toDateTime(lastMove).secsTo(toDateTime(game.fields.dateTime("ubdat")));
    // Example: 90000 seconds is 1 whole day, so it is used only if the server's "aktbedenkzeit" is
    // also 1.
    if (thought < 0 || thought / kDay != game.integer("aktbedenkzeit")) return std::nullopt;
    return thought;
}

} // namespace

// Gives nothing unless it is the member's turn in a running, unwatched game with no move already
// queued in ZAU for it and no show delay still running. Otherwise it takes the smallest of up to
// three clocks: days per number of moves, total play time and rapid time. It then subtracts the
// time passed since the record arrived, so the result can be negative.
std::optional<ThinkTimeLeft> OwnThinkTimeLeft(const store::TSpieleObj& game,
                                              const std::vector<std::string>& queuedMoves,
                                              const QDateTime& now)
{
    if (game.IsWatched || game.text("ergebnis") != "*") return std::nullopt;
    const std::string& status = game.text("status");
    if (status == "E" || status == "X") return std::nullopt;
    const int plies = game.integer("aktanzzug");
    // White is to move when the ply count is even: 0 plies as White, or 3 plies as Black, passes
    // this check.
    if (game.IAmWhite != (plies % 2 == 0)) return std::nullopt;
    for (const std::string& line : queuedMoves)
        if (store::SplitField(line, ';', 1) == game.id) return std::nullopt;
    // While a game's show delay has not reached its deadline, no time is counted.
    if (game.integer("ShowSek") > 0 && now < toDateTime(game.ShowDeadline)) return std::nullopt;

    std::optional<ThinkTimeLeft> left;
    // Keeps the smallest rest; on a tie the clock considered first stays.
    const auto consider = [&left](qint64 seconds, bool exact) {
        if (!left || seconds < left->seconds) left = ThinkTimeLeft{seconds, exact};
    };
    const int days = game.integer("anztagefuerzuege");
    const int moves = game.integer("anzzuegefuertage");
    if (days >= 1 && moves >= 1) {
        const qint64 wholeDays = qint64(game.integer("eigresttage")) * kDay;
        const auto thought = thoughtSinceLastMove(game);
        if (game.integer("eigrestzuege") == moves && thought) {
            // The period's first move: its turn began with whole days, so
            // the seconds thought since fill in what the days round away.
            consider(wholeDays + (kDay - *thought % kDay) % kDay, true);
        } else {
            // The server's days are rounded, so the real rest may be up to a day shorter;
            // checkReminders shows such a value as "less than" one day more.
            consider(wholeDays, false);
        }
    }
    if (game.integer("gesamtspielzeit") > 0) consider(game.integer("eigrestspielzeit"), true);
    if (game.integer("rapid_gesamtzeit") > 0)
        consider(game.integer(game.IAmWhite ? "rapid_restzeitw" : "rapid_restzeits"), true);
    if (!left) return std::nullopt;
    // The time between the record's arrival and now is spent by the member as well.
    left->seconds -= toDateTime(game.fields.dateTime("ubdat")).secsTo(now);
    return left;
}

// The ply count includes the move itself: 5 plies gives "3. " plus the move (a White move), and 6
// gives "3... " plus the move. Below 1 ply only the move is returned.
QString NoticeMoveText(int plies, const QString& germanMove, bool english)
{
    QString move = germanMove;
    if (english) move = QString::fromStdString(chess::EnglishMoveText(move.toStdString()));
    if (plies < 1) return move;
    const int number = (plies + 1) / 2;
    return QString::number(number) +
           (plies % 2 == 1 ? QStringLiteral(". ") : QStringLiteral("... ")) + move;
}

TNotifier::TNotifier(net::ClientSession& session, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_mainWindow(mainWindow)
{
    // Challenges already in AAN are not news. The nickname is field 1, and the id is field 2 cut
    // to 15 characters and trimmed.
    for (const std::string& line : session.store().AAN)
        m_knownChallenges.insert(challengeKey(
            QString::fromStdString(store::SplitField(line, ';', 1)).trimmed(),
            QString::fromStdString(store::SplitField(line, ';', 2)).left(15).trimmed()));
    for (int i = 0; i < session.store().OwnGames.count(); ++i)
        m_knownGames.insert(QString::fromStdString(session.store().OwnGames.at(i).id));
    loadReminders();

    connect(&m_desktop, &DesktopNotices::activated, this, &TNotifier::open);
    connect(&session.games(), &net::GameService::ownGameUpdated, this, &TNotifier::ownGameUpdated);
    connect(&session.challenges(), &net::ChallengeService::incomingChallenge, this,
            &TNotifier::challengeListed);
    connect(&session.challenges(), &net::ChallengeService::challengeListEnded, this,
            &TNotifier::challengeListEnded);
    connect(&session.mailService(), &net::MailService::mailReceived, this,
            &TNotifier::mailReceived);
    connect(&session.mailService(), &net::MailService::mailChanged, this,
            &TNotifier::mailTransferEnded);
    connect(&session.live(), &net::LiveService::challengeReceived, this, &TNotifier::liveChallenge);
    connect(&session.session(), &net::SessionService::syncFinished, this,
            [this] { checkReminders(); });

    m_reminderTimer.setInterval(kReminderIntervalMs);
    connect(&m_reminderTimer, &QTimer::timeout, this, [this] { checkReminders(); });
    m_reminderTimer.start();
    // Queued with zero delay, so the first check runs from the event loop after construction ends,
    // besides the timer's checks.
    QTimer::singleShot(0, this, [this] { checkReminders(); });
}

void TNotifier::setOpener(NoticeTarget::Kind kind, std::function<void(const NoticeTarget&)> open)
{
    m_openers.insert(int(kind), std::move(open));
}

// Every notice is traced, shown on the desktop and signalled to listeners, in that order.
void TNotifier::post(const Notice& notice)
{
    app::WriteTrace(QStringLiteral("TNotifier: ") + notice.title);
    m_desktop.show(notice);
    Q_EMIT noticeShown(notice);
}

void TNotifier::open(const NoticeTarget& target)
{
    if (m_mainWindow) {
        // A minimized window is restored first, because raising it alone would leave it minimized.
        if (m_mainWindow->isMinimized()) m_mainWindow->showNormal();
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    // With no opener registered for games, the stored game is opened directly.
    if (target.kind == NoticeTarget::Game && !m_openers.contains(int(NoticeTarget::Game))) {
        OpenStoredGame(m_session, target.gameId, false);
        return;
    }
    // Kinds with no registered opener only raise the window.
    if (const auto open = m_openers.value(int(target.kind))) open(target);
}

void TNotifier::ownGameUpdated(const net::OwnGameUpdate& u)
{
    const app::TSettings& s = m_session.state().settings;
    // An open game window already shows the update, so it gets no notice.
    if (GameWindows::instance().isOwnGameActive(u.gameId)) return;
    // A game fetched for the first time is news only as a game just begun;
    // everything else in a new store is old.
    const bool moved = u.plies > u.previousPlies && (u.previousPlies > 0 || u.plies == 1);
    const QString move = NoticeMoveText(u.plies, u.lastMove, english());
    Notice n;
    n.key = QStringLiteral("game:") + u.gameId;
    n.target = {NoticeTarget::Game, u.gameId};
    // Only a game seen for the first time can have just begun.
    bool firstSight = false;
    if (!m_knownGames.contains(u.gameId)) {
        m_knownGames.insert(u.gameId);
        firstSight = true;
    }
    if (firstSight && u.previousPlies == 0 && !u.ended && acceptedOwnChallenge(u.opponent)) {
        // A game that begins from the member's own challenge: the server
        // tells the challenger nothing else (a refusal comes as a mail).
        const QString text = lookup("notifyAngenommenText").arg(u.opponent, u.gameId);
        if (auto* main = qobject_cast<QMainWindow*>(m_mainWindow))
            main->statusBar()->showMessage(text, 30000);
        if (!s.NotifyAnfrage) return;
        n.title = lookup("notifyAngenommenTitel").arg(u.opponent);
        n.body = text;
        n.action = lookup("Spielansehen");
        post(n);
        return;
    }
    if (u.ended) {
        if (!s.NotifyEnde) return;
        n.title = lookup("notifyEndeTitel").arg(u.gameId);
        n.body = lookup("notifyEndeText").arg(u.opponent, u.result);
        // The result says who won; the member wants to read which side that was.
        const auto* game = m_session.store().OwnGames.find(u.gameId.toStdString());
        if (game && (u.result == QLatin1String("1-0") || u.result == QLatin1String("0-1"))) {
            const bool white = game->fields.character("farbe") == 'W';
            // A win is "1-0" as White or "0-1" as Black; both make the two sides of the comparison
            // equal.
            const bool won = (u.result == QLatin1String("1-0")) == white;
            n.body += QStringLiteral(" - ") + lookup(won ? "notifyGewonnen" : "notifyVerloren");
        } else if (u.result.startsWith(QLatin1String("1/2"))) {
            n.body += QStringLiteral(" - ") + lookup("notifyRemis");
        }
        // If the game ended with a move in this update, the move line comes first, above the
        // result.
        if (moved && !u.lastMove.isEmpty())
            n.body = lookup("notifyZugText").arg(u.gameId, move) + QLatin1Char('\n') + n.body;
        n.action = lookup("Spielansehen");
    } else if (moved && u.myMove && u.drawOffered && s.NotifyRemis) {
        n.title = lookup("notifyRemisTitel").arg(u.opponent);
        n.body = lookup("notifyZugText").arg(u.gameId, move);
        n.action = lookup("Spielzugmachen");
    } else if (moved && u.myMove && s.NotifyZug) {
        n.title = lookup("notifyZugTitel").arg(u.opponent);
        n.body = lookup("notifyZugText").arg(u.gameId, move);
        n.action = lookup("Spielzugmachen");
    } else {
        return;
    }
    post(n);
}

bool TNotifier::acceptedOwnChallenge(const QString& opponent) const
{
    // The member's open challenges as the last fetch listed them: the one
    // to this opponent is what the new game came from. A public challenge
    // names nobody, and a game the member accepted from someone else's
    // list looks the same, so public ones are left out.
    for (const std::string& line : m_session.store().EAN) {
        const QString target =
            QString::fromStdString(line).section(QLatin1Char(';'), 0, 0).trimmed();
        if (!target.isEmpty() && target.compare(opponent, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void TNotifier::challengeListed(const net::IncomingChallenge& c)
{
    const QString key = challengeKey(c.nick, c.id);
    // Every listed challenge is recorded so that challengeListEnded can rebuild the known set;
    // only unknown ones count as fresh.
    m_listedChallenges.insert(key);
    if (m_knownChallenges.contains(key)) return;
    m_freshChallengers.append(c.nick);
    // Only the last fresh challenge's text is kept; it is shown only when exactly one is fresh.
    m_freshChallengeText = c.text;
}

void TNotifier::challengeListEnded()
{
    // What the list no longer holds was answered or withdrawn; should it
    // come back, it is news again.
    m_knownChallenges = m_listedChallenges;
    m_listedChallenges.clear();
    // The fresh list is emptied even when notices are off, so these challengers are not reported
    // after a later list.
    const QStringList fresh = std::exchange(m_freshChallengers, {});
    if (fresh.isEmpty() || !m_session.state().settings.NotifyAnfrage) return;
    Notice n;
    n.key = QStringLiteral("challenges");
    n.target = {NoticeTarget::Challenges, {}};
    n.action = lookup("notifyAnfragenZeigen");
    if (fresh.size() == 1) {
        n.title = lookup("notifyAnfrageTitel").arg(fresh.first());
        // The text travels with its line breaks as the two characters "\n".
        n.body = m_freshChallengeText;
        n.body.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    } else {
        // The title counts every fresh challenge, while the body names each challenger only once.
        n.title = lookup("notifyAnfragenTitel").arg(fresh.size());
        QStringList nicks = fresh;
        nicks.removeDuplicates();
        n.body = nicks.join(QStringLiteral(", "));
    }
    post(n);
}

void TNotifier::mailReceived(const net::MailNotice& mail)
{
    // Mails are gathered until the transfer ends and are then posted as one notice.
    m_freshMail.append(lookup("nachrichtvon") + QLatin1Char(' ') + mail.from +
                       QStringLiteral(": ") + mail.subject);
}

void TNotifier::mailTransferEnded()
{
    const QStringList fresh = std::exchange(m_freshMail, {});
    if (fresh.isEmpty() || !m_session.state().settings.NotifyPost) return;
    // At most three mail lines, followed by "..." when there are more.
    QStringList lines = fresh.mid(0, 3);
    if (fresh.size() > 3) lines.append(QStringLiteral("..."));
    post({QStringLiteral("mail"),
          lookup("notifyPostTitel"),
          lines.join(QLatin1Char('\n')),
          lookup("notifyPostLesen"),
          {NoticeTarget::Mail, {}}});
}

void TNotifier::liveChallenge(const net::LiveChallenge& c)
{
    // Live challenges are posted only while the main window is not the active window.
    if (!m_session.state().settings.NotifyLive || (m_mainWindow && m_mainWindow->isActiveWindow()))
        return;
    post({QStringLiteral("live"),
          lookup("notifyLiveTitel").arg(c.challenger),
          c.description,
          lookup("notifyLiveZeigen"),
          {NoticeTarget::MainWindow, {}}});
}

void TNotifier::checkReminders(const QDateTime& now)
{
    const app::TSettings& s = m_session.state().settings;
    if (!s.NotifyErinnerung) return;
    // Two thresholds in hours; a value of 0 turns that threshold off.
    const int hours[2] = {s.Erinnerung1, s.Erinnerung2};
    const auto& store = m_session.store();
    QSet<QString> present;
    for (const auto& game : store.OwnGames) {
        const QString id = QString::fromStdString(game->id);
        present.insert(id);
        const auto left = OwnThinkTimeLeft(*game, store.ZAU, now);
        if (!left || !isPlainId(id)) continue;
        const int plies = game->integer("aktanzzug");
        Reminded r = m_reminded.value(id);
        // A new ply count starts a new turn, so both reminders can fire again.
        if (r.plies != plies) r = {plies, 0};
        int crossed = 0;
        for (int i = 0; i < 2; ++i)
            if (hours[i] > 0 && !(r.mask & (1 << i)) && left->seconds < qint64(hours[i]) * 3600)
                crossed |= 1 << i;
        if (crossed == 0) continue;
        // Crossing both at once (the client was off) is one reminder.
        r.mask |= crossed;
        m_reminded.insert(id, r);
        // Saved before the open-window check, so a reminder skipped for an open game is not
        // repeated later or after a restart.
        saveReminder(id);
        if (GameWindows::instance().isOwnGameActive(id)) continue;
        const QString opponent = QString::fromStdString(game->text("gegner"));
        Notice n;
        n.key = QStringLiteral("time:") + id;
        n.title = lookup("notifyErinnerungTitel").arg(id);
        if (left->seconds <= 0)
            n.body = lookup("notifyRestzeitAbgelaufen").arg(opponent);
        else if (left->exact)
            n.body = lookup("notifyRestzeit").arg(durationText(left->seconds), opponent);
        else
            n.body =
                lookup("notifyRestzeitWeniger").arg(durationText(left->seconds + kDay), opponent);
        n.action = lookup("Spielzugmachen");
        n.target = {NoticeTarget::Game, id};
        // A newer reminder is the state now, not a second piece of news.
        n.counted = false;
        post(n);
    }
    // Entries for games no longer in the store are removed from memory and from the settings file.
    for (const QString& id : m_reminded.keys())
        if (!present.contains(id)) forgetReminder(id);
}

void TNotifier::loadReminders()
{
    auto ini = m_session.state().openSettings();
    ini->beginGroup(QString::fromLatin1(kReminderGroup));
    // Each key is a game id and each value is "plies;mask"; malformed entries and entries with
    // unsafe ids are skipped.
    for (const QString& id : ini->childKeys()) {
        const QStringList parts = ini->value(id).toString().split(QLatin1Char(';'));
        if (parts.size() == 2 && isPlainId(id))
            m_reminded.insert(id, {parts[0].toInt(), parts[1].toInt()});
    }
}

void TNotifier::saveReminder(const QString& gameId)
{
    const Reminded r = m_reminded.value(gameId);
    auto ini = m_session.state().openSettings();
    // The key is the group, a slash and the id, which is the same path that loadReminders reads
    // and forgetReminder removes.
    ini->setValue(QString::fromLatin1(kReminderGroup) + QLatin1Char('/') + gameId,
                  QStringLiteral("%1;%2").arg(r.plies).arg(r.mask));
}

void TNotifier::forgetReminder(const QString& gameId)
{
    m_reminded.remove(gameId);
    auto ini = m_session.state().openSettings();
    ini->remove(QString::fromLatin1(kReminderGroup) + QLatin1Char('/') + gameId);
}

TNotifier* NotifierOf(QWidget& mainWindow)
{
    // Only direct children of the main window are searched; the result is null when no notifier is
    // attached there.
    return mainWindow.findChild<TNotifier*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace qv::ui
