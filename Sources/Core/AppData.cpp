#include "Core/AppData.h"

#include "Core/AppDataWriter.h"
#include "Core/CompressedFileSave.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/Globals.h"
#include "Core/LittleEndian.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/System.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace zel {

namespace {

CProcessGlobal<CAppDataWriter> writer;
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

// A cached block answers only for its own tag; false when memory for the copy lacked.
bool copyIfTagged(CByteBuffer& out, const CAppDataBlock& block, std::uint32_t tag)
{
    if (block.tag == tag)
        return copied(out, block.data);
    out.release();
    return true;
}

// A list's count and the bytes of its items; a list too short for a count counts as empty.
std::uint32_t listCount(const CByteBuffer& list) { return list.getSize() >= 4 ? loadU32LE(list.getData()) : 0; }
std::uint32_t listItemBytes(const CByteBuffer& list) { return list.getSize() >= 4 ? list.getSize() - 4 : 0; }

// Two lists (a u32 count, then the items) as one: the items of `first`, then those of
// `second` after its first skippedItems (skippedBytes). False without memory for the joined
// list, or when the two counts do not fit one.
bool joinLists(const CByteBuffer& first, const CByteBuffer& second, std::uint32_t skippedItems,
               std::uint32_t skippedBytes, CByteBuffer& joined)
{
    if (listCount(second) < skippedItems || listItemBytes(second) < skippedBytes)
        skippedItems = skippedBytes = 0; // not the list the skipped items were counted in
    const std::uint32_t firstBytes = listItemBytes(first);
    const std::uint32_t secondBytes = listItemBytes(second) - skippedBytes;
    const std::uint64_t count = std::uint64_t(listCount(first)) + listCount(second) - skippedItems;
    const std::uint64_t size = 4 + std::uint64_t(firstBytes) + secondBytes;
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (count > kMost || size > kMost || !joined.allocate(std::uint32_t(size)))
        return false;
    storeU32LE(joined.getData(), std::uint32_t(count));
    if (firstBytes > 0)
        std::copy_n(first.getData() + 4, firstBytes, joined.getData() + 4);
    if (secondBytes > 0)
        std::copy_n(second.getData() + 4 + skippedBytes, secondBytes, joined.getData() + 4 + firstBytes);
    return true;
}

} // namespace

constinit CAppDataGlobal& appDataGlobal = globalStore.get();
constinit CAppDataGroup& appDataGroup = groupStore.get();
constinit CAppDataLocal& appDataLocal = localStore.get();

CAppData::CAppData(const CString& subPath, const CString& productFolder, const CString& resourcePrefix)
    : subPath(subPath), productFolder(productFolder), resourcePrefix(resourcePrefix)
{
}

CAppData::~CAppData()
{
    // getKey reads the id map: no listener may attach while the members go.
    leaveRegistry();
    writer.get().forget(this);
    finish();
}

bool CAppData::readData(const CString& name, CByteBuffer& out, std::uint32_t tag, std::uint32_t maxSize, bool reload)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const bool foldersKnown = ensureFolders();
    const CDataName* entry = findOrAddName(name);
    const auto* cached = entry ? cache.find(entry->id) : nullptr;
    if (cached && entry->list.besideStored) {
        if (tag != kAppDataList) {
            out.release();
            return true;
        }
        // The session's writers build on its list as it is: the joined one is given, not kept.
        CByteBuffer joined;
        const ERead read =
            foldersKnown ? joinToStored(name, cached->value.data, entry->list.storedLimit, joined) : ERead::kNoMemory;
        if (read == ERead::kFound) {
            out = std::move(joined);
            return true;
        }
        return copied(out, cached->value.data) && read == ERead::kNone;
    }
    // A block on its way to the disk is newer than the file.
    if (cached && (!reload || pending.find(entry->id))) {
        if (copyIfTagged(out, cached->value, tag))
            return true;
        unreadForMemory(name);
        return false;
    }
    CByteBuffer loaded;
    const ERead read = foldersKnown ? readFromSources(name, tag, maxSize, loaded) : unreadForMemory(name);
    if (read == ERead::kFound) {
        // Without memory to cache it, the block is read again next time.
        if (entry)
            (void)cacheCopy(entry->id, tag, loaded);
        out = std::move(loaded);
        return true;
    }
    // A reload that found nothing good keeps what this session already has.
    if (cached)
        return copyIfTagged(out, cached->value, tag);
    out.release();
    return read != ERead::kNoMemory;
}

