#pragma once

// The window renderer's tests: the editor tree of RendererTest.xml with real views and
// renderers on the headless platform, a host window whose content view the editor joins,
// and a settings folder of the test's own for the stored window positions.

#include "UI/Windows/WindowTestSupport.h"
#include "support/EnvironmentGuard.h"

#include "Platform/PlatformWindow.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zel::test {

// "ui:view" of these tests: a view that journals "auto-click" and "drop-files" with their
// parameters.
class CJournalView : public CView {
public:
    static CObject* create() { return new CJournalView(); }
    static void initClassInfo(ClassInfo& info);

    CError* onAutoClick(CAttrMap& params);
    CError* onDropFiles(CAttrMap& params) override;
};

// "ui:textview" of these tests: a text view that journals "auto-click".
class CJournalTextView : public CTextView {
public:
    static CObject* create() { return new CJournalTextView(); }

    CError* onAutoClick(CAttrMap& params) override;
};

// "ui:window-renderer" of these tests: the view under the mouse is the one named by the
// attribute "test-view-under-mouse" when it is set (the sector map finds views on its own
// elsewhere).
class CProbeRenderer : public CWindowRenderer {
public:
    static CObject* create() { return new CProbeRenderer(); }
    CViewLink* findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough) override;
};

using CAttrList = std::vector<std::pair<const char*, const char*>>;

class CRendererTest : public CWindowTest {
protected:
    // Where the host window's content view has its top-left corner (its size is the editor's).
    static constexpr double kHostX = 100.0;
    static constexpr double kHostY = 100.0;

    void SetUp() override;
    void TearDown() override;

    // The host window's content at (x, y) top-left, in points.
    void placeHost(double x, double y, double width, double height);
    // Loads the editor tree under a root that carries "VisualScale" and, when embedded,
    // "ParentWindow" (the host window's content view).
    void loadEditor(double visualScale, bool embedded = true);
    // The loader's error for a tree that must not load.
    CError* tryLoadEditor(double visualScale, bool embedded);
    CWindowRenderer& mainWindow() { return *renderer("ui.main-window.window-renderer"); }
    CWindowRenderer* renderer(const char* path) { return dynamic_cast<CWindowRenderer*>(object(path)); }
    CObject* object(const char* path) { return root->findObjectByPath(CString(path)); }
    CView& view(const char* path) { return *static_cast<CView*>(object(path)); }

    // A window made from the template (as a child of `parent`, a view of an open window)
    // with the attributes given over the template's; its window renderer, or null after a
    // failure, which is then in `openError`.
    CWindowRenderer* openWindowFrom(const char* templateTag, const char* parent, const char* name,
                                    const CAttrList& attrs);
    CError* openError = nullptr;

    // Moves the pointer as the shared data knows it (global points).
    void setMouse(double x, double y);
    // The native window's content on the screen, top-left.
    static CPlatformRect screenRectOf(const CWindowRenderer& window);
    // The text of a stored position record ("" when absent).
    static std::string storedPosition(const char* name, bool global = false);
    static void storePosition(const char* name, const char* value, bool global = false);

    CPlatformWindow host;
    std::filesystem::path settingsFolder;
    CEnvironmentGuard environment;
};

} // namespace zel::test
