#include "Core/AppData.h"

#include "Core/AppDataWriter.h"
#include "Core/CompressedFileSave.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/FileFailure.h"
#include "Core/FileLock.h"
#include "Core/Globals.h"
#include "Core/LittleEndian.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/ProblemLedger.h"
#include "Core/ResourceReader.h"
#include "Core/RunLoop.h"
#include "Core/System.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace zel {

namespace {

CProcessGlobal<CAppDataWriter> writer;
// Problems of the folders, which every store of the process meets: said once for the process.
CProcessGlobal<CProblemLedger> folderProblems;
CProcessGlobal<CAppDataGlobal> globalStore;
CProcessGlobal<CAppDataGroup> groupStore;
CProcessGlobal<CAppDataLocal> localStore;

// `folder` and `name` joined into `path`; false when memory ran out for part of it, so that a
// file is never looked for or written at a part of its path.
bool joinedPath(const CString& folder, const CString& name, CString& path)
{
    path = folder + name;
    return path.length() == folder.length() + name.length();
}

// `to` becomes a copy of `from`; false, with `to` empty, without memory for it.
bool copied(CByteBuffer& to, const CByteBuffer& from)
{
    to = from;
    return to.getSize() == from.getSize();
}

// Why a write into the folder failed, found by looking at the folder now (its error may have
// been replaced on the way up): ": " and the cause, or empty when the folder shows none.
CString writeFailureCause(const CString& folder)
{
    const CByteBuffer native = CSystem::toFileSystemPath(folder);
    const char* path = native.isEmpty() ? "" : reinterpret_cast<const char*>(native.getData());
    struct statvfs space;
    if (statvfs(path, &space) == 0 && space.f_bavail == 0)
        return CString(": ") + describeFileFailure(ENOSPC, folder);
    if (access(path, W_OK) != 0)
        return CString(": ") + describeFileFailure(errno, folder);
    return CString();
}

bool sameBytes(const CByteBuffer& a, const CByteBuffer& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

// A cached block answers only for its own tag; false when memory for the copy lacked.
bool copyIfTagged(CByteBuffer& out, const CAppDataBlock& block, std::uint32_t tag)
{
    if (block.tag == tag)
        return copied(out, block.data);
    out.release();
    return true;
}

} // namespace

constinit CAppDataGlobal& appDataGlobal = globalStore.get();
constinit CAppDataGroup& appDataGroup = groupStore.get();
constinit CAppDataLocal& appDataLocal = localStore.get();


namespace {

// How long the user's change waits for another process's read, change and write of the same
// folder; a use of the name only tries.
constexpr int kLockWaitMs = 1000;
// The pauses after failed tries before a use of the name tries its waiting changes again.
constexpr double kRetryPauses[] = { 2, 4, 8, 16, 30 };

// Problems of the stores, in the user's words; %s is the data's title.
constexpr const char* kChangeLost = "A change to %s could not be kept: memory ran out. What was stored stays as it was.";
constexpr const char* kChangeWaitsForMemory =
    "A change to %s could not be stored yet: memory ran out. The plug-in shows it and stores it later, at the latest "
    "when the host unloads the plug-in.";
constexpr const char* kChangeWaitsForLock =
    "A change to %s could not be stored yet: another instance of the plug-in kept the settings busy. The plug-in "
    "shows it and stores it later, at the latest when the host unloads the plug-in.";
constexpr const char* kSessionOnlyName = "The plug-in keeps %s for this session only: its name cannot name a file.";
constexpr const char* kStoredLater = "The plug-in could not store %s yet: memory ran out. It stores it with the next "
                                     "change that finds memory, or when the host unloads the plug-in.";

// The product's titles of its data names.
std::atomic<const CAppDataTitle*> titleTable { nullptr };

} // namespace

CAppData::CAppData(const CString& subPath, const CString& productFolder, const CString& resourcePrefix)
    : subPath(subPath), productFolder(productFolder), resourcePrefix(resourcePrefix)
{
}

CAppData::~CAppData()
{
    // getKey reads the id map: no listener may attach while the members go.
    leaveRegistry();
    writer.get().forget(this);
    (void)finish();
}

void CAppData::setClock(const CRunLoopClock* newClock) noexcept
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    clock = newClock;
}

double CAppData::now() const noexcept
{
    return clock ? clock->now() : double(monotonicNanos()) * 1e-9;
}

bool CAppData::readData(const CString& name, CByteBuffer& out, std::uint32_t tag, std::uint32_t maxSize, bool reload)
{
    // A read is a use: changes that wait for the stored record are made to it now if they can be.
    const CKept settled = settleIfDue(name);
    bool withStored;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        const bool foldersKnown = ensureFolders();
        CDataName* entry = findOrAddName(name);
        const auto* cached = entry ? cache.find(entry->id) : nullptr;
        // A block on its way to the disk, or one with changes still to be made to the stored
        // record, is newer than the file.
        if (cached && (!reload || pending.find(entry->id) || entry->firstWaiting)) {
            if (copyIfTagged(out, cached->value, tag)) {
                withStored = !entry->firstWaiting;
            } else {
                (void)unreadForMemory(name, entry);
                withStored = false;
            }
        } else {
            CByteBuffer loaded;
            const ERead read =
                foldersKnown ? readFromSources(name, tag, maxSize, loaded, entry) : unreadForMemory(name, entry);
            if (read == ERead::kFound) {
                // Without memory to cache it, the block is read again next time.
                if (entry)
                    (void)cacheCopy(entry->id, tag, loaded);
                out = std::move(loaded);
                withStored = true;
            } else if (cached && copyIfTagged(out, cached->value, tag)) {
                // A reload that found nothing good keeps what this session already has; one
                // that memory ran out for says that this is not the stored block.
                withStored = read != ERead::kNoMemory;
            } else {
                out.release();
                withStored = !cached && read != ERead::kNoMemory;
            }
        }
    }
    announce(name, settled, nullptr);
    return withStored;
}