void CAppData::writeData(const CString& name, const CByteBuffer& block, const void* originator, std::uint32_t tag)
{
    CKept kept;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        kept = keep(name, block, tag, CListState {});
    }
    announce(name, kept, originator);
}

bool CAppData::addToStoredList(const CString& name, const CByteBuffer& list, std::uint32_t maxSize, const void* originator)
{
    CKept kept;
    ERead read;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        CByteBuffer joined;
        read = joinToStored(name, list, maxSize, joined);
        const CListState added { false, 0, listCount(list), listItemBytes(list) };
        if (read == ERead::kFound)
            kept = keep(name, joined, kAppDataList, added);
        else if (read == ERead::kNone)
            kept = keep(name, list, kAppDataList, added);
        else
            kept = keep(name, list, kAppDataList, CListState { true, maxSize });
    }
    // Joined, the list is news to its writer too.
    announce(name, kept, read == ERead::kFound ? nullptr : originator);
    return kept.id != 0 && read != ERead::kNoMemory;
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

CAppData::CKept CAppData::keep(const CString& name, const CByteBuffer& block, std::uint32_t tag, const CListState& state)
{
    CKept kept;
    CDataName* entry = findOrAddName(name);
    // The cache takes the new block even when the disk will refuse it, so that the session
    // goes on with the value the user chose.
    if (!entry || !cacheCopy(entry->id, tag, block)) {
        kept.problem = "A change to the app data '%s' could not be kept: memory ran out. The app data stays as it was.";
        return kept;
    }
    kept.id = entry->id;
    entry->list = state;
    if (!isFileName(name)) {
        kept.problem = "The app data '%s' is kept for this session only: its name cannot name a file.";
        return kept;
    }
    if (state.besideStored) {
        if (!entry->sessionOnlyTold)
            kept.problem = "Changes to the app data '%s' are kept for this session only for now: its stored copy could "
                           "not be read for want of memory, and stays as it is. They are added to it once it can be read.";
        entry->sessionOnlyTold = true;
        return kept;
    }
    entry->sessionOnlyTold = false;
    // The folders depend on the process's bundle folder, which only callers' threads may
    // read: they are settled here, before the background writer needs them.
    kept.toDisk = ensureFolders() && pending.set(entry->id, CPendingWrite { name, ++lastWriteSerial });
    if (!kept.toDisk)
        kept.problem = "The app data '%s' could not be stored: memory ran out. It is kept for this session only.";
    return kept;
}

void CAppData::announce(const CString& name, const CKept& kept, const void* originator)
{
    if (kept.problem)
        logProblemFormatted(kept.problem, CUtf8Text(name).text());
    if (kept.id == 0)
        return;
    // Listeners hear of the block on this thread, as soon as a read gives it.
    const CUpdateMessage message { originator, kept.id };
    notifyListeners(&message);
    if (kept.toDisk && !writer.get().schedule(this))
        flush();
}

