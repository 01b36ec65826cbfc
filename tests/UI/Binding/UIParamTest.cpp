// The UI parameter proxy: its set-up and its errors, the group it addresses, simple mode
// with and without limits, the filter of change notifications, and its reads.

#include "UIParamTestSupport.h"

#include "Audio/AudioParamInfo.h"
#include "Core/AppData.h"

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

// SetUp adds the hardness bridge and waits for its description, so every proxy on it starts
// active.
class UIParamTest : public ::testing::Test {
protected:
    void SetUp() override { editor.addBridge("hardness-bridge", kHardnessParam); }

    // A proxy "ui-param" below a journal owner of that name.
    CUIParam* addProxy(const char* owner, Attrs attrs)
    {
        // The owner is a CJournalOwner, which records each call from its child proxy.
        editor.add({ "test:owner", owner, {}, { { "ui:ui-param", "ui-param", std::move(attrs), {} } } });
        return editor.find<CUIParam>((std::string("ui.") + owner + ".ui-param").c_str());
    }

    std::string shared(CUIParam& param) { return str(param.getAttrString("shared-attribute-value")); }

    CLinkedInstance instance;
    CUIEditor editor { instance };
};

TEST_F(UIParamTest, SetUpErrorsNameTheirCause)
{
    // A core:object handles no proxy updates, so it cannot hold a proxy; the owner then rejects a
    // shared attribute that is no shared attribute object.
    CObject* plain = editor.add({ "core:object", "plain", {}, {} });
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(messageOf(buildNode(*plain, { "ui:ui-param", "ui-param", {}, {} })),
              "Parent object does not support ui-param.");

    CObject* owner = editor.add({ "test:owner", "owner", {}, {} });
    EXPECT_EQ(messageOf(buildNode(*owner, { "ui:ui-param", "ui-param", { { "shared-attribute", "ui.plain" } }, {} })),
              "Invalid parameter shared attribute 'ui.plain'.");
    // A missing bridge and a non-bridge both fail; only the fact of an error is checked, not its
    // text.
    EXPECT_NE(messageOf(buildNode(*owner, { "ui:ui-param", "ui-param", { { "bridge", "ui.nothing" } }, {} })), "");
    EXPECT_NE(messageOf(buildNode(*owner, { "ui:ui-param", "ui-param", { { "bridge", "ui.plain" } }, {} })), "");
}

TEST_F(UIParamTest, AnOwnerWithoutSlotsHearsOfRegistrationActivityAndValues)
{
    addProxy("knob", { { "bridge", "ui.hardness-bridge" } });
    auto* owner = editor.find<CJournalOwner>("ui.knob");
    // A proxy built on a described bridge reports, in order, registration, activation and one
    // values call for offset 0 with count 0.
    EXPECT_EQ(owner->journal, (std::vector<std::string> { "ui-param registered", "ui-param activated",
                                                         "ui-param values 0 0" }));
}

TEST_F(UIParamTest, TheGroupIsFixedByANumberOrZero)
{
    struct Case {
        const char* selector;
        std::int32_t group;
    };
    for (const Case& c : { Case { "2", 2 }, Case { "", 0 } }) {
        instance.product.edit("modPlinkar.hardness", { 0.5 });
        // The owner's name depends on whether the selector is empty, so the two proxies, which
        // both stay in the tree, get different names.
        CUIParam* param = addProxy(c.selector[0] ? "fixed" : "unfixed",
                                   { { "bridge", "ui.hardness-bridge" }, { "group-selector", c.selector } });
        EXPECT_EQ(param->getGroup(), c.group);
    }
}

TEST_F(UIParamTest, ReadsComeFromTheBridgeOrItsDefaults)
{
    CUIParam* param = addProxy("knob", { { "bridge", "ui.hardness-bridge" }, { "group-selector", "6" } });
    EXPECT_TRUE(param->isActive());
    // Group 6 holds no value yet, so the reads fall back to the default, 1.0 both real and
    // normalised, within 0 to 1.
    EXPECT_EQ(param->getValue()[0], 1.0) << "group 6 holds nothing yet: the default";
    EXPECT_EQ(param->getNormValue()[0], 1.0);
    EXPECT_EQ(param->getValueCount(), 1);
    EXPECT_EQ(param->getRealMin(0), 0.0);
    EXPECT_EQ(param->getRealMax(0), 1.0);
    CString text;
    param->getStringData(0, text);
    EXPECT_FALSE(text.isEmpty());
    param->getDefaultText(text, 0, 0, 0);
    EXPECT_FALSE(text.isEmpty());

}