void CAppData::writeData(const CString& name, const CByteBuffer& block, const void* originator, std::uint32_t tag)
{
    CKept kept;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        kept = keep(name, block, tag);
    }
    announce(name, kept, originator);
}

CAppData::CChangeResult CAppData::changeData(const CString& name, std::uint32_t tag, std::uint32_t maxSize,
                                             CAppDataChange& change, const void* originator)
{
    CKept kept;
    CChangeResult result;
    {
        std::lock_guard<std::mutex> writing(writeMutex);
        std::lock_guard<std::recursive_mutex> hold(mutex);
        if (CDataName* entry = findOrAddName(name))
            result = settleChanges(name, *entry, tag, maxSize, &change, ETry::kChange, kept);
        else
            kept.problem = kChangeLost;
    }
    announce(name, kept, originator);
    return result;
}

bool CAppData::followStored(const CString& name, std::uint32_t tag, std::uint32_t maxSize)
{
    CKept kept = settleIfDue(name);
    if (kept.id == 0 && !kept.problem) {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        CDataName* entry = findOrAddName(name);
        if (!entry || !isFileName(name) || !ensureFolders() || firstFolder.isEmpty() || pending.find(entry->id)
            || entry->firstWaiting)
            return false;
        if (!(stampOf(name) == entry->stamp)) {
            CByteBuffer loaded;
            // A file that went or holds nothing good leaves the session with what it has.
            if (readFromSources(name, tag, maxSize, loaded, entry) == ERead::kFound && cacheCopy(entry->id, tag, loaded))
                kept.id = entry->id;
        }
    }
    announce(name, kept, nullptr);
    return kept.id != 0;
}

CAppData::CKept CAppData::settleIfDue(const CString& name)
{
    CKept kept;
    const auto isDue = [&](const CDataName* entry) {
        return entry && entry->firstWaiting && foldersInitialised && mayTryAgain(*entry);
    };
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        if (!isDue(findOrAddName(name)))
            return kept;
    }
    // Changes are written under the writing lock, taken first; what was due may have been made meanwhile.
    std::lock_guard<std::mutex> writing(writeMutex);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (CDataName* entry = findOrAddName(name); isDue(entry))
        (void)settleChanges(name, *entry, entry->waitingTag, entry->waitingLimit, nullptr, ETry::kUse, kept);
    return kept;
}

