#pragma once

// What the opener tests share: popup views that answer the closer as told, popup windows
// that close the way a window renderer does, and a window tree with the window opener and
// closer below its shared data.

#include "WindowTestSupport.h"

#include "UI/Windows/WindowCloser.h"
#include "UI/Windows/WindowOpener.h"

namespace zel::test {

// "test:popup-view": a view that journals the popup events and answers "pre-close-window"
// as its attribute "close-answer" says: "confirm" (also when absent), "deny", "later"
// (remembers the question) or "fail".
class CPopupView : public CTestView {
public:
    static CObject* create() { return new CPopupView(); }
    static void initClassInfo(ClassInfo& info);

    CError* onPreCloseWindow(CAttrMap& params);
    CError* onPopupCreated(CAttrMap& params);
    CError* onPopupToggle(CAttrMap& params);
    // Answers the question kept by "later".
    CError* answer(bool confirm);

    CAttrMap question;
};

// "test:popup-window": a window that journals "popup-changed" and closes on
// "perform-close-window" as the renderer does: its root view is released later, then the
// opener looks at its waiting requests again.
class CPopupWindow : public CTestWindow {
public:
    static CObject* create() { return new CPopupWindow(); }
    static void initClassInfo(ClassInfo& info);

    CError* onPerformCloseWindow();
    CError* onPopupChanged(CAttrMap& params);
};

class COpenerTest : public CWindowTest {
protected:
    void SetUp() override;

    CWindowOpener& opener() { return *openerObject; }
    CWindowCloser& closer() { return *closerObject; }
    // A popup view root with its window, as a popup of `owner` would be, registered.
    CPopupView* addPopupRoot(CObject& owner, const char* name, const char* answer = "confirm", bool modal = false);
    CError* open(CObject& owner, const char* tag, const char* name, const CString& waitFor = CString(),
                 bool showErrors = false);

    CWindowOpener* openerObject = nullptr;
    CWindowCloser* closerObject = nullptr;
    CTestWindow* mainWindow = nullptr;
    CPopupView* mainRoot = nullptr;
};

} // namespace zel::test
