#pragma once

// What the view tests share: a window renderer and a probe object that journal the events
// they receive, and a fixture with the view classes, a clock the test moves for the frame
// clock, a log console, and the hand-written tree of ViewTest.xml.

#include "support/UITreeFixture.h"

#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord viewTestResources[];
}

namespace zel::test {

// Every journaled event appends "<short name>.<event>[ param=value...]".
inline std::vector<std::string>& viewJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

std::string describeParams(const CAttrMap& params);

// "test:window-renderer": the window renderer with its view events journaled.
class CViewJournalWindow : public CWindowRenderer {
public:
    static CObject* create() { return new CViewJournalWindow(); }
    static void initClassInfo(ClassInfo& info);

    CError* note(const char* event, const CAttrMap* params = nullptr);
    // The tree gives the window no timers: the window's own ticks are not under test here.
    CError* initChilds() override { return CObject::initChilds(); }
    CError* onContentReady() override { return note("content-ready"); }
    CError* onCloseWindow() override { return note("close-window"); }
    CError* onFocusLost() override { return note("focus-lost"); }
    CError* onMoveMouseCursor(CAttrMap& params) override { return note("move-mouse-cursor", &params); }
    CError* onUpdateWindowBounds(CAttrMap&) override { return note("update-window-bounds"); }
    CError* onUpdateWindowOrigin() override { return note("update-window-origin"); }
};

// "test:probe": a target of commands; journals "ping" with its parameters and can fail it.
class CProbe : public CObject {
public:
    static CObject* create() { return new CProbe(); }
    static void initClassInfo(ClassInfo& info);

    CError* onPing(CAttrMap& params);
    CError* onConfirmClose(CAttrMap& params);
};

extern const CCreatorTableRecord viewTestCreators[];

class CViewTest : public CUITreeTest {
protected:
    void SetUp() override;

    // The tree of ViewTest.xml, loaded with its three passes.
    void loadTree();
    // A view below `parent` with the attributes given, its passes run; null after a failure,
    // whose message goes to `failure`.
    CView* addView(CObject& parent, const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs,
                   const char* tag = "ui:view");
    CError* runPasses(CObject& object);
    // Moves the frame clock to t seconds and raises the window's render tick.
    void tickAt(double t);

    CView& view(const char* path) { return *static_cast<CView*>(root->findObjectByPath(CString(path))); }
    CWindowSharedData& shared() { return *static_cast<CWindowSharedData*>(root->findObjectByPath(CString("ui.window-shared-data"))); }
};

} // namespace zel::test
