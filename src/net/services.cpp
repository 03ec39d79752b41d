/*
 * Adapts the single connection object TfrmSok into services for windows: session, correspondence
 * games, live games, chat, mail, challenges, search and profile. Each constructor registers
 * handlers for inbound three-letter codes with route() and relays or filters TfrmSok's own
 * signals. Each request method takes one of three paths: it sends at once with Sende() when logged
 * in, queues a job with Tu() so the text goes out when that job gets the link, or starts a job
 * that builds its own requests. Timeouts reach a service as requestTimedOut only for the tasks it
 * lists in forwardTimeouts.
 */
#include "net/services.h"

#include "app/settings.h"
#include "app/trace.h"
#include "net/frmsok.h"
#include "net/storeowner.h"
#include "store/fields.h"

#include <QMetaMethod>

#include <algorithm>
#include <vector>

namespace qv::net {
namespace {

// Tells a service when one of its jobs got no reply in time.
template <class Service>
void forwardTimeouts(TfrmSok& sok, Service* service, std::initializer_list<Task> tasks)
{
    // The task list is copied into a vector captured by value, because the initializer_list's
    // backing array does not outlive this call; using the service as context ends the connection
    // when the service is destroyed.
    QObject::connect(&sok, &TfrmSok::jobTimedOut, service,
                     [service, list = std::vector<Task>(tasks)](Task task) {
                         if (std::find(list.begin(), list.end(), task) != list.end())
                             Q_EMIT service->requestTimedOut();
                     });
}

// Routes a command as its typed message; a frame no reading can mend is
// traced and dropped, what was mended is traced.
template <class T, class Emit> void routeTyped(TfrmSok& sok, Emit emitMessage)
{
    // The routed code is T's own kCode. Repairs are traced even when the parse then fails, so a
    // dropped frame leaves both its repairs and its error in the trace.
    sok.route(QString::fromLatin1(T::kCode.data(), qsizetype(T::kCode.size())),
              [emitMessage](const Frame& f) {
                  const auto parsed =
                      qv::protocol::parseMessage<T>(T::kCode, f.payload.toStdString());
                  for (const auto& r : parsed.repairs)
                      qv::app::WriteTrace(
                          QStringLiteral("TfrmSok: %1 field %2 %3: %4")
                              .arg(f.code)
                              .arg(r.field)
                              .arg(QString::fromStdString(r.name), QString::fromStdString(r.what)));
                  if (!parsed) {
                      qv::app::WriteTrace(QStringLiteral("TfrmSok: dropped: ") +
                                          QString::fromStdString(parsed.error->message()));
                      return;
                  }
                  emitMessage(*parsed.value);
              });
}

// A single-request job: the request goes out when the job gets the link.
void request(TfrmSok& sok, Task task, QString text)
{
    // The connection is captured by reference and must outlive the queued job; the text is moved
    // in and sent only when the job starts.
    sok.Tu(task, [&sok, text = std::move(text)] { sok.Sende(text); });
}

} // namespace

QStringList splitFields(const QString& payload)
{
    // An empty payload yields an empty list without calling the splitter. Fields go through
    // toStdString and fromStdString, so they are converted to UTF-8 and back.
    if (payload.isEmpty()) return {};
    QStringList fields;
    for (const std::string& f : qv::store::SplitAllFields(payload.toStdString(), ';'))
        fields.append(QString::fromStdString(f));
    return fields;
}

// --- session -----------------------------------------------------------------

SessionService::SessionService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    // Registered so AccountInfo can travel in the relayed accountInfo signal through queued
    // connections.
    qRegisterMetaType<qv::net::AccountInfo>();
    connect(&sok, &TfrmSok::connectedChanged, this, &SessionService::connectedChanged);
    connect(&sok, &TfrmSok::loggedInChanged, this, &SessionService::loggedInChanged);
    connect(&sok, &TfrmSok::syncFinished, this, &SessionService::syncFinished);
    connect(&sok, &TfrmSok::endpointsExhausted, this, &SessionService::endpointsExhausted);
    connect(&sok, &TfrmSok::statusLine, this, &SessionService::statusLine);
    connect(&sok, &TfrmSok::statusAppend, this, &SessionService::statusAppend);
    connect(&sok, &TfrmSok::statusFinished, this, &SessionService::statusFinished);
    connect(&sok, &TfrmSok::statusClosed, this, &SessionService::statusClosed);
    connect(&sok, &TfrmSok::message, this, &SessionService::message);
    connect(&sok, &TfrmSok::serverNotice, this, &SessionService::serverNotice);
    connect(&sok, &TfrmSok::accountInfo, this, &SessionService::accountInfo);
    connect(&sok, &TfrmSok::newVersionOffered, this, &SessionService::newVersionOffered);
    connect(&sok, &TfrmSok::loginCheckFinished, this, &SessionService::loginCheckFinished);
    connect(&sok, &TfrmSok::storedLoginRefused, this, &SessionService::storedLoginRefused);
    connect(&sok, &TfrmSok::terminateRequested, this, &SessionService::terminateRequested);
    // The question reaches a window only when one listens; without one the
    // challenges stay unanswered and the sync's end goes on at once.
    connect(&sok, &TfrmSok::incomingChallengesWaiting, this, [this] {
        // Receivers are counted at the moment the question arrives, so a window that connects
        // later does not get this round's question.
        if (isSignalConnected(QMetaMethod::fromSignal(&SessionService::incomingChallengesWaiting)))
            Q_EMIT incomingChallengesWaiting();
        else
            m_sok.incomingChallengesAnswered(false);
    });
    connect(&sok, &TfrmSok::newChallengesWaiting, this, &SessionService::newChallengesWaiting);
    connect(&sok, &TfrmSok::chatJoinOffered, this, &SessionService::chatJoinOffered);
}

