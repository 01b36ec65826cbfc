// CView: popups opened, toggled and closed by views, their results, and error messages
// shown in the error popup.

#include "Core/ByteBuffer.h"
#include "Core/Log.h"
#include "Core/ZelMemAllocator.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowOpener.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel {

namespace {

bool boolParam(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value && value->getBool();
}

double doubleParam(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value ? value->getDouble() : 0.0;
}

CString textParam(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value ? value->getString() : CString();
}

// A popup as wide as the screen keeps this much room (units) at each side for its frame.
constexpr double kPopupScreenMargin = 16.0;

// What the toggle uses itself and does not pass on to the popup.
const char* const kToggleOnlyParams[] = { "do-showerror", "is-manual-coords", "is-same-width", "shift-x",
                                          "shift-y",      "tag",              "width-modif" };

} // namespace

CError* CView::requestPopupWindow(const CString& ownerPath, const CString& tag, const CString& name,
                                  const CAttrMap& params, const CString& waitForPath, bool showErrors)
{
    return sharedData->openWindow(ownerPath, tag, name, params, waitForPath, showErrors);
}

CError* CView::closeFoundPopup(CObject& popupWindow, CString& closed)
{
    closed = popupWindow.getFullName();
    if (CError* error = popupWindow.runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::onPopupToggle(CAttrMap& params)
{
    // A parameter text that found no memory reads empty: the request is refused as a whole.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const auto refusedForMemory = [&]() -> CError* {
        if (CZelMemAllocator::failedAllocationCount() == failedAllocations)
            return nullptr;
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CView_onPopupToggle_OutOfMemory No memory to open the window.");
    };
    // A view that does the work of a view in another window (the scheme chooser loads and saves
    // for the colour editor's buttons) opens its windows from that view ("popup-owner"):
    // beside the window the user works in, above it, and closed with it.
    if (const CString ownerPath = textParam(params, "popup-owner"); !ownerPath.isEmpty()) {
        params.erase(CString("popup-owner"));
        auto* owner = dynamic_cast<CView*>(findObjectByPath(ownerPath));
        if (owner && owner != this && owner->getWindow()) {
            if (CError* error = owner->runEvent(CString("popup-toggle"), params))
                return addError(error, ZEL_HERE, getFullName());
            return nullptr;
        }
    }
    const CString tag = textParam(params, "popup-tag");
    const bool alwaysClose = boolParam(params, "is-popup-toggle-always-close");
    const bool alwaysCreate = boolParam(params, "is-popup-toggle-always-create");
    CString closed;

    if (localPopupPath) {
        CObject* popup = findObjectByPath(*localPopupPath);
        if (!popup) {
            delete localPopupPath;
            localPopupPath = nullptr;
            popupOpen = false;
            if (alwaysClose)
                return nullptr;
        } else {
            if (CError* error = closeFoundPopup(*popup, closed))
                return error;
            if (!alwaysCreate || alwaysClose) {
                delete localPopupPath;
                localPopupPath = nullptr;
                popupOpen = false;
                return nullptr;
            }
        }
    }

    CWindowRenderer* window = getWindow();
    if (CView* top = window ? getTopRootView() : nullptr) {
        if (const auto* entry = top->popupMap.find(tag)) {
            if (auto* popupWindow = dynamic_cast<CWindowRenderer*>(findObjectByPath(entry->value))) {
                if (CError* error = closeFoundPopup(*popupWindow, closed))
                    return error;
                if (!alwaysCreate)
                    return nullptr;
            }
        }
    }

    if (tag.isEmpty() || !window)
        return refusedForMemory();
    const bool showErrors = boolParam(params, "do-showerror");
    CAttrMap request;
    request = params;
    for (const char* name : kToggleOnlyParams)
        request.erase(CString(name));
    request.getOrAdd("opener").setString(getFullName());

    const CWindowScale& scale = area->getScale();
    const double s = scale.totalScale;
    const CLayoutRect& total = area->getDeliveredTotal();
    double x = doubleParam(params, "shift-x") * s;
    double y = doubleParam(params, "shift-y") * s;
    if (boolParam(params, "is-manual-coords")) {
        request.getOrAdd("is-manual-coords").setInt(1);
    } else {
        // Under the view.
        x += total.x;
        y += total.y + total.height;
    }
    // Where the window is now: the window manager or the host may have moved it since the
    // last update of its origin.
    if (window->getContentView()) {
        if (CError* error = window->runEvent(CString("update-window-origin")))
            return addError(error, ZEL_HERE, getFullName());
    }
    const double windowX = x * scale.invPixelScale + window->getAttrDouble("actual-x");
    const double windowY = y * scale.invPixelScale + window->getAttrDouble("actual-y");
    request.getOrAdd("window-x").setDouble(windowX);
    request.getOrAdd("window-y").setDouble(windowY);
    // The width a popup may take, in its units: its screen's (lists ellipsize longer items).
    CScreenRect screen;
    if (!window->getMonitorRect(windowX, windowY, screen))
        window->getMainScreenRect(screen);
    if (screen.width >= 1.0)
        request.getOrAdd("popup-max-width").setDouble(screen.width / (s * scale.invPixelScale) - 2.0 * kPopupScreenMargin);
    if (boolParam(params, "is-same-width"))
        request.getOrAdd("popup-width").setDouble((doubleParam(params, "width-modif") * s + total.width) / s);
    else
        request.getOrAdd("popup-width").setString(CString("compact"));
    request.getOrAdd("window-tag").setString(tag);

    ++sharedData->popupCounter;
    const CString name = CString("popup-") + CString::fromInt(sharedData->popupCounter);
    CView* opener = this;
    if (tag == "ui:spectrum-editor") {
        if (CView* top = getTopRootView())
            opener = top;
    }
    if (CError* error = refusedForMemory())
        return error;
    if (CError* error = requestPopupWindow(opener->getFullName(), tag, name, request, closed, showErrors))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::onPopupCreated(CAttrMap& params)
{
    const CString window = textParam(params, "window");
    if (boolParam(params, "is-local-popup")) {
        if (window.isEmpty()) {
            delete localPopupPath;
            localPopupPath = nullptr;
        } else if (localPopupPath) {
            *localPopupPath = window;
        } else {
            localPopupPath = new CString(window);
        }
        popupOpen = true;
        return nullptr;
    }
    if (CView* top = getWindow() ? getTopRootView() : nullptr)
        top->popupMap[textParam(params, "window-tag")] = window;
    return nullptr;
}

CError* CView::onPopupResult(CAttrMap& params)
{
    // A result that comes back to its sender, directly or round a cycle of targets, would
    // be forwarded for ever.
    if (forwardingPopupResult || textParam(params, "source") == getFullName()) {
        logObjectProblem("A popup's result came back to the view that sent it; no command runs.", getFullName());
        return nullptr;
    }
    CObjectGuard alive(*this);
    if (CError* error = runCommand(CString("popup-result"), &params))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    if (!alive.isAlive())
        return nullptr; // a command closed the view
    const CString& targetPath = getAttrString("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObjectByPath(targetPath)) {
        CAttrMap forwarded;
        forwarded = params;
        forwarded.getOrAdd("source").setString(getFullName());
        forwardingPopupResult = true;
        CError* error = target->runEvent(CString("popup-result"), forwarded);
        forwardingPopupResult = false;
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CWindowRenderer* window = getWindow()) {
        if (CError* error = window->runEvent(CString("popup-close")))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

bool CView::showError(CError* error, const CString& title, bool copyAllowed)
{
    CString text;
    if (!takeErrorText(error, text, false))
        return false;
    showErrorPopup(text, title, copyAllowed);
    return true;
}

void CView::showErrorPopup(const CString& text, const CString& title, bool copyAllowed, const CString& owner)
{
    CAttrMap params;
    makeErrorPopupParams(params, getAttrString("win-error-message-tag"), text, title, copyAllowed,
                         rootViewOfTree ? rootViewOfTree->getFullName() : CString());
    if (!owner.isEmpty())
        params.getOrAdd("popup-owner").setString(owner);
    const bool canShow = !getAttrString("win-error-message-tag").isEmpty() && getWindow();
    CError* error = canShow ? runEvent(CString("popup-toggle"), params) : nullptr;
    if (canShow && !error)
        return;
    // A message that no popup shows still reaches the user, here.
    const CProblemLine unshown("An error window could not be shown. It was to say: %s", CUtf8Text(text.trim()).text());
    if (error)
        showErrorMessage(unshown, addError(error, ZEL_HERE, getFullName()));
    else
        logObjectProblem(unshown, getFullName());
}

} // namespace zel