CAppData::CChangeResult CAppData::settleChanges(const CString& name, CDataName& entry, std::uint32_t tag,
                                                std::uint32_t maxSize, CAppDataChange* change, ETry why, CKept& kept)
{
    CChangeResult result;
    // Changes made for a record of another kind do not fit this one.
    if (entry.firstWaiting && entry.waitingTag != tag)
        dropWaiting(entry);
    const auto* cached = cache.find(entry.id);

    // The session shows the change at once; the stored record gets it at a later try. A try
    // that shows nothing new tells no listener: one that reads at every announcement would
    // start the next try.
    const auto waitInSession = [&](ECause cause, const char* problem, const CByteBuffer* record) -> CChangeResult {
        if (change && !keepWaiting(entry, *change, tag, maxSize)) {
            kept.problem = kChangeLost;
            return result;
        }
        bool shownChanged = false;
        if (record) {
            shownChanged = !cached || cached->value.tag != tag || !sameBytes(cached->value.data, *record);
            if (shownChanged && !cacheCopy(entry.id, tag, *record))
                shownChanged = false;
        } else if (change) {
            // Shown on the session's record, else on the stored one as it can be read now; a
            // record that memory lacks for stays shown as it was rather than by the change alone.
            CByteBuffer shown;
            bool withRecord = true;
            if (cached)
                withRecord = copyIfTagged(shown, cached->value, tag);
            else if (cause != kCauseMemory)
                withRecord = readFromSources(name, tag, maxSize, shown, &entry) != ERead::kNoMemory;
            shownChanged = withRecord && change->apply(shown) != CAppDataChange::EResult::kNoMemory
                && cacheCopy(entry.id, tag, shown);
        }
        if (problem && isNewCause(entry, cause))
            kept.problem = problem;
        noteFailedTry(entry, cause);
        if (shownChanged || change)
            kept.id = entry.id;
        result.changed = EChanged::kInSession;
        return result;
    };
    // Where nothing will ever be stored, the session's record is the whole of it.
    const auto keepInSessionOnly = [&]() -> CChangeResult {
        dropWaiting(entry);
        CByteBuffer shown;
        if ((cached && !copyIfTagged(shown, cached->value, tag))
            || (change && change->apply(shown) == CAppDataChange::EResult::kNoMemory) || !cacheCopy(entry.id, tag, shown)) {
            kept.problem = kChangeLost;
            return result;
        }
        kept.id = entry.id;
        result.changed = EChanged::kInSession;
        return result;
    };
    if (!isFileName(name)) {
        if (isNewCause(entry, kCauseSessionOnly))
            kept.problem = kSessionOnlyName;
        return keepInSessionOnly();
    }
    // A folder that memory ran out for is made by a later try; one that cannot be made keeps
    // every change in the session, as its problem line said.
    if (!prepareFirstFolder())
        return folderCreationTried ? keepInSessionOnly() : waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
    CString path, lockPath;
    if (!joinedPath(firstFolder, name, path) || !joinedPath(firstFolder, CString(kLockFileName), lockPath))
        return waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
    // Another process's change to the folder is made whole before this one reads it.
    CFileLock fileLock;
    const std::uint64_t failedBeforeLock = CZelMemAllocator::failedAllocationCount();
    if (CError* error = fileLock.acquire(lockPath, lockWaitFor(why))) {
        destroyError(error);
        if (fileLock.lastFailure() == CFileLock::EFailure::kBusy)
            return waitInSession(kCauseBusy, kChangeWaitsForLock, nullptr);
        if (CZelMemAllocator::failedAllocationCount() != failedBeforeLock)
            return waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
        if (fileLock.lastFailure() == CFileLock::EFailure::kUnsupported
            && folderProblems.get().isNew(CProblemKind("app data without locks")))
            logProblemFormatted("The settings in '%s' are changed without a lock: its file system takes none, so two "
                                "hosts that change the same settings at once may lose one of the changes.",
                                CUtf8Text(firstFolder).text());
        // A folder that takes no lock file (one the user may only read) takes no record either:
        // the write below says why.
    }

    CByteBuffer record;
    ERead read;
    if (pending.find(entry.id) && cached)
        read = copyIfTagged(record, cached->value, tag) ? ERead::kFound : ERead::kNoMemory;
    else
        read = readFromSources(name, tag, maxSize, record, &entry);
    if (read == ERead::kNoMemory)
        return waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
    if (read == ERead::kNone) {
        // What the first folder holds that could not be read is kept aside before the change
        // replaces it; while it cannot be, the change stays in the session.
        result.damagedCopy = keepDamagedFileLocked(name, tag, maxSize, &entry);
        if (stampOf(name).exists)
            return waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
        record.release();
    }
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const CAppDataChange::EResult applied = applyChanges(entry, change, record);
    if (applied == CAppDataChange::EResult::kNoMemory)
        return waitInSession(kCauseMemory, kChangeWaitsForMemory, nullptr);
    if (applied == CAppDataChange::EResult::kUnchanged) {
        // Nothing to write: the session takes the record as stored now.
        dropWaiting(entry);
        noteStored(entry);
        if (cacheCopy(entry.id, tag, record))
            kept.id = entry.id;
        result.changed = EChanged::kUnchanged;
        return result;
    }
    if (CError* error = writeFile(name, record, tag)) {
        if (CZelMemAllocator::failedAllocationCount() != failedAllocations) {
            destroyError(error);
            return waitInSession(kCauseMemory, kChangeWaitsForMemory, &record);
        }
        // The disk refused it: the session keeps the change, and a later try makes it.
        if (isNewCause(entry, kCauseRefused))
            showErrorMessage(CProblemLine("A change to %s could not be stored%s. The plug-in shows it and tries to store "
                                          "it again later.",
                                          CAppDataTitleText(name).text(), CUtf8Text(writeFailureCause(firstFolder)).text()),
                             error);
        else
            destroyError(error);
        return waitInSession(kCauseRefused, nullptr, &record);
    }
    entry.stamp = stampOf(name);
    dropWaiting(entry);
    noteStored(entry);
    if (auto* node = pending.find(entry.id))
        pending.erase(node);
    // A cache that cannot take the result must not answer with the record before it.
    if (!cacheCopy(entry.id, tag, record)) {
        if (auto* node = cache.find(entry.id))
            cache.erase(node);
    }
    kept.id = entry.id;
    result.changed = EChanged::kStored;
    return result;
}

int CAppData::lockWaitFor(ETry why) const noexcept
{
    if (why == ETry::kChange)
        return kLockWaitMs;
    if (why == ETry::kUse)
        return 0;
    const std::uint64_t time = monotonicNanos();
    return time < unloadDeadline ? int((unloadDeadline - time) / 1000000u) : 0;
}

bool CAppData::mayTryAgain(const CDataName& entry) const noexcept
{
    return now() >= entry.retryAt;
}

void CAppData::noteFailedTry(CDataName& entry, ECause cause) const noexcept
{
    constexpr std::uint32_t last = std::size(kRetryPauses) - 1;
    entry.lastCause = cause;
    entry.retryAt = now() + kRetryPauses[std::min(entry.failedTries, last)];
    if (entry.failedTries < last)
        ++entry.failedTries;
}

