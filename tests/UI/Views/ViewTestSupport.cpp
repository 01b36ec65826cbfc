/*
 * Supplies the shared machinery of the view tests: a creator table adding the probe and the
 * journaling window renderer to the view classes, the journal writers, and the fixture steps that
 * build the tree, run init passes and move the frame clock. Test objects each append one line to
 * viewJournal(): the short name, the event, then the parameters from describeParams. SetUp must
 * run first, since it registers the creators and empties the journal. loadTree then builds
 * ViewTest.xml, addView and runPasses take single objects through init, initPost and initChilds,
 * and tickAt drives the frame-clock tests.
 */
#include "ViewTestSupport.h"

#include "Core/TimerQueued.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Windows/UIEventBridge.h"

namespace zel::test {

// Appends " key=value" for each entry in the order the map yields them, or returns an empty string
// for an empty map; values go through getString, so a double shows as e.g. 3.5000.
std::string describeParams(const CAttrMap& params)
{
    std::string text;
    for (auto* node = params.first(); node; node = node->next())
        text.append(" ").append(narrow(node->key)).append("=").append(narrow(node->value.getString()));
    return text;
}

void CViewJournalWindow::initClassInfo(ClassInfo& info) { CWindowRenderer::initClassInfo(info); }

// Always returns nullptr, so journaling never turns a window event into a failure.
CError* CViewJournalWindow::note(const char* event, const CAttrMap* params)
{
    viewJournal().push_back(narrow(getShortName()) + "." + event + (params ? describeParams(*params) : ""));
    return nullptr;
}

void CProbe::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "ping", CProbe, onPing);
    ZEL_EVENT_HANDLER_PARAMS(info, "confirm-close-window", CProbe, onConfirmClose);
}

// Records the reply a view sends when asked to close, with the queue id and window it names.
CError* CProbe::onConfirmClose(CAttrMap& params)
{
    viewJournal().push_back(narrow(getShortName()) + ".confirm-close-window" + describeParams(params));
    return nullptr;
}

CError* CProbe::onPing(CAttrMap& params)
{
    viewJournal().push_back(narrow(getShortName()) + ".ping" + describeParams(params));
    // The call is journaled before the fail attribute is checked, so a failing ping still appears
    // in the journal.
    if (getAttrBool("fail"))
        return addError(nullptr, ZEL_HERE, getFullName(), "ping failed");
    return nullptr;
}

// Each record pairs a tag with its create and class-info functions; the empty record at the end
// terminates the table.
const CCreatorTableRecord viewTestCreators[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "test:probe", CProbe::create, CProbe::initClassInfo },
    { "test:window-renderer", CViewJournalWindow::create, CViewJournalWindow::initClassInfo },
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:param-data", CObject::createPlain, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

void CViewTest::SetUp()
{
    // Builds the tree from this table and the shared view creators, without installing a platform;
    // the journal is cleared afterwards so no test sees entries from setup.
    ASSERT_NO_FATAL_FAILURE(setUpTree({ viewTestCreators, viewCreators }, zeltest::viewTestResources,
                                      /* installPlatform */ false));
    viewJournal().clear();
}

void CViewTest::loadTree() { loadTreeFrom("ViewTest.xml"); }

CError* CViewTest::runPasses(CObject& object)
{
    // The passes run in this order and stop at the first error, which goes back to the caller.
    if (CError* error = object.init())
        return error;
    if (CError* error = object.initPost())
        return error;
    return object.initChilds();
}

CView* CViewTest::addView(CObject& parent, const char* name,
                          std::initializer_list<std::pair<const char*, const char*>> attrs, const char* tag)
{
    CObject* child = add(parent, tag, name);
    // Attributes are set before any pass, so init already sees them; a rejected attribute is a
    // test failure, but the view is still built.
    for (const auto& [key, value] : attrs)
        EXPECT_EQ(child->setAttrString(CString(key), CString(value), false), nullptr);
    // On a pass error the error is reported and destroyed, and null is returned; dynamic_cast also
    // gives null when the tag did not create a CView.
    CError* error = runPasses(*child);
    EXPECT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
    if (error) {
        destroyError(error);
        return nullptr;
    }
    return dynamic_cast<CView*>(child);
}

void CViewTest::tickAt(double t)
{
    // The shared data reads its frame time after the clock moves, and only then does the render
    // broadcast let frame subscribers such as gradients and morphs run.
    clock.set(t);
    shared().updateFrameTime();
    ASSERT_EQ(root->findObjectByPath(CString("ui.main.window"))->broadcastEvent(CString("render"), false), nullptr);
}

} // namespace zel::test
