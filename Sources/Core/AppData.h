#pragma once

#include "Core/ByteBuffer.h"
#include "Core/Stream.h"
#include "Core/String.h"
#include "Core/TreeMap.h"
#include "Core/UpdateNotifier.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CError;
class CRunLoopClock;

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

// A change to a stored record, made to the record as it is stored at that moment rather than
// to a copy read earlier, so that what other processes of the product stored meanwhile stays.
class CAppDataChange : public CMemAllocated {
public:
    enum class EResult { kChanged, kUnchanged, kNoMemory };

    virtual ~CAppDataChange() = default;
    // Changes `record` in place (empty when nothing is stored). kNoMemory leaves it as it was.
    [[nodiscard]] virtual EResult apply(CByteBuffer& record) = 0;
    // A copy that the store keeps while the stored record cannot be read; null without memory.
    [[nodiscard]] virtual CAppDataChange* clone() const = 0;

private:
    friend class CAppData;
    CAppDataChange* nextWaiting = nullptr;
};

// A store of small named blocks kept from one run to the next: one file per data name in
// the store's folder, each file one zlib tagged block. Reads try the first folder, then the
// second and third, then a default embedded in the library ("<resource prefix><name>");
// writes go to the first folder only and always replace a file as a whole. The last block of
// each name is cached. Listeners attach under a data name (setNotifier with nameArgument) and
// hear of every block of that name that has been stored, with its writer as the message's
// sender.
//
// Two ways to change a record. writeData replaces it whole: the cache and the name's listeners
// follow at once, on the writing thread, and the block reaches the disk a moment later, off
// that thread, so that writes of one name in quick succession (a drag) become one file.
// changeData changes it where several processes share it (a list of banks): under a lock that
// every process of the product takes, the record is read as stored now, changed and written
// back at once. A change that cannot be made for want of memory, because the disk refused it
// or because another process kept the lock busy waits in the session, which shows it; nothing
// built without the stored record replaces it. It is tried again at the user's next change of
// the name, at a use of the name (a read, a follow, a flush) once a pause has passed that grows
// with each failed try (seconds, up to half a minute), and at the store's end. A use never
// waits for the lock, and a try that fails again tells no listener, so that a listener that
// reads at every announcement cannot start a loop. Each cause is said once for a name until
// the name is stored.
//
// A write that the disk refuses is logged (once per name until one is stored) and keeps its
// block in the cache for the session; one that memory ran out for is stored with the next
// write that finds memory, or at the store's end. What the store's end cannot store is said
// to be lost. A stored block that could not be read for want of memory is not taken for a
// damaged one nor for a missing one: no later source stands in for it, and the read tells its
// caller that the block it gives lacks the stored one. Names that cannot be file names (empty,
// ".", holding '/', '\\', ".." or character 0, and the lock's own name) live in the cache only.
// Besides a read that lacks the stored block, a store reports no failure to its caller: a read
// that finds nothing usable gives an empty block. Any thread; one lock per store, released
// before listeners are told.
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
    // could not be read for want of memory: it then holds nothing, or what the session holds
    // (with the changes that wait for the stored record).
    bool readData(const CString& name, CByteBuffer& out, std::uint32_t tag, std::uint32_t maxSize, bool reload);
    // Caches the block as the whole record of that name and tag, tells the name's listeners
    // with `originator` as the sender, and has the block stored.
    void writeData(const CString& name, const CByteBuffer& block, const void* originator, std::uint32_t tag);

    // What became of a change.
    enum class EChanged {
        kStored,    // made to the stored record and written
        kUnchanged, // the stored record needed no change (it is cached as stored now)
        kInSession, // made in the session, which shows it; made to the stored record at the
                    // name's next use where that can be (logged)
        kLost,      // not even the session could keep it: memory ran out (logged)
    };
    struct CChangeResult {
        EChanged changed = EChanged::kLost;
        // The name under which a first-folder file that held no good record was kept aside
        // before the change replaced it; empty when none was.
        CString damagedCopy;
    };
    // Makes the change to the record of that name and tag as stored now (read with maxSize),
    // with the changes still waiting for it first, and writes the result; the name's listeners
    // hear of it with `originator` as the sender. `change` stays the caller's: the store keeps
    // a clone when the change has to wait.
    CChangeResult changeData(const CString& name, std::uint32_t tag, std::uint32_t maxSize, CAppDataChange& change,
                             const void* originator);
    // Takes in what another process stored under the name since this store last read or wrote
    // it: when the first folder's file has changed, the record is read again and the name's
    // listeners are told, without a sender. True when the record was read again. Cheap when
    // nothing changed (one look at the file), so windows call it whenever they are used.
    bool followStored(const CString& name, std::uint32_t tag, std::uint32_t maxSize);

    // Stores the blocks, and makes the changes still waiting whose pause has passed, on the
    // calling thread.
    void flush();
    // The store's end: what is waiting is stored, without telling listeners, waiting at most
    // lockWaitMs in all for another process's lock. What cannot be stored is said to be lost
    // and dropped; false when something was.
    bool finish(int lockWaitMs = kUnloadLockWaitMs);
    static constexpr int kUnloadLockWaitMs = 5000;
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
    // The file in the first folder that changeData locks.
    static constexpr const char* kLockFileName = ".lock";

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

    // The clock that paces the tries of changes that wait (the system's monotonic clock when
    // null); tests move time with a manual one. It must outlive the store or be replaced.
    void setClock(const CRunLoopClock* clock) noexcept;

