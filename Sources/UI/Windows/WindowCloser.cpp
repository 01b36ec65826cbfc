/*
 * The closer keeps one queue per window close: the names of the root views to ask, plus parallel
 * answered and allowed flags. startClose sends "pre-close-window" to each root view with the queue
 * id and the closer's name, so answers can come back to the confirm and deny handlers. Those
 * handlers record the answer under the window name. Once every entry is answered and allowed, the
 * queue is removed and the owner gets "perform-close-window". A denial removes the queue only when
 * every entry before it has been answered.
 */
#include "UI/Windows/WindowCloser.h"

#include "UI/Windows/WindowLinks.h"

namespace zel {

void CWindowCloser::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "confirm-close-window", CWindowCloser, onConfirmCloseWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "deny-close-window", CWindowCloser, onDenyCloseWindow);
}

std::uint32_t CWindowCloser::createQueue(const CString& owner)
{
    // Post-increment, so the first queue gets 1.
    const std::uint32_t id = nextQueueId++;
    queues[id].owner = owner;
    return id;
}

void CWindowCloser::addToQueue(std::uint32_t id, const CString& rootViewName)
{
    CCloseQueue& queue = queues[id];
    // The new entry's slot is the old count; its flags start at 0, meaning not answered and not
    // allowed.
    const std::int32_t index = queue.entries.count();
    queue.answered.growToHold(index);
    queue.allowed.growToHold(index);
    queue.answered[index] = 0;
    queue.allowed[index] = 0;
    queue.entries.add(rootViewName);
}

CError* CWindowCloser::startClose(std::uint32_t id)
{
    // Any question may be answered at once and so remove the queue: look it up each time.
    for (std::int32_t i = 0;; ++i) {
        auto* node = queues.find(id);
        if (!node)
            return nullptr;
        if (i >= node->value.entries.count())
            break;
        // Copied, because the queue may be erased while this view is being asked.
        const CString name = node->value.entries[i];
        CViewLink* rootView = nullptr;
        // A root view that cannot be found returns the error and leaves the queue in place.
        if (CError* error = findObjectChecked(rootView, name))
            return addError(error, ZEL_HERE, getFullName());
        CAttrMap params;
        params.getOrAdd("queue-id").setInt(std::int32_t(id));
        params.getOrAdd("window-closer").setString(getFullName());
        if (CError* error = rootView->getViewObject().runEvent(CString("pre-close-window"), params)) {
            // A failing question cancels the close.
            showErrorMessage("A window could not be asked whether it may close; it stays open.", error);
            removeQueue(id);
            return nullptr;
        }
    }
    // Closes now only if every answer came back during the questions above.
    if (CError* error = tryPerformClose(id))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowCloser::setAnswer(std::uint32_t id, const CString& name, bool allowed)
{
    auto* node = queues.find(id);
    if (!node)
        return;
    CCloseQueue& queue = node->value;
    for (std::int32_t i = 0; i < queue.entries.count(); ++i) {
        if (queue.entries[i] == name) {
            // Only the first entry of that name gets the answer; an unknown name or queue changes
            // nothing.
            queue.answered[i] = 1;
            queue.allowed[i] = allowed ? 1 : 0;
            return;
        }
    }
}

bool CWindowCloser::isDenied(std::uint32_t id) const
{
    const auto* node = queues.find(id);
    if (!node)
        return false;
    const CCloseQueue& queue = node->value;
    for (std::int32_t i = 0; i < queue.entries.count(); ++i) {
        // Scans in queue order: an unanswered entry before any denial means no denial counts yet.
        if (!queue.answered[i])
            return false;
        if (!queue.allowed[i])
            return true;
    }
    return false;
}

CError* CWindowCloser::tryPerformClose(std::uint32_t id)
{
    auto* node = queues.find(id);
    if (!node)
        return nullptr;
    const CCloseQueue& queue = node->value;
    for (std::int32_t i = 0; i < queue.entries.count(); ++i) {
        // An empty queue passes this loop and closes at once.
        if (!queue.answered[i] || !queue.allowed[i])
            return nullptr;
    }
    CObject* owner = nullptr;
    if (CError* error = findObjectChecked(owner, queue.owner))
        return addError(error, ZEL_HERE, getFullName());
    // Removed before the close runs, so answers arriving during it find no queue.
    removeQueue(id);
    if (CError* error = owner->runEvent(CString("perform-close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

namespace {

std::uint32_t queueIdOf(const CAttrMap& params)
{
    const CAttrValue* id = params.get("queue-id");
    // A missing id gives 0, which no queue has, because ids start at 1.
    return id ? std::uint32_t(id->getInt()) : 0;
}

CString answeringWindow(const CAttrMap& params)
{
    const CAttrValue* window = params.get("window");
    return window ? window->getString() : CString();
}

} // namespace

CError* CWindowCloser::onConfirmCloseWindow(CAttrMap& params)
{
    const std::uint32_t id = queueIdOf(params);
    setAnswer(id, answeringWindow(params), true);
    if (CError* error = tryPerformClose(id))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowCloser::onDenyCloseWindow(CAttrMap& params)
{
    const std::uint32_t id = queueIdOf(params);
    setAnswer(id, answeringWindow(params), false);
    if (isDenied(id)) {
        removeQueue(id);
        return nullptr;
    }
    if (CError* error = tryPerformClose(id))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
