#pragma once

// The session services: the protocol as windows see it, one QObject per
// area. Each owns the request texts of its area and turns the replies into
// typed signals that any number of windows may connect to; a request slot
// carries its own arguments and queues its job on the connection. Nothing
// here waits or asks: a question for the user is a signal, and the answer
// comes back through a slot.
//
// Rows of lists arrive as the protocol's typed messages.

#include "net/nettypes.h"
#include "protocol/messages.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qv::app {
struct AppState;
}

namespace qv::net {

class TfrmSok;

// All fields of a payload split at ";" (escapes removed).
QStringList splitFields(const QString& payload);

// --- session: connect, login, synchronisation, status lines ---------------
class SessionService : public QObject {
    Q_OBJECT
public:
    SessionService(TfrmSok& sok, QObject* parent = nullptr);
    TfrmSok& connection() { return m_sok; }
    bool isConnected() const;
    bool isLoggedIn() const;

public Q_SLOTS:
    void connectAndSync();
    void shortSync();
    void disconnectFromServer();
    // The welcome dialog's check of a nickname and password (job 1);
    // answered by loginCheckFinished.
    void testLogin(const QString& nick, const QString& password);
    // The answer to incomingChallengesWaiting.
    void incomingChallengesAnswered(bool answeredAny);

Q_SIGNALS:
    void connectedChanged(bool connected);
    void loggedInChanged(bool loggedIn);
    void syncFinished();
    void endpointsExhausted();
    void statusLine(const qv::net::NetText& text);
    void statusAppend(const qv::net::NetText& text);
    void statusFinished();
    void statusClosed();
    void message(const qv::net::NetText& text);
    void serverNotice(const QString& text);
    void accountInfo(const qv::net::AccountInfo& info);
    void newVersionOffered();
    void loginCheckFinished(bool ok, const qv::net::NetText& text);
    void storedLoginRefused();
    void terminateRequested(int exitCode);
    void incomingChallengesWaiting();
    void newChallengesWaiting();
    void chatJoinOffered();

private:
    TfrmSok& m_sok;
};

// --- correspondence games and watching ------------------------------------
// A game the server found by id (GFE codes 0 and 3), in the order the view
// is opened with.
struct FetchedGame {
    QString first;  // field 5
    QString second; // field 4
    QString third;  // field 3
    QString fourth; // field 2
};

class GameService : public QObject {
    Q_OBJECT
public:
    GameService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    // Sends the queued sequences and moves now and fetches what changed (job 7).
    void sendNow();
    void watchGame(const QString& id);                 // silent without login
    void stopWatching(const QString& id, bool remove); // "GVW3;" when remove, else "GVW2;"
    void fetchGame(const QString& id);
    void viewServerGame(const QString& id);
    void abortGame(const QString& id);
    void claimThinkTime(const QString& id);
    void requestThinkTimeLog(const QString& id);

Q_SIGNALS:
    void gameMovesArrived(const QString& gameId, bool own);
    // The moves of an own game were fetched (push or sync), once per fetch,
    // just before gameMovesArrived.
    void ownGameUpdated(const qv::net::OwnGameUpdate& update);
    void gameFetched(const qv::net::FetchedGame& game);
    void gameFetchFailed(const qv::net::NetText& reason);
    // The server's answer to abortGame: accepted means the game has ended.
    void abortAnswered(bool accepted);
    // The lines of a watched game being loaded (PSZ), then its end (PSX).
    void serverGameText(const qv::protocol::reply::ServerGameLine& line);
    void serverGameLoaded();
    void thinkTimeLogLine(const qv::protocol::reply::ThinkTimeLogLine& line);
    // The request got no reply in time; the link was closed (see
    // TfrmSok::jobTimedOut) and the request is not repeated.
    void requestTimedOut();

private:
    TfrmSok& m_sok;
};

// --- live games and live challenges ----------------------------------------
struct LiveChallenge {
    QString challenger;
    QString colour; // the upper-cased first letter
    QString startPosition;
    bool chess960 = false;
    QString description;
};

struct LiveStart {
    QString opponent;
    bool iAmWhite = false;
    QString backRank;
    bool chess960 = false;
    int seconds = 0;
    QString payload; // kept whole for the outgoing-challenge dialog
};

// One live move line (ZUG from the opponent, ZKO the echo of one's own).
struct LiveMove {
    QStringList fields;
};

class LiveService : public QObject {
    Q_OBJECT
public:
    LiveService(qv::app::AppState& app, TfrmSok& sok, QObject* parent = nullptr);
    bool challengePending() const;

