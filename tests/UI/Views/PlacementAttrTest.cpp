// The placement, size and border attributes of views and their grammars.

#include "ViewTestSupport.h"

namespace zel::test {

namespace {

class PlacementAttrTest : public CViewTest {
protected:
    void SetUp() override
    {
        CViewTest::SetUp();
        loadTree();
        parent = &view("ui.main.content");
    }

    CView* fresh(std::initializer_list<std::pair<const char*, const char*>> attrs = {})
    {
        return addView(*parent, nextName("v").c_str(), attrs);
    }

    CView* parent = nullptr;
    int counter = 0;

    std::string nextName(const char* prefix) { return std::string(prefix).append(std::to_string(counter++)); }
};

struct BorderCase {
    const char* text;
    double left, top, right, bottom;
    bool logged;
};

} // namespace

TEST_F(PlacementAttrTest, BorderGrammar)
{
    const BorderCase cases[] = {
        { "4", 4, 4, 4, 4, false },
        { "LR5", 5, 0, 5, 0, false },
        { "LR5 TB3", 5, 3, 5, 3, false },
        { "T1 B-3 B0", 0, 1, 0, 0, false },
        { "0 *LT-0.9", -0.9, -0.9, 0, 0, false },
        { "+5", 5, 5, 5, 5, false },
        { "L", 0, 0, 0, 0, false },
        { "  lr2   t1 ", 2, 1, 2, 0, false },
        { "5L", 0, 0, 0, 0, true },
        { "L5 C2", 5, 0, 0, 0, true },
        { "L5 M2 T3", 5, 0, 0, 0, true },
    };
    CView& v = *fresh();
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        double l = -1, t = -1, r = -1, b = -1;
        v.parseBorder(CString(c.text), l, t, r, b, false, false);
        EXPECT_DOUBLE_EQ(l, c.left);
        EXPECT_DOUBLE_EQ(t, c.top);
        EXPECT_DOUBLE_EQ(r, c.right);
        EXPECT_DOUBLE_EQ(b, c.bottom);
        EXPECT_EQ(log.contains(std::string("Invalid border syntax: '") + c.text + "'; the rest of it is left out. // "
                               + narrow(v.getFullName())),
                  c.logged);
    }
}

TEST_F(PlacementAttrTest, BorderScalingAndRounding)
{
    CView& v = *fresh();
    v.area->setScaleVariables(2.0, 1.0); // a child reads the tree's scale record
    v.area->getScale().totalScale = 2.0;
    double l, t, r, b;
    v.parseBorder(CString("B0.4"), l, t, r, b, true, true);
    EXPECT_DOUBLE_EQ(b, 1.0);
    v.parseBorder(CString("T3 B-5"), l, t, r, b, false, true);
    EXPECT_DOUBLE_EQ(t, 6.0);
    EXPECT_DOUBLE_EQ(b, -10.0);
    v.area->getScale().totalScale = 1.5;
    v.parseBorder(CString("L-3"), l, t, r, b, true, true);
    EXPECT_DOUBLE_EQ(l, -5.0);
    v.area->getScale().totalScale = 1.0;
}

