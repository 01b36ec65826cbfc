/*
 * Provides the test doubles for the popup tests and the fixture that builds their tree.
 * CJournalWindow takes the place of the window renderer: it appends each window event to
 * popupJournal(), hands closing to the shared data, and on the perform step releases its root view
 * and retries open requests. CPopupRoot points its "window" attribute at its own renderer before
 * the view initialises. CPaintView counts draws and fills its area red or blue by colour row. The
 * creator table maps the type names used by the tree to these classes, and CPopupTest::SetUp
 * builds the tree from it with the view and graphics creators.
 */
#include "PopupTestSupport.h"

#include "Core/TimerQueued.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Resources/ResourceCreators.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/UIEventBridge.h"

namespace zel::test {

void CJournalWindow::initClassInfo(ClassInfo& info)
{
    // The renderer's table calls the overrides.
    CWindowRenderer::initClassInfo(info);
}

CWindowSharedData* CJournalWindow::shared() const
{
    // Looked up by path on each call; the cast yields null if the object is missing or of another
    // type.
    return dynamic_cast<CWindowSharedData*>(findObjectByPath(CString("ui.window-shared-data")));
}

CError* CJournalWindow::note(const char* event)
{
    // Entries name the window's parent, the root view, by short name, as in
    // "popup-1.close-window".
    popupJournal().push_back(narrow(getParent()->getShortName()) + "." + event);
    return nullptr;
}

CError* CJournalWindow::initChilds()
{
    // A stand-in without the renderer's timer children.
    return CObject::initChilds();
}

CError* CJournalWindow::onCloseWindow()
{
    note("close-window");
    // Closing is handed to the shared data, and its error becomes this event's result.
    return shared()->closeWindow(this);
}

CError* CJournalWindow::onPerformCloseWindow()
{
    note("perform-close-window");
    // The root view is released first and open requests are retried after, so a replacement popup
    // can open once the old one is gone.
    getParent()->releaseBridged();
    shared()->retryOpenRequests();
    return nullptr;
}

CError* CJournalWindow::onPopupChanged(CAttrMap& params)
{
    popupJournal().push_back(narrow(getParent()->getShortName()) + ".popup-changed "
                             + narrow(params.getOrAdd("opener").getString()) + " "
                             + narrow(params.getOrAdd("popup").getString()));
    return nullptr;
}

CError* CJournalWindow::onPopupClose() { return note("popup-close"); }

CError* CPopupRoot::init()
{
    // "window" is set before CView::init runs; if setting it fails, init stops and returns that
    // error.
    if (CError* error = setAttrString(CString("window"), getFullName() + ".window", false))
        return error;
    return CView::init();
}

const CColor& CPaintView::red()
{
    // Built on the first call and shared by every later call.
    static const CColor colour = [] {
        CColor c;
        c.buildLinearRamp(255, 0, 0);
        return c;
    }();
    return colour;
}

const CColor& CPaintView::blue()
{
    static const CColor colour = [] {
        CColor c;
        c.buildLinearRamp(0, 0, 255);
        return c;
    }();
    return colour;
}

void CPaintView::draw(CDrawContext& context)
{
    ++drawCount;
    // A null range name is stored as an empty string.
    lastRangeName = context.rangeName ? *context.rangeName : CString();
    fillArea(context, 1, context.colorRow == 0 ? &red() : &blue(), 255);
}

// Maps the type names the tree uses to their create and class-info functions; the empty record
// ends the table.
const CCreatorTableRecord popupTestCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:paint-view", CPaintView::create, CView::initClassInfo },
    { "test:popup-root", CPopupRoot::create, CView::initClassInfo },
    { "test:window-renderer", CJournalWindow::create, CJournalWindow::initClassInfo },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:interval-timer", CIntervalTimer::create, CIntervalTimer::initClassInfo },
    { "ui:param-data", CObject::createPlain, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

void CPopupTest::SetUp()
{
    // A fatal failure while building the tree stops the test before it uses the tree; the journal
    // is cleared after building.
    ASSERT_NO_FATAL_FAILURE(setUpTree({ popupTestCreators, viewCreators, graphicsResourceCreators },
                                      zeltest::popupTestResources));
    popupJournal().clear();
}

void CPopupTest::loadTree() { loadTreeFrom("PopupTest.xml"); }

} // namespace zel::test