    // The text of a live move: "ZUG" + from;to;promotion;flags;
    static QString zugText(int from, int to, const QString& promotion, bool check, bool mate,
                           bool stalemate, bool drawOffer);

public Q_SLOTS:
    void sendMove(int from, int to, const QString& promotion, bool check, bool mate, bool stalemate,
                  bool drawOffer);
    void resign();
    void acceptDraw();
    void stopGame();
    void endGame();
    void challenge(const QString& kind, const QString& nick, int first, int second, int third,
                   bool flag, const QString& text);
    void withdrawChallenge();
    void acceptChallenge(const QString& text);
    void declineChallenge(const QString& text);
    // The main window's live-challenge box: kept in the settings and, while
    // logged in, told to the server.
    void setAcceptsLiveChallenges(bool on);
    void requestLiveGames();
    void followLiveGame(const QString& id);
    void liveGameClosed(const QString& id);

Q_SIGNALS:
    void challengeReceived(const qv::net::LiveChallenge& challenge);
    void challengeWithdrawn();
    void gameStarted(const qv::net::LiveStart& start);
    void challengeDeclined(const QString& first, const QString& second);
    void opponentMoved(const QString& moveLine);
    void ownMoveConfirmed(const QString& moveLine);
    void gameStopped();
    void gameEnded(const QString& result, int reason);
    // A followed game's LIS lines, as fields: kind 2 the whole game with
    // its clocks after every move, kind 4 its end.
    void observed(const QString& gameId, int kind, const QStringList& fields);
    // LIS kind 1: a row of the live game list (an empty id ends it).
    void liveGameRow(const qv::protocol::reply::LiveGameLine& row);
    // The request got no reply in time; the link was closed (see
    // TfrmSok::jobTimedOut) and the request is not repeated.
    void requestTimedOut();

private:
    qv::app::AppState& m_app;
    TfrmSok& m_sok;
};

// --- chat and user list -----------------------------------------------------
// One row of the user list. The live state is "G" playing, "J" accepts live
// challenges, "N" does not (anything else as received).
struct ChatUser {
    QString live;
    QStringList fields; // fields 2 to 5 trimmed; the nickname is the second
    QString nick() const { return fields.value(1); }
};

class ChatService : public QObject {
    Q_OBJECT
public:
    ChatService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    void enterChat();
    void say(const QString& text);
    void requestUserDetails(const QString& nick);
    // The live-challenge box switched while connected: "CHSW" / "CHSN".
    void setLiveChallenges(bool accept);

Q_SIGNALS:
    void chatLine(const QString& line);
    void userListCleared();
    void userJoined(const qv::net::ChatUser& user);
    void userLeft(const QString& nick);
    void userLiveChanged(const QString& nick, const QString& live);
    void userRoomChanged(const QString& nick, const QString& room);
    // NICK=, VNAME=, NAME=, ELO=, ELOP=, SKYPE=, TITEL= lines.
    void userDetails(const QStringList& lines);

private:
    TfrmSok& m_sok;
};

// --- mail and pinboard -------------------------------------------------------
class MailService : public QObject {
    Q_OBJECT
public:
    MailService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    // Sends the outgoing mail and fetches the new (job 10).
    void sendAndReceive();
    // Asks for the read state of sent mails (job 31).
    void requestStatus(const QString& ids);

Q_SIGNALS:
    void mailChanged();
    void pinboardChanged();
    // One per mail the store took in as new; mailChanged follows at the end
    // of the transfer.
    void mailReceived(const qv::net::MailNotice& mail);
    // The server answered the read-state request (the store took it in).
    void readStatusArrived();
    // The request got no reply in time; the link was closed (see
    // TfrmSok::jobTimedOut) and the request is not repeated.
    void requestTimedOut();

private:
    TfrmSok& m_sok;
};

// --- challenges and open challenges ----------------------------------------
// A correspondence challenge to the user, as a fetch of the challenges lists it.
struct IncomingChallenge {
    QString nick;
    QString id;   // the challenge id, without its padding
    QString text; // the challenger's greeting
};

class ChallengeService : public QObject {
    Q_OBJECT
public:
    ChallengeService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    void fetchChallenges();
    // Sends the queued answers and runs a short synchronisation (job 9).
    void sendAnswers();
    void sendChallenge(const QString& text);
    void searchUsers(const QString& text);
    void requestOpenChallenges(const QString& text);
    void acceptOpenChallenge(const QString& text);

Q_SIGNALS:
    void challengesFetched();
    // Every challenge to the user a fetch lists (known ones again), then the
    // end of the list.
    void incomingChallenge(const qv::net::IncomingChallenge& challenge);
    void challengeListEnded();
    void userFound(const qv::protocol::reply::UserFound& user);
    void userSearchFinished();
    void openChallenge(const qv::protocol::reply::OpenChallenge& challenge);
    void openChallengePages(int pages);
    void openChallengesFinished();
    // The reply to a sent challenge, a game abort or claim, an accepted open
    // challenge: the text the sending dialog shows.
    void sendingReply(const qv::net::NetText& text);
    // The request got no reply in time; the link was closed (see
    // TfrmSok::jobTimedOut) and the request is not repeated.
    void requestTimedOut();

private:
    TfrmSok& m_sok;
};

// --- game search, user information, vacation -------------------------------
class SearchService : public QObject {
    Q_OBJECT
public:
    SearchService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    void searchGames(const QString& text);
    void searchThemes(const QString& text);
    void requestRatingList(const QString& text);
    void requestUserInfo(const QString& nick);
    void requestVacations();
    void sendVacation(const QString& text);

Q_SIGNALS:
    // Rows of the game search, the themes and the rating list.
    void gameRow(const qv::protocol::reply::GameRow& row);
    void themeRow(const qv::protocol::reply::ThemeRow& row);
    void ratingRow(const qv::protocol::reply::RatingRow& row);
    // code is the reply's kind: PSA, THA or RLA page counts; PSN, PSE, THE,
    // RLE, PSX ends.
    void searchPages(const QString& code, int pages);
    void searchEnded(const QString& code);
    // The user information window's profile, statistics and end.
    void userProfile(const qv::protocol::reply::UserInfoProfile& profile);
    void userStats(const qv::protocol::reply::UserInfoStats& stats);
    void userInfoEnd(const qv::protocol::reply::UserInfoEnd& end);
    void vacationRow(const QString& code, const QStringList& fields);
    void vacationReply(bool accepted, const qv::net::NetText& text);
    // The request got no reply in time; the link was closed (see
    // TfrmSok::jobTimedOut) and the request is not repeated.
    void requestTimedOut();

private:
    TfrmSok& m_sok;
};

// --- profile and mail templates ----------------------------------------------
struct MailTemplateRow {
    QString eventName;
    int event = 0;
    int withPgn = 0;
    int chosenTemplate = 0;
};

class ProfileService : public QObject {
    Q_OBJECT
public:
    ProfileService(TfrmSok& sok, QObject* parent = nullptr);

public Q_SLOTS:
    void fetchProfile();
    void saveProfile(const QString& text);
    void fetchTemplates();
    void saveTemplates(const QString& text);

Q_SIGNALS:
    void profileReceived(const QStringList& fields);
    // CHO (saved, the link closes) or CHP (refused: wrong password).
    void profileSaved(bool ok, const qv::net::NetText& text);
    void templatesSaved();
    // MVX: every row of the notification choices has arrived.
    void templateListEnded();
    void templateRow(const qv::net::MailTemplateRow& row);
    void templateInfo(int event, int templateNo, const QString& templateName);
    // The request could not be sent (no link, or it waited too long).
    void requestDropped();

private:
    TfrmSok& m_sok;
};

} // namespace qv::net

