// The settings window's switches on a private X server, with two instances' editors open at
// once, used as a user does with XTest: a box ticked in the first editor's settings window
// changes what the user gets in both editors at their next use. Radial knobs: a click on a
// knob's ring sets the value it points to. Tablet mode: a knob's drag leaves the pointer where
// it ends instead of putting it back where it started. Virtual keyboard: a click on a readout
// opens the keyboard with the edit box. Knob labels: the other editor's settings window shows
// the box as the first left it.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/Conversions.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/AppData.h"
#include "Core/String.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowSharedData.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace zel::test {
namespace {

constexpr const char* kHardnessKnob = "ui.main-window.fr-clip.hardness.knob-base";
constexpr const char* kHardnessReadout = "ui.main-window.clipper-panel.hardness-readout";
constexpr const char* kStatusLine = "ui.main-window.status-strip.status-line.hint";

// The switches as the product ships them.
constexpr std::array<std::pair<const char*, const char*>, 4> kStockSwitches { {
    { "radial-knob-mode", "false" },
    { "show-knob-labels", "true" },
    { "tablet-mode", "false" },
    { "show-virtual-keyboard", "false" },
} };

class EditorSettingsSwitches : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        storeStockSwitches();
        // The hosts' windows apart, and away from the screen's edges, where the editor wraps
        // the pointer of a drag round.
        const std::uint32_t places[2][2] = { { 20, 150 }, { 520, 480 } };
        for (std::size_t i = 0; i < editors.size(); ++i) {
            CLocalEditor& editor = editors[i];
            ASSERT_TRUE(makeLocalEditor(editor));
            parents[i] = parentFor(*editor.view);
            xcb_configure_window(user->connection(), parents[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, places[i]);
            user->sync();
            ASSERT_EQ(editor.view->attached(handleOf(parents[i]), kPlatformTypeX11EmbedWindowID), kResultOk);
            drivers[i].emplace(*user, editor.hostLoop, *editor.view);
            ASSERT_TRUE(drivers[i]->waitUntilDrawn());
            hardness[i] = parameterIdByTitle(*editor.controller, u"Hard");
        }
        attached = true;
    }

    void TearDown() override
    {
        if (attached) {
            for (CLocalEditor& editor : editors)
                removeEditor(editor);
        }
        storeStockSwitches();
    }

    // Every test of the program shares the user's settings: each starts and ends with the stock.
    static void storeStockSwitches()
    {
        for (const auto& [name, value] : kStockSwitches)
            writeAppDataString(appDataGlobal, CString(name), CString(value), nullptr);
    }

    // The box of the switch clicked in the first editor's settings window, which opens for it
    // and closes again by its button.
    void flip(const char* name, bool on)
    {
        CEditorDriver& first = *drivers[0];
        CView* settings = first.openSettings().root;
        ASSERT_NE(settings, nullptr) << "no settings window";
        const auto* box = dynamic_cast<const CView*>(settings->findObjectByPath(CString(".") + name));
        ASSERT_NE(box, nullptr) << name;
        first.clickAt(first.centreOf(*box));
        ASSERT_TRUE(first.runUntil("the box ticked or not", [&] { return box->getAttrBool("is-active") == on; })) << name;
        ASSERT_TRUE(first.closeSettings());
    }

    CKnob& knobOf(std::size_t i) { return *dynamic_cast<CKnob*>(drivers[i]->viewAt(kHardnessKnob)); }
    CWindowSharedData& sharedOf(std::size_t i)
    {
        return *dynamic_cast<CWindowSharedData*>(
            static_cast<CAudioWrapperVST3Editor*>(editors[i].view)->getUIRoot()->findObjectByPath(
                CString("ui.window-shared-data")));
    }
    double valueOf(std::size_t i) { return editors[i].controller->getParamNormalized(hardness[i]); }

    // A click on the knob's ring straight above its centre, where a radial press points to the
    // middle of the travel.
    void clickTheRingTop(std::size_t i)
    {
        CKnob& knob = knobOf(i);
        const CLayoutRect& box = knob.getLastTotal();
        const double down = (0.4 * box.height - 0.29 * box.width) / box.height; // between the radii
        drivers[i]->clickAt(drivers[i]->pointOf(knob, 0.5, down));
        ASSERT_TRUE(pointerSeenOver(i, kHardnessReadout)) << "the editor did not handle the click";
    }
    // The pointer moved onto the view, and the editor has seen it there (and so everything the
    // user did before): the status line shows the view's hint.
    bool pointerSeenOver(std::size_t i, const char* path)
    {
        const CView* view = drivers[i]->viewAt(path);
        const CObject* line = drivers[i]->viewAt(kStatusLine);
        drivers[i]->moveTo(drivers[i]->centreOf(*view));
        return bool(drivers[i]->runUntil("the view's hint in the status line",
                                         [&] { return line->getAttrString("title") == view->getAttrString("hint"); }));
    }

