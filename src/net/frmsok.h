#pragma once

// The connection to the game server: one TCP link at a time, its handshake,
// framing and keep-alive (frmsok.cpp); the inbound command dispatcher
// (frmsok_dispatch.cpp); and the numbered jobs with the synchronisation
// sequence and every outbound request (frmsok_jobs.cpp).
//
// Everything runs on the thread of the event loop. The waits of a job for the
// link (wartedasfreischleife) run a nested event loop, so frames keep being
// dispatched while a handler waits: one job owns the link at a time, which
// `Task` records, and that is the only guard.
//
// Windows are reached through the interfaces of sokinterfaces.h; without
// them the connection runs headless.

#include "net/soktimer.h"
#include "net/zovpuffer.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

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

class StatusSink;
class WaitDialog;
class NoticeWindow;
class WindowRoutes;
class Socks4Handshake;
class IcmpProbe;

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
    kSyncAnswers = 8,      // send ANT
    kSyncOwnHeaders = 9,
    kSyncMoveFetch = 10,
    kSyncWatchHeaders = 11,
    kSyncFlagCount = 12,
};

// Job numbers that the connection itself refers to.
enum SokTask : int {
    kTaskIdle = 0,
    kTaskLoginCheck = 1,
    kTaskChat = 2,
    kTaskSync = 3,
    kTaskSendNow = 7,
    kTaskNewMove = 8,
    kTaskAnswers = 9,
    kTaskMail = 10,
    kTaskChallenges = 13,
    kTaskMailFetch = 21,
    kTaskNewWatched = 24,
    kTaskAfterSendNow = 28,
};

// The three values of ConnState.
enum : int {
    kConnAccepted = 3,   // frames flow
    kConnAnswered = 1,   // greeting answered, waiting for "OK"
    kConnClosed = 2,     // closed, or connected and waiting for the greeting
};

class TfrmSok : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncTimeoutMs = 30000;
    static constexpr int kReconnectMs = 1000;
    static constexpr int kAntiIdleMs = 240000;
    static constexpr int kReadChunk = 8190;
    // wartedasfreischleife gives up after this many one-second waits.
    static constexpr int kMaxLinkWaits = 61;

    // timers may be null (QTimer-backed timers); a factory passed in must
    // outlive the connection.
    TfrmSok(qv::app::AppState& app, qv::store::TLocalStore& store, TimerFactory* timers = nullptr,
            QObject* parent = nullptr);
    ~TfrmSok() override;

    // --- wiring (null restores the silent default)
    void setStatusSink(StatusSink* sink);
    void setWaitDialog(WaitDialog* dialog);
    void setNoticeWindow(NoticeWindow* window);
    void setWindowRoutes(WindowRoutes* routes);
    void setMailStore(qv::store::TMailStore* mail) { m_mail = mail; }
    void setPinboard(qv::store::TPinboard* pinboard) { m_pinboard = pinboard; }
    // The welcome dialog's nickname and password for the login check (job 1),
    // each already cut to 15 characters.
    void setLoginCheckCredentials(const QString& nick, const QString& password);
    // How one 1000-ms wait of wartedasfreischleife is spent; the default runs
    // a nested event loop. Tests replace it.
    void setLinkWait(std::function<void(int ms)> wait) { m_linkWait = std::move(wait); }
    // Plays notification signal n; the default plays it as the settings say.
    void setSignalPlayer(std::function<void(int n)> player) { m_playSignal = std::move(player); }

    // --- state (named as the protocol's documents name them)
    int ConnState = kConnClosed;
    int Task = kTaskIdle;
    bool LoggedIn = false;
    bool ChallengePending = false;
    int ServerIndex = 0;
    bool DialledByUs = false;
    QString CurrentGameId;
    QStringList MoveLines;
    int OwnGameCursor = 0;
    int WatchGameCursor = 0;
    // Ids still expected in a watched-games header run.
    QStringList WatchWorkList;
    // Every status, error and state change of the link.
    QStringList connectionLog;
    std::array<bool, kSyncFlagCount> SyncFlags{};
    // User details by nickname: the lines "NICK=", "VNAME=", ... of GUD.
    QMap<QString, QStringList> UserDetails;
    ZovPuffer zovpuffer;

    SokTimer& tmSynctimeout() { return *m_tmSynctimeout; }
    SokTimer& tmreconnect() { return *m_tmreconnect; }
    SokTimer& tmAntiIdle() { return *m_tmAntiIdle; }

    // --- the link
    void Tu(int task);
    bool wartedasfreischleife(int wantedTask);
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

    // --- jobs and synchronisation
    void NextStep();
    // Plans the flags (full or short) and starts job 3.
    void synce(bool shortSync);
    void planSync(bool shortSync);
    // Requests the moves of the next game that needs them; false when none is left.
    bool GetZuegeProcReady(bool all);
    void AnfAntworten();
    void SendePrv();
    void GetPrv();

    // --- requests of windows; all check LoggedIn ("errangem") unless noted
    void LiveAufgabe();
    void RemisAnnahme();
    void GetUserInfo(const QString& nick);
    void Zug(int from, int to, const QString& promotion, bool check, bool mate, bool stalemate,
             bool drawOffer);
    void AnfrageJa(const QString& text);
    void AnfrageNo(const QString& text);
    void StopSpiel();
    void EndSpiel();
    void Anfrage(const QString& kind, const QString& nick, int first, int second, int third, bool flag,
                 const QString& text);
    void AnfrageAbbrechen();
    // "GVW2;" or, with mode 3, "GVW3;" + id; silent without login.
    void stopWatching(const QString& id, int mode);
    void watchGame(const QString& id);                   // silent without login
    void fetchGame(const QString& id);
    void chatLine(const QString& text);
    void liveGameClosed(const QString& id);              // no login check

    // The text Zug sends, for the live window and tests.
    static QString zugText(int from, int to, const QString& promotion, bool check, bool mate,
                           bool stalemate, bool drawOffer);
    // The login frame: "CON" + nick and password, each padded to 15.
    static QString loginFrame(const QString& nick, const QString& password);

