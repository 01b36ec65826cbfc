// Min-max pairs: a range set by attributes, by two proxies on the product's gain parameters,
// or by one proxy's whole range, and the events that announce it.

#include "UIParamTestSupport.h"

#include "UI/Binding/MinMax.h"

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

// Full path of the output gain parameter, bridged alongside the input gain as the second end of a
// range.
constexpr const char* kOutgainParam = "plugin.modMain.modPlinkar.outgain";

// The gains are kept as amplitude factors and shown in decibels.
double fromDb(double db) { return std::pow(10.0, db / 20.0); }

// Both counters listen to "ui.range" before it exists, so the events sent while the range is being
// created are counted as well.
class MinMaxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.addBridge("ingain-bridge", kIngainParam);
        editor.addBridge("outgain-bridge", kOutgainParam);
        updates = dynamic_cast<CEventCounter*>(editor.add({ "test:event-counter", "updates", {}, {} }));
        updates->listenObject(CString("ui.range"), "min-max-update", "count");
        ready = dynamic_cast<CEventCounter*>(editor.add({ "test:event-counter", "ready", {}, {} }));
        ready->listenObject(CString("ui.range"), "min-max-ready", "count");
    }

    // A proxy child with its group selector fixed at "0", so it always reads group 0 of its
    // bridged parameter.
    static CNode proxy(const char* name, const char* bridge)
    {
        return { "ui:ui-param", name, { { "bridge", bridge }, { "group-selector", "0" } }, {} };
    }
    // The proxies become children of the single range "ui.range", which is the object the counters
    // listen to.
    CMinMax* addRange(std::vector<CNode> proxies, Attrs attrs = {})
    {
        editor.add({ "ui:min-max", "range", std::move(attrs), std::move(proxies) });
        return editor.find<CMinMax>("ui.range");
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    CEventCounter* updates = nullptr;
    CEventCounter* ready = nullptr;
};

// Creation sends one ready and one update; since min and max are given as 0.0, only the scale
// power of 1.0 differs from the starting values. Setting min to 0.0 again sends nothing, while
// 1e-20 counts as a change.
TEST_F(MinMaxTest, AttributesChangeTheRangeOnlyBeyondTheDoublesPrecision)
{
    CMinMax* range =
        addRange({}, { { "is-log", "true" }, { "min", "0.0" }, { "max", "0.0" }, { "scale-power", "1.0" } });
    EXPECT_TRUE(range->isLog());
    EXPECT_EQ(range->getScalePower(), 1.0);
    EXPECT_EQ(ready->count, 1);
    EXPECT_EQ(updates->count, 1) << "only the scale power differed from its start";

    EXPECT_EQ(messageOf(range->setAttrString("min", CString("0.0"), true)), "");
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(messageOf(range->setAttrString("min", CString("1e-20"), true)), "");
    EXPECT_EQ(updates->count, 2) << "any value other than 0 differs from 0";
    EXPECT_EQ(messageOf(range->setAttrString("max", CString("-5"), true)), "");
    EXPECT_EQ(range->getMax(), -5.0) << "the ends are not ordered";
}

// The gains are stored as factors, fromDb(6) and fromDb(-12), but the ends read 6 and -12 dB, so a
// max below the min is kept. One outgain change to 1.5 dB moves the max and sends exactly one
// update.
TEST_F(MinMaxTest, TwoProxiesGiveTheEndsInDisplayUnits)
{
    instance.product.edit("modPlinkar.ingain", { fromDb(6) });
    instance.product.edit("modPlinkar.outgain", { fromDb(-12) });
    editor.poll();
    CMinMax* range = addRange({ proxy("ui-param-min", "ui.ingain-bridge"), proxy("ui-param-max", "ui.outgain-bridge") });
    EXPECT_NEAR(range->getMin(), 6.0, 1e-9);
    EXPECT_NEAR(range->getMax(), -12.0, 1e-9);

    const int before = updates->count;
    instance.product.edit("modPlinkar.outgain", { fromDb(1.5) });
    editor.poll();
    EXPECT_NEAR(range->getMax(), 1.5, 1e-9);
    EXPECT_EQ(updates->count, before + 1);

    // Either end inactive: no range.
    EXPECT_EQ(messageOf(editor.find<CObject>("ui.range.ui-param-max")->setAttrString("bridge", CString(), true)), "");
    EXPECT_EQ(range->getMin(), 0.0);
    EXPECT_EQ(range->getMax(), 0.0);
}

// "ui-param-other" does not name an end, so only the min proxy is bound; with one end alone, the
// attribute range 2..4 survives both gain edits.
TEST_F(MinMaxTest, OneEndAloneChangesNothing)
{
    CMinMax* range = addRange({ proxy("ui-param-min", "ui.ingain-bridge"), proxy("ui-param-other", "ui.outgain-bridge") },
                              { { "min", "2" }, { "max", "4" } });
    instance.product.edit("modPlinkar.ingain", { fromDb(9) });
    instance.product.edit("modPlinkar.outgain", { fromDb(-9) });
    editor.poll();
    EXPECT_EQ(range->getMin(), 2.0);
    EXPECT_EQ(range->getMax(), 4.0);
}

// "ui-param-param-min-max" gives the input gain parameter's own full range, -3..24 dB, regardless
// of its current 12 dB value and of the min and max proxies.
TEST_F(MinMaxTest, TheRangeProxyGivesItsParametersWholeRange)
{
    instance.product.edit("modPlinkar.ingain", { fromDb(12) });
    editor.poll();
    CMinMax* range = addRange({ proxy("ui-param-param-min-max", "ui.ingain-bridge"),
                                proxy("ui-param-min", "ui.outgain-bridge"), proxy("ui-param-max", "ui.outgain-bridge") });
    EXPECT_NEAR(range->getMin(), -3.0, 1e-9) << "the range proxy wins over the two ends";
    EXPECT_NEAR(range->getMax(), 24.0, 1e-9);
}

} // namespace
