// The mouse-move notifier: every mouse event goes to its parent under its own name and, under
// the configured name, to its target; its parameters pass on unchanged; empty names and
// missing receivers relay nothing; a failing parent relay stops the target's.

#include "ControlsTestSupport.h"
#include "support/ObjectPasses.h"

#include "Core/Application.h"
#include "UI/Controls/Pictures/CMouseMoveNotifier.h"
#include "UI/Windows/UIEventParams.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zel::test {

namespace {

// "test:recorder": a view that writes down the mouse events it gets, and the events
// "pointer-in" and "clicked" that notifiers send it; "fail-press" makes its press fail.
class CRecorderView : public CView {
public:
    // Factory for the creator table below, which registers it under test:recorder.
    static CObject* create() { return new CRecorderView(); }
    static void initClassInfo(ClassInfo& info)
    {
        // Base handlers first; then the two custom events a notifier can be configured to send,
        // pointer-in without parameters and clicked with them.
        CView::initClassInfo(info);
        ZEL_EVENT_HANDLER(info, "pointer-in", CRecorderView, onPointerIn);
        ZEL_EVENT_HANDLER_PARAMS(info, "clicked", CRecorderView, onClicked);
    }

    virtual CError* onPointerIn() { return note("pointer-in"); }
    virtual CError* onClicked(CAttrMap& params) { return note("clicked", &params); }
    CError* onMouseEnter() override { return note("mouse-enter"); }
    CError* onMouseExit() override { return note("mouse-exit"); }
    CError* onMouseMove(CAttrMap& params) override { return note("mouse-move", &params); }
    CError* onMouseWheel(CAttrMap& params) override { return note("mouse-wheel", &params); }
    CError* onMousePress(CAttrMap& params) override
    {
        // Read at each press, so setting the attribute after creation takes effect; the refusal's
        // text is what the failing test expects back from the notifier.
        if (getAttrBool("fail-press"))
            return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_test_press Press refused.");
        return note("mouse-press", &params);
    }

    std::vector<std::string> journal;

private:
    CError* note(const char* event, CAttrMap* params = nullptr)
    {
        // snprintf cuts a longer line to 95 characters rather than overrun the buffer.
        char line[96];
        // With parameters the entry is the event name and x,y, plus " shift" when is-shift is set;
        // a missing x or y reads as -1.
        if (params)
            std::snprintf(line, sizeof line, "%s %d,%d%s", event, getEventParamInt(*params, "x", -1),
                          getEventParamInt(*params, "y", -1), getEventParamBool(*params, "is-shift") ? " shift" : "");
        else
            std::snprintf(line, sizeof line, "%s", event);
        journal.push_back(line);
        return nullptr;
    }
};

// Ended by the entry with an empty name and null functions.
const CCreatorTableRecord recorderCreators[] = {
    { "test:recorder", CRecorderView::create, CRecorderView::initClassInfo },
    { "", nullptr, nullptr },
};

class MouseMoveNotifierTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Registered before the recorders are added, so that test:recorder names a known class.
        ASSERT_EQ(CApplication::registerCreators(recorderCreators), nullptr);
        parent = addView<CRecorderView>("test:recorder", "parent", { { "width", "40" }, { "height", "20" } });
        target = addView<CRecorderView>("test:recorder", "target", { { "width", "40" }, { "height", "20" } });
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(target, nullptr);
    }
    // A notifier over the parent with these settings.
    CMouseMoveNotifier* addNotifier(const CAttrList& attrs)
    {
        // The notifier is created as a child of the parent recorder, the view it relays to under
        // each event's own name.
        CObject* child = add(*parent, "ui:mouse-move-notifier", "notifier");
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(child->setAttrString(CString(key), CString(value), false), nullptr) << key;
        EXPECT_EQ(runObjectPasses(*child, nullptr), nullptr);
        // A wrong class yields nullptr, which each test's ASSERT_NE catches.
        return dynamic_cast<CMouseMoveNotifier*>(child);
    }
    static CAttrMap pointer(int x, int y, bool shift)
    {
        CAttrMap params;
        params.getOrAdd("x").setInt(x);
        params.getOrAdd("y").setInt(y);
        params.getOrAdd("is-shift").setBool(shift);
        return params;
    }

    CRecorderView* parent = nullptr;
    CRecorderView* target = nullptr;
};

} // namespace

