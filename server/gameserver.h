#pragma once

// The game server: accepts connections, runs the handshake and the login,
// reassembles frames and answers each command. Everything runs on the
// thread that owns the object; only the slow password check goes to the
// global thread pool and comes back as a queued call.
//
// Each command runs inside one database transaction, so a client that
// vanishes, or a command that fails half way, never leaves a partly applied
// change behind.

#include "database.h"
#include "passwords.h"
#include "servclock.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;
class QTimer;

namespace qv::server {

struct GameRow;
class GamePosition;

struct ServerOptions {
    int idleTimeoutMs = 10 * 60 * 1000; // the client sends NOP every 4 minutes
    int handshakeTimeoutMs = 30 * 1000;
    int maxSessions = 5000;
    // One address cannot take every session: tests and the load run, which
    // connect from one address, raise it.
    int maxSessionsPerAddress = 50;
    std::int64_t finishedGameDays = 30; // a finished game stays in the header run
    // A client that stops reading while the server keeps writing (chat,
    // pushes) is dropped before its unsent bytes grow without bound.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    // A mail reply stops after about this many bytes; the rest comes with the
    // next request (kept well below maxUnsentBytes).
    qint64 mailReplyBytes = 1024 * 1024;
    // Stored per member in any 24 hours; bounces count against the sender.
    std::int64_t mailsPerDay = 2000;
    std::int64_t notesPerDay = 20;
    // Frames of one connection handled before the others get their turn.
    int framesPerTurn = 16;
    // Failed logins: the first few are free, then the next password check
    // for that nick, or from that address, waits a delay that doubles with
    // every failure up to the cap. Failures are forgotten after a quiet hour.
    int freeLoginFailures = 3;
    int loginDelayStartMs = 250;
    int nickDelayCapMs = 1000;
    int addressDelayCapMs = 30000;
    // Logins waiting for their password check, in all and per address;
    // beyond that a new login is closed at once.
    int maxWaitingLogins = 5000;
    int maxWaitingLoginsPerAddress = 8;
    // A client gives up 30 seconds after its connect. A login whose password
    // check cannot start within this time of the connect gets a busy notice
    // (MSG) and is closed instead of timing out silently; so does one that
    // arrives behind more checks than fit into that time.
    int loginBudgetMs = 25000;
    // Threads that check passwords; 0: one per core. They run at a lower
    // priority than the thread that answers the members.
    int hashThreads = 0;
    // Chat lines (SAY) of one member: a burst of sayBurst, then one per
    // sayIntervalMs; a refused line is answered with a notice. 0: no limit.
    // The burst takes a pasted block (the client sends up to ten lines of
    // one) and the lines of a lively exchange around it.
    int sayBurst = 20;
    int sayIntervalMs = 1000;
    bool verbose = false;
    // The login reply tells every client that a newer version is there.
    bool announceNewVersion = false;
};

// The key that connection limits count by: an IPv4 address (IPv4-mapped
// ones included) or an IPv6 /64.
std::string addressKey(const QHostAddress& address);

// The answer that ends the client's job when command cmd failed (the
// request's error form where it has one, else its end frame); empty for
// commands that are not answered.
std::string failureReply(const std::string& cmd, const std::string& payload);

class GameServer : public QObject {
    Q_OBJECT
public:
    GameServer(Database& db, ServerClock& clock, ServerOptions options = {},
               QObject* parent = nullptr);
    ~GameServer() override;

    // The accept queue takes what the system allows (somaxconn).
    bool listen(const QHostAddress& address, quint16 port);
    int listenBacklog() const { return m_server.listenBacklogSize(); }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }

private:
    struct Session;
    using Handler = void (GameServer::*)(Session&, const std::string&);

    void onNewConnection();
    void onReadyRead(std::uint64_t id);
    void onPeerClosed(std::uint64_t id);
    void onDisconnected(std::uint64_t id);
    void pullInput(Session& s, std::size_t limit);
    void processFrames(Session& s);
    void scheduleTurn(Session& s);
    void handleFrame(Session& s, const std::string& text);
    // Returns the bytes handed to the socket, 0 when the link is closing.
    qint64 send(Session& s, const std::string& text);
    void sendTo(const std::string& nick, const std::string& text);
    bool isOnline(const std::string& nick) const;
    void drop(Session& s, const char* why);
    Session* find(std::uint64_t id);
    void log(const std::string& line) const;