void CAppData::noteStored(CDataName& entry) noexcept
{
    entry.failedTries = 0;
    entry.retryAt = 0;
    entry.toldCauses = 0;
}

bool CAppData::isNewCause(CDataName& entry, ECause cause) noexcept
{
    const bool isNew = !(entry.toldCauses & cause);
    entry.toldCauses |= cause;
    return isNew;
}

CAppDataChange::EResult CAppData::applyChanges(const CDataName& entry, CAppDataChange* change, CByteBuffer& record)
{
    bool changed = false;
    const auto made = [&](CAppDataChange& next) {
        const CAppDataChange::EResult result = next.apply(record);
        changed = changed || result == CAppDataChange::EResult::kChanged;
        return result != CAppDataChange::EResult::kNoMemory;
    };
    for (CAppDataChange* waiting = entry.firstWaiting; waiting; waiting = waiting->nextWaiting) {
        if (!made(*waiting))
            return CAppDataChange::EResult::kNoMemory;
    }
    if (change && !made(*change))
        return CAppDataChange::EResult::kNoMemory;
    // Waiting changes are written even when they change nothing any more: the file is then
    // what the session shows.
    return changed || entry.firstWaiting ? CAppDataChange::EResult::kChanged : CAppDataChange::EResult::kUnchanged;
}

bool CAppData::keepWaiting(CDataName& entry, const CAppDataChange& change, std::uint32_t tag, std::uint32_t maxSize)
{
    CAppDataChange* copy = change.clone();
    if (!copy)
        return false;
    CAppDataChange** last = &entry.firstWaiting;
    while (*last)
        last = &(*last)->nextWaiting;
    *last = copy;
    entry.waitingTag = tag;
    entry.waitingLimit = maxSize;
    return true;
}

void CAppData::dropWaiting(CDataName& entry) noexcept
{
    while (CAppDataChange* first = entry.firstWaiting) {
        entry.firstWaiting = first->nextWaiting;
        delete first;
    }
}

void CAppData::settleAllWaiting(bool tellListeners, ETry why)
{
    // One name at a time, listeners told without the lock.
    std::int64_t lastId = 0;
    for (;;) {
        CKept kept;
        CString name;
        {
            std::lock_guard<std::mutex> writing(writeMutex);
            std::lock_guard<std::recursive_mutex> hold(mutex);
            auto* next = dataIds.first();
            while (next && (!next->value.firstWaiting || next->value.id <= lastId))
                next = next->next();
            if (!next)
                return;
            lastId = next->value.id;
            name = next->key;
            if (why != ETry::kUse || mayTryAgain(next->value))
                (void)settleChanges(next->key, next->value, next->value.waitingTag, next->value.waitingLimit, nullptr,
                                    why, kept);
        }
        if (tellListeners)
            announce(name, kept, nullptr);
        else if (kept.problem)
            logProblemFormatted(kept.problem, CAppDataTitleText(name).text());
    }
}

const char* CAppData::causeText(ECause cause) noexcept
{
    switch (cause) {
    case kCauseBusy: return "another instance of the plug-in kept the settings busy";
    case kCauseRefused: return "the disk refused it";
    default: return "memory ran out";
    }
}

bool CAppData::dropUnkept()
{
    bool allKept = true;
    std::lock_guard<std::recursive_mutex> hold(mutex);
    for (auto* node = dataIds.first(); node; node = node->next()) {
        CDataName& entry = node->value;
        const bool blockLeft = pending.find(entry.id) != nullptr;
        if (!entry.firstWaiting && !blockLeft)
            continue;
        allKept = false;
        logProblemFormatted("%s %s could not be stored before the host unloaded the plug-in: %s. It is lost.",
                            entry.firstWaiting ? "A change to" : "The latest value of",
                            CAppDataTitleText(node->key).text(),
                            causeText(entry.firstWaiting ? entry.lastCause : kCauseMemory));
        dropWaiting(entry);
        if (auto* left = pending.find(entry.id))
            pending.erase(left);
    }
    return allKept;
}

bool CAppData::cacheCopy(std::int64_t id, std::uint32_t tag, const CByteBuffer& data)
{
    // Copied first, so that a copy that memory ran out for leaves the cached block as it was.
    CAppDataBlock block { tag, data };
    if (block.data.getSize() != data.getSize())
        return false;
    auto* node = cache.findOrInsert(id);
    if (node)
        node->value = std::move(block);
    return node != nullptr;
}

CAppData::CKept CAppData::keep(const CString& name, const CByteBuffer& block, std::uint32_t tag)
{
    CKept kept;
    CDataName* entry = findOrAddName(name);
    // The cache takes the new block even when the disk will refuse it, so that the session
    // goes on with the value the user chose.
    if (!entry || !cacheCopy(entry->id, tag, block)) {
        kept.problem = kChangeLost;
        return kept;
    }
    kept.id = entry->id;
    // The whole record is replaced: changes waiting for the old one have nothing to change.
    dropWaiting(*entry);
    if (!isFileName(name)) {
        if (isNewCause(*entry, kCauseSessionOnly))
            kept.problem = kSessionOnlyName;
        return kept;
    }
    // The folders depend on the process's bundle folder, which only callers' threads may
    // read: they are settled here, before the background writer needs them.
    kept.toDisk = ensureFolders() && pending.set(entry->id, CPendingWrite { name, ++lastWriteSerial });
    if (!kept.toDisk && isNewCause(*entry, kCauseMemory))
        kept.problem = "The plug-in could not store %s: memory ran out. It is kept for this session only.";
    return kept;
}

