/*
 * Supplies the opener tests' popup view and window handlers and the fixture that builds their
 * window tree, with a window closer and opener below the shared data and a "main" popup root. On a
 * close, the view journals "pre-close-window" and answers the closer named in the question unless
 * told to wait or fail; the window's "perform-close-window" then unregisters it, releases its root
 * view through the bridge and lets the opener retry waiting requests.
 */
#include "OpenerTestSupport.h"

#include "Core/ResourceReader.h"

namespace zeltest {
// Entered after the window tests' own data and under the same names, so that the opener tests'
// templates stand in for theirs.
extern const zel::CResourceRecord openerTestResources[];
}

namespace zel::test {

void CPopupView::initClassInfo(ClassInfo& info)
{
    CTestView::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "pre-close-window", CPopupView, onPreCloseWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-created", CPopupView, onPopupCreated);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-toggle", CPopupView, onPopupToggle);
}

CError* CPopupView::onPreCloseWindow(CAttrMap& params)
{
    // Kept so that answer() can still reply after the "later" mode returns without answering.
    question = params;
    if (CError* error = note("pre-close-window"))
        return error;
    const CString& mode = getAttrString("close-answer");
    if (mode == "later")
        return nullptr;
    if (mode == "fail")
        return addError(nullptr, ZEL_HERE, getFullName(), "close refused by failure");
    // An absent or unknown mode confirms; only "deny" refuses.
    return answer(mode != "deny");
}

CError* CPopupView::answer(bool confirm)
{
    CAttrMap reply;
    // The reply echoes the question's queue id, names this view, and goes to the object whose path
    // the question gave as "window-closer".
    reply.getOrAdd("queue-id").setInt(question.getOrAdd("queue-id").getInt());
    reply.getOrAdd("window").setString(getFullName());
    CObject* closer = findObjectByPath(question.getOrAdd("window-closer").getString());
    return closer->runEvent(CString(confirm ? "confirm-close-window" : "deny-close-window"), reply);
}

CError* CPopupView::onPopupCreated(CAttrMap& params)
{
    lastParams = params;
    return note("popup-created");
}

CError* CPopupView::onPopupToggle(CAttrMap& params)
{
    lastParams = params;
    return note("popup-toggle");
}

void CPopupWindow::initClassInfo(ClassInfo& info)
{
    CTestWindow::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "perform-close-window", CPopupWindow, onPerformCloseWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-changed", CPopupWindow, onPopupChanged);
}

CError* CPopupWindow::onPerformCloseWindow()
{
    // Names the owner by its short name, as in "popup-1.perform-close-window".
    windowJournal().push_back(narrow(getParent()->getShortName()) + ".perform-close-window");
    auto* shared = static_cast<CWindowSharedData*>(findObjectByPath(CString("ui.window-shared-data")));
    if (CError* error = shared->removeWindow(this))
        return error;
    // The release goes through the bridge, so the root view still exists until the loop is next
    // pumped; the retry comes after the window has left the shared data.
    getParent()->releaseBridged();
    shared->retryOpenRequests();
    return nullptr;
}

CError* CPopupWindow::onPopupChanged(CAttrMap& params)
{
    // For example "main.popup-changed ui.main ui.main.popup-2": the owner's short name, then the
    // opener and popup paths.
    windowJournal().push_back(narrow(getParent()->getShortName()) + ".popup-changed "
                              + narrow(params.getOrAdd("opener").getString()) + " "
                              + narrow(params.getOrAdd("popup").getString()));
    return nullptr;
}

namespace {

const CCreatorTableRecord openerTestCreators[] = {
    { "test:popup-view", CPopupView::create, CPopupView::initClassInfo },
    { "test:popup-window", CPopupWindow::create, CPopupWindow::initClassInfo },
    { "ui:window-closer", CWindowCloser::create, CWindowCloser::initClassInfo },
    { "ui:window-opener", CWindowOpener::create, CWindowOpener::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void COpenerTest::SetUp()
{
    CWindowTest::SetUp();
    // Registered before makeUi, so the tree is built with the opener tests' templates and
    // creators.
    registerResources(zeltest::openerTestResources);
    ASSERT_EQ(CApplication::registerCreators(openerTestCreators), nullptr);
    makeUi();
    closerObject = static_cast<CWindowCloser*>(add(shared(), "ui:window-closer", "window-closer"));
    openerObject = static_cast<CWindowOpener*>(add(shared(), "ui:window-opener", "window-opener"));
    ASSERT_EQ(openerObject->setAttrString(CString("interval-timer-tag"), CString("ui:interval-timer"), true), nullptr);
    // The opener ticks every 0.2 s and drops a request after 5 s of waiting: a request renewed at
    // 4 s is still kept at 8 s and gone at 9.5 s, 5.5 s after its renewal.
    ASSERT_EQ(openerObject->setAttrString(CString("update-interval"), CString("0.2"), true), nullptr);
    ASSERT_EQ(openerObject->setAttrString(CString("wait-timeout"), CString("5"), true), nullptr);
    mainRoot = addPopupRoot(*ui, "main");
    mainWindow = static_cast<CTestWindow*>(mainRoot->findChild(CString("window")));
    // Cleared so that each test's journal holds only what that test caused.
    windowJournal().clear();
}

CPopupView* COpenerTest::addPopupRoot(CObject& owner, const char* name, const char* answer, bool modal)
{
    auto* view = static_cast<CPopupView*>(add(owner, "test:popup-view", name));
    EXPECT_EQ(view->setAttrString(CString("close-answer"), CString(answer), true), nullptr);
    EXPECT_EQ(view->setAttrString(CString("window"), CString(".window"), true), nullptr);
    EXPECT_EQ(view->setAttrInt(CString("is-modal-window"), modal ? 1 : 0, true), nullptr);
    auto* window = static_cast<CTestWindow*>(add(*view, "test:popup-window", "window"));
    EXPECT_EQ(shared().addWindow(window), nullptr);
    return view;
}

// Every open carries the title "from the owner"; an empty waitFor means there is no previous popup
// to wait for.
CError* COpenerTest::open(CObject& owner, const char* tag, const char* name, const CString& waitFor, bool showErrors)
{
    CAttrMap attrs;
    attrs.getOrAdd("title").setString(CString("from the owner"));
    return shared().openWindow(owner.getFullName(), CString(tag), CString(name), attrs, waitFor, showErrors);
}

} // namespace zel::test
