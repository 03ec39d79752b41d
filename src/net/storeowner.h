#pragma once

// The Qt side of the local store: the one place that changes the lists
// prepared offline and saves them, and says so with `changed`, so that the
// game list, the challenge list and the mail window refresh themselves.

#include "net/nettypes.h"
#include "store/storeerror.h"

#include <QList>
#include <QObject>
#include <QString>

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
    // Announces lists changed in memory by the caller (game records).
    void announce(QList<StoreList> lists) { Q_EMIT changed(lists); }

Q_SIGNALS:
    void changed(const QList<qv::net::StoreList>& lists);

private:
    qv::store::TLocalStore& m_store;
    qv::store::TMailStore* m_mail = nullptr;
    qv::store::TPinboard* m_pinboard = nullptr;
};

// The list a store tag stands for.
StoreList storeListOfTag(std::string_view tag);

} // namespace qv::net
