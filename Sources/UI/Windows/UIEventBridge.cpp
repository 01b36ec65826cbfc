#include "UI/Windows/UIEventBridge.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/ModuleInit.h"
#include "Core/RunLoop.h"
#include "Core/SpinLock.h"
#include "Core/TreeMap.h"
#include "Core/WorkerThreadPool.h"

#include <utility>

namespace zel {

namespace {

using CPendingEvents = CTreeMap<std::int32_t, CAttrMap>;

struct CBridgeEntry {
    CObjectEventBridgeHandler* owner = nullptr;
    CPendingEvents pending; // post id -> the copied parameter set
};

// Every registered bridge with its pending events. One unfair lock guards the maps and the
// post-id counter, so ids grow in posting order across all bridges and are never reused
// while a bridge could still be asked for one.
struct CEventBridgeRegistry {
    CSpinLock lock;
    std::uint32_t lastPostId = 0;
    CTreeMap<std::uint64_t, CBridgeEntry> bridges;
};

CProcessGlobal<CEventBridgeRegistry> eventBridgeRegistry;

std::uint64_t keyOf(const void* bridge) noexcept { return reinterpret_cast<std::uintptr_t>(bridge); }

// What a call the bridge carries brings, in the user's words: named by the event a broadcast
// reports, or by the call a part of the editor posted.
struct CCarriedChange {
    const char* name;
    const char* words;
};
constexpr CCarriedChange kCarriedChanges[] = {
    { "param-change", "a parameter's new value" },
    { "group-change", "a change of the parameter group shown" },
    { "update", "a setting changed elsewhere" },
    { "shared-banks-update", "a change of your shared banks" },
    { "default-preset-update", "a new default preset" },
    { "tick", "a timer's turn" },
    { "perform-close-window", "the closing of a window" },
    { "confirm-close-window", "the answer whether a window may close" },
    { "deny-close-window", "the answer whether a window may close" },
    { "release-child-bridged", "the removal of a part of the editor" },
};

const char* carriedChange(const CAttrMap& params)
{
    const CAttrValue* name = params.get("event-name");
    if (!name)
        name = params.get("listener-proc");
    if (name) {
        for (const CCarriedChange& change : kCarriedChanges) {
            if (name->getString() == change.name)
                return change.words;
        }
    }
    return "a change";
}

void createEventBridgeRegistry() { eventBridgeRegistry.create(); }
void destroyEventBridgeRegistry() noexcept { eventBridgeRegistry.destroy(); }

} // namespace

ZEL_MODULE_GLOBAL(eventBridgeRegistryGlobal, 27, createEventBridgeRegistry, destroyEventBridgeRegistry);

// --- CUIEventBridge

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner) : owner(owner), loop(CRunLoop::current())
{
    if (!loop)
        return;
    CEventBridgeRegistry& registry = eventBridgeRegistry.get();
    CSpinLockGuard hold(registry.lock);
    if (auto* entry = registry.bridges.findOrInsert(keyOf(this)))
        entry->value.owner = owner;
}

CUIEventBridge::~CUIEventBridge()
{
    dropPendingEvents();
    // The user interface's render workers wait on the idle list; closing it ends them, and
    // the next paint starts new ones.
    releaseIdleThreads();
}

CError* CUIEventBridge::postEvent(const CAttrMap& params)
{
    CAttrMap copy(params); // outside the lock: copying allocates
    CEventBridgeRegistry& registry = eventBridgeRegistry.get();
    std::uint32_t postId = 0;
    {
        CSpinLockGuard hold(registry.lock);
        auto* entry = registry.bridges.find(keyOf(this));
        if (!entry)
            return nullptr;
        postId = ++registry.lastPostId;
        // Without memory for its entry the event is not posted: its caller says so.
        auto* pending = entry->value.pending.findOrInsert(std::int32_t(postId));
        if (!pending)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CUIEventBridge_postEvent_OutOfMemory No memory to post the event.");
        pending->value = std::move(copy);
    }
    if (loop->post(deliver, this, postId))
        return nullptr;

    // No memory for the run loop's call: the event can never be delivered.
    CAttrMap lost;
    CSpinLockGuard hold(registry.lock);
    if (auto* entry = registry.bridges.find(keyOf(this))) {
        if (auto* node = entry->value.pending.find(std::int32_t(postId))) {
            lost = std::move(node->value);
            entry->value.pending.erase(node);
        }
    }
    return nullptr;
}

void CUIEventBridge::dropPendingEvents()
{
    CPendingEvents dropped; // freed after the lock is released
    CEventBridgeRegistry& registry = eventBridgeRegistry.get();
    CSpinLockGuard hold(registry.lock);
    if (auto* entry = registry.bridges.find(keyOf(this))) {
        dropped = std::move(entry->value.pending);
        registry.bridges.erase(entry);
    }
}

void CUIEventBridge::deliver(void* key, std::uint64_t postId)
{
    // The bridge itself may be gone: it is looked up by address, and post ids are unique
    // across bridges, so a later bridge at the same address never answers for this call.
    CAttrMap params;
    CObjectEventBridgeHandler* owner = nullptr;
    {
        CEventBridgeRegistry& registry = eventBridgeRegistry.get();
        CSpinLockGuard hold(registry.lock);
        auto* entry = registry.bridges.find(keyOf(key));
        auto* node = entry ? entry->value.pending.find(std::int32_t(postId)) : nullptr;
        if (!node)
            return;
        owner = entry->value.owner;
        params = std::move(node->value);
        entry->value.pending.erase(node);
    }
    // Named before the call, which may change the parameters.
    const char* change = carriedChange(params);
    if (CError* error = owner->handleBridgedEvent(params))
        showErrorMessage(CProblemLine("The editor could not follow %s; it is left out.", change),
                         addError(error, ZEL_HERE));
}

// --- CStdEventBridge

CStdEventBridge::CStdEventBridge() : bridge(new CUIEventBridge(this)) { becomeThreadContextOwner(bridge); }

CStdEventBridge::~CStdEventBridge() { delete bridge; }

CObject* CStdEventBridge::create() { return new CStdEventBridge(); }

CError* CStdEventBridge::init()
{
    if (CError* error = CObjectEventBridgeHandler::init())
        return addError(error, ZEL_HERE, getFullName());
    if (!bridge || !bridge->hasRunLoop())
        return addError(
            nullptr, ZEL_HERE, getFullName(),
            "@zelstr_CStdEventBridge_init_NoRunLoop The thread that built the event bridge has no run loop.");
    return nullptr;
}

void CStdEventBridge::detachListeners()
{
    if (bridge)
        bridge->dropPendingEvents();
    CObjectEventBridgeHandler::detachListeners();
}

} // namespace zel
