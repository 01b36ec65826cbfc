#pragma once

#include "Core/ByteBuffer.h"
#include "Core/MemoryReader.h"
#include "Core/Object.h"
#include "Core/SpinLock.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace zel {

// The transport of the editor-processor link. A message is one byte block (its name as a
// string, then its fields). A base connector in the processor's tree serves any number of
// client connectors, one per editor tree:
// - editor to processor is synchronous: the client hands a block to the base connector,
//   which runs it on the processor's end before the call returns;
// - processor to editor is queued: any thread queues blocks per client id (or for every
//   client), and the client connector fetches them on its timer and runs them on the
//   editor's end, on the editor's thread.

// The client id that addresses every registered client of a base connector.
inline constexpr std::int32_t kAllClients = -1;

// A first-in first-out queue of message blocks. Its entries come from the small-object
// allocator one by one, so a push never needs a block larger than the allocator pools
// (a growing array of pointers would), wherever the queue grows.
class CDataBlockQueue {
public:
    CDataBlockQueue() noexcept = default;
    ~CDataBlockQueue() { destroy(); }
    CDataBlockQueue(const CDataBlockQueue&) = delete;
    CDataBlockQueue& operator=(const CDataBlockQueue&) = delete;

    // Moves the block in at the back; false, with the block left as it was, only when
    // memory is exhausted.
    bool push(CByteBuffer& block) noexcept;
    // Moves the oldest block into `block`; false when the queue is empty.
    [[nodiscard]] bool pop(CByteBuffer& block) noexcept;
    // Exchanges the contents of two queues.
    void swap(CDataBlockQueue& other) noexcept;
    // Frees every block.
    void destroy() noexcept;

    std::int32_t count() const noexcept { return n; }
    bool isEmpty() const noexcept { return n == 0; }

private:
    struct CEntry;

    CEntry* head = nullptr;
    CEntry* tail = nullptr;
    std::int32_t n = 0;
};

// The end of the link that runs messages: the processor's base object or an editor's
// client object, which keeps one as a member. Messages are run as events of that object,
// and its handlers read their fields from the endpoint's reader.
class CLinkEndpoint {
public:
    explicit CLinkEndpoint(CObject& object) noexcept : object(object) {}
    CLinkEndpoint(const CLinkEndpoint&) = delete;
    CLinkEndpoint& operator=(const CLinkEndpoint&) = delete;

    CObject& getObject() const noexcept { return object; }
    // Where the running message's handler reads its fields from.
    CMemoryReader& getReader() noexcept { return reader; }
    // Serialises the messages run on this end.
    std::recursive_mutex& getMutex() noexcept { return mutex; }

    // Reads the block's name and runs it as an event of the object; the caller holds the
    // mutex. A damaged block gives an error and changes nothing else.
    [[nodiscard]] CError* runMessage(const CByteBuffer& block);

private:
    CObject& object;
    CMemoryReader reader { nullptr, 0 };
    std::recursive_mutex mutex;
};

// The processor side: per-client queues and the synchronous running of editor messages.
class CParamInterfaceBaseConnector : public CObject {
public:
    // Queues the block for one client, or with kAllClients for every registered client; a
    // block that was not queued stays with the caller.
    virtual void sendToClient(std::int32_t clientId, CByteBuffer& block) = 0;
    // Runs one editor message on the base object, on the calling thread.
    [[nodiscard]] virtual CError* processClientData(const CByteBuffer& block);

    // Sets (or with null clears) the base object the messages run on.
    void setBaseObject(CLinkEndpoint* base);
    // Moves the oldest block queued for the client into `block` (emptied first in any case);
    // false when there is none. Any thread.
    [[nodiscard]] bool takeClientData(std::int32_t clientId, CByteBuffer& block);

protected:
    // Appends the block (moved) to the client's queue; empty blocks are not queued. The
    // caller holds queueLock.
    void queueClientData(std::int32_t clientId, CByteBuffer& block);
    // Frees the client's queue and its blocks. The caller holds queueLock.
    void dropClientQueue(std::int32_t clientId);

    // Guards the queues (and the registrations of derived classes); held only for a few
    // pointer moves, so any thread, the audio thread included, may send.
    CSpinLock queueLock;

private:
    CTreeMap<std::int32_t, CDataBlockQueue> queues;
    std::recursive_mutex mutex; // guards baseObject, serialises processClientData
    CLinkEndpoint* baseObject = nullptr;
};

// The editor side: the served client object and the blocks waiting to run on it.
class CParamInterfaceClientConnector : public CObject {
public:
    static void initClassInfo(ClassInfo& info);

    // Notes the connector's thread: the one whose timer runs the incoming blocks.
    [[nodiscard]] CError* init() override;

    // Hands a message to the processor side; true when it ran without error.
    virtual bool sendToBase(const CByteBuffer& block) = 0;
    // Fetches what the processor side has queued for this client.
    [[nodiscard]] virtual CError* poll();

    // Sets the served client object and returns this connector's client id.
    std::int32_t setClientObject(CLinkEndpoint* client);
    void clearClientObject();
    std::int32_t getClientId() const noexcept { return clientId; }

    // Takes a block from the processor side (moved). On the connector's thread the waiting
    // blocks run at once; from another thread they run at the connector's next timer tick.
    void pushBaseData(CByteBuffer& block);
    // Handler of "process-base-data": runs every waiting block on the client object, in
    // arrival order. A block that fails does not stop the others: the first error is
    // returned, later ones are logged.
    [[nodiscard]] CError* onProcessBaseData();

protected:
    // Runs the waiting blocks and logs what fails.
    void runIncoming();

    std::int32_t clientId = 0;

private:
    std::recursive_mutex mutex; // guards clientObject, serialises the running of blocks
    CLinkEndpoint* clientObject = nullptr;
    CSpinLock incomingLock;
    CDataBlockQueue incoming;
    pthread_t ownerThread {};
    bool hasOwnerThread = false;
};

} // namespace zel
