// Parameter filters: definitions, name checks and the bypass/group/solo rule.

#include "ParamHarness.h"

#include "Audio/AudioParamFilter.h"

#include <memory>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

class ParamFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        soloInfo = realDef("0;0;0;0;0;0;0;0");
        bypassInfo = realDef("0.5");
        ASSERT_NE(soloInfo, nullptr);
        ASSERT_NE(bypassInfo, nullptr);
    }

    CAudioParamFilterDef* define(const char* src, const char* dst, std::string* error = nullptr)
    {
        CObject* made = nullptr;
        const std::string message =
            messageOf(makeObject(*instance.root, "audio:param-filter-bypass-group-solo", "filter",
                                 { { "src", src }, { "dst", dst } }, &made));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "");
        return dynamic_cast<CAudioParamFilterDef*>(made);
    }

    std::unique_ptr<CAudioParamFilter> attached(const char* src = "plugin.solo", const char* dst = "plugin.bypass")
    {
        CAudioParamFilterDef* def = define(src, dst);
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        EXPECT_EQ(messageOf(filter->init(def, instance.collector, def->getSourceNames(), def->getDestinationNames())), "");
        filter->attach();
        return filter;
    }

    void setSolo(const Values& groups)
    {
        for (std::size_t g = 0; g < groups.size(); ++g)
            solo().setValue(std::int32_t(g), nullptr, nullptr, groups[g]);
    }

    CAudioParam& solo() { return instance.collector->getParam("plugin.solo"); }
    double bypass() { return groupOf(instance.collector->getParam("plugin.bypass").getValues(), 0).at(0); }

    CParamInstance instance;
    const CAudioParamInfo* soloInfo = nullptr;
    const CAudioParamInfo* bypassInfo = nullptr;
};

TEST_F(ParamFilterTest, DefinitionNames)
{
    CAudioParamFilterDef* def = define("a,,b", "c");
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->getSourceNames().count(), 2);
    EXPECT_EQ(str(def->getSourceNames()[1]), "b");
    def = define("a, b", "c");
    EXPECT_EQ(str(def->getSourceNames()[1]), " b") << "names are not trimmed";

    std::string error;
    define("", "", &error);
    EXPECT_EQ(error, "No source parameters defined.");
    define("a", "", &error);
    EXPECT_EQ(error, "No destination parameters defined.");
}

TEST_F(ParamFilterTest, NameCounts)
{
    CAudioParamFilterDef* def = define("a", "b");
    const auto initWith = [&](int sources, int destinations) {
        CStringArray src, dst;
        for (int i = 0; i < sources; ++i)
            src.add(CString(("plugin.s" + std::to_string(i)).c_str()));
        for (int i = 0; i < destinations; ++i)
            dst.add(CString(("plugin.d" + std::to_string(i)).c_str()));
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        return messageOf(filter->init(def, instance.collector, src, dst));
    };
    EXPECT_EQ(initWith(0, 1), "Not enough source parameters 0 defined in the param filter (required 1).");
    EXPECT_EQ(initWith(10, 1), "Too many source parameters 10 defined in the param filter.");
    EXPECT_EQ(initWith(9, 0), "Not enough destination parameters 0 defined in the param filter (required 1).");
    EXPECT_EQ(initWith(9, 10), "Too many destination parameters 10 defined in the param filter.");
    EXPECT_EQ(initWith(9, 9), "");
}

TEST_F(ParamFilterTest, BypassWhileNoGroupIsSoloed)
{
    instance.param("plugin.solo", soloInfo);
    instance.param("plugin.bypass", bypassInfo);
    auto filter = attached();
    EXPECT_EQ(bypass(), 1.0) << "attaching evaluates";

    const struct {
        Values solo;
        double bypass;
    } cases[] = {
        { { 0, 0, 1, 0, 0, 0, 0, 0 }, 0.0 },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, 1.0 },
        { { 0.49, 0, 0, 0, 0, 0, 0, 0 }, 1.0 },
        { { 0, 0, 0, 0, 0, 0, 0, 0.5 }, 0.0 },
    };
    for (const auto& c : cases) {
        setSolo(c.solo);
        EXPECT_EQ(bypass(), c.bypass);
    }

    // A group without elements is passed over.
    setSolo({ 0, 0, 0, 0, 0, 0, 0, 0 });
    solo().applyChange(doubleChange(3, 0, {}, true), nullptr, nullptr);
    EXPECT_EQ(bypass(), 1.0);

    // The destination's change reaches the audio side like the source's.
    setSolo({ 1 });
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(groupOf(instance.collector->getParam("plugin.bypass").getAudioValues(), 0), Values { 0.0 });
}

TEST_F(ParamFilterTest, SoloBeforeAttachingAndDetaching)
{
    instance.param("plugin.solo", soloInfo);
    instance.param("plugin.bypass", bypassInfo);
    instance.param("plugin.other", realDef("0"));
    setSolo({ 0, 1 });
    auto filter = attached("plugin.solo,plugin.other");
    EXPECT_EQ(bypass(), 0.0);
    filter.reset();
    setSolo({ 0, 0 });
    EXPECT_EQ(bypass(), 0.0) << "a destroyed filter no longer follows its source";
}

TEST_F(ParamFilterTest, UninitialisedSourceWritesNothing)
{
    instance.param("plugin.bypass", bypassInfo);
    auto filter = attached();
    EXPECT_EQ(bypass(), 0.5);
    CAudioParam& unbound = solo();
    unbound.applyChange(doubleChange(0, 0, { 1 }, true), nullptr, nullptr);
    EXPECT_EQ(bypass(), 0.5);

    // Binding the source later evaluates with its values.
    CAudioParamChangeContext direct;
    direct.direct = true;
    unbound.setInfo(*soloInfo, nullptr, &direct);
    EXPECT_EQ(bypass(), 1.0);
}

} // namespace
