// The window drag frame on real windows of the headless platform: dragging the background
// moves the window by the mouse's whole way and the release pulls it back onto the screen; a
// window that may not be dragged stays put. The error window copies its message, and the
// status line changes sides on every entry of the mouse.

#include "UI/Views/RendererTestSupport.h"

#include "Platform/Clipboard.h"
#include "Platform/PlatformClipboard.h"
#include "UI/Controls/Pictures/CStatusLineController.h"
#include "UI/Controls/Windows/CWinErrorMessage.h"
#include "UI/Views/ViewCommand.h"

namespace zel::test {

namespace {

const CCreatorTableRecord winDragCreators[] = {
    { "ui:status-line-controller", CStatusLineController::create, CFrame::initClassInfo },
    { "ui:view-command", CViewCommand::create, CObject::initClassInfo },
    { "ui:win-error-message", CWinErrorMessage::create, CWinErrorMessage::initClassInfo },
    { "ui:window-drag", CWinDrag::create, CFrame::initClassInfo },
    { "", nullptr, nullptr },
};

class WinDragTest : public CRendererTest {
protected:
    void SetUp() override
    {
        CRendererTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(winDragCreators), nullptr);
        CPlatformClipboard::general().clear();
        loadEditor(1.0);
    }
    void TearDown() override
    {
        CPlatformClipboard::general().clear();
        CRendererTest::TearDown();
    }

    // A window of 200 x 100 points from the template, its top-left corner at (x, y); the mouse
    // finds its root view anywhere on it.
    CWindowRenderer* openAt(const char* tag, const char* x, const char* y, CAttrList attrs = {})
    {
        CAttrMap initAttrs;
        initAttrs.getOrAdd("window-x").setFromText(CString(x));
        initAttrs.getOrAdd("window-y").setFromText(CString(y));
        for (const auto& [key, value] : attrs)
            initAttrs.getOrAdd(key).setFromText(CString(value));
        CObject* created = nullptr;
        CError* error = object("ui")->createChild(created, CString(tag), CString("win"), true, &initAttrs);
        EXPECT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
        destroyError(error);
        auto* window = created ? dynamic_cast<CWindowRenderer*>(created->findObjectByPath(CString(".window"))) : nullptr;
        if (window) {
            EXPECT_EQ(window->setAttrString(CString("test-view-under-mouse"), CString("ui.win"), false), nullptr);
        }
        return window;
    }
    CObject& root() { return *object("ui.win"); }
    static CPlatformPoint at(const CWindowRenderer& window)
    {
        const CPlatformRect rect = screenRectOf(window);
        return { rect.x, rect.y };
    }
    // A press at (x, y), moves through the points, a release at the last one.
    void drag(double x, double y, std::initializer_list<CPlatformPoint> path)
    {
        platform.pressButton(kButtonNumberLeft, x, y);
        CPlatformPoint last { x, y };
        for (const CPlatformPoint& point : path) {
            platform.moveMouse(point.x, point.y);
            last = point;
        }
        platform.releaseButton(kButtonNumberLeft, last.x, last.y);
    }
    static std::string clipboardText()
    {
        CString text;
        getClipboardText(text);
        return narrow(text);
    }
};

} // namespace

TEST_F(WinDragTest, ADragMovesTheWindowByTheMousesWholeWay)
{
    CWindowRenderer* window = openAt("test:drag-window", "400", "300");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(at(*window).x, 400.0);
    ASSERT_EQ(at(*window).y, 300.0);

    // Three moves that add up to (+30, -12): the window follows each, however they split.
    platform.pressButton(kButtonNumberLeft, 450.0, 350.0);
    for (const CPlatformPoint& point : { CPlatformPoint { 461.0, 347.0 }, CPlatformPoint { 472.0, 340.0 },
                                         CPlatformPoint { 480.0, 338.0 } }) {
        platform.moveMouse(point.x, point.y);
        EXPECT_EQ(at(*window).x, 400.0 + point.x - 450.0);
        EXPECT_EQ(at(*window).y, 300.0 + point.y - 350.0);
    }
    platform.releaseButton(kButtonNumberLeft, 480.0, 338.0);
    EXPECT_EQ(at(*window).x, 430.0);
    EXPECT_EQ(at(*window).y, 288.0) << "well on the screen: left where the drag ended";
    EXPECT_EQ(narrow(root().getAttrString("saw-move")), "1");

    // Back to the press point puts it back exactly.
    drag(480.0, 338.0, { { 470.0, 345.0 }, { 450.0, 350.0 } });
    EXPECT_EQ(at(*window).x, 400.0);
    EXPECT_EQ(at(*window).y, 300.0);
}

