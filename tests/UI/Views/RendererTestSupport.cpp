#include "RendererTestSupport.h"
#include "support/TestFolder.h"

#include "Core/AppData.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Windows/WindowCloser.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowOpener.h"

#include <cstdlib>

namespace zel::test {

namespace {

std::string describe(const CAttrMap& params)
{
    std::string text;
    for (auto* node = params.first(); node; node = node->next())
        text.append(" ").append(narrow(node->key)).append("=").append(narrow(node->value.getString()));
    return text;
}

const CCreatorTableRecord rendererTestCreators[] = {
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:textview", CJournalTextView::create, CTextView::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:view", CJournalView::create, CJournalView::initClassInfo },
    { "ui:window-closer", CWindowCloser::create, CWindowCloser::initClassInfo },
    { "ui:window-opener", CWindowOpener::create, CWindowOpener::initClassInfo },
    { "ui:window-renderer", CProbeRenderer::create, CWindowRenderer::initClassInfo },
    { "", nullptr, nullptr },
};

void rebuildStores()
{
    destroyAppDataStores();
    createAppDataStores("Zelmora", "Audio Plug-Ins", "Plinkar");
}

} // namespace

void CJournalView::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "auto-click", CJournalView, onAutoClick);
}

static CError* journalAutoClick(const CObject& view, CAttrMap& params)
{
    windowJournal().push_back(narrow(view.getShortName()) + ".auto-click" + describe(params));
    return nullptr;
}

CError* CJournalView::onAutoClick(CAttrMap& params) { return journalAutoClick(*this, params); }

CError* CJournalTextView::onAutoClick(CAttrMap& params) { return journalAutoClick(*this, params); }

CError* CJournalView::onDropFiles(CAttrMap& params)
{
    windowJournal().push_back(narrow(getShortName()) + ".drop-files" + describe(params));
    return getAttrBool("fail-drop") ? addError(nullptr, ZEL_HERE, getFullName(), "drop refused") : nullptr;
}

CViewLink* CProbeRenderer::findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough)
{
    const CString& path = getAttrString("test-view-under-mouse");
    if (path.isEmpty())
        return CWindowRenderer::findViewAtPixel(x, y, hintMode, skipClickThrough);
    return asView(findObjectByPath(path));
}

void CRendererTest::SetUp()
{
    settingsFolder = makeTestFolder("zel-renderer");
    environment.set("XDG_CONFIG_HOME", settingsFolder.string());
    rebuildStores();

    CWindowTest::SetUp();
    ASSERT_EQ(CApplication::registerCreators(rendererTestCreators), nullptr);
    const double displayHeight = platform.mainDisplayBounds().height;
    host.initWithContentRect({ kHostX, displayHeight - (kHostY + 288.0), 720.0, 288.0 }, kWindowStyleMiniaturizable);
    host.makeKeyAndOrderFront();
}

void CRendererTest::placeHost(double x, double y, double width, double height)
{
    const double displayHeight = platform.mainDisplayBounds().height;
    host.setFrame({ x, displayHeight - (y + height), width, height }, true);
}

void CRendererTest::TearDown()
{
    destroyError(openError);
    CWindowTest::TearDown();
    environment.restore();
    rebuildStores();
    std::filesystem::remove_all(settingsFolder);
}

CError* CRendererTest::tryLoadEditor(double visualScale, bool embedded)
{
    // The host sizes its view to the editor, as hosts do.
    placeHost(kHostX, kHostY, 480.0 * visualScale, 192.0 * visualScale);
    if (CError* error = CApplication::initRootObject(root, CString()))
        return error;
    EXPECT_EQ(root->setAttrDouble(CString("VisualScale"), visualScale, false), nullptr);
    if (embedded) {
        EXPECT_EQ(root->setAttrPtr(CString("ParentWindow"), host.contentView(), false), nullptr);
    }
    return root->loadXMLData(CString("RendererTest.xml"), true);
}

void CRendererTest::loadEditor(double visualScale, bool embedded)
{
    CError* error = tryLoadEditor(visualScale, embedded);
    ASSERT_EQ(error, nullptr) << narrow(joinErrors(*error));
    sharedData = static_cast<CWindowSharedData*>(object("ui.window-shared-data"));
}

CWindowRenderer* CRendererTest::openWindowFrom(const char* templateTag, const char* parent, const char* name,
                                               const CAttrList& attrs)
{
    CAttrMap initAttrs;
    for (const auto& [key, value] : attrs)
        initAttrs.getOrAdd(key).setFromText(value);
    CObject* created = nullptr;
    destroyError(openError);
    openError = object(parent)->createChild(created, CString(templateTag), CString(name), true, &initAttrs);
    return created && !openError ? dynamic_cast<CWindowRenderer*>(created->findObjectByPath(CString(".window")))
                                 : nullptr;
}

void CRendererTest::setMouse(double x, double y)
{
    shared().getHIDState().x = x;
    shared().getHIDState().y = y;
    platform.warpMouse({ x, y });
}

CPlatformRect CRendererTest::screenRectOf(const CWindowRenderer& window)
{
    const CPlatformWindow* native = window.contentView ? window.contentView->window() : nullptr;
    if (!native)
        return {};
    const CPlatformRect frame = native->frame();
    const double displayHeight = CPlatform::get().mainDisplayBounds().height;
    return { frame.x, displayHeight - (frame.y + frame.height), frame.width, frame.height };
}

std::string CRendererTest::storedPosition(const char* name, bool global)
{
    CAppData& store = global ? static_cast<CAppData&>(appDataGlobal) : static_cast<CAppData&>(appDataLocal);
    return narrow(readAppDataString(store, CString(name), CString()));
}

void CRendererTest::storePosition(const char* name, const char* value, bool global)
{
    CAppData& store = global ? static_cast<CAppData&>(appDataGlobal) : static_cast<CAppData&>(appDataLocal);
    writeAppDataString(store, CString(name), CString(value), nullptr);
}

} // namespace zel::test