TEST_F(MouseMoveNotifierTest, RelaysToTheParentByNameAndToTheTargetByTheConfiguredName)
{
    CMouseMoveNotifier* notifier = addNotifier({ { "is-send-to-parent", "true" }, { "target-view", "^^target" },
                                                 { "mouse-enter-event", "pointer-in" },
                                                 { "mouse-press-event", "clicked" } });
    ASSERT_NE(notifier, nullptr);
    // Distinct coordinates and shift per event show the parameters reaching each receiver
    // unchanged.
    CAttrMap press = pointer(7, 3, true);
    CAttrMap move = pointer(9, 4, false);
    ASSERT_EQ(notifier->runEvent(CString("mouse-enter")), nullptr);
    ASSERT_EQ(notifier->runEvent(CString("mouse-press"), press), nullptr);
    ASSERT_EQ(notifier->runEvent(CString("mouse-move"), move), nullptr);
    ASSERT_EQ(notifier->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_EQ(parent->journal, (std::vector<std::string> { "mouse-enter", "mouse-press 7,3 shift", "mouse-move 9,4",
                                                           "mouse-exit" }));
    // Move and exit have no name configured: the target hears only of the other two.
    EXPECT_EQ(target->journal, (std::vector<std::string> { "pointer-in", "clicked 7,3 shift" }));
}

TEST_F(MouseMoveNotifierTest, WithoutParentOrTargetEveryEventIsSwallowed)
{
    // The press has a name but no target is set and the parent relay is off, so nothing is heard.
    CMouseMoveNotifier* notifier = addNotifier({ { "is-send-to-parent", "false" }, { "mouse-press-event", "clicked" } });
    ASSERT_NE(notifier, nullptr);
    CAttrMap press = pointer(1, 1, false);
    // Events without parameters here and, below, with them; each must still return no error.
    for (const char* event : { "mouse-enter", "mouse-exit", "mouse-cancel", "mouse-top-exit" })
        ASSERT_EQ(notifier->runEvent(CString(event)), nullptr) << event;
    for (const char* event : { "mouse-press", "mouse-move", "mouse-wheel", "mouse-release", "mouse-xbutton-press" })
        ASSERT_EQ(notifier->runEvent(CString(event), press), nullptr) << event;
    EXPECT_TRUE(parent->journal.empty());
    EXPECT_TRUE(target->journal.empty());
}

TEST_F(MouseMoveNotifierTest, AFailingParentRelayStopsTheTargetsAndUnknownNamesAreErrors)
{
    CMouseMoveNotifier* notifier = addNotifier({ { "is-send-to-parent", "true" }, { "target-view", "^^target" },
                                                 { "mouse-press-event", "clicked" },
                                                 { "mouse-wheel-event", "no-such-event" } });
    ASSERT_NE(notifier, nullptr);
    // Makes the parent's press handler return an error, so the relay to the parent fails first.
    ASSERT_EQ(parent->setAttrString(CString("fail-press"), CString("true"), false), nullptr);
    CAttrMap press = pointer(2, 2, false);
    // The parent's error comes back from the notifier and the target's clicked is never sent.
    EXPECT_EQ(takeMessage(notifier->runEvent(CString("mouse-press"), press)), "Press refused.");
    EXPECT_TRUE(target->journal.empty());

    CAttrMap wheel = pointer(3, 3, false);
    EXPECT_EQ(takeMessage(notifier->runEvent(CString("mouse-wheel"), wheel)), "Unknown event 'no-such-event'.");
    // The parent still hears the wheel first; the unknown name fails only the target's relay,
    // after it.
    EXPECT_EQ(parent->journal, (std::vector<std::string> { "mouse-wheel 3,3" }));
}

} // namespace zel::test
