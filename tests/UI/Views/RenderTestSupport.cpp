#include "RenderTestSupport.h"

#include "support/PngWriter.h"

#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewStateTable.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel::test {

void CRenderTest::SetUp()
{
    // The fill editor registers its own classes and resources; the shared root is plain.
    ASSERT_NO_FATAL_FAILURE(setUpTree({}, nullptr));
    ASSERT_EQ(registerFillEditor(), nullptr);
}

void CRenderTest::TearDown()
{
    releaseRoot();
    content.removeFromSuperview();
    CUITreeTest::TearDown();
}

void CRenderTest::loadTree(double scale)
{
    releaseRoot();
    CError* error = loadFillEditor(root, scale);
    ASSERT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
    // The window's backing scale: 480 × 192 points at every scale.
    if (!window.contentView()) {
        window.initWithContentRect({ 100.0, 100.0, 480.0, 192.0 }, 0);
        content.initWithFrame({ 0.0, 0.0, 480.0, 192.0 });
        window.contentView()->addSubview(content);
        window.orderFront();
    }
    platform.setBackingScale(window, scale);
}

void CRenderTest::paint(std::int32_t workers)
{
    CError* error = paintFillEditor(rootView(), ++paintNumber, workers, &content);
    ASSERT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
}

void CRenderTest::savePicture(const std::string& name) const
{
    leavePicture(windowTestOutputFolder() + "/" + name, screen());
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