TEST_F(UIParamTest, AnElementBelowZeroOrABridgeWithoutDescriptionIsInactive)
{
    // Element -1 makes the proxy inactive: it reads 0 and reports no elements.
    CUIParam* negative = addProxy("negative", { { "bridge", "ui.hardness-bridge" }, { "element", "-1" } });
    EXPECT_FALSE(negative->checkActive());
    EXPECT_EQ(negative->getValue()[0], 0.0);
    EXPECT_EQ(negative->getElementCount(), 0);

    // Built with add rather than addBridge, so nothing polls and the bridge has no description
    // yet; its proxy starts inactive.
    editor.add({ "ui:param-bridge", "late-bridge", { { "interface-client", "ui.interface-client" }, { "param", kIngainParam } }, {} });
    CUIParam* late = addProxy("late", { { "bridge", "ui.late-bridge" } });
    auto* owner = editor.find<CJournalOwner>("ui.late");
    EXPECT_FALSE(late->isActive());
    // The second entry, after registration, is the deactivation.
    EXPECT_EQ(owner->journal[1], "ui-param deactivated");
    editor.connector->sent.clear();
    late->setNormValue(0, -1, valuesOf(0.5));
    EXPECT_TRUE(editor.connector->sent.empty()) << "an inactive proxy writes nothing";

    // The description arrives; the first change makes the proxy active.
    editor.poll();
    EXPECT_TRUE(late->isActive());
    EXPECT_EQ(owner->journal.back(), "ui-param values 0 0");
    EXPECT_NE(std::find(owner->journal.begin(), owner->journal.end(), "ui-param activated"), owner->journal.end());
}

TEST_F(UIParamTest, ChangesOfOtherGroupsReachOnlyProxiesThatAskForThem)
{
    CUIParam* own = addProxy("own", { { "bridge", "ui.hardness-bridge" } });
    // Only the second proxy sets "is-update-on-any-group".
    addProxy("any", { { "bridge", "ui.hardness-bridge" }, { "is-update-on-any-group", "true" } });
    auto* ownOwner = editor.find<CJournalOwner>("ui.own");
    auto* anyOwner = editor.find<CJournalOwner>("ui.any");
    ownOwner->journal.clear();
    anyOwner->journal.clear();

    // The write's own change, then the processor's answer.
    own->getBridge()->setRealValues(1, 0, valuesOf(0.5));
    EXPECT_TRUE(ownOwner->journal.empty());
    EXPECT_EQ(anyOwner->journal, (std::vector<std::string> { "ui-param values 0 1", "ui-param values 0 1" }));

    // A replacing change reports count 0: any element may have changed.
    ownOwner->journal.clear();
    CUIParamValues rows[2] = { valuesOf(0.1), valuesOf(0.2) };
    // Replacing two rows is reported as count 0, not 2.
    own->setNormValues(0, 2, rows, true);
    EXPECT_EQ(ownOwner->journal.front(), "ui-param values 0 0");
}

TEST_F(UIParamTest, SimpleModeMapsAndStoresFourDecimals)
{
    struct Case {
        const char* name;
        Attrs attrs;
        double written;
        const char* stored;
        double read;
    };
    // Stored text is min + norm × (max − min), with max 1 unless given: "mid" 0.4+0.5×0.6=0.7; 1.5
    // clamps to 1 and -1 to 0; min -1 gives -1+0.375×2=-0.25; with min equal to max the stored
    // value is 2 and it reads back 0.
    const Case cases[] = {
        { "mid", { { "simple-min-value", "0.4" } }, 0.5, "0.7000", 0.5 },
        { "over", { { "simple-min-value", "0.4" } }, 1.5, "1.0000", 1.0 },
        { "under", { { "simple-min-value", "0.4" } }, -1.0, "0.4000", 0.0 },
        { "negative", { { "simple-min-value", "-1" } }, 0.375, "-0.2500", 0.375 },
        { "flat", { { "simple-min-value", "2" }, { "simple-max-value", "2" } }, 0.5, "2.0000", 0.0 },
    };
    for (const Case& c : cases) {
        Attrs attrs = c.attrs;
        attrs.push_back({ "is-simple-attr", "true" });
        CUIParam* param = addProxy(c.name, attrs);
        ASSERT_NE(param, nullptr) << c.name;
        auto* owner = editor.find<CJournalOwner>((std::string("ui.") + c.name).c_str());
        owner->journal.clear();
        param->setNormValue(0, -1, valuesOf(c.written));
        EXPECT_EQ(shared(*param), c.stored) << c.name;
        EXPECT_DOUBLE_EQ(param->getNormValue()[0], c.read) << c.name;
    }
}