bool SessionService::isConnected() const
{
    return m_sok.isConnected();
}

bool SessionService::isLoggedIn() const
{
    return m_sok.loggedIn();
}

void SessionService::connectAndSync()
{
    // The full synchronisation passes false; shortSync passes true.
    m_sok.synce(false);
}

void SessionService::shortSync()
{
    m_sok.synce(true);
}

void SessionService::disconnectFromServer()
{
    m_sok.trenn();
}

void SessionService::testLogin(const QString& nick, const QString& password)
{
    // The credentials are stored before the job is queued, so the LoginCheck job finds them when
    // it starts.
    m_sok.setLoginCheckCredentials(nick, password);
    m_sok.Tu(Task::LoginCheck);
}

void SessionService::incomingChallengesAnswered(bool answeredAny)
{
    m_sok.incomingChallengesAnswered(answeredAny);
}

// --- correspondence games --------------------------------------------------------

GameService::GameService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    // ThinkTimeLog is not in this list, so a timeout of requestThinkTimeLog reaches no
    // requestTimedOut here.
    forwardTimeouts(sok, this, {Task::ViewGame, Task::AbortGame, Task::ClaimThinkTime});
    qRegisterMetaType<qv::net::FetchedGame>();
    qRegisterMetaType<qv::net::OwnGameUpdate>();
    connect(&sok, &TfrmSok::ownGameFetched, this, &GameService::ownGameUpdated);
    connect(&sok, &TfrmSok::gameMovesArrived, this, &GameService::gameMovesArrived);
    // Field 1 equal to "0" means the abort was granted; any other value, empty included, reports
    // false.
    sok.route(QStringLiteral("GBA"),
              [this](const Frame& f) { Q_EMIT abortAnswered(f.field(1) == QLatin1String("0")); });
    // Results "0" and "3" both deliver the game, built from fields 5, 4, 3 and 2 in that order:
    // "0;a;b;c;d" gives {d, c, b, a}. Results 1, 2, 4 and 9 map to error texts, and 9 also carries
    // field 2. Any other result emits nothing.
    sok.route(QStringLiteral("GFE"), [this](const Frame& f) {
        const QString result = f.field(1);
        if (result == QLatin1String("0") || result == QLatin1String("3"))
            Q_EMIT gameFetched(
                {f.trimmedField(5), f.trimmedField(4), f.trimmedField(3), f.trimmedField(2)});
        else if (result == QLatin1String("1"))
            Q_EMIT gameFetchFailed(NetText::of("erridnotfound"));
        else if (result == QLatin1String("2"))
            Q_EMIT gameFetchFailed(NetText::of("errprvgame"));
        else if (result == QLatin1String("4"))
            Q_EMIT gameFetchFailed(NetText::of("errid"));
        else if (result == QLatin1String("9"))
            Q_EMIT gameFetchFailed(NetText::of("errfen", f.trimmedField(2)));
    });
    routeTyped<qv::protocol::reply::ServerGameLine>(
        sok, [this](const auto& line) { Q_EMIT serverGameText(line); });
    sok.route(QStringLiteral("PSX"), [this](const Frame&) { Q_EMIT serverGameLoaded(); });
    routeTyped<qv::protocol::reply::ThinkTimeLogLine>(
        sok, [this](const auto& line) { Q_EMIT thinkTimeLogLine(line); });
}

