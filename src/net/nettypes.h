#pragma once

// The small value types the connection and the session services hand to
// windows: job names, the link state, message codes and parsed frames.

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace qv::net {

// The jobs of the connection. The numbers are the ones the trace and the
// server's operators know.
enum class Task : int {
    Idle = 0,
    LoginCheck = 1,
    Chat = 2,
    Sync = 3,
    UserSearch = 4,
    SendChallenge = 5,
    SendNow = 7,
    NewMove = 8,
    Answers = 9,
    Mail = 10,
    GameSearch = 11,
    ViewGame = 12,
    Challenges = 13,
    AbortGame = 14,
    OpenChallenges = 15,
    AcceptOpenChallenge = 16,
    VacationList = 17,
    Vacation = 18,
    FetchProfile = 19,
    SaveProfile = 20,
    MailFetch = 21,
    LiveGameList = 22,
    FollowLive = 23,
    NewWatched = 24,
    ClaimThinkTime = 25,
    FetchTemplates = 26,
    SaveTemplates = 27,
    AfterSendNow = 28,
    ThemeSearch = 29,
    RatingList = 30,
    MailStatus = 31,
    ThinkTimeLog = 32,
    UserDetails = 33,
};

enum class ConnState {
    Closed,   // closed, or connected and waiting for the greeting
    Answered, // greeting answered, waiting for "OK"
    Accepted, // frames flow
};

// A text for the user as a language key with what fills it: the window
// looks the key up, puts `arg` into its "%s"/"%d" (or after it; looked up
// too when `argIsKey`) and appends `extra` as it stands. Keys the table
// lacks show as they are, which is how the fixed German texts travel.
struct NetText {
    QString key;
    QString arg;
    QString extra;
    bool argIsKey = false;
    bool operator==(const NetText&) const = default;

    // The text of a language key, with what fills its placeholder.
    static NetText of(const char* key, const QString& arg = {})
    {
        return {QString::fromLatin1(key), arg, {}};
    }
};

// One inbound command: the code and its payload, with the field splitter.
struct Frame {
    QString code;
    QString payload;
    // Field n (from 1) of the payload split at ";", a backslash keeping a
    // ";" in its field; empty beyond the end.
    QString field(int n) const;
    QString trimmedField(int n) const { return field(n).trimmed(); }
};

// The account line of the first login of a run ("-1" means unlimited).
struct AccountInfo {
    QString gameLicences;
    QString tournamentLicences;
    QString memberUntil;
};

// The lists of the local store that change together.
enum class StoreList {
    OwnGames,
    WatchedGames,
    QueuedMoves,
    QueuedSequences,
    Answers,
    IncomingChallenges,
    OwnChallenges,
    PinboardOut,
    Mail,
    Pinboard,
};

// An own correspondence game whose moves were just fetched, after a push
// or in a synchronisation: what changed since the fetch before.
struct OwnGameUpdate {
    QString gameId;
    QString opponent;
    int previousPlies = 0; // plies at the fetch before (0: never fetched)
    int plies = 0;
    bool myMove = false;      // the user is to move now
    QString lastMove;         // move text of the last ply, German piece letters
    bool drawOffered = false; // the opponent offers a draw (state "R")
    bool ended = false;       // the game ended since the fetch before
    QString result;
    bool rapid = false;
};

// A private mail the store took in as new.
struct MailNotice {
    QString id;
    QString from;
    QString subject;
};

} // namespace qv::net

Q_DECLARE_METATYPE(qv::net::Task)
Q_DECLARE_METATYPE(qv::net::ConnState)
Q_DECLARE_METATYPE(qv::net::NetText)
Q_DECLARE_METATYPE(qv::net::StoreList)
Q_DECLARE_METATYPE(qv::net::OwnGameUpdate)
Q_DECLARE_METATYPE(qv::net::MailNotice)

namespace qv::net {

// The text in the user's language, for windows and the console: the key
// looked up, its argument put into the "%s"/"%d" placeholder (or appended
// after a blank), then the extra text as it stands.
QString renderNetText(const NetText& text);

// The account line of the first login in the user's language: "benutzer"
// nick: licences ("unbegrenzt" for -1) and, when given, "mitgliedbis".
QString renderAccountLine(const QString& nick, const AccountInfo& info);

} // namespace qv::net
