#pragma once

#include "Core/Array.h"
#include "Core/Object.h"

namespace zel {

// The object of tag "ui:window-opener" ("window-opener" below the window shared data):
// creates popups from run-time templates below the views that open them. A popup whose
// previous instance still exists (it is closing) waits until that object is gone, at most
// "wait-timeout" seconds; asking again for the same owner and template renews the request.
class CWindowOpener : public CObject {
public:
    static CObject* create() { return new CWindowOpener(); }
    static void initClassInfo(ClassInfo& info);

    // Queues the request (or renews the one of the same owner and template) and processes
    // the queue at once.
    [[nodiscard]] CError* openWindow(const CString& ownerPath, const CString& windowTag, const CString& popupName,
                                     const CAttrMap& attrs, const CString& waitForPath, bool showErrors);
    // Processes the queue: opens what no longer waits, drops what waited too long.
    [[nodiscard]] virtual CError* onUpdateTimer();
    // Has the queue processed again once everything already posted to this tree's thread
    // has run, for instance the release of a closed popup that a request waits for.
    void retryAfterPostedEvents();

    // Top-left screen y from bottom-left screen y and back.
    static double flipScreenY(double y);

    std::int32_t getRequestCount() const noexcept { return requests.count(); }
    bool hasRetryTimer() const noexcept { return retryTimer != nullptr; }

private:
    struct COpenRequest {
        CString ownerPath;
        CString windowTag;
        CString popupName;
        CAttrMap attrs;
        bool showErrors = false;
        CString waitForPath; // empty: open at once
        double requestTime = 0.0; // seconds since the process start
        double waitTimeout = 0.0; // seconds
    };

    [[nodiscard]] CError* openRequest(const COpenRequest& request);
    [[nodiscard]] CError* updateRetryTimer();

    CPtrArray<COpenRequest> requests; // in arrival order
    CObject* retryTimer = nullptr; // child "update-timer" while requests wait
    bool processing = false;
};

// The "popup-toggle" parameters of an error popup: one that always replaces an open one.
void makeErrorPopupParams(CAttrMap& params, const CString& popupTag, const CString& text, const CString& title,
                          bool copyAllowed, const CString& ownerWindow);

} // namespace zel