void GameService::sendNow()
{
    m_sok.Tu(Task::SendNow);
}

void GameService::watchGame(const QString& id)
{
    // GVW1 starts watching, GVW2 stops, GVW3 stops and removes. Offline these calls do nothing,
    // with no message and no queued job.
    if (m_sok.loggedIn()) m_sok.Sende(QStringLiteral("GVW1;") + id);
}

void GameService::stopWatching(const QString& id, bool remove)
{
    if (m_sok.loggedIn())
        m_sok.Sende(QStringLiteral("GVW") + (remove ? QLatin1String("3;") : QLatin1String("2;")) +
                    id);
}

void GameService::fetchGame(const QString& id)
{
    // The id follows the code directly, with no separator.
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("GFE") + id);
}

void GameService::viewServerGame(const QString& id)
{
    request(m_sok, Task::ViewGame, QStringLiteral("PSG") + id);
}

void GameService::abortGame(const QString& id)
{
    request(m_sok, Task::AbortGame, QStringLiteral("GBR") + id);
}

void GameService::claimThinkTime(const QString& id)
{
    request(m_sok, Task::ClaimThinkTime, QStringLiteral("BZR") + id);
}

void GameService::requestThinkTimeLog(const QString& id)
{
    request(m_sok, Task::ThinkTimeLog, QStringLiteral("BZP") + id);
}

// --- live games --------------------------------------------------------------------

LiveService::LiveService(qv::app::AppState& app, TfrmSok& sok, QObject* parent)
    : QObject(parent), m_app(app), m_sok(sok)
{
    // Only the list and follow jobs report timeouts; the moves and challenge commands below are
    // sent at once and have no job to time out.
    forwardTimeouts(sok, this, {Task::LiveGameList, Task::FollowLive});
    qRegisterMetaType<qv::net::LiveChallenge>();
    qRegisterMetaType<qv::net::LiveStart>();
    sok.route(QStringLiteral("LAN"), [this](const Frame& f) {
        // The colour letter is the payload's first character, the first character of field 1,
        // upper-cased; the flag is true only for field 4 equal to "1".
        Q_EMIT challengeReceived({f.field(2), f.payload.left(1).toUpper(), f.field(5),
                                  f.field(4) == QLatin1String("1"), f.field(3)});
    });
    sok.route(QStringLiteral("ABR"), [this](const Frame&) { Q_EMIT challengeWithdrawn(); });
    sok.route(QStringLiteral("STR"), [this](const Frame& f) {
        // Field 1 "w" or "W" means the user plays white; field 3 reads as 0 when it is not a
        // number. The whole payload is passed on as well.
        Q_EMIT gameStarted({f.field(2), f.field(1).toUpper() == QLatin1String("W"), f.field(6),
                            f.field(5) == QLatin1String("1"), f.field(3).toInt(), f.payload});
    });
    sok.route(QStringLiteral("LNO"),
              [this](const Frame& f) { Q_EMIT challengeDeclined(f.field(1), f.field(2)); });
    sok.route(QStringLiteral("ZUG"), [this](const Frame& f) { Q_EMIT opponentMoved(f.payload); });
    sok.route(QStringLiteral("ZKO"),
              [this](const Frame& f) { Q_EMIT ownMoveConfirmed(f.payload); });
    sok.route(QStringLiteral("STP"), [this](const Frame&) { Q_EMIT gameStopped(); });
    sok.route(QStringLiteral("ZSE"),
              [this](const Frame& f) { Q_EMIT gameEnded(f.field(1), f.field(2).toInt()); });
    sok.route(QStringLiteral("LIS"), [this](const Frame& f) {
        const QString kind = f.field(1);
        if (kind == QLatin1String("1")) {
            // A LIS row that does not parse is dropped here without a trace line, unlike frames
            // routed through routeTyped.
            const auto row = qv::protocol::parseMessage<qv::protocol::reply::LiveGameLine>(
                qv::protocol::reply::LiveGameLine::kCode, f.payload.toStdString());
            if (row) Q_EMIT liveGameRow(*row.value);
        } else if (kind == QLatin1String("2") || kind == QLatin1String("4")) {
            // The followed game's lines carry the whole game with its clocks
            // (kind 2) and its end (kind 4); they are read by the window.
            Q_EMIT observed(f.field(2), kind.toInt(), splitFields(f.payload));
        }
    });
}

