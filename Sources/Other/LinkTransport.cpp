/*
 * Carries messages between link endpoints. CDataBlockQueue is a singly linked FIFO of byte buffers
 * in manually allocated entries. The base connector runs client messages on its base object under
 * both mutexes and keeps per-client outgoing queues. The client connector collects base data under
 * a spin lock and runs it on the client object, at once when pushed on its owner thread (recorded
 * by init), otherwise from the "process-base-data" event.
 */
#include "Other/LinkTransport.h"

#include "Core/Error.h"
#include "Core/Log.h"

#include <limits>
#include <new>
#include <utility>

namespace zel {

namespace {

constexpr const char* kMessageNotTaken =
    "The editor could not take in a message of the plug-in; it may show some values out of date.";

} // namespace

// --- CDataBlockQueue

struct CDataBlockQueue::CEntry {
    CByteBuffer block;
    CEntry* next = nullptr;
};

bool CDataBlockQueue::push(CByteBuffer& block) noexcept
{
    // The entry is allocated before the block is moved, so a failed push leaves the caller's block
    // intact.
    void* memory = memAlloc(sizeof(CEntry));
    if (!memory)
        return false;
    auto* entry = new (memory) CEntry();
    entry->block = std::move(block);
    (tail ? tail->next : head) = entry;
    tail = entry;
    ++n;
    return true;
}

bool CDataBlockQueue::pop(CByteBuffer& block) noexcept
{
    CEntry* entry = head;
    if (!entry)
        return false;
    head = entry->next;
    // Popping the last entry also clears tail, so the next push starts from head.
    if (!head)
        tail = nullptr;
    --n;
    block = std::move(entry->block);
    // Entries were built with placement new, so they are destroyed explicitly before their memory
    // is freed.
    entry->~CEntry();
    memFree(entry);
    return true;
}

void CDataBlockQueue::swap(CDataBlockQueue& other) noexcept
{
    // Swapping exchanges only the list pointers and the count; no blocks are copied.
    std::swap(head, other.head);
    std::swap(tail, other.tail);
    std::swap(n, other.n);
}

void CDataBlockQueue::destroy() noexcept
{
    while (CEntry* entry = head) {
        head = entry->next;
        entry->~CEntry();
        memFree(entry);
    }
    tail = nullptr;
    n = 0;
}

// --- CLinkEndpoint

CError* CLinkEndpoint::runMessage(const CByteBuffer& block)
{
    // The reader takes a 32-bit signed size, so larger blocks are refused.
    if (block.getSize() > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
        return addError(nullptr, ZEL_HERE, object.getFullName(),
                        "@zelstr_CLinkEndpoint_runMessage_TooLarge Message of %1 bytes is too large.",
                        CString::fromInt(std::int64_t(block.getSize())));
    reader.reset(block.getData(), std::int32_t(block.getSize()));
    CString name;
    // The message starts with the event name, which is then run on the endpoint's object.
    CError* error = reader.readString(name);
    if (!error)
        error = object.runEvent(name);
    // The block belongs to the caller: nothing may read it once this returns.
    reader.reset(nullptr, 0);
    return error ? addError(error, ZEL_HERE, object.getFullName()) : nullptr;
}

// --- CParamInterfaceBaseConnector

CError* CParamInterfaceBaseConnector::processClientData(const CByteBuffer& block)
{
    // The connector mutex is taken before the base object's, and baseObject cannot change while
    // the message runs.
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!baseObject)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
    std::lock_guard<std::recursive_mutex> holdBase(baseObject->getMutex());
    if (CError* error = baseObject->runMessage(block))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CParamInterfaceBaseConnector::setBaseObject(CLinkEndpoint* base)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    baseObject = base;
}

bool CParamInterfaceBaseConnector::takeClientData(std::int32_t clientId, CByteBuffer& block)
{
    // The block is released first, so a false result leaves it empty.
    block.release();
    CSpinLockGuard hold(queueLock);
    auto* node = queues.find(clientId);
    return node && node->value.pop(block);
}

void CParamInterfaceBaseConnector::queueClientData(std::int32_t clientId, CByteBuffer& block)
{
    if (block.isEmpty())
        return;
    // Empty blocks are skipped. Indexing creates a client's queue on its first message.
    queues[clientId].push(block);
}

void CParamInterfaceBaseConnector::dropClientQueue(std::int32_t clientId) { queues.erase(clientId); }

// --- CParamInterfaceClientConnector

void CParamInterfaceClientConnector::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "process-base-data", CParamInterfaceClientConnector, onProcessBaseData);
}

CError* CParamInterfaceClientConnector::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // Pushes made before init never run immediately; they wait for the event.
    ownerThread = pthread_self();
    hasOwnerThread = true;
    return nullptr;
}

CError* CParamInterfaceClientConnector::poll() { return nullptr; }

std::int32_t CParamInterfaceClientConnector::setClientObject(CLinkEndpoint* client)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    clientObject = client;
    return clientId;
}

void CParamInterfaceClientConnector::clearClientObject()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    clientObject = nullptr;
}

void CParamInterfaceClientConnector::pushBaseData(CByteBuffer& block)
{
    {
        CSpinLockGuard hold(incomingLock);
        incoming.push(block);
    }
    // Other threads only queue the block. The message then runs when the event reaches this
    // connector.
    if (hasOwnerThread && pthread_equal(ownerThread, pthread_self()))
        runIncoming();
}

void CParamInterfaceClientConnector::runIncoming() { showErrorMessage(kMessageNotTaken, onProcessBaseData()); }

CError* CParamInterfaceClientConnector::onProcessBaseData()
{
    // The pending blocks are swapped out under the spin lock, so pushes can continue while the
    // messages run.
    CDataBlockQueue taken;
    {
        CSpinLockGuard hold(incomingLock);
        taken.swap(incoming);
    }
    if (taken.isEmpty())
        return nullptr;

    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (!clientObject)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");

    // One damaged or unknown message must not cost the editor the updates queued after it.
    CError* first = nullptr;
    std::lock_guard<std::recursive_mutex> holdClient(clientObject->getMutex());
    CByteBuffer block;
    while (taken.pop(block)) {
        CError* error = clientObject->runMessage(block);
        if (!error)
            continue;
        error = addError(error, ZEL_HERE, getFullName());
        // Only the first error is returned; each later error is shown at once.
        if (first)
            showErrorMessage(kMessageNotTaken, error);
        else
            first = error;
    }
    return first;
}

} // namespace zel