TEST_F(UIParamTest, SimpleTextsReadAsNumbersAndResetToTheirDefault)
{
    CUIParam* param = addProxy("slider", { { "is-simple-attr", "true" }, { "simple-def-value", "0.25" } });
    struct Case {
        const char* text;
        double value;
    };
    // "true" and "false" read 1 and 0, text that is not a number reads 0, and a comma works as the
    // decimal point, as in "0,75".
    for (const Case& c : { Case { "true", 1.0 }, Case { "false", 0.0 }, Case { "abc", 0.0 }, Case { "0,75", 0.75 } }) {
        EXPECT_EQ(messageOf(param->setAttrString("shared-attribute-value", CString(c.text), true)), "");
        EXPECT_EQ(param->getValue()[0], c.value) << c.text;
    }
    // The reset writes simple-def-value, stored to four decimals as "0.2500".
    param->resetToDefault(0, true, false);
    EXPECT_EQ(shared(*param), "0.2500");
    EXPECT_EQ(param->getElementCount(), 1);
    EXPECT_EQ(param->getRealMax(0), 1.0);
    EXPECT_TRUE(editor.history().empty()) << "simple values make no undo entries";
}

TEST_F(UIParamTest, ASharedAttributeHoldsTheValueUnmapped)
{
    // A locally stored shared attribute starting at 1.0; the proxy's value is bound to it by the
    // expression in "shared-attribute-value".
    editor.add({ "core:shared-attribute",
                 "drag-precision",
                 { { "attribute", "value" },
                   { "storage-type", "local" },
                   { "data-name", "test-drag-precision" },
                   { "def-value", "1.0" } },
                 {} });
    CUIParam* param = addProxy("slider", { { "shared-attribute", "ui.drag-precision" },
                                           { "shared-attribute-value", "{*/ui.drag-precision value}" } });
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(param->isActive());
    EXPECT_EQ(param->getValue()[0], 1.0);

    // The store tells its shared attributes on the editor's thread; the live link brings the
    // value back to the proxy. Without "is-simple-attr" nothing is clamped or mapped.
    param->setNormValue(0, -1, valuesOf(2.5));
    // Without pumping the loop the stored value does not come back to the proxy.
    editor.loop.pump();
    EXPECT_EQ(shared(*param), "2.5000");
    EXPECT_EQ(param->getNormValue()[0], 2.5);

    // The reset also reaches the proxy only after a pump, and it restores the attribute's
    // def-value of 1.0.
    param->resetToDefault(0, true, false);
    editor.loop.pump();
    EXPECT_EQ(param->getValue()[0], 1.0);
}

TEST_F(UIParamTest, ANewBridgeOrElementRetargetsTheProxy)
{
    editor.addBridge("ingain-bridge", kIngainParam);
    CUIParam* param = addProxy("knob", { { "bridge", "ui.hardness-bridge" } });
    auto* owner = editor.find<CJournalOwner>("ui.knob");
    owner->journal.clear();
    // Rebinding to another bridge re-reads its values, so the owner hears values 0 0 and the proxy
    // reads 1.0.
    EXPECT_EQ(messageOf(param->setAttrString("bridge", CString("ui.ingain-bridge"), true)), "");
    EXPECT_EQ(param->getBridge(), editor.find<CParamBridge>("ui.ingain-bridge"));
    EXPECT_EQ(owner->journal.back(), "ui-param values 0 0");
    EXPECT_EQ(param->getValue()[0], 1.0);

    owner->journal.clear();
    EXPECT_EQ(messageOf(param->setAttrInt("element", 0, true)), "");
    EXPECT_TRUE(owner->journal.empty()) << "the same element changes nothing";
    // Moving from element 0 to 2 shifts the offset and gives a single notification.
    EXPECT_EQ(messageOf(param->setAttrInt("element", 2, true)), "");
    EXPECT_EQ(param->getElementOffset(), 2);
    EXPECT_EQ(owner->journal, std::vector<std::string> { "ui-param values 0 0" });
}

TEST_F(UIParamTest, GroupCopiesAreOneEntryEach)
{
    CUIParam* param = addProxy("knob", { { "bridge", "ui.hardness-bridge" } });
    param->setRealValue(0, -1, valuesOf(0.25));
    // The copy makes one entry; group 3 is named "G-4" in it, and the history holds nothing
    // besides.
    param->copyValuesToGroup(3);
    editor.poll();
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 3), Values { 0.25 });
    EXPECT_EQ(editor.history(), Texts { "Hardness change (G-4)" });
}

} // namespace
