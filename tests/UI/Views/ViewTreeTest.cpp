// The hand-written editor tree: init passes, layout, debug dump, hover morph, commands.

#include "ViewTestSupport.h"

#include "UI/Views/ViewColorTable.h"

#include <algorithm>

namespace zel::test {

namespace {

// Each test starts from the full ViewTest.xml tree, loaded after the base SetUp.
class ViewTreeTest : public CViewTest {
protected:
    void SetUp() override
    {
        CViewTest::SetUp();
        loadTree();
    }
};

// Returns the current rectangle of area i.
CPixelRect areaRect(const CView& v, std::int32_t i) { return v.getArea(i)->current; }

} // namespace

TEST_F(ViewTreeTest, PassesRunAndTheRootLaysItselfOut)
{
    // The root ran its layout and then told its window.
    EXPECT_NE(std::find(viewJournal().begin(), viewJournal().end(), "window.content-ready"), viewJournal().end());
    // SetUp cleared the journal before loading, so both entries come from the load itself.
    EXPECT_NE(std::find(viewJournal().begin(), viewJournal().end(), "window.update-window-bounds"), viewJournal().end());

    // Expected area 0 per view. The label starts at 45, which is the button's x 5 plus its width
    // 40. Content is inset by 4: x 4, y 20 + 4 = 24, width 200 - 8 = 192, height 100 - 24 - 4 =
    // 72.
    struct Case {
        const char* path;
        CPixelRect clip;
    } const cases[] = {
        { "ui.main", { 0, 0, 200, 100 } },
        { "ui.main.toolbar", { 0, 0, 200, 20 } },
        { "ui.main.toolbar.button", { 5, 0, 40, 20 } },
        { "ui.main.toolbar.label", { 45, 0, 150, 20 } },
        { "ui.main.content", { 4, 24, 192, 72 } },
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the view in any failure inside the loop.
        SCOPED_TRACE(c.path);
        const CPixelRect r = areaRect(view(c.path), 0);
        EXPECT_EQ(r.x, c.clip.x);
        EXPECT_EQ(r.y, c.clip.y);
        EXPECT_EQ(r.width, c.clip.width);
        EXPECT_EQ(r.height, c.clip.height);
    }
}

TEST_F(ViewTreeTest, LinksZIndexAndEffectiveOpacities)
{
    CView& button = view("ui.main.toolbar.button");
    // A nested view finds both its root view and its nearest view parent.
    EXPECT_EQ(button.getRootViewOfTree(), &view("ui.main"));
    EXPECT_EQ(button.getParentViewOfTree(), &view("ui.main.toolbar"));
    EXPECT_TRUE(button.dynamic);
    // The toolbar is the second child of the root (after the window).
    EXPECT_EQ(view("ui.main.toolbar").zIndex, 2u + 0u + 1000u + 2u * 100000u);
    // The button's index includes the toolbar's, so it sorts above its parent; the label's
    // expected value does not include the toolbar's.
    EXPECT_EQ(button.zIndex, 1u + view("ui.main.toolbar").zIndex + 1500u);
    EXPECT_EQ(view("ui.main.toolbar.label").zIndex, 3u * 100000u + 900000000u);
    // A child of a half-transparent parent is drawn half-transparent as well.
    EXPECT_DOUBLE_EQ(view("ui.main.content").effectiveOpacity, 0.5);
    // Opacities multiply down the tree: content's 0.5 times inner's own 0.5 gives 0.25.
    EXPECT_DOUBLE_EQ(view("ui.main.content.inner").effectiveOpacity, 0.25);
    EXPECT_DOUBLE_EQ(view("ui.main.content.inner").effectiveDrawOpacity, 0.25);
    // Changing the parent's opacity updates the child at once: 1.0 * 0.5 = 0.5.
    view("ui.main.content").setOpacity(1.0);
    EXPECT_DOUBLE_EQ(view("ui.main.content.inner").effectiveOpacity, 0.5);
}

TEST_F(ViewTreeTest, DumpDebugPrintsTheTree)
{
    // The log is emptied so that front() and back() are the dump's first and last lines.
    log.clear();
    ASSERT_EQ(view("ui.main.toolbar").dumpDebug(nullptr, 0, nullptr), nullptr);
    const auto& lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "<ui:view> // ui.main.toolbar");
    EXPECT_EQ(lines.back(), "</ui:view>");
    // Area lines, attributes and the child view's tag are indented four spaces below the dumped
    // view's tag.
    EXPECT_TRUE(log.contains("    * CLIP-AREA: "));
    EXPECT_TRUE(log.contains("    color=\"Toolbar\""));
    EXPECT_TRUE(log.contains("    <ui:view>    "));
    // A plain object is dumped by the view above it, one level deeper.
    EXPECT_TRUE(log.contains("            <core:object>    "));
    EXPECT_TRUE(log.contains("                    attr=\"delta\""));
    // Attributes come in name order.
    const auto color = std::find(lines.begin(), lines.end(), "    color=\"Toolbar\"");
    const auto height = std::find(lines.begin(), lines.end(), "    height=\"20\"");
    // Comparing the two positions shows that color comes before height.
    EXPECT_LT(color - lines.begin(), height - lines.begin());
}

