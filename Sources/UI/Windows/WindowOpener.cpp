#include "UI/Windows/WindowOpener.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/TextMarkup.h"
#include "Core/ZelMemAllocator.h"
#include "Platform/Platform.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/WindowLinks.h"

#include <new>
#include <utility>

namespace zel {

namespace {

// Seconds since the process start on the clock of the frame times (tests move it).
double uiSeconds() { return double(uiClockNanos() - processStartTime) * 1e-9; }

// Shows a creation error in the owner's error popup, the way a view shows its own errors:
// a toggle of "win-error-message-tag" that always replaces an open error popup. Whether
// takes the error.
void showErrorPopup(CObject& owner, CError* error)
{
    CString text;
    if (!takeErrorText(error, text, false))
        return;
    CViewLink* root = asView(&owner);
    while (root && root->getParentView())
        root = root->getParentView();
    CAttrMap params;
    makeErrorPopupParams(params, owner.getAttrString("win-error-message-tag"), text, CString(), true,
                         root ? root->getViewObject().getFullName() : emptyString);
    if (CError* toggleError = owner.runEvent(CString("popup-toggle"), params))
        showErrorMessage(CProblemLine("An error window could not be shown. It was to say: %s", CUtf8Text(text.trim()).text()),
                         toggleError);
}

// The title of a window as the user would read it ("Settings"): the one its opening gives,
// else its template's; null where neither gives a title of its own (one bound to a value is
// read only once the window is there). Allocates nothing.
const CString* shownTitle(const CObject& owner, const CString& windowTag, const CAttrMap& attrs)
{
    for (const char* name : { "window-title", "title" }) {
        const CAttrValue* given = attrs.get(name);
        const CString* title = given ? &given->getString() : owner.findTemplateAttr(windowTag, name);
        if (title && !title->isEmpty() && title->charAt(0) != '{')
            return title;
    }
    return nullptr;
}

// Tells the owner's window (for a popup window) and the owner that the popup is there.
[[nodiscard]] CError* announcePopup(CViewLink& owner, CObject& popup, const CString& windowTag)
{
    CObject& ownerObject = owner.getViewObject();
    bool isLocalPopup = popup.getAttrBool("is-local-popup");
    if (popup.getAttrBool("is-popup-window")) {
        if (CWindowLink* window = owner.getViewWindow()) {
            CAttrMap params;
            params.getOrAdd("opener").setString(ownerObject.getFullName());
            params.getOrAdd("popup").setString(popup.getFullName());
            if (CError* error = window->getWindowObject().runEvent(CString("popup-changed"), params))
                return addError(error, ZEL_HERE);
        }
        isLocalPopup = true;
    }
    CAttrMap params;
    params.getOrAdd("is-local-popup").setInt(isLocalPopup ? 1 : 0);
    params.getOrAdd("window").setString(popup.getAttrString("window"));
    params.getOrAdd("window-tag").setString(windowTag);
    if (CError* error = ownerObject.runEvent(CString("popup-created"), params))
        return addError(error, ZEL_HERE);
    return nullptr;
}

} // namespace

void makeErrorPopupParams(CAttrMap& params, const CString& popupTag, const CString& text, const CString& title,
                          bool copyAllowed, const CString& ownerWindow)
{
    params.getOrAdd("do-showerror").setInt(0);
    params.getOrAdd("is-popup-toggle-always-create").setInt(1);
    params.getOrAdd("popup-tag").setString(popupTag);
    if (!title.isEmpty())
        params.getOrAdd("title").setString(title.trim());
    params.getOrAdd("is-copy-to-clipboard-hidden").setInt(copyAllowed ? 0 : 1);
    // Shown as written: a message quotes file names and other programs' output.
    params.getOrAdd("title-message").setString(escapeMarkup(text.trim()));
    params.getOrAdd("owner-window").setString(ownerWindow);
}

void CWindowOpener::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "update-timer", CWindowOpener, onUpdateTimer);
}

