// The plug-in control of the product's editor against a real instance: reset to the default
// preset, the stored default preset sent when the editor opens and again when the entry
// changes, a damaged entry ignored without a word, and no commands without a registry.

#include "UI/Controls/Buttons/ButtonTestSupport.h"

#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Presets/CPluginControl.h"
#include "support/LogCapture.h"

namespace zel::test {

namespace {

class PluginControlTest : public CButtonTest {
protected:
    void TearDown() override
    {
        storeEntry(CByteBuffer());
        CParamControlTest::TearDown();
    }

    CPluginControl& control() { return *editor->find<CPluginControl>("ui.plugin-control"); }
    void automate(double hardness) { CButtonTest::automate(kHardness, hardness); }
    double hardness() { return plain(kHardness); }
    CError* run(CObject& object, const char* event)
    {
        CError* error = object.runEvent(CString(event));
        editor->pollLink();
        return error;
    }
    static void storeEntry(const CByteBuffer& block)
    {
        appDataLocal.writeData(CString(CPluginControl::kDefaultPresetEntry), block, nullptr, kPresetBlockTag);
    }
    // The instance's current program with the hardness, as the preset manager stores it.
    CByteBuffer presetWithHardness(double value)
    {
        const double before = hardness();
        automate(value);
        CAudioPreset preset;
        instance.product.master->capturePreset(preset, CAudioParam::kAllGroups);
        automate(before);
        CWriteSeqBuffer out;
        EXPECT_EQ(messageOf(preset.write(out)), "");
        CByteBuffer block;
        EXPECT_EQ(messageOf(out.moveTo(block)), "");
        return block;
    }
    // Runs what the entry's listener posted.
    void pump() { editor->loop.pump(); }
};

} // namespace

TEST_F(PluginControlTest, ResetAppliesTheDefaultAndANewStoredDefaultReplacesItOnceThePostedEventRuns)
{
    ASSERT_TRUE(control().isListening());
    EXPECT_FALSE(control().hasDefaultPreset()) << "no entry, nothing sent";
    automate(0.3);
    ASSERT_EQ(messageOf(run(control(), "on-reset")), "");
    EXPECT_EQ(hardness(), 1.0) << "the factory default";

    storeEntry(presetWithHardness(0.25));
    automate(0.3);
    ASSERT_EQ(messageOf(run(control(), "on-reset")), "");
    EXPECT_EQ(hardness(), 1.0) << "the entry is read on the control's own turn";
    pump();
    EXPECT_TRUE(control().hasDefaultPreset());
    automate(0.3);
    ASSERT_EQ(messageOf(run(control(), "on-reset")), "");
    EXPECT_EQ(hardness(), 0.25);
}

TEST_F(PluginControlTest, ADamagedEntryKeepsTheLastGoodDefaultWithoutAWord)
{
    storeEntry(presetWithHardness(0.25));
    pump();
    CLogCapture log;
    CByteBuffer damaged;
    const std::uint8_t junk[] = { 0xff, 0xff, 0xff, 0x7f, 1, 2, 3 };
    ASSERT_TRUE(damaged.assign(junk, sizeof junk));
    storeEntry(damaged);
    pump();
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(control().hasDefaultPreset());
    EXPECT_FALSE(control().getDefaultPreset().entries.isEmpty()) << "the last good preset";
    automate(0.6);
    ASSERT_EQ(messageOf(run(control(), "on-reset")), "");
    EXPECT_EQ(hardness(), 0.25);
}

// A control made while an entry is stored sends it as soon as it listens.
TEST_F(PluginControlTest, AStoredDefaultGoesToTheProcessorWhenTheControlStarts)
{
    storeEntry(presetWithHardness(0.4));
    auto* second = dynamic_cast<CPluginControl*>(addPluginControl("second", "plugin.param-registry"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->hasDefaultPreset());
    automate(0.9);
    ASSERT_EQ(messageOf(run(*second, "on-reset")), "");
    EXPECT_EQ(hardness(), 0.4);
}

TEST_F(PluginControlTest, WithoutARegistryNoCommandIsSent)
{
    auto* quiet = dynamic_cast<CPluginControl*>(addPluginControl("quiet", ""));
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->isListening());
    automate(0.3);
    instance.product.master->updateShadowPreset();
    automate(0.6);
    const std::size_t history = historySize();
    for (const char* command : { "on-copy", "on-ab", "on-reset" }) {
        ASSERT_EQ(messageOf(run(*quiet, command)), "") << command;
        EXPECT_EQ(hardness(), 0.6) << command;
    }
    EXPECT_EQ(historySize(), history);
    // The shadow state is still the one copied before: nothing reached the processor.
    instance.product.master->exchangeShadowPreset();
    EXPECT_EQ(hardness(), 0.3);
}

} // namespace zel::test