bool LiveService::challengePending() const
{
    return m_sok.challengePending();
}

QString LiveService::zugText(int from, int to, const QString& promotion, bool check, bool mate,
                             bool stalemate, bool drawOffer)
{
    // Flags keep the order S, M, P, R. From 12 to 28 with no promotion, check and a draw offer
    // gives "ZUG12;28;;SR;", with the trailing separator always present.
    QString flags;
    if (check) flags += QLatin1Char('S');
    if (mate) flags += QLatin1Char('M');
    if (stalemate) flags += QLatin1Char('P');
    if (drawOffer) flags += QLatin1Char('R');
    const QChar sep(QLatin1Char(';'));
    return QStringLiteral("ZUG") + QString::number(from) + sep + QString::number(to) + sep +
           promotion + sep + flags + sep;
}

void LiveService::sendMove(int from, int to, const QString& promotion, bool check, bool mate,
                           bool stalemate, bool drawOffer)
{
    if (m_sok.requireLogin())
        m_sok.Sende(zugText(from, to, promotion, check, mate, stalemate, drawOffer));
}

void LiveService::resign()
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("ZAF"));
}

void LiveService::acceptDraw()
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("ZRA"));
}

void LiveService::stopGame()
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("STP"));
}

void LiveService::endGame()
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("SEN"));
}

void LiveService::challenge(const QString& kind, const QString& nick, int first, int second,
                            int third, bool flag, const QString& text)
{
    if (!m_sok.requireLogin()) return;
    // Concatenated, not formatted: nick and text are free text.
    const QChar sep(QLatin1Char(';'));
    // The fields are kind;nick;first;second;third;flag;text, with flag "1" or empty; a ";" inside
    // nick or text is sent as it stands.
    m_sok.Sende(QStringLiteral("LAN") + kind + sep + nick + sep + QString::number(first) + sep +
                QString::number(second) + sep + QString::number(third) + sep +
                (flag ? QStringLiteral("1") : QString()) + sep + text);
}

void LiveService::withdrawChallenge()
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("ABR"));
}

void LiveService::acceptChallenge(const QString& text)
{
    if (!m_sok.requireLogin()) return;
    // Without a pending challenge, the refusal text goes out through the connection's message
    // signal, which SessionService relays to windows.
    if (m_sok.challengePending())
        m_sok.Sende(QStringLiteral("LOK") + text);
    else
        Q_EMIT m_sok.message(NetText::of("anfabgebr"));
}

void LiveService::declineChallenge(const QString& text)
{
    // Without a pending challenge the decline is dropped silently.
    if (m_sok.requireLogin() && m_sok.challengePending()) m_sok.Sende(QStringLiteral("LNO") + text);
}

void LiveService::setAcceptsLiveChallenges(bool on)
{
    // The setting is stored even offline and is sent only when logged in.
    // ChatService::setLiveChallenges sends the same codes without storing the setting.
    m_app.settings.Live = on;
    if (m_sok.loggedIn()) m_sok.Sende(on ? QStringLiteral("CHSW") : QStringLiteral("CHSN"));
}

void LiveService::requestLiveGames()
{
    request(m_sok, Task::LiveGameList, QStringLiteral("LIS3;"));
}

void LiveService::followLiveGame(const QString& id)
{
    request(m_sok, Task::FollowLive, QStringLiteral("LIS1;") + id);
}

void LiveService::liveGameClosed(const QString& id)
{
    // Sent directly, with neither a login check nor a job.
    m_sok.Sende(QStringLiteral("LIS2;") + id);
}

