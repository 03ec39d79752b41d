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
#include "servclock.h"
#include "wire.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <cstdint>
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
    std::int64_t finishedGameDays = 30; // a finished game stays in the header run
    // A client that stops reading while the server keeps writing (chat,
    // pushes) is dropped before its unsent bytes grow without bound.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    bool verbose = false;
};

class GameServer : public QObject {
    Q_OBJECT
public:
    GameServer(Database& db, ServerClock& clock, ServerOptions options = {},
               QObject* parent = nullptr);
    ~GameServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }

private:
    struct Session;
    using Handler = void (GameServer::*)(Session&, const std::string&);

    void onNewConnection();
    void onReadyRead(std::uint64_t id);
    void onDisconnected(std::uint64_t id);
    void processFrames(Session& s);
    void handleFrame(Session& s, const std::string& text);
    void send(Session& s, const std::string& text);
    void sendTo(const std::string& nick, const std::string& text);
    bool isOnline(const std::string& nick) const;
    void drop(Session& s, const char* why);
    Session* find(std::uint64_t id);
    void log(const std::string& line) const;

    // Login and link control.
    void cmdLogin(Session& s, const std::string& payload);
    void finishLogin(std::uint64_t id, std::string nick, bool ok, bool admin);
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

    enum class MoveVerdict { Accepted, Rejected, GameOver };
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
    void cmdMailFetchDelete(Session& s, const std::string& payload);
    void cmdMailRead(Session& s, const std::string& payload);
    void cmdMailStatus(Session& s, const std::string& payload);
    void deliverMail(const std::string& sender, const std::string& recipient,
                     const std::string& subject, const std::string& body);
    void cmdPinboardSend(Session& s, const std::string& payload);
    void cmdPinboardFetch(Session& s, const std::string& payload);
    void cmdEnterChat(Session& s, const std::string& payload);
    void cmdSay(Session& s, const std::string& payload);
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
    void cmdLiveList(Session& s, const std::string& payload);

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

    Database& m_db;
    ServerClock& m_clock;
    ServerOptions m_options;
    QTcpServer m_server;
    std::map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::multimap<std::string, std::uint64_t> m_online; // lower-case nick -> session
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::uint64_t m_nextId = 1;
    std::vector<std::unique_ptr<LiveChallenge>> m_liveChallenges;
    std::vector<std::unique_ptr<LiveGame>> m_liveGames;
    QTimer* m_liveClock = nullptr;
    std::string m_currentCommand; // for handlers that serve several commands
};

} // namespace qv::server