    // Drags the knob from its centre upwards; answers where the drag began and ended, and where
    // the pointer is once the editor has handled the release.
    struct CDragPlaces {
        CScreenPoint start, end, pointer;
    };
    CDragPlaces dragTheKnob(std::size_t i)
    {
        CKnob& knob = knobOf(i);
        const CScreenPoint start = drivers[i]->pointOf(knob, 0.5, 0.4);
        drivers[i]->moveTo(start);
        user->button(1, true);
        CScreenPoint end = start;
        for (int step = 1; step <= 6; ++step) {
            end.second = std::int16_t(start.second - 6 * step);
            drivers[i]->moveTo(end);
        }
        user->button(1, false);
        EXPECT_TRUE(drivers[i]->runUntil("the drag to end",
                                         [&] { return knob.getEditMode() == 0 && !sharedOf(i).getHIDState().isButtonL; }));
        return { start, end, pointer() };
    }
    CScreenPoint pointer()
    {
        xcb_connection_t* conn = user->connection();
        CScreenPoint at {};
        if (xcb_query_pointer_reply_t* reply
            = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, user->root()), nullptr)) {
            at = { reply->root_x, reply->root_y };
            std::free(reply);
        }
        return at;
    }

    // A click on the readout opens its edit box; a digit typed shows there once the editor has
    // handled the click and the focus. Answers the keyboard the edit box opened, if any; the
    // edit is cancelled.
    bool readoutOpensAKeyboard(std::size_t i)
    {
        CEditorDriver& h = *drivers[i];
        h.clickAt(h.centreOf(kHardnessReadout));
        CTextView* field = nullptr;
        EXPECT_TRUE(h.runUntil("the edit box", [&] {
            field = dynamic_cast<CTextView*>(h.viewAt(kHardnessReadout)->findObjectByPath(CString(".temp-editbox.readout")));
            return field != nullptr;
        }));
        if (!field)
            return false;
        user->tap(0x37); // "7"
        EXPECT_TRUE(h.runUntil("\"7\" in the field", [&] { return str(field->getWrapper().getParagraph(0).displayText) == "7"; }));
        // The keyboard is made in the same pass that gave the field its focus; it shows a moment
        // later.
        CView* keyboard = windowOpenedBy(*field);
        const bool opened = keyboard && h.runUntil("the keyboard", [&] { return h.isShown(keyboard); });
        user->tap(0xff1b); // Escape
        EXPECT_TRUE(h.runUntil("Escape to close the edit box", [&] {
            return h.viewAt(kHardnessReadout)->findObjectByPath(CString(".temp-editbox")) == nullptr;
        }));
        return opened;
    }

    std::array<CLocalEditor, 2> editors;
    std::array<std::optional<CEditorDriver>, 2> drivers;
    std::array<xcb_window_t, 2> parents {};
    std::array<ParamID, 2> hardness {};
    bool attached = false;
};

TEST_F(EditorSettingsSwitches, RadialKnobsSetTheValueTheKnobPointsToInEveryEditor)
{
    for (std::size_t i = 0; i < 2; ++i) {
        editors[i].controller->setParamNormalized(hardness[i], 0.1);
        clickTheRingTop(i);
        EXPECT_NEAR(valueOf(i), 0.1, 1e-9) << "a plain click turns nothing, editor " << i;
    }
    ASSERT_NO_FATAL_FAILURE(flip("radial-knob-mode", true));
    for (std::size_t i = 0; i < 2; ++i) {
        clickTheRingTop(i);
        EXPECT_NEAR(valueOf(i), 0.36 / 0.71, 0.02) << "the top of the travel, editor " << i;
    }
}

TEST_F(EditorSettingsSwitches, TabletModeLeavesThePointerWhereADragEndsInEveryEditor)
{
    for (std::size_t i = 0; i < 2; ++i) {
        editors[i].controller->setParamNormalized(hardness[i], 0.3);
        const CDragPlaces drag = dragTheKnob(i);
        EXPECT_GT(valueOf(i), 0.3) << "the drag turned the knob, editor " << i;
        EXPECT_EQ(drag.pointer, drag.start) << "the pointer is back where the drag began, editor " << i;
    }
    ASSERT_NO_FATAL_FAILURE(flip("tablet-mode", true));
    for (std::size_t i = 0; i < 2; ++i) {
        editors[i].controller->setParamNormalized(hardness[i], 0.3);
        const CDragPlaces drag = dragTheKnob(i);
        EXPECT_GT(valueOf(i), 0.3) << "editor " << i;
        EXPECT_EQ(drag.pointer, drag.end) << "the pointer stays where the drag ended, editor " << i;
    }
}

// The product's knobs have no ring of values: what the second editor shows of "Knob labels"
// is its own settings window's box, which follows the first's.
TEST_F(EditorSettingsSwitches, TheOtherEditorsSettingsWindowShowsTheBoxAsTheFirstLeftIt)
{
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on);
        ASSERT_NO_FATAL_FAILURE(flip("show-knob-labels", on));
        CView* settings = drivers[1]->openSettings().root;
        ASSERT_NE(settings, nullptr);
        const auto* box = dynamic_cast<const CView*>(settings->findObjectByPath(CString(".show-knob-labels")));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getAttrBool("is-active"), on);
        EXPECT_EQ(box->isStateActive(CString("active")), on) << "the box's tick";
        if (!on)
            drivers[1]->picture(CEditorDriver::nativeOf(settings), "settings-switches");
        EXPECT_TRUE(drivers[1]->closeSettings());
    }
}

TEST_F(EditorSettingsSwitches, TheVirtualKeyboardOpensWithAnEditBoxOnlyWhileTheBoxIsTicked)
{
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(readoutOpensAKeyboard(i)) << "editor " << i;
    ASSERT_NO_FATAL_FAILURE(flip("show-virtual-keyboard", true));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(readoutOpensAKeyboard(i)) << "editor " << i;
}

} // namespace
} // namespace zel::test
