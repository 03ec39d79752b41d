#pragma once

// One member's session: the local store with the mail and the pinboard,
// the connection and the session services, created together and living
// as long as the program. Windows reach the server only through the
// services; the store through storeOwner().

#include "net/services.h"

#include <QObject>

#include <memory>

namespace qv::app {
struct AppState;
}
namespace qv::store {
class TLocalStore;
class TMailStore;
class TPinboard;
} // namespace qv::store

namespace qv::net {

class StoreOwner;
class TimerFactory;

class ClientSession : public QObject {
    Q_OBJECT
public:
    // The store lies in the state's data folder; timers as for TfrmSok.
    explicit ClientSession(qv::app::AppState& state, TimerFactory* timers = nullptr,
                           QObject* parent = nullptr);
    ~ClientSession() override;

    // Loads "schach.dat", the pinboard and the mail index. A damaged or
    // unreadable file is traced and the session starts with what it could
    // read; the return value says whether everything loaded.
    bool loadLists();
    // Saves the own games (the close sequence).
    void saveLists();

    qv::app::AppState& state() { return m_state; }
    qv::store::TLocalStore& store() { return *m_store; }
    qv::store::TMailStore& mail() { return *m_mail; }
    qv::store::TPinboard& pinboard() { return *m_pinboard; }
    StoreOwner& storeOwner();
    TfrmSok& connection() { return *m_sok; }

    SessionService& session() { return *m_session; }
    GameService& games() { return *m_games; }
    LiveService& live() { return *m_live; }
    ChatService& chat() { return *m_chat; }
    MailService& mailService() { return *m_mailService; }
    ChallengeService& challenges() { return *m_challenges; }
    SearchService& search() { return *m_search; }
    ProfileService& profile() { return *m_profile; }

private:
    qv::app::AppState& m_state;
    std::unique_ptr<qv::store::TLocalStore> m_store;
    std::unique_ptr<qv::store::TMailStore> m_mail;
    std::unique_ptr<qv::store::TPinboard> m_pinboard;
    TfrmSok* m_sok;
    SessionService* m_session;
    GameService* m_games;
    LiveService* m_live;
    ChatService* m_chat;
    MailService* m_mailService;
    ChallengeService* m_challenges;
    SearchService* m_search;
    ProfileService* m_profile;
};

} // namespace qv::net
