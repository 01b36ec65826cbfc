#include "RenderTestSupport.h"

#include "window/FramebufferPng.h"

#include "Core/TimerQueued.h"
#include "UI/DynamicPalette.h"
#include "UI/LayoutFormulaEngine.h"
#include "UI/UIClock.h"
#include "UI/UIEventBridge.h"
#include "UI/ValueList.h"
#include "UI/ViewArea.h"
#include "UI/ViewCreators.h"
#include "UI/ViewStateTable.h"
#include "UI/WindowSharedData.h"

namespace zel::test {

namespace {

void buildFill(CColor& colour, const CString& hex)
{
    const std::int32_t rgb = std::int32_t(std::strtol(narrow(hex).c_str(), nullptr, 16));
    colour.buildLinearRamp((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

const CCreatorTableRecord renderTestCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:fill-view", CFillView::create, CFillView::initClassInfo },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void CFillView::initClassInfo(ClassInfo& info) { CView::initClassInfo(info); }

CError* CFillView::init()
{
    if (CError* error = CView::init())
        return error;
    buildFill(baseFill, getAttrString("fill"));
    const CString& hover = getAttrString("hover-fill");
    buildFill(hoverFill, hover.isEmpty() ? getAttrString("fill") : hover);
    opaqueFill = getAttrBool("is-opaque");
    return nullptr;
}

bool CFillView::prepare()
{
    CView::prepare();
    const CViewStateTable* table = getStateTable();
    const auto fillOf = [this](const CViewVisualState& look) {
        return look.colorState == CString("Hover") ? &hoverFill : &baseFill;
    };
    currentFill = table ? fillOf(table->current) : &baseFill;
    nextFill = table ? fillOf(table->next) : &baseFill;
    return true;
}

void CFillView::draw(CRenderTile& context)
{
    ++draws;
    const CColor& colour = context.colorRow == getCurrentLookRow() ? *currentFill : *nextFill;
    const CPixelRect& total = getArea(1)->current;
    const CPixelRect inTile { total.x - context.windowRect.x, total.y - context.windowRect.y, total.width, total.height };
    context.target->fillRect(inTile.intersect(context.clip), colour, 255, effectiveDrawOpacity);
}

void CRenderTest::SetUp()
{
    resetObjectModel();
    CObject::initClassInfo(objectClassInfo());
    ASSERT_EQ(CApplication::registerCreators(renderTestCreators), nullptr);
    ASSERT_EQ(CApplication::registerCreators(viewCreators), nullptr);
    registerResources(zeltest::renderTestResources);
    ASSERT_EQ(CApplication::initSharedObject(""), nullptr);
    CPlatform::install(&platform);
    overrideUIClock(&clock);
}

void CRenderTest::TearDown()
{
    if (root)
        root->release();
    root = nullptr;
    content.removeFromSuperview();
    resetObjectModel();
    overrideUIClock(nullptr);
    CPlatform::install(nullptr);
}

void CRenderTest::loadTree(double scale)
{
    CError* error = CApplication::initRootObject(root, CString("RenderTest.xml"));
    ASSERT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
    CView& main = rootView();
    main.area->setScaleVariables(scale, 1.0);
    ASSERT_EQ(main.updateViewArea(), nullptr);
    const CLayoutRect& clip = main.area->getDeliveredClip();
    sectors().resize(&main, clip.width, clip.height, scale);

    window.initWithContentRect({ 100.0, 100.0, clip.width, clip.height }, 0);
    content.initWithFrame({ 0.0, 0.0, clip.width, clip.height });
    window.contentView()->addSubview(content);
    window.orderFront();
}

void CRenderTest::paint(std::int32_t workers)
{
    CTileRenderer& map = sectors();
    map.collectQueuedRedraws(rootView().area->getEngine());
    const CLayoutRect dirty = map.takeDirtyBounds();
    map.prepareDirtyTiles(++paintNumber);
    ASSERT_EQ(map.renderQueued(workers), nullptr);
    const CPixelRect present = CView::toPixelRect(dirty);
    map.presentTiles(&content, dirty, present);
}

void CRenderTest::savePicture(const std::string& name) const
{
    EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/" + name, screen()));
}

void CRenderTest::tickAt(double t)
{
    clock.set(t);
    auto& shared = *static_cast<CWindowSharedData*>(root->findObjectByPath(CString("ui.window-shared-data")));
    shared.updateFrameTime();
    // The morphs follow the render ticks of the root's window; without one they are stepped here.
    std::vector<CObject*> pending { &rootView() };
    while (!pending.empty()) {
        CObject* object = pending.back();
        pending.pop_back();
        auto* v = dynamic_cast<CView*>(object);
        if (v && v->getStateTable() && v->getStateTable()->isMorphing()) {
            ASSERT_EQ(v->onTimer(), nullptr);
        }
        for (std::int32_t i = 0; i < object->getChildCount(); ++i)
            pending.push_back(object->getChild(i));
    }
}

std::int32_t CRenderTest::totalDraws()
{
    std::int32_t sum = 0;
    std::vector<CObject*> pending { &rootView() };
    while (!pending.empty()) {
        CObject* object = pending.back();
        pending.pop_back();
        if (auto* v = dynamic_cast<CFillView*>(object))
            sum += v->draws.load();
        for (std::int32_t i = 0; i < object->getChildCount(); ++i)
            pending.push_back(object->getChild(i));
    }
    return sum;
}

} // namespace zel::test
