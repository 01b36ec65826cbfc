/*
 * Supports the input tests with four pieces: a hit test over delivered rectangles that stands in
 * for the window's view lookup, a journal entry per event a test view receives, the test tree's
 * creator table, and a fixture that loads InputTest.xml, registers both windows with the shared
 * data and embeds the main window's content view in a headless host window. Tests read the journal
 * through journalNames and CViewEventRecord. SetUp clears the journal last, so only the test's own
 * events appear. TearDown releases the key focus before the base teardown.
 */
#include "InputTestSupport.h"
#include "Core/TimerQueued.h"

#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/UIEventBridge.h"
#include "UI/Windows/UpdateTimer.h"

namespace zel::test {

namespace {

// Uses a half-open test: for a rect at x 0 with width 10, x 9.9 is inside and x 10 is not. A view
// without an area contains nothing.
bool contains(const CView& view, double x, double y)
{
    if (!view.area)
        return false;
    const CLayoutRect& r = view.area->getDeliveredTotal();
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The topmost view at the pixel: later children lie above earlier ones.
CView* topmostAt(CView& view, double x, double y, bool skipClickThrough)
{
    if (!contains(view, x, y))
        return nullptr;
    // Walks children from last to first, so the first hit found is the one on top. The search
    // stops at the first child that yields a view.
    for (std::int32_t i = view.getChildCount() - 1; i >= 0; --i) {
        if (auto* child = dynamic_cast<CView*>(view.getChild(i))) {
            if (CView* found = topmostAt(*child, x, y, skipClickThrough))
                return found;
        }
    }
    // A decorative view, or a click-through one when asked, is not returned itself, though its
    // children were already searched. Returning null lets the caller try earlier siblings and then
    // the parent.
    if (view.decorative || (skipClickThrough && view.isClickThrough))
        return nullptr;
    return &view;
}

} // namespace

std::vector<std::string> journalNames()
{
    std::vector<std::string> names;
    for (const CViewEventRecord& record : inputJournal())
        names.push_back(record.name);
    return names;
}

CViewLink* CInputWindow::findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough)
{
    // The window's parent is taken as the root of the view tree; if that parent is not a view,
    // nothing is found.
    auto* rootView = dynamic_cast<CView*>(getParent());
    CView* found = rootView ? topmostAt(*rootView, x, y, skipClickThrough) : nullptr;
    // In hint mode the search climbs from the hit view through its parent views until one has a
    // non-empty hint attribute. If none has one, it returns null.
    if (hintMode) {
        while (found && found->getAttrString("hint").isEmpty())
            found = found->getParentViewOfTree();
    }
    return found;
}

CError* CInputView::note(const char* event, const CAttrMap* params)
{
    // Records "short name.event" and copies the parameters, or stores an empty map when there are
    // none. It never fails.
    inputJournal().push_back({ narrow(getShortName()) + "." + event, params ? *params : CAttrMap() });
    return nullptr;
}

namespace {

void initInputViewClass(ClassInfo& info)
{
    CView::initClassInfo(info);
    // Binds the take-screenshot event to the view's handler so tests can raise it by name.
    ZEL_EVENT_HANDLER(info, "take-screenshot", CInputView, onTakeScreenshot);
}
void initInputWindowClass(ClassInfo& info) { CWindowRenderer::initClassInfo(info); }

const CCreatorTableRecord inputTestCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:input-view", CInputView::create, initInputViewClass },
    { "test:input-window", CInputWindow::create, initInputWindowClass },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:global-settings", CGlobalSettings::create, CGlobalSettings::initClassInfo },
    { "ui:interval-timer", CIntervalTimer::create, CIntervalTimer::initClassInfo },
    { "ui:update-timer", CUpdateTimer::create, CUpdateTimer::initClassInfo },
    { "ui:update-timer-group", CUpdateTimerGroup::create, CUpdateTimerGroup::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void CInputTest::SetUp()
{
    // ASSERT_NO_FATAL_FAILURE ends SetUp at the first failing step, so later steps never run on a
    // half-built tree.
    ASSERT_NO_FATAL_FAILURE(setUpTree({ inputTestCreators, viewCreators }, zeltest::inputTestResources));
    ASSERT_NO_FATAL_FAILURE(loadTreeFrom("InputTest.xml"));
    for (CInputWindow* w : { &window(), &popupWindow() })
        ASSERT_EQ(shared().addWindow(w), nullptr);

    // The host window's content area, and the editor's content view filling it.
    host.initWithContentRect({ 100.0, 1080.0 - 100.0 - 100.0, 200.0, 100.0 }, kWindowStyleMiniaturizable);
    // The content view's frame matches the host's 200 × 100 content rect. It is tied to window()
    // in both directions: as the content's Zel window and as the window's contentView.
    content = new CWindowCocoaContent_rbtgv430();
    content->initWithFrame({ 0.0, 0.0, 200.0, 100.0 });
    content->initZelWindow(&window());
    platform.hostView(host.contentView())->addSubview(*content);
    host.makeKeyAndOrderFront();
    CInputWindow& main = window();
    main.contentView = content;
    main.embedded = true;
    main.windowOpen = true;
    // Both the fields and the actual-x/actual-y attributes are set to 100, so the window's
    // recorded position matches where the host placed its content.
    main.actualX = main.actualY = 100.0;
    ASSERT_EQ(main.setAttrDouble(CString("actual-x"), 100.0, false), nullptr);
    ASSERT_EQ(main.setAttrDouble(CString("actual-y"), 100.0, false), nullptr);
    // One platform turn lets the host window settle; any events this raises are cleared from the
    // journal on the next line.
    platform.runOnce();
    inputJournal().clear();
}

void CInputTest::openPopup()
{
    CInputWindow& popup = popupWindow();
    popup.windowOpen = true;
    popup.actualX = 270.0;
    popup.actualY = 200.0;
    // Registers the popup as opened by ui.main.opener. The position is set on the fields directly,
    // not through attributes.
    shared().setPopupState(&view("ui.main.opener"), &popup);
}

void CInputTest::TearDown()
{
    CKeyFocusHolder::release(&window());
    // The main window's renderer owns its content view from here on and destroys it.
    content = nullptr;
    // The base teardown runs only after the focus is released and the content pointer is dropped.
    CUITreeTest::TearDown();
}

} // namespace zel::test
