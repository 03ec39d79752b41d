/*
 * Builds one member's session: the local store, the mail store and the pinboard from the state's
 * folders, then the connection over the store, then the services. The connection gets the mail
 * store and the pinboard before any service exists, and every service is a child of the session.
 * loadLists reads the main data, the pinboard and the mail index, traces each problem, keeps what
 * it could read and then announces six lists to the store owner. The destructor deletes the
 * connection before the member stores are released.
 */
#include "net/clientsession.h"

#include "app/settings.h"
#include "app/trace.h"
#include "net/frmsok.h"
#include "net/storeowner.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <exception>

namespace qv::net {

ClientSession::ClientSession(qv::app::AppState& state, TimerFactory* timers, QObject* parent)
    : QObject(parent), m_state(state),
      m_store(std::make_unique<qv::store::TLocalStore>(state.dataPath().toStdString())),
      m_mail(std::make_unique<qv::store::TMailStore>(state.mailPath().toStdString(),
                                                     state.dataPath().toStdString())),
      m_pinboard(std::make_unique<qv::store::TPinboard>(state.dataPath().toStdString())),
      m_sok(new TfrmSok(state, *m_store, timers, this))
{
    // The mail and the pinboard are known to the connection from the start:
    // a synchronisation without the mail index would fetch the mail, drop it
    // and have the server delete it.
    m_sok->setMailStore(m_mail.get());
    m_sok->setPinboard(m_pinboard.get());
    // Every service is built on the connection passed by reference and parented to the session, so
    // Qt deletes them with it.
    m_session = new SessionService(*m_sok, this);
    m_games = new GameService(*m_sok, this);
    m_live = new LiveService(state, *m_sok, this);
    m_chat = new ChatService(*m_sok, this);
    m_mailService = new MailService(*m_sok, this);
    m_challenges = new ChallengeService(*m_sok, this);
    m_search = new SearchService(*m_sok, this);
    m_profile = new ProfileService(*m_sok, this);
}

// The connection goes first: its socket may still report while the stores
// it writes to are released.
ClientSession::~ClientSession()
{
    // An explicit delete takes the connection out of the session's children, so the QObject
    // destructor does not delete it again. The unique_ptr stores are released only after this
    // body.
    delete m_sok;
}

StoreOwner& ClientSession::storeOwner()
{
    return m_sok->storeOwner();
}

bool ClientSession::loadLists()
{
    // ok only ever turns false. The two try blocks are separate, so a throw while loading the main
    // data still lets the pinboard and the mail index load.
    bool ok = true;
    try {
        m_store->setDataDir(m_state.dataPath().toStdString());
        const qv::store::LoadReport report = m_store->LoadMainData();
        for (const std::string& line : report.lineErrors)
            qv::app::WriteTrace(QStringLiteral("LoadLists: Zeile verworfen - ") +
                                QString::fromStdString(line));
        if (report.status == qv::store::LoadReport::Status::Damaged)
            qv::app::WriteTrace(
                QStringLiteral("LoadLists: beschädigter Spielstand gesichert als ") +
                QString::fromStdString(report.keptAs.string()));
        if (report.freshFileError != qv::store::StoreError::None)
            qv::app::WriteTrace(
                QStringLiteral("LoadLists: leerer Spielstand nicht geschrieben (%1)")
                    .arg(int(report.freshFileError)));
        // A damaged file that was kept, or any dropped line, gives false even though the session
        // goes on with the data it read.
        ok = report.status == qv::store::LoadReport::Status::Ok && report.lineErrors.empty();
    } catch (const std::exception& e) {
        qv::app::WriteTrace(QStringLiteral("Exception LoadLists - ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    try {
        // NotFound is not a failure: a missing pinboard or mail index leaves the session starting
        // without one.
        if (const auto err = m_pinboard->load();
            err != qv::store::StoreError::None && err != qv::store::StoreError::NotFound) {
            qv::app::WriteTrace(
                QStringLiteral("LoadLists: Pinnwand nicht gelesen (%1)").arg(int(err)));
            ok = false;
        }
        if (const auto err = m_mail->load();
            err != qv::store::StoreError::None && err != qv::store::StoreError::NotFound) {
            qv::app::WriteTrace(
                QStringLiteral("LoadLists: Postindex nicht gelesen (%1)").arg(int(err)));
            ok = false;
        }
        // Traced apart from load's result and leaves ok unchanged.
        if (!m_mail->damagedIndexKeptAs().empty())
            qv::app::WriteTrace(QStringLiteral("LoadLists: beschädigter Postindex gesichert als ") +
                                QString::fromStdString(m_mail->damagedIndexKeptAs().string()));
    } catch (const std::exception& e) {
        qv::app::WriteTrace(QStringLiteral("Exception LoadLists - ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    // Announced after both blocks, whatever failed, so listeners get whatever was read.
    storeOwner().announce({StoreList::OwnGames, StoreList::WatchedGames,
                           StoreList::IncomingChallenges, StoreList::OwnChallenges, StoreList::Mail,
                           StoreList::Pinboard});
    return ok;
}

void ClientSession::saveLists()
{
    // The flush comes before the save of the kTagSPJ list.
    storeOwner().flush();
    storeOwner().save(qv::store::kTagSPJ);
}

} // namespace qv::net
