#include "support/ViewTreeFixture.h"
#include "support/ObjectPasses.h"
#include "support/PngWriter.h"

#include "UI/Binding/ValueList.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Resources/ResourceCreators.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/UIEventBridge.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel::test {

namespace {

const CCreatorTableRecord treeCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void CViewTreeTest::SetUp()
{
    CPlatform::install(&platform);
    resetObjectModel();
    CObject::initClassInfo(objectClassInfo());
    for (const CCreatorTableRecord* table : { treeCreators, viewCreators, controlCreators, graphicsResourceCreators })
        ASSERT_EQ(CApplication::registerCreators(table), nullptr);
    registerResources(resources);
    CError* sharedError = CApplication::initSharedObject(sharedDataName);
    ASSERT_EQ(sharedError, nullptr) << (sharedError ? narrow(joinErrors(*sharedError)) : "");
    overrideUIClock(&clock);
    CError* error = CApplication::initRootObject(root, CString(treeName));
    ASSERT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
}

void CViewTreeTest::TearDown()
{
    if (root)
        root->release();
    root = nullptr;
    resetObjectModel();
    overrideUIClock(nullptr);
    CPlatform::install(nullptr);
}

CView* CViewTreeTest::addViewObject(const char* tag, const char* name, const CAttrList& attrs)
{
    CObject* child = add(mainView(), tag, name);
    if (!child)
        return nullptr;
    for (const auto& [key, value] : attrs)
        EXPECT_EQ(child->setAttrString(CString(key), CString(value), false), nullptr) << key;
    CError* error = runObjectPasses(*child, nullptr);
    if (!error)
        error = mainView().updateViewArea();
    EXPECT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
    if (!error)
        return dynamic_cast<CView*>(child);
    destroyError(error);
    return nullptr;
}

void CViewTreeTest::setWindowScale(double scale)
{
    CViewArea& area = *mainView().area;
    area.getScale().totalScale = scale;
    area.getScale().invTotalScale = 1.0 / scale;
    area.setScaleVariables(scale, 1.0);
    ASSERT_EQ(mainView().updateViewArea(), nullptr);
}

void CViewTreeTest::useSector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    ASSERT_EQ(bitmap.setSize(0, 0, true), nullptr);
    ASSERT_EQ(bitmap.setSize(width, height, true), nullptr);
    context.windowRect = { x, y, width, height };
    context.clip = { 0, 0, width, height };
    context.target = &bitmap;
}

void CViewTreeTest::paint(CView& view, bool wholeSector)
{
    const CPixelRect& r = view.getArea(1)->current;
    context.clip = wholeSector ? bitmap.getBounds()
                               : CPixelRect { r.x - context.windowRect.x, r.y - context.windowRect.y, r.width, r.height }
                                     .intersect(bitmap.getBounds());
    ASSERT_TRUE(view.prepare());
    static_cast<CWindowSharedData*>(root->findObjectByPath(CString("ui.window-shared-data")))->prepareLayers(0);
    view.renderView(context);
}

CRgb CViewTreeTest::at(std::int32_t x, std::int32_t y) const
{
    const std::uint8_t* p = bitmap.pixelAt(x, y);
    return { p[0], p[1], p[2] };
}

void CViewTreeTest::savePicture(const char* name) { leavePicture(pictureFolder() + name, bitmap); }

} // namespace zel::test
