// A small graph of the modules (input gain, clipper, output gain, bypass with a dry path, a
// level meter and the gain-reduction meter) run block by block while its parameters move:
// once warm, the audio thread's part of a block asks nothing of the system heap.

#include "Audio/AudioBuffer.h"
#include "ModuleTestSupport.h"
#include "support/HeapHooks.h"

#include <cmath>
#include <cstring>

namespace zel::test {

namespace {

const char* const kGain = "shared::audio.paramcvt.gain";
const char* const kEnable = "shared::audio.paramcvt.enum-enable";
const char* const kPercent = "shared::audio.paramcvt.percent";
const char* const kTime = "shared::audio.paramcvt.time";

CDefChild node(const char* name)
{
    return { "audio:modNode", name, { { "bypass-state-id", "-1" } } };
}

CDefChild gainNode(const char* name)
{
    return { "audio:modGain", name, terminalAttrs(true, { { "xfade-length", "0.015" } }),
             { paramChild("gain", kGain, "-48", "48", "0"), allocChild("gain", 0) } };
}

CDefChild link(const char* name, const char* src, const char* dst)
{
    return { "audio:process-link", name, { { "src", src }, { "dst", dst }, { "state-id", "-1" }, { "bypass-state-id", "-1" } } };
}

const CAudioProcessDefBase& chainDef()
{
    return makeModuleDef(
        "audio:process-def", { { "is-auto-links", "true" }, { "bypass-state-id", "-1" } },
        { node("in"),
          gainNode("ingain"),
          { "audio:modPlinkar", "clip", terminalAttrs(false, { { "xfade-length", "0.015" } }),
            { paramChild("hardness", kPercent, "0.0", "100.0", "100"), paramChild("residue", kEnable, "0", "1", "0"),
              allocChild("hardness", 0), allocChild("residue", 1) } },
          gainNode("outgain"),
          node("hub"),
          { "audio:modBypass", "bypass", terminalAttrs(true, { { "xfade-length", "0.015" } }),
            { paramChild("enable", kEnable, "0", "1", "0", true, true), allocChild("enable", 0) } },
          { "audio:modMeter", "meter", terminalAttrs(false, { { "is-outoforder", "true" }, { "fps", "" } }),
            { paramChild("rms-time", kTime, "0", "5000", "100"), allocChild("rms-time", 1) } },
          { "audio:modPlinkarMeter", "clipmeter", terminalAttrs(false, { { "is-outoforder", "true" }, { "fps", "" } }),
            { paramChild("release", kTime, "0", "5000", "500"), allocChild("release", 0) } },
          link("to-meter", "hub", "meter"),
          link("to-clipmeter", "ingain", "clipmeter"),
          link("dry", "in", "bypass/1") });
}

// The audio thread's part of a block, as the wrapper does it: the input into the feed, the
// graph, the output read and released. No container of the test's own is touched.
void processBlock(CModuleRig& rig, const double* input, std::int32_t n, double& outputSum)
{
    rig.instance.collector->drainQueuedChanges();
    CGraphHarness& harness = *rig.harness;
    for (std::uint32_t c = 0; c < harness.feed->channelCount; ++c) {
        double* buffer = allocAudioBuffer(rig.instance.pool, n * std::int32_t(sizeof(double)));
        std::memcpy(buffer, input, sizeof(double) * std::size_t(n));
        harness.feed->channels[c].buffer = buffer;
    }
    harness.feed->blockLength = std::uint32_t(n);
    harness.main.process();
    harness.output->gatherInputs();
    const CAudioPort& port = *harness.output->getPort(0);
    for (std::uint32_t m = 0; m < port.channelCount; ++m) {
        if (const double* buffer = port.inputChannels[m]->buffer)
            for (std::int32_t i = 0; i < n; ++i)
                outputSum += std::fabs(buffer[i]);
    }
    harness.output->releaseInputs();
}

TEST(ModRealtime, SteadyStateBlocksDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    CModuleRig rig(chainDef(), 2, 48000.0);
    CVizCapture viz(rig, { "plugin.test.meter", "plugin.test.clipmeter" });
    const std::int32_t n = 512;
    const Values input = sine(n, 1.5, 1.0 / 64.0);

    // Automation as a host sends it, between blocks: gains glide, the hardness moves, the
    // residue and the bypass switch now and then. For a while the output gain ramps and the
    // bypass switches with every block, so that fades hand over to the next inside blocks.
    const auto automate = [&](int block) {
        if (block >= 200 && block < 260)
            rig.set("outgain.gain", 0.2 + 0.005 * (block - 200));
        if (block >= 300 && block < 340)
            rig.set("bypass.enable", block % 2 == 0 ? 1.0 : 0.0);
        if (block % 5 == 0)
            rig.set("ingain.gain", block % 10 == 0 ? 1.5 : 0.5);
        if (block % 7 == 0)
            rig.set("outgain.gain", 0.25 + 0.1 * (block % 3));
        if (block % 3 == 0)
            rig.set("clip.hardness", 0.5 + 0.5 * std::sin(0.1 * block));
        if (block % 11 == 0)
            rig.set("clip.residue", block % 22 == 0 ? 1.0 : 0.0);
        if (block % 13 == 0)
            rig.set("bypass.enable", block % 26 == 0 ? 1.0 : 0.0);
    };

    double outputSum = 0.0;
    for (int block = 0; block < 60; ++block) {
        automate(block);
        processBlock(rig, input.data(), n, outputSum);
    }
    EXPECT_FALSE(viz.take().empty());

    long allocations = 0;
    for (int block = 60; block < 400; ++block) {
        automate(block);
        if (block % 20 == 0)
            viz.take();
        heaphooks::startCounting();
        processBlock(rig, input.data(), n, outputSum);
        allocations += heaphooks::stopCounting();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(outputSum));
    EXPECT_GT(outputSum, 0.0);
    EXPECT_EQ(rig.harness->output->getInputLatency(), 1667);
}

} // namespace

} // namespace zel::test
