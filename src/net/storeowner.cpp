#include "net/storeowner.h"

#include "app/trace.h"
#include "store/fields.h"
#include "store/localstore.h"

#include <algorithm>

namespace qv::net {

StoreList storeListOfTag(std::string_view tag)
{
    if (tag == qv::store::kTagSPJ) return StoreList::OwnGames;
    if (tag == qv::store::kTagWAJ) return StoreList::WatchedGames;
    if (tag == qv::store::kTagZAU) return StoreList::QueuedMoves;
    if (tag == qv::store::kTagEZA) return StoreList::QueuedSequences;
    if (tag == qv::store::kTagANT) return StoreList::Answers;
    if (tag == qv::store::kTagAAN) return StoreList::IncomingChallenges;
    if (tag == qv::store::kTagEAN) return StoreList::OwnChallenges;
    return StoreList::PinboardOut;
}

StoreOwner::StoreOwner(qv::store::TLocalStore& store, QObject* parent)
    : QObject(parent), m_store(store)
{}

namespace {

bool eraseGame(std::vector<std::string>& list, std::string_view gameId, bool all)
{
    bool any = false;
    for (auto it = list.begin(); it != list.end();) {
        if (qv::store::SplitField(*it, ';', 1) == gameId) {
            it = list.erase(it);
            any = true;
            if (!all) break;
        } else {
            ++it;
        }
    }
    return any;
}

} // namespace

void StoreOwner::queueMove(const std::string& line)
{
    m_store.ZAU.push_back(line);
}

bool StoreOwner::dropQueuedMoves(std::string_view gameId)
{
    return eraseGame(m_store.ZAU, gameId, true);
}

std::string StoreOwner::dropFirstQueuedMove()
{
    if (m_store.ZAU.empty()) return {};
    std::string id = qv::store::SplitField(m_store.ZAU.front(), ';', 1);
    m_store.ZAU.erase(m_store.ZAU.begin());
    return id;
}

void StoreOwner::queueSequence(const std::string& line)
{
    m_store.EZA.push_back(line);
}

bool StoreOwner::dropQueuedSequence(std::string_view gameId)
{
    return eraseGame(m_store.EZA, gameId, false);
}

void StoreOwner::queueAnswer(const std::string& line)
{
    m_store.ANT.push_back(line);
}

void StoreOwner::clearAnswers()
{
    m_store.ANT.clear();
}

qv::store::StoreError StoreOwner::queueNote(std::string_view text)
{
    return m_store.addPendingNote(text);
}

void StoreOwner::clearNotes()
{
    m_store.PAU.clear();
}

void StoreOwner::clearChallenges()
{
    m_store.EAN.clear();
    m_store.AAN.clear();
}

void StoreOwner::addIncomingChallenge(const std::string& line)
{
    m_store.AAN.push_back(line);
}

void StoreOwner::addOwnChallenge(const std::string& line)
{
    m_store.EAN.push_back(line);
}

qv::store::StoreError StoreOwner::save(std::string_view tag)
{
    const auto err = m_store.save(tag);
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("Store: saving %1 failed (%2)")
                                .arg(QString::fromUtf8(tag.data(), qsizetype(tag.size())))
                                .arg(int(err)));
    Q_EMIT changed({storeListOfTag(tag)});
    return err;
}

qv::store::StoreError StoreOwner::writeFile()
{
    const auto err = m_store.writeFile();
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("Store: writing the file failed (%1)").arg(int(err)));
    return err;
}

} // namespace qv::net