    // Login and link control.
    void cmdLogin(Session& s, const std::string& payload);
    void finishLogin(std::uint64_t id, std::string nick, bool ok, bool admin);

    // Failed logins slow down the next password check of the same nick and
    // of the same address; checks wait in a bounded queue.
    struct LoginThrottle {
        int failures = 0;
        qint64 nextAtMs = 0; // monotonic
        qint64 lastFailureMs = 0;
        int checking = 0; // checks of this nick running
    };
    struct WaitingLogin {
        std::uint64_t session = 0;
        std::uint64_t arrival = 0;
        qint64 connectedMs = 0; // monotonic: when the client connected
        std::string address;
        std::string nickKey; // lower case; empty for an unknown nick
        std::string canonical;
        std::string password;
        PasswordHash stored;
        bool admin = false;
        // Logged in from this address before (judged at arrival, so that a
        // storm's queue is not searched with a string built per entry).
        bool trusted = false;
    };
    void pumpLogins();
    void startCheck(WaitingLogin login);
    void finishCheck(const WaitingLogin& login, bool ok);
    void noteLoginFailure(LoginThrottle& t, int capMs);
    // Sends the busy notice to logins whose check can no longer start in time.
    void turnAwayLateLogins();
    void sendBusy(Session& s);
    void cmdNop(Session& s, const std::string& payload);
    void cmdQvl(Session& s, const std::string& payload);
    void cmdAdmin(Session& s, const std::string& payload);

    // Correspondence games (games.cpp).
    void cmdHeaders(Session& s, const std::string& payload);
    void cmdMoves(Session& s, const std::string& payload);
    void cmdQueuedMove(Session& s, const std::string& payload);
    void cmdSequence(Session& s, const std::string& payload);
    void cmdWatch(Session& s, const std::string& payload);
    void cmdWatchedHeaders(Session& s, const std::string& payload);
    void cmdWatchedMoves(Session& s, const std::string& payload);
    void cmdAbort(Session& s, const std::string& payload);
    void cmdClaimThinkTime(Session& s, const std::string& payload);
    // The think-time log of a game (thinktimelog.cpp).
    void cmdThinkTimeLog(Session& s, const std::string& payload);

    enum class MoveVerdict { Accepted, AlreadyStored, Rejected, GameOver };
    MoveVerdict applyQueuedMove(const std::string& nick, const std::vector<std::string>& f,
                                std::string& gameId);
    void answerWithSequences(GameRow& g, GamePosition& pos, bool moverWhite, int ply);
    void recordMove(GameRow& g, const std::string& code, const std::string& san, bool white,
                    const std::string& pub, const std::string& priv, const std::string& message);
    void notifyGameChanged(std::int64_t gameId, const std::string& exceptNick);

    // Challenges, mail, pinboard, chat and users (messaging.cpp).
    void cmdChallenge(Session& s, const std::string& payload);
    void cmdChallengeLists(Session& s, const std::string& payload);
    void cmdAcceptChallenge(Session& s, const std::string& payload);
    void cmdDeclineChallenge(Session& s, const std::string& payload);
    void cmdOpenChallenges(Session& s, const std::string& payload);
    void cmdOpenChallengeAnswer(Session& s, const std::string& payload);
    std::int64_t createGameFromChallenge(std::int64_t challengeId, const std::string& acceptor);
    void cmdMailSend(Session& s, const std::string& payload);
    void cmdMailFetch(Session& s, const std::string& payload);
    bool mayStoreMail(const std::string& nick, int count);
    void cmdMailRead(Session& s, const std::string& payload);
    void cmdMailStatus(Session& s, const std::string& payload);
    void deliverMail(const std::string& sender, const std::string& recipient,
                     const std::string& subject, const std::string& body);
    void cmdPinboardSend(Session& s, const std::string& payload);
    void cmdPinboardFetch(Session& s, const std::string& payload);
    void cmdEnterChat(Session& s, const std::string& payload);
    void cmdSay(Session& s, const std::string& payload);
    // Whether nick may send another chat line now (and counts it).
    bool mayChat(const std::string& nick);
    void cmdLiveSwitch(Session& s, const std::string& payload);
    void cmdUserDetails(Session& s, const std::string& payload);
    void leaveChat(Session& s);
    void chatToRoom(const std::string& room, const std::string& line);
    std::string userLine(const Session& s) const;

