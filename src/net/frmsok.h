#pragma once

// The connection to the game server: one TCP link at a time, its handshake,
// framing and keep-alive (frmsok.cpp); the inbound command table
// (frmsok_dispatch.cpp); and the jobs with the synchronisation sequence
// (frmsok_jobs.cpp).
//
// Everything runs on the thread of the event loop and nothing here waits:
// one job owns the link at a time (`task()`), the others wait in a queue and
// start when it ends. A job that waited for more than a minute is dropped
// with "errsync"; a lost link empties the queue.
//
// The connection knows no windows. It keeps the store in step with the
// server and says what happened through signals; the session services of
// services.h turn the rest of the protocol into typed requests and signals.

#include "net/nettypes.h"
#include "net/soktimer.h"
#include "net/zovpuffer.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QTcpSocket>

namespace qv::app {
struct AppState;
}
namespace qv::store {
class TLocalStore;
class TMailStore;
class TPinboard;
} // namespace qv::store

namespace qv::net {

class Socks4Handshake;
class IcmpProbe;
class StoreOwner;

// Indexes of the synchronisation flags.
enum SyncFlag : int {
    kSyncMoves = 0,        // send ZAU
    kSyncConditionals = 1, // send EZA
    kSyncPinboard = 2,     // send PAU, fetch the pinboard
    kSyncMailFetch = 3,
    kSyncMailSend = 4,
    kSyncChallenges = 5,
    kSyncDelMailOn = 6,
    kSyncDelMailOff = 7,
    kSyncAnswers = 8, // send ANT
    kSyncOwnHeaders = 9,
    kSyncMoveFetch = 10,
    kSyncWatchHeaders = 11,
    kSyncFlagCount = 12,
};

using SyncFlags = std::array<bool, kSyncFlagCount>;

class TfrmSok : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncTimeoutMs = 30000;
    static constexpr int kReconnectMs = 1000;
    static constexpr int kAntiIdleMs = 240000;
    static constexpr int kReadChunk = 8190;
    // A queued job is dropped after this many seconds of waiting.
    static constexpr int kMaxLinkWaits = 61;

    using Handler = std::function<void(const Frame&)>;

    // timers may be null (QTimer-backed timers); a factory passed in must
    // outlive the connection. The store owner announces every change the
    // connection makes to the store; without one the connection makes its
    // own, silent to nobody.
    TfrmSok(qv::app::AppState& app, qv::store::TLocalStore& store, TimerFactory* timers = nullptr,
            QObject* parent = nullptr);
    ~TfrmSok() override;

    // --- wiring
    void setMailStore(qv::store::TMailStore* mail);
    void setPinboard(qv::store::TPinboard* pinboard);
    StoreOwner& storeOwner() { return *m_storeOwner; }
    // The welcome dialog's nickname and password for the login check (job 1),
    // each already cut to 15 characters.
    void setLoginCheckCredentials(const QString& nick, const QString& password);
    // Plays notification signal n; the default plays it as the settings say.
    void setSignalPlayer(std::function<void(int n)> player) { m_playSignal = std::move(player); }
    // Adds a handler for an inbound command; handlers of one code run in the
    // order they were added, after the connection's own.
    void route(const QString& code, Handler handler);

    // --- state
    ConnState connState() const { return m_connState; }
    bool isConnected() const { return m_connState == ConnState::Accepted; }
    Task task() const { return m_task; }
    bool loggedIn() const { return m_loggedIn; }
    bool challengePending() const { return m_challengePending; }
    const SyncFlags& syncFlags() const { return m_syncFlags; }
    const QStringList& moveLines() const { return m_moveLines; }
    const QString& currentGameId() const { return m_currentGameId; }
    // Jobs waiting for the link, oldest first.
    std::vector<Task> queuedJobs() const;
    // How often a frame arrived while another was being handled; stays 0.
    int dispatchReentries() const { return m_reentries; }
    // For fuzzing and tests that start in the middle of a conversation.
    void forceState(ConnState state, Task task);
    void forceState(ConnState state, Task task, bool loggedIn);

