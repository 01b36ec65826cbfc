// The product's graphs, built from the compiled product data with the real modules, fed and
// read the way the plug-in wrapper does: the clipping chain against the reference model, host
// bypass onto the latency-aligned dry signal, and the meters once an editor watches them.

#include "Audio/AudioBuffer.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Audio/Processes/AudioGraphCreators.h"
#include "Audio/Processes/ClipperReference.h"
#include "Audio/Processes/ModGain.h"
#include "Audio/Processes/ModuleCreators.h"
#include "Audio/TestSignals.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/LinkCreators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace zeltest {
// The compiled product data that productAudio hands to startApplication when no application is
// running yet.
extern const zel::CResourceRecord graphProductResources[];
}

namespace zel {

namespace {

using Values = std::vector<double>;

// Creators for runtime classes, passed to startApplication beside the parameter, graph, module and
// link tables; the record with an empty tag and no functions closes the list.
const CCreatorTableRecord runtimeCreators[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "audio:param-alloc", CAudioParamAllocDef::create, CObject::initClassInfo },
    { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
    { "audio:param-filter-bypass-group-solo", CAudioParamFilterBypassGroupSoloDef::create, CObject::initClassInfo },
    { "audio:param-remap", CAudioParamRemapDef::create, CObject::initClassInfo },
    { "audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

// The product's shared data with the real classes; null when another part of this program
// started the application with classes of its own.
const CObject* productAudio()
{
    // A function-local static, so the start-up and the lookup run once per program, and every
    // later call returns the same pointer, null included.
    static const CObject* audio = [] {
        // An application that is already running is reused as it is; only when there is no shared
        // root does this start one with the product's tables and data.
        if (!getSharedRoot()) {
            const CCreatorTableRecord* const tables[] = { audioParamCreators, runtimeCreators, audioGraphCreators,
                                                          audioModuleCreators, linkCreators };
            // startApplication reports failure as an error object, which is destroyed after the
            // test is marked failed.
            if (CError* error = startApplication(tables, zeltest::graphProductResources)) {
                ADD_FAILURE() << "start-up failed";
                destroyError(error);
            }
        }
        // Looking up a known gain node and checking its class tells whether the root holds the
        // product data built with the real module classes; with other classes the cast gives null,
        // so productAudio returns null and the fixture skips.
        const CObject* found = getSharedRoot() ? getSharedRoot()->findObjectByPath(".audio") : nullptr;
        const CObject* gain = found ? found->findObjectByPath(".modMain.modPlinkar.modInGain") : nullptr;
        return dynamic_cast<const CModGainDef*>(gain) ? found : nullptr;
    }();
    return audio;
}

// Adds a named child, sets its string attributes, then runs init, initPost and initChilds in that
// order, each expected to report no error.
CObject* makeChild(CObject& parent, const char* tag, const char* name,
                   const std::vector<std::pair<const char*, const char*>>& attrs = {})
{
    CObject* child = nullptr;
    EXPECT_EQ(parent.addChild(child, tag, name, false), nullptr);
    for (const auto& [attr, value] : attrs)
        EXPECT_EQ(child->setAttrString(attr, CString(value), false), nullptr);
    EXPECT_EQ(child->init(), nullptr);
    EXPECT_EQ(child->initPost(), nullptr);
    EXPECT_EQ(child->initChilds(), nullptr);
    return child;
}

// source is the slot name the packet was listed under, such as "plugin.modMain.modMeterOut";
// channel is the packet's own channel number.
struct MeterFrame {
    std::string source;
    std::uint32_t channel;
    double level, peak;
};

// One plug-in instance as the wrapper holds it: its environment, parameters, visualisation
// collector, buffer pools, the main graph fed through one port state and the output graph.
class ProductInstance {
public:
    // Builds a fresh root with a "plugin" object holding the environment and both collectors,
    // wires them to each other by path attributes, then creates both graphs from the shared
    // product definitions; the fixture's SetUp makes sure productAudio is not null here.
    explicit ProductInstance(double sampleRate = 44100.0, std::int32_t channels = 2) : sampleRate(sampleRate)
    {
        EXPECT_EQ(CApplication::initRootObject(root, ""), nullptr);
        CObject* plugin = makeChild(*root, "core:object", "plugin");
        env = dynamic_cast<CAudioEnv*>(makeChild(*plugin, "audio:audio-env", "audio-env"));
        collector = dynamic_cast<CAudioParamCollector*>(
            makeChild(*plugin, "audio:param-collector", "param-collector", { { "env", "^audio-env" } }));
        viz = dynamic_cast<CAudioVizCollector*>(makeChild(
            *plugin, "audio:viz-collector", "viz-collector", { { "env", "^audio-env" }, { "param-collector", "^param-collector" } }));
        {
            // Sample rate and the active flag change under the environment's lock, the same lock
            // that run takes for listener changes and time.
            CSpinLockGuard guard(env->getLock());
            env->setSampleRate(sampleRate);
            env->setActive(true);
        }
        // Both graphs are created with this process environment, which lists the environment, the
        // buffer pools and both collectors, and they take their buffers from pool 0.
        environment = { env, &poolSet, collector, viz };
        const CObject& audio = *productAudio();
        const auto* mainDef = dynamic_cast<const CAudioProcessDefBase*>(audio.findObjectByPath(".modMain"));
        const auto* outputDef = dynamic_cast<const CAudioProcessDefBase*>(audio.findObjectByPath(".modOutput"));
        CAudioBufferPool* pool = poolSet.getPool(0);
        EXPECT_EQ(mainDef->createProcess(main, mainName, &environment, 0, 0, pool, false, false), nullptr);
        EXPECT_EQ(outputDef->createProcess(output, outputName, &environment, 0, 0, pool, false, false), nullptr);
        // run puts its buffers into input port state 0 of the main graph; pushContext ties the
        // output graph to the main graph, and run reads the result through the output graph's port
        // 0.
        feed = main->createPortState(0, 0);
        main->pushContext(output, 0, 0);
        // Channel i gets number i and tag 0, so with the default 2 the layout is channels 0 and 1.
        CAudioChannel layout[CAudioPortState::kMaxChannels];
        for (std::int32_t i = 0; i < channels; ++i)
            layout[i] = { i, 0, 0, 0, nullptr, nullptr };
        setPortLayout(feed, layout, channels, sampleRate);
    }

    // Undoes the constructor in reverse: the context is popped while both graphs still exist, then
    // the graphs are deleted and the root is released.
    ~ProductInstance()
    {
        main->popContext(output, 0, 0);
        delete main;
        delete output;
        root->release();
    }

    // Sets one group's value on the collector's parameter, named in full, for example
    // "plugin.modMain.modPlinkar.hardness"; run drains the collector's queued changes at its
    // start, so a value set between blocks applies from the next block.
    void set(const char* name, double value, std::int32_t group = 0)
    {
        collector->getParam(CString(name)).setValue(group, nullptr, nullptr, value);
    }

    // One block: parameter changes and listener changes first, then the graph.
    std::vector<Values> run(const std::vector<Values>& input)
    {
        // Queued parameter changes go first, so that a value set before this call is seen by this
        // block.
        collector->drainQueuedChanges();
        CAudioVizCollector::CBlockChanges changes;
        {
            // Listener changes are taken under the environment's lock and applied outside it.
            CSpinLockGuard guard(env->getLock());
            viz->takeBlockChanges(changes);
        }
        viz->update(changes);

        // The block length comes from channel 0, so the input must hold at least
        // feed->channelCount channels of that length.
        const std::int32_t n = std::int32_t(input[0].size());
        for (std::uint32_t c = 0; c < feed->channelCount; ++c) {
            double* buffer = allocAudioBuffer(poolSet.getPool(0), n * std::int32_t(sizeof(double)));
            std::memcpy(buffer, input[c].data(), sizeof(double) * std::size_t(n));
            feed->channels[c].buffer = buffer;
        }
        feed->blockLength = std::uint32_t(n);
        main->process();
        // The output graph gathers what main produced; a channel without a buffer reads as n
        // zeros.
        output->gatherInputs();
        std::vector<Values> out;
        const CAudioPort& port = *output->getPort(0);
        for (std::uint32_t m = 0; m < port.channelCount; ++m) {
            const double* buffer = port.inputChannels[m]->buffer;
            out.push_back(buffer ? Values(buffer, buffer + n) : Values(std::size_t(n), 0.0));
        }
        // Inputs are released only after their samples have been copied out.
        output->releaseInputs();
        CSpinLockGuard guard(env->getLock());
        // Time advances by the block's duration, for 512 samples 512 / 44100 s, about 11.6 ms.
        env->advanceTime(n / sampleRate);
        return out;
    }

    // Runs a signal (the same on every channel) in blocks of 512 and joins channel 0's output.
    Values runSignal(const Values& x, std::int32_t channels = 2)
    {
        Values y;
        // A 1470-sample signal goes through as blocks of 512, 512 and 446, and each block starts
        // with run's parameter and listener step.
        for (std::size_t start = 0; start < x.size(); start += 512) {
            const Values part(x.begin() + std::ptrdiff_t(start),
                              x.begin() + std::ptrdiff_t(std::min(x.size(), start + 512)));
            // Every channel gets the same block; only channel 0 of the result is kept.
            const Values out = run(std::vector<Values>(std::size_t(channels), part))[0];
            y.insert(y.end(), out.begin(), out.end());
        }
        return y;
    }

    // Adds an editor-style listener to the slot of that name, which must exist; run takes the
    // change in at the next block.
    void listen(const char* source) { viz->addNamedSlotListener(*viz->findSlotByName(CString(source))); }

    // Writes the collector's pending data and parses it back: an 8-byte time, then groups of a
    // 32-bit packet count, the slot name and that many packets, until a zero count or a failed
    // read ends the stream.
    std::vector<MeterFrame> takeFrames()
    {
        CWriteSeqBuffer out;
        EXPECT_EQ(viz->writeVizData(out, 30.0), nullptr);
        std::vector<MeterFrame> frames;
        std::vector<std::uint8_t> body(out.getSize());
        out.copyTo(body.data());
        CMemoryReader reader(body.data(), std::int32_t(body.size()));
        double time = 0.0;
        EXPECT_EQ(reader.read(&time, 8), nullptr);
        for (;;) {
            std::uint32_t count = 0;
            CError* error = reader.readU32(count);
            if (error || count == 0) {
                destroyError(error);
                break;
            }
            CString name;
            EXPECT_EQ(reader.readString(name), nullptr);
            for (std::uint32_t i = 0; i < count; ++i) {
                CAudioVizData* packet = nullptr;
                // Every packet is decoded to keep the reader in step, but only meter packets
                // become frames.
                EXPECT_EQ(CAudioVizData::create(reader, packet), nullptr);
                if (const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(packet))
                    frames.push_back({ name.toNarrow().text(), meter->channel, meter->level, meter->peak });
                delete packet;
            }
        }
        return frames;
    }

    // The latency the graph reported to the environment, read under its lock.
    std::int32_t latency()
    {
        CSpinLockGuard guard(env->getLock());
        return env->getLatency();
    }

    double sampleRate;
    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioBufferPoolSet poolSet;
    CAudioProcessEnv environment;
    // The process names prefix every parameter name the tests set, as in
    // "plugin.modMain.bypass-enable".
    CString mainName { "plugin.modMain" };
    CString outputName { "plugin.modOutput" };
    CAudioProcessBase* main = nullptr;
    CAudioProcessBase* output = nullptr;
    CAudioPortState* feed = nullptr;
};

using testsignals::maxDifference;
using testsignals::sine;

// The reference output for a signal: raised by the reference chain, shaped sample by sample by the
// clipping curve at the given hardness and residue setting, then lowered again; the chain is built
// once and shared by all calls.
Values model(const Values& x, double hardness, bool residue)
{
    static const clipref::Chain chain;
    Values y = chain.raise(x);
    for (double& v : y)
        v = clipref::curve(v, hardness, residue);
    return chain.lower(std::move(y));
}

class ProductGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the product data under the real classes there is nothing to build, so each test
        // is skipped.
        if (!productAudio())
            GTEST_SKIP() << "the product data runs with other classes in this program";
    }
};

// Input gain, the clipper and output gain as the stacked chain of the product: the output is
// the reference model's at the parameter values, the graph reports 1667 samples of latency.
TEST_F(ProductGraph, ChainFollowsTheReferenceModel)
{
    // One silent block runs before the latency is read; 1667 is what the graph reports at 44.1
    // kHz.
    ProductInstance instance;
    instance.runSignal(Values(512, 0.0));
    EXPECT_EQ(instance.latency(), 1667);

    // Amplitude 1.5 at 0.011 cycles per sample drives the clipper past 1; output and model are
    // compared sample for sample from the first block.
    const Values x = sine(8 * 512, 1.5, 0.011);
    EXPECT_LT(maxDifference(instance.runSignal(x), model(x, 1.0, false)), 1e-9);

    // New values, taken at once by a reset of the graph (the gains would glide otherwise).
    instance.set("plugin.modMain.modPlinkar.ingain", 2.0);
    instance.set("plugin.modMain.modPlinkar.hardness", 0.5);
    instance.set("plugin.modMain.modPlinkar.residue", 1.0);
    instance.set("plugin.modMain.modPlinkar.outgain", 0.5);
    // A silent block lets run drain the four changes into the graph, and the reset then makes the
    // gains take their new values at once.
    instance.runSignal(Values(512, 0.0));
    instance.main->reset();
    // The expected output is the model at twice the input, with hardness 0.5 and residue on, then
    // halved by the output gain.
    Values doubled = x;
    for (double& v : doubled)
        v *= 2.0;
    Values expected = model(doubled, 0.5, true);
    for (double& v : expected)
        v *= 0.5;
    EXPECT_LT(maxDifference(instance.runSignal(x), expected), 1e-9);
}

// "Bypass" fades the output over 15 ms from the processed signal to the input delayed by the
// graph's latency, so that the two stay aligned.
TEST_F(ProductGraph, HostBypassFadesToTheAlignedDrySignal)
{
    ProductInstance instance;
    // 662 samples is 15 ms at 44.1 kHz (661.5 rounded up); 1667 is the graph latency from the
    // chain test.
    const std::int32_t latency = 1667, length = 662, n = 512;
    const Values x = sine(12 * n, 1.5, 0.0071);
    Values y = instance.runSignal(Values(x.begin(), x.begin() + 6 * n));
    // Set after six blocks, the bypass reaches the graph with the seventh, so the fade starts at
    // sample 6 * 512 = 3072.
    instance.set("plugin.modMain.bypass-enable", 1.0);
    const Values rest = instance.runSignal(Values(x.begin() + 6 * n, x.end()));
    y.insert(y.end(), rest.begin(), rest.end());

    const Values processed = model(x, 1.0, false);
    Values expected(x.size());
    // Raised-cosine cross-fade: at s = 0 the output is all processed, at s = 331 half and half,
    // and from s = 662 on only dry; dry is the input delayed by 1667 samples and silent before
    // that.
    for (std::int32_t t = 0; t < std::int32_t(x.size()); ++t) {
        const auto i = std::size_t(t);
        const double dry = t >= latency ? x[std::size_t(t - latency)] : 0.0;
        const std::int32_t s = t - 6 * n;
        if (s < 0)
            expected[i] = processed[i];
        else if (s < length)
            expected[i] = (0.5 + 0.5 * std::cos(std::numbers::pi * s / length)) * processed[i]
                + (0.5 - 0.5 * std::cos(std::numbers::pi * s / length)) * dry;
        else
            expected[i] = dry;
    }
    EXPECT_LT(maxDifference(y, expected), 1e-9);
}

// Meters run only while watched. Watched, a sine of amplitude 1 shows about 0.7071 (RMS) and
// 1.0 (peak) on the output meter, 1 on the output/input meter, frames of 1470 samples at
// 44.1 kHz and 30 fps; the clipper's meter shows 0.5 for x = 2 at hardness 100 %.
TEST_F(ProductGraph, WatchedMetersShowLevels)
{
    ProductInstance instance;
    const Values x = sine(44100, 1.0, 1000.0 / 44100.0);
    // A tenth of a second with nobody listening leaves no meter data.
    instance.runSignal(Values(x.begin(), x.begin() + 4410));
    EXPECT_TRUE(instance.takeFrames().empty());

    instance.listen("plugin.modMain.modMeterOut");
    instance.listen("plugin.modMain.modMeterIODiff");
    instance.runSignal(Values(512, 0.0)); // the switch, then the meters come into the graph
    // One second at 1 kHz: 44100 / 1470 = 30 frames per meter channel; only channel 0 of the
    // output meter is counted, so each frame counts once.
    instance.runSignal(x);
    std::vector<MeterFrame> frames = instance.takeFrames();
    int outFrames = 0;
    MeterFrame lastOut {}, lastDiff {};
    // The last frame from each slot is kept, taken after the level has settled over the second.
    for (const MeterFrame& frame : frames) {
        if (frame.source == "plugin.modMain.modMeterOut") {
            lastOut = frame;
            outFrames += frame.channel == 0;
        } else {
            lastDiff = frame;
        }
    }
    EXPECT_EQ(outFrames, 44100 / 1470);
    // A unit sine's RMS is sqrt(0.5), about 0.7071, and its peak is 1.
    EXPECT_NEAR(lastOut.level, std::sqrt(0.5), 3e-3);
    EXPECT_NEAR(lastOut.peak, 1.0, 2e-3);
    EXPECT_NEAR(lastDiff.level, 1.0, 1e-6);

    // The clipper's meter is added, a silent block brings it in, and the frames gathered so far
    // are thrown away, so that only the constant 2.0 block below is checked.
    instance.listen("plugin.modMain.modPlinkar.modPlinkarMeter");
    instance.runSignal(Values(512, 0.0));
    instance.takeFrames();
    // 1470 samples of 2.0 fill exactly one frame at 44.1 kHz.
    instance.runSignal(Values(1470, 2.0));
    bool seen = false;
    for (const MeterFrame& frame : instance.takeFrames()) {
        if (frame.source == "plugin.modMain.modPlinkar.modPlinkarMeter") {
            EXPECT_DOUBLE_EQ(frame.level, 0.5);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

} // namespace

} // namespace zel