void CAppData::announce(const CString& name, const CKept& kept, const void* originator)
{
    if (kept.problem)
        logProblemFormatted(kept.problem, CAppDataTitleText(name).text());
    if (kept.id == 0)
        return;
    // Listeners hear of the block on this thread, as soon as a read gives it.
    const CUpdateMessage message { originator, kept.id };
    notifyListeners(&message);
    if (kept.toDisk && !writer.get().schedule(this))
        flush();
}

void CAppData::flush()
{
    storePending();
    settleAllWaiting(true, ETry::kUse);
}

void CAppData::storePending()
{
    std::lock_guard<std::mutex> writing(writeMutex);
    std::uint64_t lastSerial;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        lastSerial = lastWriteSerial;
    }
    // One block at a time, in the order of the data ids; a write that comes meanwhile is left
    // to the flush that it asked for.
    std::int64_t lastId = 0;
    for (;;) {
        CPendingWrite write;
        CAppDataBlock block;
        bool copiedWhole;
        bool ready;
        bool folderLackedMemory;
        CString folder;
        {
            std::lock_guard<std::recursive_mutex> hold(mutex);
            auto* next = pending.first();
            while (next && (next->key <= lastId || next->value.serial > lastSerial))
                next = next->next();
            if (!next)
                break;
            lastId = next->key;
            write = next->value;
            const CAppDataBlock& cached = cache.find(lastId)->value; // every pending name has its block cached
            block = cached;
            copiedWhole = isWholeCopy(write.name, next->value.name) && block.data.getSize() == cached.data.getSize();
            ready = copiedWhole && prepareFirstFolder();
            // A folder that memory ran out for is made by the next flush; one that cannot be
            // made keeps the block in the session, as its problem line said.
            folderLackedMemory = copiedWhole && !ready && !folderCreationTried;
            folder = firstFolder;
        }
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        CError* error = ready ? writeFile(write.name, block.data, block.tag) : nullptr;
        // What memory ran out for waits for the next flush, which the next write asks for.
        const bool lackedMemory = !copiedWhole || folderLackedMemory
            || (error && CZelMemAllocator::failedAllocationCount() != failedAllocations);
        // Each click of a setting writes it again: a cause is told once until a write succeeds.
        bool tell;
        {
            std::lock_guard<std::recursive_mutex> hold(mutex);
            auto* entry = dataIds.find(write.name);
            const bool stored = ready && !error;
            if (stored && entry) {
                entry->value.stamp = stampOf(write.name);
                noteStored(entry->value);
            }
            const bool told = stored || (!error && !lackedMemory) || (!error && folderLackedMemory);
            tell = !told && entry && isNewCause(entry->value, lackedMemory ? kCauseMemory : kCauseRefused);
            if (auto* node = pending.find(lastId); node && node->value.serial == write.serial && !lackedMemory)
                pending.erase(node);
        }
        const CAppDataTitleText title(write.name);
        if (!tell)
            destroyError(error);
        else if (!lackedMemory)
            showErrorMessage(CProblemLine("The plug-in could not store %s%s; the stored copy stays as it was, and this "
                                          "session keeps the new value.",
                                          title.text(), CUtf8Text(writeFailureCause(folder)).text()),
                             error);
        else if (error)
            showErrorMessage(CProblemLine(kStoredLater, title.text()), error);
        else
            logProblemFormatted(kStoredLater, title.text());
    }
}

bool CAppData::finish(int lockWaitMs)
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        unloadDeadline = monotonicNanos() + std::uint64_t(std::max(lockWaitMs, 0)) * 1000000u;
    }
    settleAllWaiting(false, ETry::kUnload);
    flush();
    return dropUnkept();
}

CString CAppData::keepDamagedFile(const CString& name, std::uint32_t tag, std::uint32_t maxSize)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    CDataName* entry = findOrAddName(name);
    CString lockPath;
    if (!ensureFolders() || firstFolder.isEmpty() || !isFileName(name) || !entry || pending.find(entry->id)
        || entry->firstWaiting || !joinedPath(firstFolder, CString(kLockFileName), lockPath))
        return CString();
    // Another process may be replacing the file with a good one: only a file that stays
    // unreadable under the lock is moved. While the lock is busy it stays, for a later read.
    CFileLock fileLock;
    if (CError* error = fileLock.acquire(lockPath, 0)) {
        destroyError(error);
        return CString();
    }
    return keepDamagedFileLocked(name, tag, maxSize, entry);
}