Q_DECLARE_METATYPE(qv::net::AccountInfo)
Q_DECLARE_METATYPE(qv::net::FetchedGame)
Q_DECLARE_METATYPE(qv::net::LiveChallenge)
Q_DECLARE_METATYPE(qv::net::LiveStart)
Q_DECLARE_METATYPE(qv::net::ChatUser)
Q_DECLARE_METATYPE(qv::net::MailTemplateRow)
Q_DECLARE_METATYPE(qv::net::IncomingChallenge)
Q_DECLARE_METATYPE(qv::protocol::reply::ThinkTimeLogLine)
Q_DECLARE_METATYPE(qv::protocol::reply::LiveGameLine)
Q_DECLARE_METATYPE(qv::protocol::reply::ServerGameLine)
Q_DECLARE_METATYPE(qv::protocol::reply::UserFound)
Q_DECLARE_METATYPE(qv::protocol::reply::OpenChallenge)
Q_DECLARE_METATYPE(qv::protocol::reply::GameRow)
Q_DECLARE_METATYPE(qv::protocol::reply::ThemeRow)
Q_DECLARE_METATYPE(qv::protocol::reply::RatingRow)
Q_DECLARE_METATYPE(qv::protocol::reply::UserInfoProfile)
Q_DECLARE_METATYPE(qv::protocol::reply::UserInfoStats)
Q_DECLARE_METATYPE(qv::protocol::reply::UserInfoEnd)