TEST_F(ViewTreeTest, HoverEasesOpacityAndWidthOnTheFrameClock)
{
    CView& button = view("ui.main.toolbar.button");
    // The morph starts at this 1.0 tick, so the sample times below are offsets from it.
    tickAt(1.0);
    ASSERT_EQ(button.runEvent(CString("mouse-enter")), nullptr);
    const CViewStateTable& table = *button.getStateTable();
    EXPECT_TRUE(button.isStateActive(CString("hover")));
    EXPECT_EQ(table.next.colorState, CString("Hover"));
    // Right after mouse-enter nothing has moved yet: the target state is Hover, but the opacity is
    // still at its starting 0.5.
    EXPECT_DOUBLE_EQ(button.opacity, 0.5);

    // Opacity eases from 0.5 to 1.0 and width from 40 to 60. The eased fraction is 0.5 at 1.1
    // (0.75 and 50), the fractions at 1.05 and 1.15 add to 1 around it, and 1.3 is past the end.
    struct Sample {
        double t;
        double opacity;
        double width;
    } const samples[] = {
        { 1.05, 0.5 + 0.5 * 0.14644660940672624, 40 + 20 * 0.14644660940672624 },
        { 1.1, 0.75, 50.0 },
        { 1.15, 0.5 + 0.5 * 0.8535533905932737, 40 + 20 * 0.8535533905932737 },
        { 1.3, 1.0, 60.0 },
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.t);
        tickAt(s.t);
        EXPECT_NEAR(button.opacity, s.opacity, 1e-12);
        EXPECT_NEAR(button.getAttrDouble("width"), s.width, 1e-9);
    }
    // Once the morph has finished it stops, and the current colour state becomes Hover.
    EXPECT_FALSE(table.isMorphing());
    EXPECT_EQ(table.current.colorState, CString("Hover"));
    // The width attribute alone does not move the area; updateViewArea applies it, giving 60.
    ASSERT_EQ(button.updateViewArea(), nullptr);
    EXPECT_EQ(areaRect(button, 0).width, 60);

    // Leaving: decreasing morphs land on their targets at once.
    ASSERT_EQ(button.runEvent(CString("mouse-exit")), nullptr);
    EXPECT_DOUBLE_EQ(button.opacity, 0.5);
    EXPECT_DOUBLE_EQ(button.getAttrDouble("width"), 40.0);
}

TEST_F(ViewTreeTest, MouseReleaseRunsItsCommandsInOrder)
{
    CView& button = view("ui.main.toolbar.button");
    CAttrMap params;
    params.getOrAdd("x").setDouble(3.5);
    params.getOrAdd("y").setDouble(2.0);
    params.getOrAdd("button").setInt(1);
    viewJournal().clear();
    // One release yields a single ping whose parameters combine the event's button and x with the
    // command's delta, label and popup-tag; doubles come as four-decimal strings such as x=3.5000.
    ASSERT_EQ(button.runEvent(CString("mouse-release"), params), nullptr);
    ASSERT_EQ(viewJournal().size(), 1u);
    EXPECT_EQ(viewJournal()[0], "probe.ping button=1 delta=-1 label=up popup-tag=menu x=3.5000");
    // The same release also sets the active state and toggles the probe's is-active attribute to
    // 1.
    EXPECT_TRUE(button.isStateActive(CString("active")));
    EXPECT_EQ(root->findObjectByPath(CString("ui.probe"))->getAttrInt("is-active"), 1);

    // A second release toggles the attribute back; the set state stays set.
    ASSERT_EQ(button.runEvent(CString("mouse-release"), params), nullptr);
    EXPECT_EQ(root->findObjectByPath(CString("ui.probe"))->getAttrInt("is-active"), 0);
    EXPECT_TRUE(button.isStateActive(CString("active")));
}

TEST_F(ViewTreeTest, ColoursResolveThroughThePalette)
{
    CView& button = view("ui.main.toolbar.button");
    CViewColorTable& table = *button.getColorTable();
    // The base is Button with three slots. A slot name like Glyph is looked up with the base in
    // front (ButtonGlyph), while /PanelBorder is looked up as PanelBorder, as the logged names
    // below show.
    EXPECT_EQ(table.getBaseName(), CString("Button"));
    EXPECT_EQ(table.getSlotCount(), 3);
    EXPECT_EQ(table.getSlotName(1), CString("Glyph"));
    EXPECT_EQ(table.getSlotName(2), CString("/PanelBorder"));

    ASSERT_EQ(button.setState(CString("active"), true), nullptr);
    // After setState and this tick, prepare() looks up both the plain names and their _Active
    // variants.
    tickAt(0.0);
    log.clear();
    // Each name missing from the palette is logged together with the palette's path.
    EXPECT_TRUE(button.prepare());
    for (const char* name : { "Button", "ButtonGlyph", "PanelBorder", "Button_Active", "ButtonGlyph_Active",
                              "PanelBorder_Active", "Disabled", "DisabledText" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            log.contains(std::string("Color not found: '") + name + "'; the default colour stands in. // ui.palette"));
    }
    // A missing colour still yields a slot colour: the default one.
    EXPECT_NE(table.slotColorInRow(button.getCurrentLookRow(), 1), nullptr);
}

} // namespace zel::test