TEST_F(PlacementAttrTest, SizeGrammar)
{
    struct Case {
        const char* attr;
        const char* text;
        std::int32_t kind; // -1: unchanged
        const char* error; // message, or "" for none
    } const cases[] = {
        { "width", "balanced", CViewArea::SizeBalanced, "" },
        { "width", "compact", CViewArea::SizeCompact, "" },
        { "width", "compact 50%", CViewArea::SizeCompactRatio, "" },
        { "width", "full-simple", CViewArea::SizeFullSimple, "" },
        { "width", "26", CViewArea::SizeAbsolute, "" },
        { "width", "50%", CViewArea::SizePercent, "" },
        { "width", "auto", CViewArea::SizeAbsolute, "" },
        { "width", "Full-simple", CViewArea::SizeAbsolute, "" },
        { "width", "", -1, "Width cannot be empty." },
        { "width", "compact  50%", -1, "Invalid compact width syntax 'compact  50%'." },
        { "width", "compactly", -1, "Invalid width syntax 'compactly'." },
        { "width", "bold", -1, "Invalid width syntax 'bold'." },
        { "width", "fill", -1, "Invalid width syntax 'fill'." },
        { "height", "", -1, "Height cannot be empty." },
        { "height", "big", -1, "Invalid width syntax 'big'." },
        { "height", "compact 1% 2%", -1, "Invalid compact height syntax 'compact 1% 2%'." },
        { "height", "compact 100%", CViewArea::SizeCompactRatio, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
        CView& v = *fresh({ { "placement", "top" } });
        const bool isWidth = std::string(c.attr) == "width";
        const std::int32_t before = isWidth ? v.area->getWidthKind() : v.area->getHeightKind();
        const std::string message = takeMessage(v.setAttrString(CString(c.attr), CString(c.text), true));
        EXPECT_EQ(message, c.error);
        const std::int32_t after = isWidth ? v.area->getWidthKind() : v.area->getHeightKind();
        EXPECT_EQ(after, c.kind < 0 ? before : c.kind);
    }
}

TEST_F(PlacementAttrTest, ProportionalSizesTakeInlineViewsOutOfTheRow)
{
    CView& wide = *fresh({ { "placement", "inline" } });
    ASSERT_EQ(wide.setAttrString(CString("width"), CString("compact 100%"), true), nullptr);
    EXPECT_EQ(wide.getAttrString("placement"), CString("top"));
    EXPECT_EQ(wide.area->getPlacement(), CViewArea::PlaceTop);
    CView& tall = *fresh({ { "placement", "inline" } });
    ASSERT_EQ(tall.setAttrString(CString("height"), CString("full-simple"), true), nullptr);
    EXPECT_EQ(tall.area->getPlacement(), CViewArea::PlaceLeft);
    // A matched view ignores sizes, even empty ones.
    CView& match = *fresh({ { "placement", "match" }, { "placement-match", "^" } });
    EXPECT_EQ(match.area->getPlacement(), CViewArea::PlaceMatch);
    EXPECT_EQ(match.setAttrString(CString("width"), CString(""), true), nullptr);
}

TEST_F(PlacementAttrTest, KeywordAttributesReportTheirErrors)
{
    struct Case {
        const char* attr;
        const char* text;
        const char* error;
    } const cases[] = {
        { "alignment-h", "middle", "Invalid alignment-h 'middle'." },
        { "alignment-h", "", "Invalid alignment-h ''." },
        { "alignment-v", "left", "Invalid alignment-v 'left'." },
        { "inline-alignment-h", "top", "Invalid inline-alignment-h 'top'." },
        { "inline-alignment-v", "right", "Invalid inline-alignment-v 'right'." },
        { "placement", "Top", "Invalid placement 'Top'." },
        { "placement", "match", "Invalid match ''." },
        { "alignment-h", "right", "" },
        { "alignment-v", "center", "" },
        { "placement", "scroller-v", "" },
    };
    CView& v = *fresh();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
        EXPECT_EQ(takeMessage(v.setAttrString(CString(c.attr), CString(c.text), true)), c.error);
    }
    // A root view ignores its placement.
    EXPECT_EQ(view("ui.main").setAttrString(CString("placement"), CString("nowhere"), true), nullptr);
}

TEST_F(PlacementAttrTest, OpacityValues)
{
    struct Case {
        const char* attr;
        const char* text;
        double expected;
    } const cases[] = {
        { "opacity", "50%", 0.5 },   { "opacity", "150%", 1.0 },     { "opacity", "-3", 0.0 },
        { "opacity", "0.25", 0.25 }, { "opacity", "misty", 0.0 },    { "draw-opacity", "0.3", 0.3 },
        { "draw-opacity", "7", 1.0 }, { "draw-opacity", "misty", 1.0 },
    };
    CView& v = *fresh();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
        ASSERT_EQ(v.setAttrString(CString(c.attr), CString(c.text), true), nullptr);
        EXPECT_DOUBLE_EQ(std::string(c.attr) == "opacity" ? v.opacity : v.drawOpacity, c.expected);
    }
}

