/*
 * Keeps the offline-prepared lists of a TLocalStore (queued moves, sequences, answers, challenges,
 * pinboard notes) and decides when they reach the disk. The mutators only change the lists in
 * memory, so the caller must follow them with save, saveSoon or writeFile. save writes one tag's
 * list at once and emits changed. saveSoon sets one bit per StoreList and starts a single-shot
 * timer. flush runs when that timer fires, when it is called, or from the destructor; it puts
 * every pending list, writes the file once, and emits changed with exactly those lists.
 */
#include "net/storeowner.h"

#include "app/trace.h"
#include "store/fields.h"
#include "store/fileio.h"
#include "store/localstore.h"

#include <algorithm>
#include <utility>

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
    // kTagPAU falls through to here, as does any tag not listed above, so saveSoon with an unknown
    // tag marks the pinboard list as pending.
    return StoreList::PinboardOut;
}

namespace {

// A waiting save is written after this many times the last write's duration,
// but never sooner than kMinWaitMs nor later than kMaxWaitMs.
constexpr qint64 kWaitFactor = 10;
// Worked numbers for the clamp in saveSoon: a 40 ms write gives a 400 ms wait, a 10 ms write gives
// 100, raised to 250, and a 500 ms write gives 5000, cut to 3000.
constexpr qint64 kMinWaitMs = 250;
constexpr qint64 kMaxWaitMs = 3000;

// flush walks this array, so its order is the order of putList calls and of the lists in the
// changed signal. Each of the eight tags maps to a different StoreList.
constexpr std::string_view kAllTags[] = {qv::store::kTagSPJ, qv::store::kTagWAJ, qv::store::kTagZAU,
                                         qv::store::kTagEZA, qv::store::kTagANT, qv::store::kTagAAN,
                                         qv::store::kTagEAN, qv::store::kTagPAU};

} // namespace

StoreOwner::StoreOwner(qv::store::TLocalStore& store, QObject* parent)
    : QObject(parent), m_store(store)
{
    // Single-shot, and saveSoon does not restart it while it runs, so the wait counts from the
    // first pending change of a batch, not from the last.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &StoreOwner::flush);
}

StoreOwner::~StoreOwner()
{
    // Writes any change saveSoon left waiting; the referenced store must still be alive at this
    // point.
    flush();
}

namespace {

// Compares the field SplitField returns for index 1 of each line with gameId. With all false, only
// the first match is removed. Returns whether anything was removed.
bool eraseGame(std::vector<std::string>& list, std::string_view gameId, bool all)
{
    bool any = false;
    for (auto it = list.begin(); it != list.end();) {
        if (qv::store::SplitField(*it, ';', 1) == gameId) {
            // erase returns the following element, so the iterator is not advanced on this path.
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
    // The id is read before the erase because the front line is gone afterwards; an empty queue
    // returns "".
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

void StoreOwner::saveSoon(std::string_view tag, bool filesToSync)
{
    // Setting an already set bit changes nothing, so repeated saves of one tag within a batch cost
    // one putList.
    m_pendingTags |= 1u << unsigned(storeListOfTag(tag));
    // Stays true until the next flush, even if later calls pass false.
    m_filesToSync = m_filesToSync || filesToSync;
    if (m_flushTimer.isActive()) return;
    // Starts only if idle. m_lastWriteMs comes from the last flush or save, including any sync
    // time.
    m_flushTimer.start(int(std::clamp(m_lastWriteMs * kWaitFactor, kMinWaitMs, kMaxWaitMs)));
}

void StoreOwner::flush()
{
    // Stops the timer so an explicit flush is not followed by another timeout.
    m_flushTimer.stop();
    if (m_pendingTags == 0) return;
    // Cleared before writing, so saveSoon calls made from handlers of the changed signal below
    // start a new batch.
    const unsigned pending = std::exchange(m_pendingTags, 0u);
    QList<StoreList> lists;
    for (std::string_view tag : kAllTags) {
        const StoreList list = storeListOfTag(tag);
        if (!(pending & (1u << unsigned(list)))) continue;
        lists.append(list);
        m_store.putList(tag); // the one write follows below
    }
    // The timing also covers the file-system sync, so a slow sync lengthens the next saveSoon wait
    // as well.
    QElapsedTimer clock;
    clock.start();
    // The sync runs before writeFile, so files the store refers to are on disk before the store
    // is. A failed sync is only traced, and the write still happens.
    if (std::exchange(m_filesToSync, false) && !qv::store::SyncFileSystem(m_store.dataDir()))
        qv::app::WriteTrace(QStringLiteral("Store: flushing the move files failed"));
    const auto err = m_store.writeFile();
    m_lastWriteMs = clock.elapsed();
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("Store: a waiting save failed (%1)").arg(int(err)));
    // Emitted even when the write failed, since the lists in memory did change.
    Q_EMIT changed(lists);
}

// Writes at once and does not clear a pending saveSoon bit for the same tag. Its duration still
// sets the wait of later saveSoon calls.
qv::store::StoreError StoreOwner::save(std::string_view tag)
{
    QElapsedTimer clock;
    clock.start();
    const auto err = m_store.save(tag);
    m_lastWriteMs = clock.elapsed();
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("Store: saving %1 failed (%2)")
                                .arg(QString::fromUtf8(tag.data(), qsizetype(tag.size())))
                                .arg(int(err)));
    Q_EMIT changed({storeListOfTag(tag)});
    return err;
}

// Unlike save and flush, this neither updates m_lastWriteMs nor emits changed.
qv::store::StoreError StoreOwner::writeFile()
{
    const auto err = m_store.writeFile();
    if (err != qv::store::StoreError::None)
        qv::app::WriteTrace(QStringLiteral("Store: writing the file failed (%1)").arg(int(err)));
    return err;
}

} // namespace qv::net