// --- chat ----------------------------------------------------------------------------

ChatService::ChatService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    qRegisterMetaType<qv::net::ChatUser>();
    sok.route(QStringLiteral("CHA"), [this](const Frame& f) { Q_EMIT chatLine(f.payload); });
    sok.route(QStringLiteral("ULN"), [this](const Frame&) { Q_EMIT userListCleared(); });
    sok.route(QStringLiteral("ULD"), [this](const Frame& f) {
        // Field 1 goes first, then fields 2 to 5, trimmed, grouped as the second member.
        Q_EMIT userJoined(
            {f.field(1),
             {f.trimmedField(2), f.trimmedField(3), f.trimmedField(4), f.trimmedField(5)}});
    });
    sok.route(QStringLiteral("ULC"), [this](const Frame& f) {
        // The first character is the new state, the rest of the payload is the nick, trimmed.
        Q_EMIT userLiveChanged(f.payload.mid(1).trimmed(), f.payload.left(1));
    });
    sok.route(QStringLiteral("ULW"), [this](const Frame& f) { Q_EMIT userLeft(f.payload); });
    // Room first, then the nick: the order of ULD's fields, which the
    // reference server sends and the user list reads.
    sok.route(QStringLiteral("ULR"),
              [this](const Frame& f) { Q_EMIT userRoomChanged(f.field(2), f.field(1)); });
    sok.route(QStringLiteral("GUD"), [this, &sok](const Frame& f) {
        // The frame carries only the nick in field 1; the details come from what the connection
        // holds in UserDetails under that nick.
        Q_EMIT userDetails(sok.UserDetails.value(f.field(1)));
    });
}

void ChatService::enterChat()
{
    m_sok.Tu(Task::Chat);
}

void ChatService::say(const QString& text)
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("SAY") + text);
}

void ChatService::setLiveChallenges(bool accept)
{
    if (m_sok.requireLogin()) m_sok.Sende(accept ? QStringLiteral("CHSW") : QStringLiteral("CHSN"));
}

void ChatService::requestUserDetails(const QString& nick)
{
    // ChatService forwards no timeouts, so a UserDetails job that times out reports nothing here.
    request(m_sok, Task::UserDetails, QStringLiteral("GUD") + nick);
}

// --- mail ------------------------------------------------------------------------------

MailService::MailService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    forwardTimeouts(sok, this, {Task::MailFetch});
    qRegisterMetaType<qv::net::MailNotice>();
    connect(&sok, &TfrmSok::mailReceived, this, &MailService::mailReceived);
    sok.route(QStringLiteral("MST"), [this](const Frame&) { Q_EMIT readStatusArrived(); });
    // One change can list both stores, and then both signals are emitted.
    connect(&sok.storeOwner(), &StoreOwner::changed, this, [this](const QList<StoreList>& lists) {
        if (lists.contains(StoreList::Mail)) Q_EMIT mailChanged();
        if (lists.contains(StoreList::Pinboard)) Q_EMIT pinboardChanged();
    });
}

void MailService::sendAndReceive()
{
    m_sok.Tu(Task::Mail);
}

void MailService::requestStatus(const QString& ids)
{
    request(m_sok, Task::MailStatus, QStringLiteral("MST") + ids);
}

// --- challenges ------------------------------------------------------------------------