TEST_F(PlacementAttrTest, ZIndexRules)
{
    CView& base = *fresh({ { "z-index", "5002" } }); // default of a static third child + 5002
    const std::uint32_t baseZ = base.zIndex;
    struct Case {
        const char* text;
        std::uint32_t expected;
        bool logged;
    } const cases[] = {
        { "topmost 45", 45u * 100000u + 900000000u, false },
        { "topmost x", 900000000u, false },
        { "-1 ^v0", baseZ - 1, false },
        { "3 ^v0", baseZ + 3, false },
        { "2 ^nothing", 0, true },
        { "Topmost 4", 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        CView& v = *fresh({ { "z-index", c.text } });
        const std::uint32_t n = std::uint32_t(parent->getChildCount());
        const std::uint32_t fallback = n + parent->zIndex + 1000u;
        EXPECT_EQ(v.zIndex, c.expected ? c.expected : fallback);
        EXPECT_EQ(log.contains("Z-index target not found: "), c.logged);
    }
    CView& dynamicChild = *addView(view("ui.main"), "dyn", { { "is-dynamic", "true" } });
    const std::uint32_t n = std::uint32_t(view("ui.main").getChildCount());
    EXPECT_EQ(dynamicChild.zIndex, n + 1500u + n * 100000u);
}

TEST_F(PlacementAttrTest, UnclipLevelIsInherited)
{
    CView& two = *fresh({ { "unclip-level", "2" } });
    EXPECT_EQ(addView(two, "child", {})->area->getUnclipLevel(), 3);
    CView& minus = *fresh({ { "unclip-level", "-1" } });
    EXPECT_EQ(addView(minus, "child", { { "unclip-level", "0" } })->area->getUnclipLevel(), -1);
}

TEST_F(PlacementAttrTest, InvalidationAndHiding)
{
    CView& v = *fresh({ { "width", "10" }, { "height", "10" } });
    ASSERT_EQ(v.updateViewArea(), nullptr);
    v.drawStamp = 7;
    v.wholeViewDirty = 0;
    v.invalidateRect(1, 1, 0.000009, 4);
    EXPECT_EQ(v.dirtyRectCount, 0);
    v.invalidateRect(1, 2, 3, 4);
    ASSERT_EQ(v.dirtyRectCount, 1);
    EXPECT_DOUBLE_EQ(v.dirtyRects[0].x, v.area->getDeliveredTotal().x + 1);
    EXPECT_EQ(v.drawStamp, 0);
    v.invalidate();
    EXPECT_TRUE(v.wholeViewDirty);
    v.invalidateRect(1, 2, 3, 4);
    EXPECT_EQ(v.dirtyRectCount, 1);

    // An opacity that does not change puts nothing on the redraw list.
    v.wholeViewDirty = 0;
    ASSERT_EQ(v.setAttrString(CString("opacity"), CString("1"), true), nullptr);
    EXPECT_FALSE(v.wholeViewDirty);

    ASSERT_EQ(v.setAttrString(CString("is-visible"), CString("perhaps"), true), nullptr);
    EXPECT_FALSE(v.area->isOwnVisible());
    EXPECT_EQ(v.area->getDeliveredClip().width, 0.0);
    ASSERT_EQ(v.setAttrString(CString("is-hidden"), CString("false"), true), nullptr);
    EXPECT_TRUE(v.area->isOwnVisible());
}

TEST_F(PlacementAttrTest, DisablingRaisesMouseExitOnce)
{
    CView& v = *fresh({ { "has-view-states", "true" } });
    ASSERT_EQ(v.setState(CString("hover"), true), nullptr);
    ASSERT_EQ(v.setDisabled(true), nullptr);
    EXPECT_FALSE(v.isStateActive(CString("hover")));
    ASSERT_EQ(v.setState(CString("hover"), true), nullptr);
    ASSERT_EQ(v.setDisabled(true), nullptr);
    EXPECT_TRUE(v.isStateActive(CString("hover")));
    EXPECT_TRUE(v.isDisabledInTree());
}

} // namespace zel::test