CString CAppData::keepDamagedFileLocked(const CString& name, std::uint32_t tag, std::uint32_t maxSize, CDataName* entry)
{
    CString path;
    if (firstFolder.isEmpty() || !joinedPath(firstFolder, name, path))
        return CString();
    {
        CFileReader file;
        if (CError* e = file.open(path, false)) {
            destroyError(e); // no file: nothing to keep
            return CString();
        }
        CByteBuffer block;
        // A block that memory ran out for is not damaged; the damage has been told by the read.
        if (readBlock(file, name, path, tag, maxSize, block, nullptr) != ERead::kNone)
            return CString();
    }
    const CString copyName = nextDamagedCopyName(name);
    CString copyPath;
    if (!joinedPath(firstFolder, copyName, copyPath))
        return CString();
    const CByteBuffer from = path.toUtf8();
    const CByteBuffer to = copyPath.toUtf8();
    if (from.isEmpty() || to.isEmpty()
        || std::rename(reinterpret_cast<const char*>(from.getData()), reinterpret_cast<const char*>(to.getData())))
        return CString();
    if (entry) {
        entry->stamp = stampOf(name);
        entry->damageTold = false;
    }
    // A copy name reused when all are taken must not answer from the block cached before.
    if (auto* node = cache.find(findOrAddId(copyName)))
        cache.erase(node);
    return copyName;
}

CString CAppData::damagedCopyName(const CString& name, std::int32_t number)
{
    const CString first = name + ".damaged";
    return number <= 1 ? first : first + "-" + CString::fromInt(number);
}

CString CAppData::nextDamagedCopyName(const CString& name)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    ensureFolders();
    CString oldest;
    std::int64_t oldestTime = 0;
    for (std::int32_t i = 1; i <= kMaxDamagedCopies; ++i) {
        const CString copy = damagedCopyName(name, i);
        // A copy written in this session may not have reached the disk yet.
        const auto* id = dataIds.find(copy);
        const auto* cached = id ? cache.find(id->value.id) : nullptr;
        const bool held = id && ((cached && !cached->value.data.isEmpty()) || pending.find(id->value.id));
        std::int64_t time = 0;
        const bool stored = !firstFolder.isEmpty() && CSystem::getFileTime(firstFolder + copy, time);
        if (!held && !stored)
            return copy;
        if (!held && (oldest.isEmpty() || time < oldestTime)) {
            oldest = copy;
            oldestTime = time;
        }
    }
    return oldest.isEmpty() ? damagedCopyName(name, 1) : oldest;
}

std::int64_t CAppData::getDataId(const CString& name)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return findOrAddId(name);
}

std::int64_t CAppData::getKey(std::uint64_t argument)
{
    return argument ? getDataId(*reinterpret_cast<const CString*>(argument)) : 0;
}

bool CAppData::isFileName(const CString& name)
{
    if (name.isEmpty() || name == "." || name == kLockFileName || name.find(CString("..")) >= 0)
        return false;
    for (std::int32_t i = 0; i < std::int32_t(name.length()); ++i) {
        const std::uint32_t c = name.charAt(i);
        if (c == '/' || c == '\\' || c == 0)
            return false;
    }
    return true;
}

bool CAppData::initFolders()
{
    if (!bundleFolder.isEmpty()) {
        if (!productFolder.isEmpty()) {
            thirdFolder = bundleFolder + productFolder;
            if (!CSystem::folderExists(thirdFolder))
                thirdFolder = CString();
        }
        // The settings folder beside the bundle is named after the maker, the first part of subPath.
        const std::int32_t makerEnd = subPath.find(CString("/"));
        if (makerEnd >= 0) {
            firstFolder = bundleFolder + subPath.mid(0, makerEnd) + " Settings";
            if (CSystem::folderExists(firstFolder))
                firstFolder.append(subPath.mid(makerEnd));
            else
                firstFolder = CString();
        }
    }
    const CString preferences = CSystem::getUserPreferencesFolder();
    if (!firstFolder.isEmpty()) {
        if (!preferences.isEmpty())
            secondFolder = preferences + subPath;
        return true;
    }
    if (preferences.isEmpty())
        return false;
    firstFolder = preferences + subPath;
    return true;
}

bool CAppData::ensureFolders()
{
    if (foldersInitialised)
        return true;
    // Folders made of a part of their paths would send the reads and writes astray: without
    // memory for them, they stay unknown until the next use works them out.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const bool known = initFolders();
    if (CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        firstFolder = secondFolder = thirdFolder = CString();
        logProblemFormatted("The folders of the app data of '%s' could not be worked out: memory ran out. They are "
                            "worked out again at the next use.",
                            CUtf8Text(subPath).text());
        return false;
    }
    foldersInitialised = true;
    if (!known) {
        folderCreationTried = true;
        folderReady = false;
        logProblemFormatted("No folder is known for the app data of '%s'; changes are kept for this session only.",
                            CUtf8Text(subPath).text());
    }
    return true;
}

bool CAppData::prepareFirstFolder()
{
    if (!ensureFolders())
        return false;
    if (folderCreationTried)
        return folderReady;
    if (CSystem::createFolders(firstFolder)) {
        folderCreationTried = folderReady = true;
        folderMemoryTold = false;
        return true;
    }
    const int failure = errno;
    if (failure == ENOMEM) {
        // Not tried yet: the next write makes it once memory is back.
        if (!folderMemoryTold)
            logProblemFormatted("The app data folder '%s' could not be made yet: memory ran out. Changes are kept in "
                                "this session and stored once it can be made.",
                                CUtf8Text(firstFolder).text());
        folderMemoryTold = true;
        return false;
    }
    folderCreationTried = true;
    folderReady = false;
    logProblemFormatted("The app data folder '%s' could not be made: %s. Changes are kept for this session only.",
                        CUtf8Text(firstFolder).text(), CUtf8Text(describeFileFailure(failure, firstFolder)).text());
    return false;
}

