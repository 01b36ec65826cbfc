#include "RenderLoopTestSupport.h"

#include "support/PngWriter.h"

#include "Core/ResourceReader.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewState.h"

namespace zeltest {
// Entered after the window tests' own data and under the same names (the opener tests' data).
extern const zel::CResourceRecord openerTestResources[];
}

namespace zel::test {

namespace {

const CCreatorTableRecord renderLoopTestCreators[] = {
    { "test:fill-view", CFillView::create, CFillView::initClassInfo },
    { "test:toggle-view", CToggleView::create, CFillView::initClassInfo },
    { "ui:view-state", CViewState::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

bool flag(CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value && value->getBool();
}

} // namespace

CError* CToggleView::onPopupToggle(CAttrMap& params)
{
    CString closed;
    if (auto* open = dynamic_cast<CWindowRenderer*>(findObjectByPath(localPopup))) {
        closed = open->getFullName();
        if (CError* error = open->runEvent(CString("close-window")))
            return error;
        localPopup = CString();
        if (!flag(params, "is-popup-toggle-always-create"))
            return nullptr;
    }
    CWindowRenderer* window = getWindow();
    CWindowSharedData& shared = *static_cast<CWindowSharedData*>(findObjectByPath(CString("ui.window-shared-data")));
    const CLayoutRect& total = area->getDeliveredTotal();
    double x = 0.0;
    double y = 0.0;
    window->getActualPosition(x, y);
    CAttrMap attrs;
    attrs.getOrAdd("opener").setString(getFullName());
    attrs.getOrAdd("window-x").setDouble(x + total.x / window->getPixelScale());
    attrs.getOrAdd("window-y").setDouble(y + (total.y + total.height) / window->getPixelScale());
    const CString name = CString::concat("popup-", CString::fromInt(++shared.popupCounter));
    return shared.openWindow(getFullName(), params.getOrAdd("popup-tag").getString(), name, attrs, closed,
                             flag(params, "do-showerror"));
}

CError* CToggleView::onPopupCreated(CAttrMap& params)
{
    localPopup = params.getOrAdd("window").getString();
    return nullptr;
}

CError* CToggleView::onPopupResult(CAttrMap&)
{
    CWindowRenderer* window = getWindow();
    return window ? window->runEvent(CString("popup-close")) : nullptr;
}

void CRenderLoopTest::SetUp()
{
    CRendererTest::SetUp();
    ASSERT_EQ(CApplication::registerCreators(renderLoopTestCreators), nullptr);
    registerResources(zeltest::openerTestResources);
}

void CRenderLoopTest::TearDown()
{
    overrideCpuCount(0);
    CRendererTest::TearDown();
}

CError* CRenderLoopTest::toggle(const char* view, bool alwaysCreate)
{
    CAttrMap params;
    params.getOrAdd("popup-tag").setString(CString("test:list-popup"));
    params.getOrAdd("is-popup-toggle-always-create").setInt(alwaysCreate ? 1 : 0);
    return object(view)->runEvent(CString("popup-toggle"), params);
}

std::uint32_t CRenderLoopTest::colourAt(const CWindowRenderer& window, std::int32_t x, std::int32_t y) const
{
    const std::uint8_t* p = pixels(window).pixel(x, y);
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

void CRenderLoopTest::savePicture(const CWindowRenderer& window, const std::string& name) const
{
    leavePicture(windowTestOutputFolder() + "/" + name, pixels(window));
}

} // namespace zel::test
