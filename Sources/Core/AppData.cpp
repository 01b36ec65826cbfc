#include "Core/AppData.h"

#include "Core/AppDataWriter.h"
#include "Core/CompressedFileSave.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/System.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zel {

namespace {

CProcessGlobal<CAppDataWriter> writer;
CProcessGlobal<CAppDataGlobal> globalStore;
CProcessGlobal<CAppDataGroup> groupStore;
CProcessGlobal<CAppDataLocal> localStore;

// `folder` and `name` joined into `path`; false when memory ran out for part of it, so that a
// file is never looked for or written at a part of its path.
bool joined(const CString& folder, const CString& name, CString& path)
{
    path = folder + name;
    return path.length() == folder.length() + name.length();
}

// A cached block answers only for its own tag.
void copyIfTagged(CByteBuffer& out, const CAppDataBlock& block, std::uint32_t tag)
{
    if (block.tag == tag)
        out = block.data;
    else
        out.release();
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
    flush();
}

void CAppData::readData(const CString& name, CByteBuffer& out, std::uint32_t tag, std::uint32_t maxSize, bool reload)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const bool foldersKnown = ensureFolders();
    const std::int64_t id = findOrAddId(name);
    const auto* cached = cache.find(id);
    if (cached && !reload) {
        copyIfTagged(out, cached->value, tag);
        return;
    }
    // A block on its way to the disk is newer than the file.
    if (cached && pending.find(id)) {
        copyIfTagged(out, cached->value, tag);
        return;
    }
    CByteBuffer loaded;
    const ERead read = foldersKnown ? readFromSources(name, tag, maxSize, loaded) : unreadForMemory(name);
    if (auto* node = dataIds.find(name); node && read != ERead::kNoMemory)
        node->value.storedUnread = false;
    if (read == ERead::kFound) {
        // Without memory to cache it, the block is read again next time.
        if (id != 0)
            (void)cache.set(id, CAppDataBlock { tag, loaded });
        out = std::move(loaded);
        return;
    }
    // A reload that found nothing good keeps what this session already has.
    if (cached)
        copyIfTagged(out, cached->value, tag);
    else
        out.release();
    // A reader given nothing for want of memory may build on nothing.
    if (read == ERead::kNoMemory && out.isEmpty())
        keepStoredCopy(name);
}

void CAppData::writeData(const CString& name, const CByteBuffer& block, const void* originator, std::uint32_t tag)
{
    std::int64_t id;
    bool toDisk;
    // Why a block that could name a file stays in the session, when the log is to say so.
    const char* sessionOnly = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        CDataName* entry = findOrAddName(name);
        id = entry ? entry->id : 0;
        // The cache takes the new block even when the disk will refuse it, so that the session
        // goes on with the value the user chose. Without memory for the cache or the pending
        // write, the block is neither kept nor written; the allocator counts the failure.
        toDisk = isFileName(name);
        if (id == 0 || !cache.set(id, CAppDataBlock { tag, block }))
            return;
        if (toDisk && entry->storedUnread) {
            toDisk = false;
            if (!entry->sessionOnlyTold)
                sessionOnly = "The app data '%s' is kept for this session only: its stored copy could not be read "
                              "for want of memory, and stays as it is.";
            entry->sessionOnlyTold = true;
        }
        // The folders depend on the process's bundle folder, which only callers' threads may
        // read: they are settled here, before the background writer needs them.
        if (toDisk && !ensureFolders()) {
            toDisk = false;
            sessionOnly = "The app data '%s' could not be stored: memory ran out. It is kept for this session "
                          "only.";
        }
        if (toDisk && !pending.set(id, CPendingWrite { name, ++lastWriteSerial }))
            return;
    }
    if (sessionOnly)
        logProblemFormatted(sessionOnly, CUtf8Text(name).text());
    else if (!toDisk && !isFileName(name))
        logProblemFormatted("The app data '%s' is kept for this session only: its name cannot name a file.",
                            CUtf8Text(name).text());
    // Listeners hear of the block on this thread, as soon as a read gives it.
    const CUpdateMessage message { originator, id };
    notifyListeners(&message);
    if (toDisk && !writer.get().schedule(this))
        flush();
}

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
            block = cache.find(lastId)->value; // every pending name has its block cached
            ready = prepareFirstFolder();
        }
        if (ready)
            showErrorMessage(CProblemLine("The app data '%s' could not be stored; the stored copy stays as it was, and "
                                          "this session keeps the new value.",
                                          CUtf8Text(write.name).text()),
                             writeFile(write.name, block.data, block.tag));
        {
            std::lock_guard<std::recursive_mutex> hold(mutex);
            if (auto* node = pending.find(lastId); node && node->value.serial == write.serial)
                pending.erase(node);
        }
    }
}

CString CAppData::keepDamagedFile(const CString& name, std::uint32_t tag, std::uint32_t maxSize)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const CDataName* entry = findOrAddName(name);
    CString path;
    if (!ensureFolders() || firstFolder.isEmpty() || !isFileName(name) || !entry || entry->storedUnread
        || pending.find(entry->id) || !joined(firstFolder, name, path))
        return CString();
    {
        CFileReader file;
        if (CError* e = file.open(path, false)) {
            destroyError(e); // no file: nothing to keep
            return CString();
        }
        CByteBuffer block;
        const ERead read = readBlock(file, path, tag, maxSize, block);
        if (read == ERead::kNoMemory)
            keepStoredCopy(name);
        if (read != ERead::kNone)
            return CString();
    }
    const CString copyName = nextDamagedCopyName(name);
    CString copyPath;
    if (!joined(firstFolder, copyName, copyPath))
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

void CAppData::keepStoredCopy(const CString& name)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (CDataName* entry = findOrAddName(name))
        entry->storedUnread = true;
    else
        namesUnrecorded = true;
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
    if (node->value.id == 0) {
        node->value.id = ++lastDataId;
        // A name first met after a read that memory could not even record the name of may be
        // that one.
        node->value.storedUnread = namesUnrecorded;
    }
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
        if (!joined(*folder, name, path))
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
    if (!joined(resourcePrefix, name, resourceName))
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
    if (!joined(firstFolder, name, path))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAppData_writeFile_NoMemory No memory for the path of '%1'.", name);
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
    flushAppData();
}

} // namespace zel
