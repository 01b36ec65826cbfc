#include "EditorHostFixture.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/String.h"
#include "UI/Views/View.h"
#include "support/ProductTestApp.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace zel::test {

std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return children;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    children.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return children;
}

std::vector<xcb_window_t> shownChildrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<xcb_window_t> shown;
    for (const xcb_window_t child : childrenOf(connection, window)) {
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown.push_back(child);
        std::free(attributes);
    }
    return shown;
}

xcb_rectangle_t frameOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_rectangle_t frame {};
    if (xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)) {
        frame = { geometry->x, geometry->y, geometry->width, geometry->height };
        std::free(geometry);
    }
    return frame;
}

CView* viewOf(IPlugView& view, const char* path)
{
    CObject* root = static_cast<CAudioWrapperVST3Editor&>(view).getUIRoot();
    auto* found = root ? dynamic_cast<CView*>(root->findObjectByPath(CString(path))) : nullptr;
    EXPECT_NE(found, nullptr) << path;
    return found;
}

std::pair<std::int16_t, std::int16_t> centreOf(IPlugView& view, const char* path)
{
    const CView* found = viewOf(view, path);
    if (!found)
        return { 0, 0 };
    const CLayoutRect& box = found->getLastTotal();
    return { std::int16_t(kHostWindowX + std::lround(box.x + box.width / 2)),
             std::int16_t(kHostWindowY + std::lround(box.y + box.height / 2)) };
}

ParamID parameterIdByTitle(IEditController& controller, std::u16string_view title)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info {};
        controller.getParameterInfo(i, info);
        if (std::u16string_view(reinterpret_cast<const char16_t*>(info.title)).substr(0, title.size()) == title)
            return info.id;
    }
    ADD_FAILURE() << "no parameter whose title starts so";
    return 0;
}

void CEditorHostTest::SetUp()
{
    if (!requireInstalled("Xvfb", "xvfb"))
        return;
    // A second screen, for a parent window the editor cannot live in.
    server = std::make_unique<CXvfbServer>("1024x768x24", std::vector<std::string> { "-screen", "1", "320x200x24" });
    ASSERT_TRUE(server->started()) << server->why();
    setenv("DISPLAY", server->name(), 1);
    user = std::make_unique<CX11TestClient>(server->name());
    ASSERT_TRUE(user->connected());
}

IEditController* CEditorHostTest::makeController(IComponentHandler& componentHandler)
{
    ensureProduct();
    FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
    IEditController* controller = nullptr;
    if (!unknown)
        return nullptr;
    unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller));
    unknown->release();
    if (!controller || controller->initialize(nullptr) != kResultOk)
        return controller;
    controller->setComponentHandler(&componentHandler);
    return controller;
}

void CEditorHostTest::endController(IEditController* controller)
{
    controller->terminate();
    EXPECT_EQ(controller->release(), 0u);
}

CEditorHostTest::CLocalEditor::~CLocalEditor()
{
    if (view) {
        EXPECT_EQ(view->release(), 0u);
    }
    if (controller)
        endController(controller);
}

bool CEditorHostTest::makeLocalEditor(CLocalEditor& editor, IComponentHandler* componentHandler)
{
    editor.controller = makeController(componentHandler ? *componentHandler : handler);
    editor.view = editor.controller ? editor.controller->createView("editor") : nullptr;
    return editor.view && editor.view->setFrame(&editor.frame) == kResultOk;
}

xcb_window_t CEditorHostTest::parentFor(IPlugView& view, std::uint32_t eventMask)
{
    ViewRect size {};
    view.getSize(&size);
    return user->createWindow(kHostWindowX, kHostWindowY, std::uint16_t(size.getWidth()),
                              std::uint16_t(size.getHeight()), eventMask);
}

} // namespace zel::test
