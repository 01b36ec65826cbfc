#pragma once

#include "Core/ByteBuffer.h"
#include "Core/Stream.h"
#include "Core/String.h"
#include "Core/TreeMap.h"
#include "Core/UpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CError;

// The four-character tag of a stored block, as the u32 whose little-endian bytes spell it.
constexpr std::uint32_t blockTag(const char (&text)[5]) noexcept
{
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8
        | std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

inline constexpr std::uint32_t kAppDataRaw = blockTag("adat");    // bytes, no framing of their own
inline constexpr std::uint32_t kAppDataList = blockTag("alst");   // a list: a u32 count, then its items
inline constexpr std::uint32_t kAppDataString = blockTag("dstr"); // one string record

// The most a block of one string record may hold: its count and the longest string.
inline constexpr std::uint32_t kAppDataStringLimit = 4 + kMaxStreamString;

// The last block of one name that a store read or wrote.
struct CAppDataBlock {
    std::uint32_t tag = 0;
    CByteBuffer data;
};

// A store of small named blocks kept from one run to the next: one file per data name in
// the store's folder, each file one zlib tagged block. Reads try the first folder, then the
// second and third, then a default embedded in the library ("<resource prefix><name>");
// writes go to the first folder only and always replace a file as a whole. The last block of
// each name is cached. Listeners attach under a data name (setNotifier with nameArgument) and
// hear of every block of that name that has been stored, with its writer as the message's
// sender.
//
// A write changes the cache and tells the name's listeners at once, on the writing thread; the
// block reaches the disk a moment later, off that thread, so that writes of one name in quick
// succession become one file. A write that the disk refuses is logged and keeps its block in
// the cache for the session; one that memory ran out for is stored with the next write that
// finds memory, or at the store's end. A stored block that could not be read for want of
// memory is not taken for a damaged one nor for a missing one: no later source stands in for
// it, it is read again when next asked for, and the read tells its caller that the block it
// gives lacks the stored one. A list built on such a read is stored with addToStoredList,
// which adds its items to the stored list once that can be read, so that nothing built
// without it replaces it. Names that cannot be file names (empty, ".", holding '/', '\\',
// ".." or character 0) live in the cache only. Besides a read that lacks the stored block, a
// store reports no failure to its caller: a read that finds nothing usable gives an empty
// block. Any thread; one lock per store, released before listeners are told.
class CAppData : public CUpdateNotifier {
public:
    // subPath and productFolder end in '/' (productFolder may be empty).
    CAppData(const CString& subPath, const CString& productFolder, const CString& resourcePrefix);
    ~CAppData() override;

    // Fills `out` with the block of that name and tag, or leaves it empty. Without reload a
    // cached block answers (empty when its tag differs); with reload, or when nothing is
    // cached, the sources are read, and when none holds a good block a cached one of the same
    // tag stands in. A stored block that states more than maxSize bytes is not good: each
    // reader bounds it by what it holds, so that a damaged or foreign file cannot make it
    // inflate more (nor stay in the cache). False when `out` lacks the stored block, which
    // could not be read for want of memory: it then holds nothing, or the list that this
    // session keeps beside the stored one (see addToStoredList). While such a list is kept,
    // every read tries the stored list again and gives the two joined once it reads.
    bool readData(const CString& name, CByteBuffer& out, std::uint32_t tag, std::uint32_t maxSize, bool reload);
    // Caches the block as the whole record of that name and tag, tells the name's listeners
    // with `originator` as the sender, and has the block stored.
    void writeData(const CString& name, const CByteBuffer& block, const void* originator, std::uint32_t tag);
    // Stores a list (kAppDataList) built on a read that lacked the stored list of the name:
    // the stored items follow the list's own (its writer knows where its own items are, not
    // where the stored ones were), or those of the list the session holds when that one rests
    // on the stored list; the stored list is read with maxSize. True when the list was joined
    // to the stored one, or nothing is stored: its writer reads it back, and a list it writes
    // again before it can (its own items first) takes their place. Joined, the list is told
    // with no sender, so that its writer hears of it like every other listener. When the
    // stored list cannot be read for want of memory, the list is kept for this session only
    // and joined by a later read, addToStoredList or finish.
    bool addToStoredList(const CString& name, const CByteBuffer& list, std::uint32_t maxSize, const void* originator);
    // Stores the blocks still waiting, on the calling thread.
    void flush();
    // The store's end: joins the lists kept beside stored ones that can be read now, without
    // telling listeners, and stores what is waiting.
    void finish();
    // Moves the first folder's file of the name aside, under damagedCopyName, when it holds no
    // good block of the tag (read as readData reads it) and nothing newer waits to be stored,
    // so that no later write replaces what could not be read. The copy's name, or empty when
    // no file was moved.
    CString keepDamagedFile(const CString& name, std::uint32_t tag, std::uint32_t maxSize);
    // The name under which the next damaged block of `name` is kept aside: the first copy name
    // that the store does not hold; when it holds them all, the one stored longest ago. Each
    // damage keeps its own copy and the copies stay few.
    CString nextDamagedCopyName(const CString& name);
    // The copy names: "<name>.damaged" for number 1, "<name>.damaged-<number>" up to
    // kMaxDamagedCopies.
    static CString damagedCopyName(const CString& name, std::int32_t number);
    static constexpr std::int32_t kMaxDamagedCopies = 8;

    // The store's number for a name: 1, 2, 3 ... in the order names are first met.
    std::int64_t getDataId(const CString& name);
    // A store's listeners attach with the address of a data name (nameArgument) as argument;
    // their key is that name's data id.
    std::int64_t getKey(std::uint64_t argument) override;
    static std::uint64_t nameArgument(const CString& name) noexcept
    {
        return reinterpret_cast<std::uintptr_t>(&name);
    }

    // Whether a data name can name a file of the store's folder.
    static bool isFileName(const CString& name);

private:
    // Works out the folders; false when no first folder is known. Once, under the mutex.
    bool initFolders();
    // Runs initFolders on the store's first use, and again on the next use when memory ran out
    // for them: false while the folders are not known for that reason.
    bool ensureFolders();
    // Whether writes can go to the first folder, creating it on the first write.
    bool prepareFirstFolder();
    // How the session's cached block of a name stands to the stored one: as the whole record
    // (all zero); as a list kept beside the stored list, which memory ran out for (read again
    // with storedLimit); or as a list joined to it, whose first addedItems items (addedBytes
    // after the count) are its writer's own.
    struct CListState {
        bool besideStored = false;
        std::uint32_t storedLimit = 0;
        std::uint32_t addedItems = 0;
        std::uint32_t addedBytes = 0;
    };
    // What the store knows of a name: its id, its list state, and whether the log has said
    // that its list stays in the session.
    struct CDataName {
        std::int64_t id = 0;
        CListState list;
        bool sessionOnlyTold = false;
    };
    // Without memory for a new name: null.
    CDataName* findOrAddName(const CString& name);
    std::int64_t findOrAddId(const CString& name);
    enum class ERead { kFound, kNone, kNoMemory };
    // Reads one tagged block of at most maxSize bytes into `out`: kFound, or (logged, `out` as
    // it was) kNone for a source that holds no good block of that tag and kNoMemory for one
    // whose block memory was lacking for.
    [[nodiscard]] static ERead readBlock(CInputStream& source, const CString& sourceName, std::uint32_t tag, std::uint32_t maxSize,
                           CByteBuffer& out);
    // Logs that the source (and the trace of why) could not be read for want of memory.
    static ERead unreadForMemory(const CString& source, CError* trace = nullptr);
    // Reads the block from the first source that holds a good one; a source that memory was
    // lacking for ends the search.
    [[nodiscard]] ERead readFromSources(const CString& name, std::uint32_t tag, std::uint32_t maxSize, CByteBuffer& out);
    [[nodiscard]] CError* writeFile(const CString& name, const CByteBuffer& block, std::uint32_t tag);
    // `list`, then the list the session holds when that rests on the stored one (without the
    // items of its writer's that `list` holds again), else the stored list read again: kFound
    // with both in `joined`, kNone when nothing is stored (`list` alone), kNoMemory when the
    // stored list or the joining lacked memory.
    [[nodiscard]] ERead joinToStored(const CString& name, const CByteBuffer& list, std::uint32_t maxSize,
                                     CByteBuffer& joined);
    // What a write leaves to do once the lock is released: the name's id (0 when the block was
    // not kept), whether the block is to be stored, and the problem the log is to tell.
    struct CKept {
        std::int64_t id = 0;
        bool toDisk = false;
        const char* problem = nullptr;
    };
    // Under the lock: caches the block under the name in that state, and has it stored unless
    // it is a list kept beside the stored one.
    [[nodiscard]] CKept keep(const CString& name, const CByteBuffer& block, std::uint32_t tag, const CListState& state);
    // Caches a copy of the bytes under the id; false, the cache as it was, without memory for
    // the copy or the entry.
    [[nodiscard]] bool cacheCopy(std::int64_t id, std::uint32_t tag, const CByteBuffer& data);
    // Without the lock: logs the problem, tells the listeners and has the block stored.
    void announce(const CString& name, const CKept& kept, const void* originator);

    // A block written to the cache and not yet stored, with the number of its write, so that a
    // flush can tell whether a newer one came meanwhile.
    struct CPendingWrite {
        CString name;
        std::uint64_t serial = 0;
    };

    CString subPath;
    CString productFolder;
    CString resourcePrefix;
    CString firstFolder;
    CString secondFolder;
    CString thirdFolder;
    bool foldersInitialised = false;
    bool folderCreationTried = false;
    bool folderReady = false;
    std::recursive_mutex mutex;
    std::int64_t lastDataId = 0;
    CTreeMap<CString, CDataName> dataIds;
    CTreeMap<std::int64_t, CAppDataBlock> cache;
    CTreeMap<std::int64_t, CPendingWrite> pending;
    std::uint64_t lastWriteSerial = 0;
    std::mutex flushMutex; // one flush at a time; taken before `mutex`
};

// Data shared by everything of the maker: "<maker>/".
class CAppDataGlobal : public CAppData {
public:
    CAppDataGlobal(const char* makerName, const char* groupFolderName);
};

// Data shared by the maker's plug-ins: "<maker>/<group folder>/".
class CAppDataGroup : public CAppData {
public:
    CAppDataGroup(const char* makerName, const char* groupFolderName);
};

// Data of this product: "<maker>/<group folder>/<product>/", also read from "<product>/"
// beside the bundle.
class CAppDataLocal : public CAppData {
public:
    CAppDataLocal(const char* makerName, const char* groupFolderName, const char* productName);
};

// The base of the listeners that follow one block of a store.
template <typename T>
class CAppDataListener : public COwnedUpdateListener<T> {
public:
    using COwnedUpdateListener<T>::COwnedUpdateListener;

    // Follows the block of that name in the store; a null store follows nothing.
    void setStore(CAppData* store, const CString& dataName)
    {
        this->setNotifier(store, CAppData::nameArgument(dataName));
    }
};

// --- String records: one text as a u32 byte count and UTF-8, in a block tagged "dstr".

// Stores the text under the name; the store's listeners get `sender` with the change.
void writeAppDataString(CAppData& store, const CString& name, const CString& text, const void* sender);
// The text of the name's cached or stored record; `fallback` when there is none, the empty
// text when the record cannot be read.
CString readAppDataString(CAppData& store, const CString& name, const CString& fallback);

// --- The three process-wide stores, built by the library's start-up in this order.

extern CAppDataGlobal& appDataGlobal;
extern CAppDataGroup& appDataGroup;
extern CAppDataLocal& appDataLocal;

// The global store or this product's own.
inline CAppData& globalOrLocalAppData(bool global)
{
    return global ? static_cast<CAppData&>(appDataGlobal) : static_cast<CAppData&>(appDataLocal);
}

// The maker's name, the folder of the maker's plug-ins and the product's name.
void createAppDataStores(const char* makerName, const char* groupFolderName, const char* productName);
void destroyAppDataStores() noexcept;
// Stores what the three stores still hold, on the calling thread.
void flushAppData();
// At exit: ends the writing thread and stores what is left, so that nothing written is lost.
void finishAppDataWrites() noexcept;

} // namespace zel