private:
    // Works out the folders; false when no first folder is known. Once, under the mutex.
    bool initFolders();
    // Runs initFolders on the store's first use, and again on the next use when memory ran out
    // for them: false while the folders are not known for that reason.
    bool ensureFolders();
    // Whether writes can go to the first folder, creating it on the first write; a creation
    // that memory ran out for is tried again by the next write.
    bool prepareFirstFolder();

    // The first folder's file of a name as last seen by this store (read or written), so that
    // a change another process made to it can be told from none.
    struct CFileStamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0, modified = 0;
        bool operator==(const CFileStamp&) const = default;
    };
    // Why a name's change or block could not be stored; each is told once until it is.
    enum ECause : std::uint8_t {
        kCauseMemory = 1,
        kCauseBusy = 2,        // another process kept the lock
        kCauseRefused = 4,     // the disk refused the write
        kCauseSessionOnly = 8, // the name cannot name a file
    };
    // What the store knows of a name: its id, the changes waiting for its stored record (with
    // the tag and size they were made for, why the last try failed, how often tries failed and
    // when a use may try again), and what has been told of it.
    struct CDataName {
        std::int64_t id = 0;
        CAppDataChange* firstWaiting = nullptr;
        std::uint32_t waitingTag = 0;
        std::uint32_t waitingLimit = 0;
        ECause lastCause = kCauseMemory;
        std::uint32_t failedTries = 0;
        double retryAt = 0;
        CFileStamp stamp;
        std::uint8_t toldCauses = 0;
        bool damageTold = false;
        bool memoryTold = false;
    };
    // Why changes are made to a stored record: the user's change (which may wait a moment for
    // the lock), a use of the name (which tries only once its pause has passed, and never waits
    // for the lock) or the store's end (which waits until its deadline).
    enum class ETry { kChange, kUse, kUnload };
    // Without memory for a new name: null.
    CDataName* findOrAddName(const CString& name);
    std::int64_t findOrAddId(const CString& name);
    enum class ERead { kFound, kNone, kNoMemory };
    // Reads one tagged block of at most maxSize bytes into `out`: kFound, or (logged once per
    // name while it stays so, `out` as it was) kNone for a source that holds no good block of
    // that tag and kNoMemory for one whose block memory was lacking for.
    [[nodiscard]] ERead readBlock(CInputStream& source, const CString& name, const CString& sourceName,
                                  std::uint32_t tag, std::uint32_t maxSize, CByteBuffer& out, CDataName* entry);
    // Logs, once for the name until it is read, that it (and the trace of why) could not be
    // read for want of memory.
    ERead unreadForMemory(const CString& name, CDataName* entry, CError* trace = nullptr);
    // Reads the block from the first source that holds a good one; a source that memory was
    // lacking for ends the search. Notes the first folder's file in the name's stamp.
    [[nodiscard]] ERead readFromSources(const CString& name, std::uint32_t tag, std::uint32_t maxSize,
                                        CByteBuffer& out, CDataName* entry);
    [[nodiscard]] CFileStamp stampOf(const CString& name) const;
    // Tells once for the process that a file of the folder is there but cannot be read.
    static void tellIfUnreadable(const CString& folder, const CString& path);
    [[nodiscard]] CError* writeFile(const CString& name, const CByteBuffer& block, std::uint32_t tag);

    // Under the lock: makes the waiting changes of the name, then `change` (when given), to
    // the stored record and writes it; what could not be made waits. What is left to do once
    // the lock is released goes into `kept`.
    struct CKept;
    [[nodiscard]] CChangeResult settleChanges(const CString& name, CDataName& entry, std::uint32_t tag,
                                              std::uint32_t maxSize, CAppDataChange* change, ETry why, CKept& kept);
    // How long the try waits for another process's lock.
    int lockWaitFor(ETry why) const noexcept;
    // Whether a use may try the name's waiting changes again.
    bool mayTryAgain(const CDataName& entry) const noexcept;
    // A try failed for that cause: the pause before a use tries again grows.
    void noteFailedTry(CDataName& entry, ECause cause) const noexcept;
    // The name was stored: its causes may be told again, and its tries start afresh.
    static void noteStored(CDataName& entry) noexcept;
    // Whether the cause is new for the name, which remembers it from now on.
    static bool isNewCause(CDataName& entry, ECause cause) noexcept;
    double now() const noexcept;
    // Applies the name's waiting changes and then `change` to `record`: kNoMemory when one
    // lacked memory (the record is then partly changed), else whether any changed it.
    [[nodiscard]] static CAppDataChange::EResult applyChanges(const CDataName& entry, CAppDataChange* change,
                                                              CByteBuffer& record);
    // Adds a clone of the change to the name's waiting ones; false without memory for it.
    [[nodiscard]] static bool keepWaiting(CDataName& entry, const CAppDataChange& change, std::uint32_t tag,
                                          std::uint32_t maxSize);
    static void dropWaiting(CDataName& entry) noexcept;
    // Without the locks: makes the name's waiting changes when a use may try them now.
    [[nodiscard]] CKept settleIfDue(const CString& name);
    // Writes the blocks waiting to be stored.
    void storePending();
    // Makes the waiting changes of every name that has some (for a use: those whose pause has
    // passed).
    void settleAllWaiting(bool tellListeners, ETry why);
    // At the store's end: says what is still waiting and drops it. False when something was.
    bool dropUnkept();
    // Why a try failed, in the words of the line that says a change is lost.
    static const char* causeText(ECause cause) noexcept;

    // What a write leaves to do once the lock is released: the name's id (0 when the block was
    // not kept), whether the block is to be stored, and the problem the log is to tell.
    struct CKept {
        std::int64_t id = 0;
        bool toDisk = false;
        const char* problem = nullptr;
    };
    // Under the lock: caches the block under the name and has it stored.
    [[nodiscard]] CKept keep(const CString& name, const CByteBuffer& block, std::uint32_t tag);
    // Caches a copy of the bytes under the id; false, the cache as it was, without memory for
    // the copy or the entry.
    [[nodiscard]] bool cacheCopy(std::int64_t id, std::uint32_t tag, const CByteBuffer& data);
    // Without the lock: logs the problem, tells the listeners and has the block stored.
    void announce(const CString& name, const CKept& kept, const void* originator);
    // Under the lock: moves a first-folder file that holds no good record of the tag aside.
    CString keepDamagedFileLocked(const CString& name, std::uint32_t tag, std::uint32_t maxSize, CDataName* entry);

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
    bool folderMemoryTold = false;
    const CRunLoopClock* clock = nullptr;
    // The store's end waits for another process's lock until then (monotonic nanoseconds).
    std::uint64_t unloadDeadline = 0;
    std::recursive_mutex mutex;
    std::int64_t lastDataId = 0;
    CTreeMap<CString, CDataName> dataIds;
    CTreeMap<std::int64_t, CAppDataBlock> cache;
    CTreeMap<std::int64_t, CPendingWrite> pending;
    std::uint64_t lastWriteSerial = 0;
    // One writer of the store's files at a time (a flush, a change made to a stored record), so
    // that a flush's older block never lands over a change made meanwhile; taken before `mutex`.
    std::mutex writeMutex;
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

// --- How users know a data name, in the lines of the log.

// A data name and its title: "shared-banks", "the preset banks". A name that ends in '*' stands
// for every data name that starts with the rest.
struct CAppDataTitle {
    const char* name;
    const char* title;
};
// The product's table, ended by a null name; it stays the caller's and is read from then on.
void setAppDataTitles(const CAppDataTitle* titles) noexcept;

// The words for a data name: its title, else "the app data '<name>'". Allocates nothing, so
// that a line about memory running out can name what it concerns.
class CAppDataTitleText {
public:
    explicit CAppDataTitleText(const CString& name) noexcept;
    const char* text() const noexcept { return bytes; }

private:
    char bytes[512];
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
