/*
 * Registers the event handlers of the test view and test window, lists the creators the window
 * tests build their trees from, and implements the fixture's helpers. SetUp builds the tree from
 * that creator table and empties the shared journal. makeUi must run before addView under "ui" or
 * addWindow, since they use the bridge and shared data it creates. Each helper runs init, initPost
 * and initChilds in that order and expects each to return no error.
 */
#include "WindowTestSupport.h"

namespace zel::test {

// Every window handler takes the event's parameters, so the macro fixes the parameter form and the
// info argument.
#define ZEL_TEST_WINDOW_EVENT(method, event) ZEL_EVENT_HANDLER_PARAMS(info, event, CTestWindow, method)

void CTestWindow::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_TEST_WINDOW_EVENT(onMouseButton, "mouse-button");
    ZEL_TEST_WINDOW_EVENT(onMouseMove, "mouse-move");
    ZEL_TEST_WINDOW_EVENT(onMouseWheel, "mouse-wheel");
    ZEL_TEST_WINDOW_EVENT(onMouseXButton, "mouse-xbutton");
    ZEL_TEST_WINDOW_EVENT(onMouseExit, "mouse-exit");
    ZEL_TEST_WINDOW_EVENT(onKeyPress, "key-press");
    ZEL_TEST_WINDOW_EVENT(onPaint, "paint");
    ZEL_TEST_WINDOW_EVENT(onUpdatePixelSize, "update-pixel-size");
    ZEL_TEST_WINDOW_EVENT(onDropFiles, "drop-files");
    ZEL_TEST_WINDOW_EVENT(onCloseWindow, "close-window");
    ZEL_TEST_WINDOW_EVENT(onRender, "render");
}

void CTestView::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "mouse-enter", CTestView, onMouseEnter);
    ZEL_EVENT_HANDLER(info, "mouse-exit", CTestView, onMouseExit);
    ZEL_EVENT_HANDLER(info, "mouse-top-exit", CTestView, onMouseTopExit);
    ZEL_EVENT_HANDLER(info, "mouse-exit-top", CTestView, onMouseExitTop);
    ZEL_EVENT_HANDLER(info, "mouse-enter-top", CTestView, onMouseEnterTop);
    ZEL_EVENT_HANDLER(info, "blur", CTestView, onBlur);
    ZEL_EVENT_HANDLER_PARAMS(info, "focus", CTestView, onFocus);
    ZEL_EVENT_HANDLER(info, "tick", CTestView, onTick);
    ZEL_EVENT_HANDLER_PARAMS(info, "ping", CTestView, onPing);
}

// The record with an empty name and null functions ends the table; the bridge and shared data use
// the plain object's class info and register no handlers of their own.
const CCreatorTableRecord windowTestCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:view", CTestView::create, CTestView::initClassInfo },
    { "test:window", CTestWindow::create, CTestWindow::initClassInfo },
    { "ui:global-settings", CGlobalSettings::create, CGlobalSettings::initClassInfo },
    { "ui:interval-timer", CIntervalTimer::create, CIntervalTimer::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:update-timer", CUpdateTimer::create, CUpdateTimer::initClassInfo },
    { "ui:update-timer-group", CUpdateTimerGroup::create, CUpdateTimerGroup::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

void CWindowTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(setUpTree({ windowTestCreators }, zeltest::windowTestResources));
    // The journal is a function-local static that outlives each test, so without this a test would
    // see the previous test's entries.
    windowJournal().clear();
}

CObject* CWindowTest::makeUi()
{
    loadTreeFrom("WindowTest.xml");
    ui = add(*root, "ui:ui-event-bridge", "ui");
    EXPECT_EQ(ui->init(), nullptr);
    EXPECT_EQ(ui->initPost(), nullptr);
    EXPECT_EQ(ui->initChilds(), nullptr);
    // The cast relies on the "ui:window-shared-data" creator making a CWindowSharedData.
    sharedData = static_cast<CWindowSharedData*>(add(*ui, "ui:window-shared-data", "window-shared-data"));
    EXPECT_EQ(sharedData->init(), nullptr);
    EXPECT_EQ(sharedData->initPost(), nullptr);
    EXPECT_EQ(sharedData->initChilds(), nullptr);
    return ui;
}

CTestView* CWindowTest::addView(CObject& parent, const char* name)
{
    auto* view = static_cast<CTestView*>(add(parent, "test:view", name));
    EXPECT_EQ(view->init(), nullptr);
    EXPECT_EQ(view->initPost(), nullptr);
    EXPECT_EQ(view->initChilds(), nullptr);
    return view;
}

CTestWindow* CWindowTest::addWindow(const char* rootName, bool modal, CObject* parent)
{
    // With no parent the root view goes below "ui", which is null until makeUi has run.
    CTestView* rootView = addView(parent ? *parent : *ui, rootName);
    auto* window = static_cast<CTestWindow*>(add(*rootView, "test:window", "window"));
    // ".window" is a path from the root view to the window added just above;
    // CTestView::getViewWindow reads this attribute of the top view.
    EXPECT_EQ(rootView->setAttrString(CString("window"), CString(".window"), true), nullptr);
    EXPECT_EQ(rootView->setAttrInt(CString("is-modal-window"), modal ? 1 : 0, true), nullptr);
    EXPECT_EQ(shared().addWindow(window), nullptr);
    return window;
}

void CWindowTest::advance(double seconds)
{
    // The clock moves first, so the single loop pass sees the new time.
    clock.advance(seconds);
    platform.runOnce();
}

} // namespace zel::test
