#pragma once

// What the window layer's tests share: a test view and a test window that implement the
// links of the window layer and journal their events, the creators of the classes under
// test, and a fixture with a headless platform, a run loop and a clock the test moves.

#include "support/UITreeFixture.h"

#include "Core/TimerQueued.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/UIEventBridge.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowLinks.h"
#include "UI/Windows/WindowSharedData.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord windowTestResources[];
}

namespace zel::test {

// Every journaled event appends "<short name>.<event>".
inline std::vector<std::string>& windowJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// "test:view": a view whose parent view is the nearest view above it, disabled by the
// attribute "disabled", whose window is named by the attribute "window" of its top view.
// It journals the hover, focus and tick events; a test may hang an action on an event.
class CTestView : public CObject, public CViewLink {
public:
    static CObject* create() { return new CTestView(); }
    static void initClassInfo(ClassInfo& info);

    CObject& getViewObject() override { return *this; }
    CViewLink* getParentView() const override
    {
        for (CObject* object = getParent(); object; object = object->getParent()) {
            if (CViewLink* view = asView(object))
                return view;
        }
        return nullptr;
    }
    bool isViewDisabled() const override { return getAttrBool("disabled"); }
    CWindowLink* getViewWindow() const override
    {
        const CViewLink* top = this;
        while (CViewLink* up = top->getParentView())
            top = up;
        const CObject& topObject = const_cast<CViewLink*>(top)->getViewObject();
        return asWindow(topObject.findObjectByPath(topObject.getAttrString("window")));
    }

    CError* note(const char* event)
    {
        windowJournal().push_back(narrow(getShortName()) + "." + event);
        if (auto action = actions.find(event); action != actions.end())
            return action->second(*this);
        return nullptr;
    }
    CError* onMouseEnter() { return note("mouse-enter"); }
    CError* onMouseExit() { return note("mouse-exit"); }
    CError* onMouseTopExit() { return note("mouse-top-exit"); }
    CError* onMouseExitTop() { return note("mouse-exit-top"); }
    CError* onMouseEnterTop() { return note("mouse-enter-top"); }
    CError* onBlur() { return note("blur"); }
    CError* onFocus(CAttrMap& params)
    {
        lastParams = params;
        return note("focus");
    }
    CError* onTick() { return note("tick"); }
    CError* onPing(CAttrMap& params)
    {
        lastParams = params;
        lastThread = pthread_self();
        return note(("ping " + narrow(params.getOrAdd("n").getString())).c_str());
    }

    std::map<std::string, std::function<CError*(CTestView&)>> actions;
    CAttrMap lastParams;
    pthread_t lastThread {};
};

// One window event as the test window received it.
struct CWindowEventRecord {
    std::string name;
    CAttrMap params;

    std::int32_t intParam(const char* key) const
    {
        const CAttrValue* value = params.get(key);
        return value ? value->getInt() : -999;
    }
    double doubleParam(const char* key) const
    {
        const CAttrValue* value = params.get(key);
        return value ? value->getDouble() : -999.0;
    }
    std::string textParam(const char* key) const
    {
        const CAttrValue* value = params.get(key);
        return value ? narrow(value->getString()) : "-";
    }
    bool has(const char* key) const { return params.get(key) != nullptr; }
};

// "test:window": a window renderer stand-in below its root view (its parent). It keeps the
// window events it receives, a rectangle in global points, a content view and a sector map
// given by the test.
class CTestWindow : public CObject, public CWindowLink {
public:
    static CObject* create() { return new CTestWindow(); }
    static void initClassInfo(ClassInfo& info);

    CObject& getWindowObject() override { return *this; }
    CViewLink* getRootView() const override { return asView(getParent()); }
    CWindowCocoaContent_rbtgv430* getContentView() const override { return contentView; }
    CPlatformRect getWindowRect() const override { return rect; }
    double getPixelScale() const override { return pixelScale; }
    CWindowBorder getRootOuterBorder() const override { return border; }
    CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) override
    {
        lastLookup = { x, y };
        lastHintMode = hintMode;
        lastSkipClickThrough = skipClickThrough;
        return asView(findObjectByPath(sectorView));
    }
    bool isClosePending() const override { return closePending; }
    bool isEmbedded() const override { return embedded; }

    CError* onMouseButton(CAttrMap& p) { return record("mouse-button", p); }
    CError* onMouseMove(CAttrMap& p) { return record("mouse-move", p); }
    CError* onMouseWheel(CAttrMap& p) { return record("mouse-wheel", p); }
    CError* onMouseXButton(CAttrMap& p) { return record("mouse-xbutton", p); }
    CError* onMouseExit(CAttrMap& p) { return record("mouse-exit", p); }
    CError* onKeyPress(CAttrMap& p) { return record("key-press", p); }
    CError* onPaint(CAttrMap& p) { return record("paint", p); }
    CError* onUpdatePixelSize(CAttrMap& p) { return record("update-pixel-size", p); }
    CError* onDropFiles(CAttrMap& p) { return record("drop-files", p); }
    CError* onCloseWindow(CAttrMap& p) { return record("close-window", p); }
    CError* onRender(CAttrMap& p) { return record("render", p); }

    CError* record(const char* name, CAttrMap& params)
    {
        events.push_back({ name, params });
        return failEvents ? addError(nullptr, ZEL_HERE, getFullName(), "window event failed") : nullptr;
    }
    // The events of that name, in order.
    std::vector<CWindowEventRecord> named(const std::string& name) const
    {
        std::vector<CWindowEventRecord> found;
        for (const auto& event : events) {
            if (event.name == name)
                found.push_back(event);
        }
        return found;
    }

    std::vector<CWindowEventRecord> events;
    CWindowCocoaContent_rbtgv430* contentView = nullptr;
    CPlatformRect rect { 0.0, 0.0, 400.0, 200.0 };
    double pixelScale = 1.0;
    CWindowBorder border;
    CString sectorView;
    CPlatformPoint lastLookup;
    bool lastHintMode = false;
    bool lastSkipClickThrough = false;
    bool closePending = false;
    bool embedded = true;
    bool failEvents = false;
};

extern const CCreatorTableRecord windowTestCreators[];

// The tree fixture with the window classes.
class CWindowTest : public CUITreeTest {
protected:
    void SetUp() override;

    // A new instance root with the run-time templates, a user-interface bridge "ui" and the
    // window shared data "ui.window-shared-data".
    CObject* makeUi();
    CWindowSharedData& shared() { return *sharedData; }
    // A view below `parent`, its passes run.
    CTestView* addView(CObject& parent, const char* name);
    // A root view below "ui" (or `parent`) with a window "window" inside it, registered
    // with the shared data.
    CTestWindow* addWindow(const char* rootName, bool modal = false, CObject* parent = nullptr);
    // Pumps the loop after moving the clock.
    void advance(double seconds);

    CObject* ui = nullptr;
    CWindowSharedData* sharedData = nullptr;
};

} // namespace zel::test
