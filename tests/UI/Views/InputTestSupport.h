#pragma once

// What the input tests share: a window renderer that finds views by their rectangles (the
// sector map's lookup is not under test here), a view that journals the mouse, key and focus
// events it receives, and a fixture with the headless platform: the main window's content
// view lies at global (100, 100), so global (100 + x, 100 + y) is window pixel (x, y).

#include "support/UITreeFixture.h"

#include "Platform/PlatformWindow.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord inputTestResources[];
}

namespace zel::test {

// One event a view received: "<short name>.<event>" and its parameters.
struct CViewEventRecord {
    std::string name;
    CAttrMap params;

    double real(const char* key) const
    {
        const CAttrValue* value = params.get(key);
        return value ? value->getDouble() : -999.0;
    }
    std::int32_t integer(const char* key) const
    {
        const CAttrValue* value = params.get(key);
        return value ? value->getInt() : -999;
    }
};

inline std::vector<CViewEventRecord>& inputJournal()
{
    static std::vector<CViewEventRecord> journal;
    return journal;
}

// The names of the journaled events, in order.
std::vector<std::string> journalNames();

// "test:input-window": the renderer with a view lookup by delivered rectangles.
class CInputWindow : public CWindowRenderer {
public:
    static CObject* create() { return new CInputWindow(); }
    CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) override;
    // The tests place the windows and their content views by hand.
    CError* onContentReady() override { return nullptr; }
};

// "test:input-view": a view that journals what the dispatch raises on it.
class CInputView : public CView {
public:
    static CObject* create() { return new CInputView(); }

    CError* note(const char* event, const CAttrMap* params = nullptr);
    CError* onMousePress(CAttrMap& p) override { return note("mouse-press", &p); }
    CError* onMousePressR(CAttrMap& p) override { return note("mouse-press-r", &p); }
    CError* onMouseRelease(CAttrMap& p) override { return note("mouse-release", &p); }
    CError* onMouseReleaseR(CAttrMap& p) override { return note("mouse-release-r", &p); }
    CError* onMouseCancel() override { return note("mouse-cancel"); }
    CError* onMouseCancelR() override { return note("mouse-cancel-r"); }
    CError* onMouseMove(CAttrMap& p) override { return note("mouse-move", &p); }
    CError* onMouseWheel(CAttrMap& p) override { return note("mouse-wheel", &p); }
    CError* onMouseXbuttonPress(CAttrMap& p) override { return note("mouse-xbutton-press", &p); }
    CError* onMouseXbuttonRelease(CAttrMap& p) override { return note("mouse-xbutton-release", &p); }
    CError* onKeyPress(CAttrMap& p) override { return note("key-press", &p); }
    CError* onKeyRelease(CAttrMap& p) override { return note("key-release", &p); }
    CError* onFocus(CAttrMap& p) override { return note("focus", &p); }
    CError* onBlur() override { return note("blur"); }
    CError* onCloseWindow() override { return note("close-window"); }
    CError* onTakeScreenshot() { return note("take-screenshot"); }
};

class CInputTest : public CUITreeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CInputView& view(const char* path) { return *static_cast<CInputView*>(root->findObjectByPath(CString(path))); }
    CInputWindow& window() { return *static_cast<CInputWindow*>(root->findObjectByPath(CString("ui.main.window"))); }
    CInputWindow& popupWindow() { return *static_cast<CInputWindow*>(root->findObjectByPath(CString("ui.popup.window"))); }
    CWindowSharedData& shared() { return *static_cast<CWindowSharedData*>(root->findObjectByPath(CString("ui.window-shared-data"))); }

    // Opens the popup below the opener: its top-left corner at global (270, 200).
    void openPopup();

    // Input at a window pixel of the main window.
    void press(double x, double y, std::int32_t button = kButtonNumberLeft) { platform.pressButton(button, 100 + x, 100 + y); }
    void moveTo(double x, double y) { platform.moveMouse(100 + x, 100 + y); }
    void release(double x, double y, std::int32_t button = kButtonNumberLeft) { platform.releaseButton(button, 100 + x, 100 + y); }

    CPlatformWindow host;
    CWindowCocoaContent_rbtgv430* content = nullptr;
};

} // namespace zel::test