    int ServerIndex = 0;
    bool DialledByUs = false;
    int OwnGameCursor = 0;
    int WatchGameCursor = 0;
    // Ids still expected in a watched-games header run.
    QStringList WatchWorkList;
    // Every status, error and state change of the link.
    QStringList connectionLog;
    // User details by nickname: the lines "NICK=", "VNAME=", ... of GUD.
    QMap<QString, QStringList> UserDetails;
    ZovPuffer zovpuffer;

    SokTimer& tmSynctimeout() { return *m_tmSynctimeout; }
    SokTimer& tmreconnect() { return *m_tmreconnect; }
    SokTimer& tmAntiIdle() { return *m_tmAntiIdle; }
    SokTimer& tmJobQueue() { return *m_tmJobQueue; }
    SokTimer& tmReply() { return *m_tmReply; }
    // The jobs of a single request that hold the link until their reply.
    static bool waitsForReply(Task task);

    // --- jobs
    // Starts a job now when the link is free, else queues it. `step` is what
    // a single-request job sends when it gets the link; it captures the
    // request's own arguments, so nothing has to be asked for later.
    void Tu(Task task, std::function<void()> step = {});
    // Ends the running job; the next queued one starts.
    void endJob() { setTaskIdle(); }
    // Ends the running job and closes the link, as the server's own closing
    // replies do; queued jobs are dropped first, so none starts on a link
    // that is going.
    void closeLink();
    // Shows "errangem" and returns false without a login.
    bool requireLogin();

    // --- the link
    void DoConnect();
    void ConnectNachDFU();
    void DoRealConnect();
    // Frames and sends one text; false (and nothing sent) when there is no
    // link or the text is longer than the frame limit.
    bool Sende(const QString& text);
    void trenn();
    // Handler of tmreconnect and tmSynctimeout: the next endpoint, or the end.
    void nextEndpoint();
    // One receive event's bytes, through the handshake states and reassembly.
    void receiveChunk(const QByteArray& chunk);
    // The host and port DoRealConnect uses for the endpoint at ServerIndex.
    QPair<QString, quint16> currentEndpoint() const;
    QTcpSocket* socket() const { return m_socket; }

    // --- dispatch
    void HandleCMD(const QString& frameText);

    // --- synchronisation
    void NextStep();
    // Plans the flags (full or short) and starts job 3.
    void synce(bool shortSync);
    void planSync(bool shortSync);
    // Requests the moves of the next game that needs them; false when none is left.
    bool GetZuegeProcReady(bool all);
    void AnfAntworten();
    void SendePrv();
    void GetPrv();
    // The answer to incomingChallengesWaiting: true when the user answered
    // any of them (then job 9 sends the answers).
    void incomingChallengesAnswered(bool answered);

    // The login frame: "CON" + nick and password, each padded to 15.
    static QString loginFrame(const QString& nick, const QString& password);

Q_SIGNALS:
    void connStateChanged(qv::net::ConnState state);
    void connectedChanged(bool connected);
    void loggedInChanged(bool loggedIn);
    void taskChanged(qv::net::Task task);
    // A job's task returned to idle.
    void taskEnded();
    // A queued job never got the link, or the link was lost before it did.
    void jobDropped(qv::net::Task task);
    // A job waited longer than the reply time-out for its reply: the link
    // was closed, so that a late reply cannot be taken for the next job's.
    void jobTimedOut(qv::net::Task task);
    // A full synchronisation reached its end.
    void syncFinished();
    // Every endpoint failed, or the host never answered the reachability
    // probe ("Verbindungsfehler").
    void endpointsExhausted();
    // Every inbound command code, after it was handled.
    void commandHandled(const QString& code, const QString& payload);