ChallengeService::ChallengeService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    forwardTimeouts(sok, this,
                    {Task::UserSearch, Task::SendChallenge, Task::Challenges, Task::OpenChallenges,
                     Task::AcceptOpenChallenge});
    qRegisterMetaType<qv::net::IncomingChallenge>();
    connect(&sok, &TfrmSok::challengesFetched, this, &ChallengeService::challengesFetched);
    // The connection stores what it can read; a line without a nick it drops.
    sok.route(QStringLiteral("OAN"), [this](const Frame& f) {
        // Field 2 is cut to 15 characters before trimming; field 3 is not used.
        if (!f.trimmedField(1).isEmpty())
            Q_EMIT incomingChallenge(
                {f.trimmedField(1), f.field(2).left(15).trimmed(), f.field(4)});
    });
    sok.route(QStringLiteral("ANE"), [this](const Frame&) { Q_EMIT challengeListEnded(); });
    routeTyped<qv::protocol::reply::UserFound>(
        sok, [this](const auto& user) { Q_EMIT userFound(user); });
    sok.route(QStringLiteral("SNE"), [this](const Frame&) { Q_EMIT userSearchFinished(); });
    routeTyped<qv::protocol::reply::OpenChallenge>(
        sok, [this](const auto& challenge) { Q_EMIT openChallenge(challenge); });
    routeTyped<qv::protocol::reply::OpenChallengePages>(
        sok, [this](const auto& count) { Q_EMIT openChallengePages(count.pages); });
    sok.route(QStringLiteral("OHX"), [this](const Frame&) { Q_EMIT openChallengesFinished(); });
    // By default field 2 is shown as a key, and a key the table lacks shows as its text. SOK, and
    // OHA with field 1 "0", show "gesendet"; an empty SBV shows "anfgamexist", otherwise its
    // payload. GBA and BZR replies therefore show their field 2.
    const auto reply = [this](const Frame& f) {
        NetText shown{f.field(2), {}, {}};
        if (f.code == QLatin1String("SOK") ||
            (f.code == QLatin1String("OHA") && f.field(1) == QLatin1String("0")))
            shown = NetText::of("gesendet");
        else if (f.code == QLatin1String("SBV"))
            shown = f.payload.isEmpty() ? NetText::of("anfgamexist") : NetText{f.payload, {}, {}};
        Q_EMIT sendingReply(shown);
    };
    for (const char* code : {"GBA", "BZR", "SOK", "OHA", "SBV"})
        sok.route(QString::fromLatin1(code), reply);
}

void ChallengeService::fetchChallenges()
{
    m_sok.Tu(Task::Challenges);
}

void ChallengeService::sendAnswers()
{
    m_sok.Tu(Task::Answers);
}

void ChallengeService::sendChallenge(const QString& text)
{
    request(m_sok, Task::SendChallenge, QStringLiteral("SAN") + text);
}

void ChallengeService::searchUsers(const QString& text)
{
    request(m_sok, Task::UserSearch, QStringLiteral("SNI") + text);
}

void ChallengeService::requestOpenChallenges(const QString& text)
{
    request(m_sok, Task::OpenChallenges, QStringLiteral("OHG") + text);
}

void ChallengeService::acceptOpenChallenge(const QString& text)
{
    request(m_sok, Task::AcceptOpenChallenge, QStringLiteral("OHQ") + text);
}

// --- search, user information, vacation ------------------------------------------------

SearchService::SearchService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    forwardTimeouts(sok, this,
                    {Task::GameSearch, Task::ThemeSearch, Task::RatingList, Task::Vacation});
    routeTyped<qv::protocol::reply::GameRow>(sok, [this](const auto& row) { Q_EMIT gameRow(row); });
    routeTyped<qv::protocol::reply::ThemeRow>(sok,
                                              [this](const auto& row) { Q_EMIT themeRow(row); });
    routeTyped<qv::protocol::reply::RatingRow>(sok,
                                               [this](const auto& row) { Q_EMIT ratingRow(row); });
    routeTyped<qv::protocol::reply::GameSearchPages>(
        sok, [this](const auto& count) { Q_EMIT searchPages(QStringLiteral("PSA"), count.pages); });
    routeTyped<qv::protocol::reply::ThemePages>(
        sok, [this](const auto& count) { Q_EMIT searchPages(QStringLiteral("THA"), count.pages); });
    routeTyped<qv::protocol::reply::RatingListPages>(
        sok, [this](const auto& count) { Q_EMIT searchPages(QStringLiteral("RLA"), count.pages); });
    // The end code itself is emitted, so a window tells apart which search or list finished.
    for (const char* code : {"PSN", "PSE", "THE", "RLE", "PSX"})
        sok.route(QString::fromLatin1(code),
                  [this](const Frame& f) { Q_EMIT searchEnded(f.code); });
    routeTyped<qv::protocol::reply::UserInfoProfile>(
        sok, [this](const auto& p) { Q_EMIT userProfile(p); });
    routeTyped<qv::protocol::reply::UserInfoStats>(
        sok, [this](const auto& st) { Q_EMIT userStats(st); });
    routeTyped<qv::protocol::reply::UserInfoEnd>(sok,
                                                 [this](const auto& e) { Q_EMIT userInfoEnd(e); });
    for (const char* code : {"GUR", "GUT", "GUE"})
        sok.route(QString::fromLatin1(code),
                  [this](const Frame& f) { Q_EMIT vacationRow(f.code, splitFields(f.payload)); });
    sok.route(QStringLiteral("GUS"), [this](const Frame& f) {
        // Any result other than "0" shows field 2 as the reason and does not refresh the list.
        if (f.field(1) != QLatin1String("0")) {
            Q_EMIT vacationReply(false, NetText{f.field(2), {}, {}});
            return;
        }
        Q_EMIT vacationReply(true, NetText::of("urlaubok"));
        // After a stored vacation the list is requested again as a VacationList job, which is not
        // among the timeouts forwarded above.
        requestVacations();
    });
}