    // Searches, lists and the requests this server declines (services.cpp).
    void cmdUserSearch(Session& s, const std::string& payload);
    void cmdUserInfo(Session& s, const std::string& payload);
    void cmdGameSearch(Session& s, const std::string& payload);
    void cmdRatingList(Session& s, const std::string& payload);
    void cmdViewGame(Session& s, const std::string& payload);
    void cmdNotOffered(Session& s, const std::string& payload);
    // The member's profile and mail notification choices (profile.cpp).
    void cmdGetProfile(Session& s, const std::string& payload);
    void cmdSetProfile(Session& s, const std::string& payload);
    void cmdMailChoices(Session& s, const std::string& payload);
    void cmdSaveMailChoices(Session& s, const std::string& payload);
    void cmdLiveList(Session& s, const std::string& payload);
    // Vacations, the theme library, a game by id (auxservices.cpp).
    void cmdVacationList(Session& s, const std::string& payload);
    void cmdVacationChange(Session& s, const std::string& payload);
    void cmdThemes(Session& s, const std::string& payload);
    void cmdFetchGame(Session& s, const std::string& payload);

    // Live games, kept in memory only (live.cpp).
    struct LiveChallenge;
    struct LiveGame;
    void cmdLiveChallenge(Session& s, const std::string& payload);
    void cmdLiveAccept(Session& s, const std::string& payload);
    void cmdLiveDecline(Session& s, const std::string& payload);
    void cmdLiveWithdraw(Session& s, const std::string& payload);
    void cmdLiveMove(Session& s, const std::string& payload);
    void cmdLiveResign(Session& s, const std::string& payload);
    void cmdLiveDrawAccept(Session& s, const std::string& payload);
    void cmdLiveStop(Session& s, const std::string& payload);
    LiveGame* liveGameOf(const std::string& nick);
    void endLiveGame(LiveGame* game, const std::string& result, int reason);
    void setLiveFlag(const std::string& nick, char flag);
    void checkLiveClocks();
    void leaveLive(const std::string& nick);
    // Members following a live game get its moves and its end (livefollow.cpp).
    void liveFollowMove(LiveGame& game, const std::string& code);
    void liveFollowEnd(LiveGame& game, const std::string& result, int reason);

    Database& m_db;
    ServerClock& m_clock;
    ServerOptions m_options;
    QTcpServer m_server;
    std::map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::multimap<std::string, std::uint64_t> m_online; // lower-case nick -> session
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::uint64_t m_nextId = 1;
    std::map<std::string, int> m_sessionsPerAddress;
    std::map<std::string, LoginThrottle> m_nickThrottle;
    std::map<std::string, LoginThrottle> m_addressThrottle;
    // nick + "\n" + address of successful logins, with their time: the
    // member's own addresses pass a nick's delay that guessers caused.
    std::map<std::string, qint64> m_trustedAddresses;
    std::deque<WaitingLogin> m_waitingLogins;
    std::uint64_t m_loginArrivals = 0;
    int m_checksRunning = 0;
    double m_hashMsAverage = 0; // of the recent checks, on one thread
    QTimer* m_loginTimer = nullptr;
    QTimer* m_lateLoginTimer = nullptr;
    QThreadPool m_hashPool;
    QElapsedTimer m_monotonic;
    std::vector<std::unique_ptr<LiveChallenge>> m_liveChallenges;
    std::vector<std::unique_ptr<LiveGame>> m_liveGames;
    QTimer* m_liveClock = nullptr;
    std::int64_t m_nextLiveId = 1;
    std::string m_currentCommand; // for handlers that serve several commands
    struct ChatBucket {
        int tokens = 0;
        qint64 sinceMs = 0;
    };
    std::map<std::string, ChatBucket> m_chatBuckets; // lower-case nick
};

} // namespace qv::server