CAppData::ERead CAppData::joinToStored(const CString& name, const CByteBuffer& list, std::uint32_t maxSize,
                                       CByteBuffer& joined)
{
    const auto* entry = dataIds.find(name);
    const auto* cached = entry ? cache.find(entry->value.id) : nullptr;
    if (cached && !entry->value.list.besideStored) {
        // The session's own record of the name rests on the stored one.
        if (cached->value.tag != kAppDataList)
            return ERead::kNone;
        const CListState& state = entry->value.list;
        return joinLists(list, cached->value.data, state.addedItems, state.addedBytes, joined) ? ERead::kFound
                                                                                               : ERead::kNoMemory;
    }
    if (!isFileName(name))
        return ERead::kNone;
    CByteBuffer stored;
    const ERead read = ensureFolders() ? readFromSources(name, kAppDataList, maxSize, stored) : ERead::kNoMemory;
    if (read != ERead::kFound)
        return read;
    return joinLists(list, stored, 0, 0, joined) ? ERead::kFound : ERead::kNoMemory;
}

namespace {
constexpr const char* kStoredLater = "The app data '%s' could not be stored yet: memory ran out. It is stored with the "
                                     "next change that finds memory, or when the host unloads the plug-in.";
constexpr const char* kNotStored = "The app data '%s' could not be stored; the stored copy stays as it was, and this "
                                   "session keeps the new value.";
} // namespace

void CAppData::flush()
{
    std::lock_guard<std::mutex> flushing(flushMutex);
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
        {
            std::lock_guard<std::recursive_mutex> hold(mutex);
            auto* next = pending.first();
            while (next && (next->key <= lastId || next->value.serial > lastSerial))
                next = next->next();
            if (!next)
                return;
            lastId = next->key;
            write = next->value;
            const CAppDataBlock& cached = cache.find(lastId)->value; // every pending name has its block cached
            block = cached;
            copiedWhole = isWholeCopy(write.name, next->value.name) && block.data.getSize() == cached.data.getSize();
            ready = copiedWhole && prepareFirstFolder();
        }
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        CError* error = ready ? writeFile(write.name, block.data, block.tag) : nullptr;
        // What memory ran out for waits for the next flush, which the next write asks for.
        const bool lackedMemory =
            !copiedWhole || (error && CZelMemAllocator::failedAllocationCount() != failedAllocations);
        const char* const problem = lackedMemory ? kStoredLater : kNotStored;
        if (error)
            showErrorMessage(CProblemLine(problem, CUtf8Text(write.name).text()), error);
        else if (lackedMemory)
            logProblemFormatted(problem, CUtf8Text(write.name).text());
        {
            std::lock_guard<std::recursive_mutex> hold(mutex);
            if (auto* node = pending.find(lastId); node && node->value.serial == write.serial && !lackedMemory)
                pending.erase(node);
        }
    }
}

void CAppData::finish()
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        for (auto* node = dataIds.first(); node; node = node->next()) {
            const CListState& state = node->value.list;
            const auto* cached = state.besideStored ? cache.find(node->value.id) : nullptr;
            CByteBuffer joined;
            const ERead read = cached ? joinToStored(node->key, cached->value.data, state.storedLimit, joined)
                                      : ERead::kNoMemory;
            // A list that still cannot be joined goes with the session, as the log said.
            if (read != ERead::kNoMemory)
                (void)keep(node->key, read == ERead::kFound ? joined : cached->value.data, kAppDataList, CListState {});
        }
    }
    flush();
}