CAppData::CDataName* CAppData::findOrAddName(const CString& name)
{
    auto* node = dataIds.findOrInsert(name);
    if (!node)
        return nullptr;
    if (node->value.id == 0)
        node->value.id = ++lastDataId;
    return &node->value;
}

std::int64_t CAppData::findOrAddId(const CString& name)
{
    // Without memory for a new name: 0, an id that nothing is kept under.
    const CDataName* entry = findOrAddName(name);
    return entry ? entry->id : 0;
}

CAppData::ERead CAppData::readBlock(CInputStream& source, const CString& name, const CString& sourceName,
                                    std::uint32_t tag, std::uint32_t maxSize, CByteBuffer& out, CDataName* entry)
{
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    CByteBuffer block;
    if (CError* e = source.readCompressedData(block, tag, maxSize)) {
        if (CZelMemAllocator::failedAllocationCount() != failedAllocations)
            return unreadForMemory(name, entry, e);
        // Every use reads it again: the damage is told once, until a good block comes.
        if (entry && !entry->damageTold)
            showErrorMessage(CProblemLine("The stored copy of %s in '%s' is damaged; the plug-in does without it.",
                                          CAppDataTitleText(name).text(), CUtf8Text(sourceName).text()),
                             addError(e, ZEL_HERE));
        else
            destroyError(e);
        if (entry)
            entry->damageTold = true;
        return ERead::kNone;
    }
    if (entry)
        entry->damageTold = entry->memoryTold = false;
    out = std::move(block);
    return ERead::kFound;
}

CAppData::ERead CAppData::unreadForMemory(const CString& name, CDataName* entry, CError* trace)
{
    // Every reader of the name meets it while memory stays short: it is told once.
    if (entry && entry->memoryTold) {
        destroyError(trace);
        return ERead::kNoMemory;
    }
    if (entry)
        entry->memoryTold = true;
    showErrorMessage(CProblemLine("The plug-in could not read %s: memory ran out. It stays as stored and is read "
                                  "again when next needed.",
                                  CAppDataTitleText(name).text()),
                     addError(trace, ZEL_HERE));
    return ERead::kNoMemory;
}

CAppData::ERead CAppData::readFromSources(const CString& name, std::uint32_t tag, std::uint32_t maxSize,
                                          CByteBuffer& out, CDataName* entry)
{
    if (!isFileName(name))
        return ERead::kNone;
    // A source that could not be looked at for want of memory may hold the block: no later one
    // stands in for it.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const auto lacked = [&] { return CZelMemAllocator::failedAllocationCount() != failedAllocations; };
    if (entry && !firstFolder.isEmpty())
        entry->stamp = stampOf(name);
    // An empty folder is unused; the first one is empty only when no folder is known, and
    // then no file is looked for relative to the host's working folder.
    for (const CString* folder : { &firstFolder, &secondFolder, &thirdFolder }) {
        if (folder->isEmpty())
            continue;
        CString path;
        if (!joinedPath(*folder, name, path))
            return unreadForMemory(name, entry);
        CFileReader file;
        if (CError* e = file.open(path, false)) {
            destroyError(e); // none here, or none that can be read: the next folder may have one
            if (lacked())
                return unreadForMemory(name, entry);
            tellIfUnreadable(*folder, path);
            continue;
        }
        if (const ERead read = readBlock(file, name, path, tag, maxSize, out, entry); read != ERead::kNone)
            return read;
    }
    // Only an embedded default: never a file of that name in the host's working folder.
    CString resourceName;
    if (!joinedPath(resourcePrefix, name, resourceName))
        return unreadForMemory(name, entry);
    CResourceReader resource;
    if (CError* e = resource.openEmbedded(resourceName)) {
        destroyError(e); // no default embedded under that name: nothing stored
        return lacked() ? unreadForMemory(name, entry) : ERead::kNone;
    }
    return readBlock(resource, name, resourceName, tag, maxSize, out, entry);
}

void CAppData::tellIfUnreadable(const CString& folder, const CString& path)
{
    // A missing file is the usual case; one that is there and cannot be read leaves the
    // settings kept there at their defaults, which the user is told once.
    const CByteBuffer native = CSystem::toFileSystemPath(path);
    if (native.isEmpty() || access(reinterpret_cast<const char*>(native.getData()), R_OK) == 0 || errno == ENOENT
        || errno == ENOTDIR)
        return;
    const int failure = errno;
    // The stores' folders lie inside one another: the outermost folder that cannot be read is
    // what the user has to mend, and one line names it for every store.
    CString blocker = folder;
    while (blocker.length() > 1) {
        const std::int32_t end = blocker.findLast(CString("/"), std::int32_t(blocker.length()) - 2);
        if (end < 1)
            break;
        const CString above = blocker.mid(0, end + 1);
        const CByteBuffer aboveNative = CSystem::toFileSystemPath(above);
        if (aboveNative.isEmpty() || access(reinterpret_cast<const char*>(aboveNative.getData()), R_OK | X_OK) == 0
            || errno != EACCES)
            break;
        blocker = above;
    }
    if (folderProblems.get().isNew(CProblemKind("unreadable settings folder", blocker)))
        logProblemFormatted("The settings in '%s' cannot be read: %s. The plug-in uses its defaults for what is kept "
                            "there.",
                            CUtf8Text(blocker).text(), CUtf8Text(describeFileFailure(failure, blocker)).text());
}