Q_SIGNALS:
    // A full synchronisation reached its end (rule 11).
    void syncFinished();
    // Every endpoint failed, or the host never answered the reachability
    // probe ("Verbindungsfehler").
    void endpointsExhausted();
    void loggedInChanged(bool loggedIn);
    // A job's Task returned to 0.
    void taskEnded();
    // Every inbound command code, after it was handled.
    void commandHandled(const QString& code, const QString& payload);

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
    void startProbe();
    void acceptLogin();
    bool sendRaw(const QByteArray& bytes);
    bool sendTraced(const QString& text, const QString& traceText);
    void logLine(const QString& line);
    QString lookup(const char* key) const;
    void message(const QString& text);
    void setTaskIdle();

    // frmsok_dispatch.cpp
    void handleGameEnd(const QString& payload, bool own);
    void handleCOK(const QStringList& f);
    void handleLoginRefused(bool wrongPassword);
    void ServerOrder(const QString& payload);
    bool handleMail(const QString& code, const QString& payload);
    bool handlePinboard(const QString& code, const QString& payload);
    void saveTag(const char* tag);

    // frmsok_jobs.cpp
    bool requireLogin();
    void stepSync();
    void runSingleRequest(int task, const QString& prefix);
    void finishSync();
    void stepSendNow();
    void stepAfterSendNow();
    void status(const QString& key, const QString& arg = {});
    void playSignal(int n);

    qv::app::AppState& m_app;
    qv::store::TLocalStore& m_store;
    qv::store::TMailStore* m_mail = nullptr;
    qv::store::TPinboard* m_pinboard = nullptr;

    std::unique_ptr<TimerFactory> m_ownTimers;
    std::unique_ptr<SokTimer> m_tmSynctimeout;
    std::unique_ptr<SokTimer> m_tmreconnect;
    std::unique_ptr<SokTimer> m_tmAntiIdle;

    std::unique_ptr<StatusSink> m_silentStatus;
    std::unique_ptr<WaitDialog> m_silentWait;
    std::unique_ptr<NoticeWindow> m_silentNotice;
    std::unique_ptr<WindowRoutes> m_silentRoutes;
    StatusSink* m_status;
    WaitDialog* m_wait;
    NoticeWindow* m_notice;
    WindowRoutes* m_routes;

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
    std::function<void(int)> m_linkWait;
    std::function<void(int)> m_playSignal;
    int m_lastSocketState = 0;
};

} // namespace qv::net