CError* CWindowOpener::openWindow(const CString& ownerPath, const CString& windowTag, const CString& popupName,
                                  const CAttrMap& attrs, const CString& waitForPath, bool showErrors)
{
    std::int32_t index = 0;
    while (index < requests.count()
           && (requests[index].ownerPath != ownerPath || requests[index].windowTag != windowTag))
        ++index;
    // A copy that found no memory reads empty (an owner path that finds no owner would drop
    // the request unsaid): such a request is refused as a whole.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    COpenRequest* request = index < requests.count() ? &requests[index] : requests.add();
    if (request) {
        request->ownerPath = ownerPath;
        request->windowTag = windowTag;
        request->popupName = popupName;
        request->attrs = attrs;
        request->showErrors = showErrors;
        request->waitForPath = waitForPath;
        request->requestTime = uiSeconds();
        request->waitTimeout = getAttrDouble("wait-timeout");
    }
    if (!request || CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        if (request)
            requests.removeAt(index);
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindowOpener_openWindow_OutOfMemory No memory to open the window \"%1\".", windowTag);
    }
    // Asked from inside a popup's creation: the running pass takes the request up.
    if (processing)
        return nullptr;
    if (CError* error = onUpdateTimer())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowOpener::onUpdateTimer()
{
    if (processing)
        return nullptr;
    processing = true;
    CError* error = nullptr;
    const double now = uiSeconds();
    // Opening a popup runs its events, which may queue further requests at the end; the
    // index walk takes those up in the same pass.
    for (std::int32_t i = 0; i < requests.count();) {
        COpenRequest& request = requests[i];
        if (!request.waitForPath.isEmpty() && findObjectByPath(request.waitForPath)) {
            if (now - request.requestTime > request.waitTimeout)
                requests.removeAt(i);
            else
                ++i;
            continue;
        }
        // A request whose popup cannot be made is done as well: kept, it would fail again
        // at every pass and hold up the requests behind it. Moved, it needs no memory.
        const COpenRequest opening = std::move(request);
        requests.removeAt(i);
        if (CError* openError = openRequest(opening)) {
            error = addError(openError, ZEL_HERE, getFullName());
            break;
        }
    }
    processing = false;
    if (CError* timerError = updateRetryTimer()) {
        if (error) {
            showErrorMessage("The timer that retries opening windows could not be set up; a window that waits to open "
                             "may not open.",
                             timerError);
        } else {
            error = addError(timerError, ZEL_HERE, getFullName());
        }
    }
    return error;
}

void CWindowOpener::retryAfterPostedEvents()
{
    CAttrMap params;
    postBridgedEvent(getFullName(), CString("update-timer"), params);
}

CError* CWindowOpener::openRequest(const COpenRequest& request)
{
    CViewLink* owner = asView(findObjectByPath(request.ownerPath));
    if (!owner)
        return nullptr;
    CObject& ownerObject = owner->getViewObject();
    CObject* popup = nullptr;
    CError* creationError = nullptr;
    CError* announceError = nullptr;
    // What the making met on its way is told after whether the window opened.
    CProblemGroup problems;
    // Layers below absorb a failed allocation (a string left empty, an attribute not set) or
    // throw std::bad_alloc: any one while the popup is made and announced refuses the popup,
    // and the log says so. No error popup is tried: it would need the memory that just ran out.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    bool outOfMemory = false;
    try {
        creationError = ownerObject.createChild(popup, request.windowTag, request.popupName, true, &request.attrs);
        if (!creationError)
            announceError = announcePopup(*owner, *popup, request.windowTag);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory || CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        destroyError(creationError);
        destroyError(announceError);
        if (popup)
            popup->release();
        if (const CString* title = shownTitle(ownerObject, request.windowTag, request.attrs))
            problems.lead(CProblemLine("The window \"%s\" does not open: memory ran out while it was made.",
                                       CUtf8Text(*title).text()));
        else
            problems.lead("A window does not open: memory ran out while it was made.");
        problems.lead(CProblemLine("Its template: %s", CUtf8Text(request.windowTag).text()));
        return nullptr;
    }
    if (announceError)
        return addError(announceError, ZEL_HERE, getFullName());
    if (creationError) {
        // A popup that failed half way through its passes would linger half built.
        if (popup)
            popup->release();
        if (!request.showErrors)
            return addError(creationError, ZEL_HERE, getFullName());
        showErrorPopup(ownerObject, creationError);
    }
    return nullptr;
}

CError* CWindowOpener::updateRetryTimer()
{
    if (requests.isEmpty() && retryTimer) {
        unlistenObject(retryTimer->getFullName(), CString("tick"));
        retryTimer->release();
        retryTimer = nullptr;
        return nullptr;
    }
    if (requests.isEmpty() || retryTimer)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("interval").setDouble(getAttrDouble("update-interval"));
    if (CError* error = createChild(retryTimer, getAttrString("interval-timer-tag"), CString("update-timer"), true,
                                    &params)) {
        if (retryTimer)
            retryTimer->release();
        retryTimer = nullptr;
        return addError(error, ZEL_HERE, getFullName());
    }
    listenObject(retryTimer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

double CWindowOpener::flipScreenY(double y) { return CPlatform::get().mainDisplayBounds().height - y; }

} // namespace zel