void SearchService::searchGames(const QString& text)
{
    request(m_sok, Task::GameSearch, QStringLiteral("PSU") + text);
}

void SearchService::searchThemes(const QString& text)
{
    request(m_sok, Task::ThemeSearch, QStringLiteral("THG") + text);
}

void SearchService::requestRatingList(const QString& text)
{
    request(m_sok, Task::RatingList, QStringLiteral("REL") + text);
}

void SearchService::requestUserInfo(const QString& nick)
{
    if (m_sok.requireLogin()) m_sok.Sende(QStringLiteral("GUI") + nick);
}

void SearchService::requestVacations()
{
    request(m_sok, Task::VacationList, QStringLiteral("GUR"));
}

void SearchService::sendVacation(const QString& text)
{
    request(m_sok, Task::Vacation, QStringLiteral("GUS") + text);
}

// --- profile and templates --------------------------------------------------------------

ProfileService::ProfileService(TfrmSok& sok, QObject* parent) : QObject(parent), m_sok(sok)
{
    qRegisterMetaType<qv::net::MailTemplateRow>();
    sok.route(QStringLiteral("GBP"),
              [this](const Frame& f) { Q_EMIT profileReceived(splitFields(f.payload)); });
    sok.route(QStringLiteral("CHP"), [this, &sok](const Frame&) {
        // The link is closed before the result is emitted, for both the refused (CHP) and the
        // accepted (CHO) change.
        sok.closeLink();
        Q_EMIT profileSaved(false, NetText::of("pwfehler"));
    });
    sok.route(QStringLiteral("CHO"), [this, &sok](const Frame&) {
        sok.closeLink();
        Q_EMIT profileSaved(true, NetText::of("datengeaend"));
    });
    sok.route(QStringLiteral("MVX"), [this](const Frame&) { Q_EMIT templateListEnded(); });
    sok.route(QStringLiteral("MVS"), [this](const Frame&) { Q_EMIT templatesSaved(); });
    sok.route(QStringLiteral("MVE"), [this](const Frame& f) {
        // The row is built from fields 2, 1, 4 and 3 in that order, the last three read as
        // integers (0 when not numeric).
        Q_EMIT templateRow(
            {f.field(2), f.field(1).toInt(), f.field(4).toInt(), f.field(3).toInt()});
    });
    sok.route(QStringLiteral("MVV"), [this](const Frame& f) {
        Q_EMIT templateInfo(f.field(1).toInt(), f.field(2).toInt(), f.field(3));
    });
    connect(&sok, &TfrmSok::jobDropped, this, [this](Task task) {
        // Only these four profile and template jobs raise requestDropped; other dropped jobs are
        // ignored here.
        if (task == Task::FetchProfile || task == Task::SaveProfile ||
            task == Task::FetchTemplates || task == Task::SaveTemplates)
            Q_EMIT requestDropped();
    });
}

void ProfileService::fetchProfile()
{
    request(m_sok, Task::FetchProfile, QStringLiteral("GBP"));
}

void ProfileService::saveProfile(const QString& text)
{
    request(m_sok, Task::SaveProfile, QStringLiteral("SBP") + text);
}

void ProfileService::fetchTemplates()
{
    // The request code is MVE, the same code the template rows arrive under.
    request(m_sok, Task::FetchTemplates, QStringLiteral("MVE"));
}

void ProfileService::saveTemplates(const QString& text)
{
    request(m_sok, Task::SaveTemplates, QStringLiteral("MVS") + text);
}

} // namespace qv::net