CString CAppData::keepDamagedFile(const CString& name, std::uint32_t tag, std::uint32_t maxSize)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const CDataName* entry = findOrAddName(name);
    CString path;
    if (!ensureFolders() || firstFolder.isEmpty() || !isFileName(name) || !entry || pending.find(entry->id)
        || !joinedPath(firstFolder, name, path))
        return CString();
    {
        CFileReader file;
        if (CError* e = file.open(path, false)) {
            destroyError(e); // no file: nothing to keep
            return CString();
        }
        CByteBuffer block;
        // A block that memory ran out for is not damaged.
        if (readBlock(file, path, tag, maxSize, block) != ERead::kNone)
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
    if (name.isEmpty() || name == "." || name.find(CString("..")) >= 0)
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
    if (!folderCreationTried) {
        folderCreationTried = true;
        folderReady = CSystem::createFolders(firstFolder);
        if (!folderReady)
            logProblemFormatted("The app data folder '%s' could not be made; changes are kept for this session only.",
                                CUtf8Text(firstFolder).text());
    }
    return folderReady;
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

CAppData::ERead CAppData::readBlock(CInputStream& source, const CString& sourceName, std::uint32_t tag,
                                    std::uint32_t maxSize, CByteBuffer& out)
{
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    CByteBuffer block;
    if (CError* e = source.readCompressedData(block, tag, maxSize)) {
        if (CZelMemAllocator::failedAllocationCount() == failedAllocations) {
            showErrorMessage(CProblemLine("The stored app data in '%s' is damaged; the plug-in does without it.",
                                          CUtf8Text(sourceName).text()),
                             addError(e, ZEL_HERE));
            return ERead::kNone;
        }
        return unreadForMemory(sourceName, e);
    }
    out = std::move(block);
    return ERead::kFound;
}

CAppData::ERead CAppData::unreadForMemory(const CString& source, CError* trace)
{
    showErrorMessage(CProblemLine("The app data in '%s' could not be read: memory ran out. It stays as stored and is "
                                  "read again when next needed.",
                                  CUtf8Text(source).text()),
                     addError(trace, ZEL_HERE));
    return ERead::kNoMemory;
}

CAppData::ERead CAppData::readFromSources(const CString& name, std::uint32_t tag, std::uint32_t maxSize,
                                          CByteBuffer& out)
{
    if (!isFileName(name))
        return ERead::kNone;
    // A source that could not be looked at for want of memory may hold the block: no later one
    // stands in for it.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const auto lacked = [&] { return CZelMemAllocator::failedAllocationCount() != failedAllocations; };
    // An empty folder is unused; the first one is empty only when no folder is known, and
    // then no file is looked for relative to the host's working folder.
    for (const CString* folder : { &firstFolder, &secondFolder, &thirdFolder }) {
        if (folder->isEmpty())
            continue;
        CString path;
        if (!joinedPath(*folder, name, path))
            return unreadForMemory(name);
        CFileReader file;
        if (CError* e = file.open(path, false)) {
            destroyError(e); // none here, or none that can be read: the next folder may have one
            if (lacked())
                return unreadForMemory(path);
            continue;
        }
        if (const ERead read = readBlock(file, path, tag, maxSize, out); read != ERead::kNone)
            return read;
    }
    // Only an embedded default: never a file of that name in the host's working folder.
    CString resourceName;
    if (!joinedPath(resourcePrefix, name, resourceName))
        return unreadForMemory(name);
    CResourceReader resource;
    if (CError* e = resource.openEmbedded(resourceName)) {
        destroyError(e); // no default embedded under that name: nothing stored
        return lacked() ? unreadForMemory(resourceName) : ERead::kNone;
    }
    return readBlock(resource, resourceName, tag, maxSize, out);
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

void writeAppDataString(CAppData& store, const CString& name, const CString& text, const void* sender)
{
    CWriteSeqBuffer record;
    CByteBuffer bytes;
    CError* error = record.writeString(text);
    if (!error)
        error = record.moveTo(bytes);
    // Only memory can run out here: the setting stays as it was, and the log says so.
    if (error) {
        showErrorMessage(CProblemLine("The setting '%s' could not be stored: memory ran out. It stays as it was.",
                                      CUtf8Text(name).text()),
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
    globalStore.create(makerName, groupFolderName);
    groupStore.create(makerName, groupFolderName);
    localStore.create(makerName, groupFolderName, productName);
}

void destroyAppDataStores() noexcept
{
    localStore.destroy();
    groupStore.destroy();
    globalStore.destroy();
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
    globalStore.get().finish();
    groupStore.get().finish();
    localStore.get().finish();
}

} // namespace zel