// The visible screen starts below the 25-point menu bar.
TEST_F(WinDragTest, ADragThatEndsOffTheScreenIsPulledBackOnceOnRelease)
{
    CWindowRenderer* window = openAt("test:drag-window", "400", "40");
    ASSERT_NE(window, nullptr);
    platform.pressButton(kButtonNumberLeft, 450.0, 90.0);
    platform.moveMouse(480.0, 50.0);
    EXPECT_EQ(at(*window).y, 0.0) << "not held back while dragging";
    platform.releaseButton(kButtonNumberLeft, 480.0, 50.0);
    EXPECT_EQ(at(*window).x, 430.0);
    EXPECT_EQ(at(*window).y, 25.0);
}

TEST_F(WinDragTest, AWindowThatMayNotBeDraggedStaysAndSkipsItsMoveCommands)
{
    CWindowRenderer* window = openAt("test:drag-window", "400", "40", { { "is-window-draggable", "false" } });
    ASSERT_NE(window, nullptr);
    // Moved above the screen by hand: a release that constrained it would pull it back.
    ASSERT_EQ(window->setAttrInt(CString("x"), 400, false), nullptr);
    ASSERT_EQ(window->setAttrInt(CString("y"), 0, true), nullptr);
    ASSERT_EQ(at(*window).y, 0.0);
    drag(450.0, 50.0, { { 480.0, 38.0 } });
    EXPECT_EQ(at(*window).x, 400.0);
    EXPECT_EQ(at(*window).y, 0.0);
    EXPECT_EQ(narrow(root().getAttrString("saw-press")), "1");
    EXPECT_EQ(narrow(root().getAttrString("saw-release")), "1");
    EXPECT_EQ(narrow(root().getAttrString("saw-move")), "");
}

// Without a window object there is nothing to move: no drag, no error.
TEST_F(WinDragTest, WithoutItsWindowAPressStartsNoDrag)
{
    CAttrMap attrs;
    attrs.getOrAdd("is-root-view").setFromText(CString("true"));
    attrs.getOrAdd("is-window-draggable").setFromText(CString("true"));
    attrs.getOrAdd("window").setFromText(CString("ui.no-such-window"));
    CObject* made = nullptr;
    ASSERT_EQ(object("ui")->createChild(made, CString("ui:window-drag"), CString("loose"), false, &attrs), nullptr);
    auto* frame = dynamic_cast<CWinDrag*>(made);
    ASSERT_NE(frame, nullptr);
    CAttrMap mouse;
    for (const char* event : { "mouse-press", "mouse-move", "mouse-release" }) {
        EXPECT_EQ(frame->runEvent(CString(event), mouse), nullptr) << event;
        EXPECT_FALSE(frame->isDragging()) << event;
    }
}

TEST_F(WinDragTest, TheErrorWindowsCopyButtonPutsExactlyItsMessageOnTheClipboard)
{
    const struct {
        const char* message;
    } cases[] = { { "Unable to read the preset file.[BR]It is damaged." }, { "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CPlatformClipboard::general().clear();
        setClipboardText(CString("before"));
        CWindowRenderer* window =
            openAt("test:error-window", "400", "300", { { "title", "Preset" }, { "title-message", c.message } });
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->setAttrString(CString("test-view-under-mouse"), CString("ui.win.copy"), false), nullptr);
        // The copy button lies at the window's bottom right.
        platform.pressButton(kButtonNumberLeft, 620.0, 390.0);
        platform.releaseButton(kButtonNumberLeft, 620.0, 390.0);
        EXPECT_EQ(clipboardText(), c.message);
        root().release();
    }
}

TEST_F(WinDragTest, TheStatusLineChangesSidesOnEveryEntry)
{
    const struct {
        const char* placement;
        const char* first;
        const char* second;
    } cases[] = { { "bottom", "top", "bottom" }, { "left", "bottom", "top" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        CAttrMap attrs;
        attrs.getOrAdd("placement").setFromText(CString(c.placement));
        attrs.getOrAdd("width").setFromText(CString("100%"));
        attrs.getOrAdd("height").setFromText(CString("18"));
        CObject* line = nullptr;
        ASSERT_EQ(object("ui.main-window")->createChild(line, CString("ui:status-line-controller"),
                                                         CString("status-line"), false, &attrs),
                  nullptr);
        ASSERT_EQ(line->runEvent(CString("mouse-enter")), nullptr);
        EXPECT_EQ(narrow(line->getAttrString("placement")), c.first);
        ASSERT_EQ(line->runEvent(CString("mouse-enter")), nullptr);
        EXPECT_EQ(narrow(line->getAttrString("placement")), c.second);
        line->release();
    }
}

} // namespace zel::test
