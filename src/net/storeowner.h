#pragma once

// The Qt side of the local store: the one place that changes the lists
// prepared offline and saves them, and says so with `changed`, so that the
// game list, the challenge list and the mail window refresh themselves.

#include "net/nettypes.h"
#include "store/storeerror.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>
#include <string_view>

namespace qv::store {
class TLocalStore;
class TMailStore;
class TPinboard;
} // namespace qv::store

namespace qv::net {

class StoreOwner : public QObject {
    Q_OBJECT
public:
    explicit StoreOwner(qv::store::TLocalStore& store, QObject* parent = nullptr);
    ~StoreOwner() override;

    qv::store::TLocalStore& store() { return m_store; }
    const qv::store::TLocalStore& store() const { return m_store; }
    qv::store::TMailStore* mail() const { return m_mail; }
    qv::store::TPinboard* pinboard() const { return m_pinboard; }
    void setMail(qv::store::TMailStore* mail) { m_mail = mail; }
    void setPinboard(qv::store::TPinboard* pinboard) { m_pinboard = pinboard; }

    // --- what windows and the connection prepare or settle
    // A move line ("id;..."), queued for the next send.
    void queueMove(const std::string& line);
    // Every queued move of the game; true when there was one.
    bool dropQueuedMoves(std::string_view gameId);
    // The first queued move (the server refused it); its game id or "".
    std::string dropFirstQueuedMove();
    void queueSequence(const std::string& line);
    bool dropQueuedSequence(std::string_view gameId);
    // "J" + line accepts, "N" + line declines a challenge.
    void queueAnswer(const std::string& line);
    void clearAnswers();
    // A pinboard note for the next full sync; Refused when it is empty or
    // the store's limit of waiting notes is reached.
    qv::store::StoreError queueNote(std::string_view text);
    void clearNotes();
    void clearChallenges();
    void addIncomingChallenge(const std::string& line);
    void addOwnChallenge(const std::string& line);

    // Saves the list of tag (as TLocalStore::save) and announces it; a
    // failed save is traced and returned.
    qv::store::StoreError save(std::string_view tag);
    // Writes the whole file now.
    qv::store::StoreError writeFile();
    // A save of tag that may wait a little: a synchronisation changes one
    // game record after another, and writing the whole file after each of
    // them made a first sync grow with the square of the games. The file is
    // written once the pending changes are some multiple of the last write's
    // duration old (so writing never takes more than a small share of the
    // time), and at the latest by flush(). What a broken link must keep is
    // kept all the same: the moves are in their own files, written at once,
    // and a game whose record change was still waiting is fetched again by
    // the next synchronisation. `changed` waits with the write, so a list
    // refreshes once per write instead of once per game.
    // filesToSync: the caller wrote files with Durability::Deferred that
    // must be on the disk before the store that counts on them.
    void saveSoon(std::string_view tag, bool filesToSync = false);
    // Writes what saveSoon left waiting, if anything (end of a job, a lost
    // link, the end of the program).
    void flush();
    bool savePending() const { return m_pendingTags != 0; }
    // Announces lists changed in memory by the caller (game records).
    void announce(QList<StoreList> lists) { Q_EMIT changed(lists); }

Q_SIGNALS:
    void changed(const QList<qv::net::StoreList>& lists);

private:
    qv::store::TLocalStore& m_store;
    unsigned m_pendingTags = 0; // bit per StoreList
    bool m_filesToSync = false;
    QTimer m_flushTimer;
    qint64 m_lastWriteMs = 0;
    qv::store::TMailStore* m_mail = nullptr;
    qv::store::TPinboard* m_pinboard = nullptr;
};

// The list a store tag stands for.
StoreList storeListOfTag(std::string_view tag);

} // namespace qv::net