    // The status window: replace the line, add to it, offer OK, close.
    void statusLine(const qv::net::NetText& text);
    void statusAppend(const qv::net::NetText& text);
    void statusFinished();
    void statusClosed();
    // A message for a message box.
    void message(const qv::net::NetText& text);
    // A notice of the server (its own words).
    void serverNotice(const QString& text);
    // The account details of the first login of a run.
    void accountInfo(const qv::net::AccountInfo& info);
    // The server offers a new version; the answer is the receiver's.
    void newVersionOffered();
    // The end of the login check of the welcome dialog.
    void loginCheckFinished(bool ok, const qv::net::NetText& text);
    // The stored login was refused; nick and password are cleared and the
    // program must end after writing the preferences.
    void storedLoginRefused();
    // The server ordered the program to end.
    void terminateRequested(int exitCode);
    // At the end of a full synchronisation while challenges wait for an
    // answer: show them and call incomingChallengesAnswered. Unanswered
    // when nobody listens.
    void incomingChallengesWaiting();
    // Challenges wait and the user did not answer them now.
    void newChallengesWaiting();
    // The chat may be entered by hand (AutoChat off).
    void chatJoinOffered();
    // A fetch of the challenges alone ended (job 13).
    void challengesFetched();
    // The moves of a game changed while connected (own or watched).
    void gameMovesArrived(const QString& gameId, bool own);
    // The same for an own game, with what changed (before gameMovesArrived).
    void ownGameFetched(const qv::net::OwnGameUpdate& update);
    // A mail the store took in as new.
    void mailReceived(const qv::net::MailNotice& mail);

private:
    // frmsok.cpp
    void createSocket();
    void closeSocket();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onStateChanged(int state);
    void onSocksEstablished(const QByteArray& rest);
    void onSocksFailed(const QString& message);
    void onProbeResult(bool reached);
    void onAntiIdle();
    void onJobQueueTick();
    void onReplyTick();
    void replyTimedOut();
    // Arms the reply time-out when the running job now waits for its reply.
    void awaitReply();
    void startProbe();
    void acceptLogin();
    bool sendRaw(const QByteArray& bytes);
    bool sendTraced(const QString& text, const QString& traceText);
    void logLine(const QString& line);
    void setTask(Task task);
    void setTaskIdle();
    void setConnState(ConnState state);
    void setLoggedIn(bool in);
    void startNextJob();
    void dropQueuedJobs();

    // frmsok_dispatch.cpp
    void installHandlers();
    void dispatch(const Frame& frame);
    void handleGameEnd(const Frame& frame, bool own);
    void handleCOK(const Frame& frame);
    void handleLoginRefused(bool wrongPassword);
    void handleNewMove(const Frame& frame, bool own);
    void ServerOrder(const Frame& frame);

    // frmsok_jobs.cpp
    void stepSync();
    void finishSync();
    void afterChallenges();
    void stepSendNow();
    void stepAfterSendNow();
    void status(const char* key, const QString& arg = {});
    void playSignal(int n);

    struct QueuedJob {
        Task task;
        std::function<void()> step;
        int waits = 0;
    };

    qv::app::AppState& m_app;
    qv::store::TLocalStore& m_store;
    qv::store::TMailStore* m_mail = nullptr;
    qv::store::TPinboard* m_pinboard = nullptr;
    std::unique_ptr<StoreOwner> m_storeOwner;

    std::unique_ptr<TimerFactory> m_ownTimers;
    std::unique_ptr<SokTimer> m_tmSynctimeout;
    std::unique_ptr<SokTimer> m_tmreconnect;
    std::unique_ptr<SokTimer> m_tmAntiIdle;
    std::unique_ptr<SokTimer> m_tmJobQueue;
    std::unique_ptr<SokTimer> m_tmReply; // one-second ticks while a reply is due
    int m_replyWaited = 0;

    ConnState m_connState = ConnState::Closed;
    Task m_task = Task::Idle;
    bool m_loggedIn = false;
    bool m_challengePending = false;
    SyncFlags m_syncFlags{};
    QStringList m_moveLines;
    QString m_currentGameId;
    std::deque<QueuedJob> m_queue;
    std::function<void()> m_jobStep;
    bool m_awaitingChallengeAnswer = false;

    QHash<QString, std::vector<Handler>> m_handlers;
    int m_dispatchDepth = 0;
    int m_reentries = 0;

    QPointer<QTcpSocket> m_socket;
    QPointer<Socks4Handshake> m_socks4;
    std::unique_ptr<IcmpProbe> m_probe;
    int m_probeCount = 0;
    bool m_tcpConnected = false;
    bool m_closingSocket = false;
    // trenn during a synchronisation start keeps job 3 for the next endpoint.
    bool m_syncRetryPending = false;
    bool m_versionAsked = false;
    QString m_checkNick;
    QString m_checkPassword;
    std::function<void(int)> m_playSignal;
    int m_lastSocketState = 0;
};

} // namespace qv::net