CAppData::CFileStamp CAppData::stampOf(const CString& name) const
{
    CString path;
    CFileStamp stamp;
    struct stat info;
    if (firstFolder.isEmpty() || !joinedPath(firstFolder, name, path))
        return stamp;
    const CByteBuffer native = CSystem::toFileSystemPath(path);
    if (native.isEmpty() || stat(reinterpret_cast<const char*>(native.getData()), &info) != 0)
        return stamp;
    // A file replaced whole gets a new inode, so a change is seen even within the clock's step.
    stamp.exists = true;
    stamp.device = std::uint64_t(info.st_dev);
    stamp.inode = std::uint64_t(info.st_ino);
    stamp.size = std::uint64_t(info.st_size);
    stamp.modified = std::uint64_t(info.st_mtim.tv_sec) * 1000000000u + std::uint64_t(info.st_mtim.tv_nsec);
    return stamp;
}

CError* CAppData::writeFile(const CString& name, const CByteBuffer& block, std::uint32_t tag)
{
    CString path;
    if (!joinedPath(firstFolder, name, path))
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CAppData_writeFile_NoPath No memory for the path of '%1'.",
                        name);
    // A crash or a full disk leaves the old settings intact.
    if (CError* error = saveCompressedFile(path, block, tag))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CAppDataGlobal::CAppDataGlobal(const char* makerName, const char* /*groupFolderName*/)
    : CAppData(CString(makerName) + "/", CString(), CString("AppDataGlobal_"))
{
}

CAppDataGroup::CAppDataGroup(const char* makerName, const char* groupFolderName)
    : CAppData(CString(makerName) + "/" + groupFolderName + "/", CString(), CString("AppDataGroup_"))
{
}

CAppDataLocal::CAppDataLocal(const char* makerName, const char* groupFolderName, const char* productName)
    : CAppData(CString(makerName) + "/" + groupFolderName + "/" + productName + "/", CString(productName) + "/",
               CString("AppDataLocal_"))
{
}

void setAppDataTitles(const CAppDataTitle* titles) noexcept
{
    titleTable.store(titles, std::memory_order_release);
}

CAppDataTitleText::CAppDataTitleText(const CString& name) noexcept
{
    char dataName[sizeof bytes - 16]; // room for the words around it
    name.copyUtf8(dataName, sizeof dataName);
    for (const CAppDataTitle* title = titleTable.load(std::memory_order_acquire); title && title->name; ++title) {
        const std::size_t length = std::strlen(title->name);
        const bool prefix = length > 0 && title->name[length - 1] == '*';
        if (prefix ? std::strncmp(dataName, title->name, length - 1) == 0 : std::strcmp(dataName, title->name) == 0) {
            std::snprintf(bytes, sizeof bytes, "%s", title->title);
            return;
        }
    }
    std::snprintf(bytes, sizeof bytes, "the app data '%s'", dataName);
}

void writeAppDataString(CAppData& store, const CString& name, const CString& text, const void* sender)
{
    CWriteSeqBuffer record;
    CByteBuffer bytes;
    CError* error = record.writeString(text);
    if (!error)
        error = record.moveTo(bytes);
    // Only memory can run out here: the setting stays as it was, and the log says so.
    if (error) {
        showErrorMessage(CProblemLine("The plug-in could not store %s: memory ran out. It stays as it was.",
                                      CAppDataTitleText(name).text()),
                         error);
        return;
    }
    store.writeData(name, bytes, sender, kAppDataString);
}

CString readAppDataString(CAppData& store, const CString& name, const CString& fallback)
{
    CByteBuffer bytes;
    store.readData(name, bytes, kAppDataString, kAppDataStringLimit, false);
    if (bytes.isEmpty())
        return fallback;
    CMemoryReader reader(bytes.getData(), std::int32_t(bytes.getSize()));
    CString text;
    if (CError* e = reader.readString(text)) {
        destroyError(e); // a damaged record reads as empty text, told apart from a missing one
        return CString();
    }
    return text;
}

void createAppDataStores(const char* makerName, const char* groupFolderName, const char* productName)
{
    writer.create();
    folderProblems.create();
    globalStore.create(makerName, groupFolderName);
    groupStore.create(makerName, groupFolderName);
    localStore.create(makerName, groupFolderName, productName);
}

void destroyAppDataStores() noexcept
{
    localStore.destroy();
    groupStore.destroy();
    globalStore.destroy();
    folderProblems.destroy();
    writer.destroy();
}

void flushAppData()
{
    globalStore.get().flush();
    groupStore.get().flush();
    localStore.get().flush();
}

void finishAppDataWrites() noexcept
{
    writer.get().stop();
    (void)globalStore.get().finish();
    (void)groupStore.get().finish();
    (void)localStore.get().finish();
}

} // namespace zel
