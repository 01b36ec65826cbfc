// The product's processing chain as a whole, per 512-sample stereo block: the main graph with
// its input node, the stacked chain of input gain, clipper and output gain, and the host
// bypass with its latency-aligned dry path, fed and read the way the plug-in wrapper does.
// The graph is described in code with the product's structure and parameters (meters that no
// view watches and an unsoloed group solo are out of the product's graph, and out of this
// one). Reported as the share of one core a stereo instance takes at 44.1, 48, 96 and 192 kHz,
// hard and soft, with automation of the gains and of the bypass; also the first block of a new
// instance, which builds the graph.
//
// And the worst block of a smooth terminal under a host ramp, a point every block: where a fade
// ends inside a block while the next value waits, the block hands over to the next fade there.
// Each block is timed; the benchmark's time is that of the hand-over blocks, the worst a ramp
// makes, and "x fading" says how many blocks of a running fade one costs. Through the
// product's smooth gain, and through the clipper made smooth, whose 128x chain makes the
// instances' runs the whole cost.

#include "Audio/AudioBuffer.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Audio/Processes/AudioGraphCreators.h"
#include "Audio/Processes/AudioTerminal.h"
#include "Audio/Processes/ModuleCreators.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "CpuDispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zel;

constexpr std::int32_t kBlock = 512;
constexpr std::int32_t kChannels = 2;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr const char* kRateNames[] = { "load@44.1k", "load@48k", "load@96k", "load@192k" };

using Attrs = std::vector<std::pair<const char*, const char*>>;

struct Node {
    const char* tag;
    const char* name;
    Attrs attrs;
    std::vector<Node> children = {};
};

// Makes an object with its children; definitions collect their children once they exist.
CObject* make(CObject& parent, const Node& node)
{
    CObject* made = nullptr;
    if (CError* error = parent.addChild(made, node.tag, node.name, false)) {
        destroyError(error);
        return nullptr;
    }
    for (const auto& [attr, value] : node.attrs)
        destroyError(made->setAttrString(attr, CString(value), false));
    destroyError(made->init());
    destroyError(made->initPost());
    destroyError(made->initChilds());
    for (const Node& child : node.children)
        make(*made, child);
    if (auto* definition = dynamic_cast<CAudioProcessDefBaseInit*>(made); definition && !node.children.empty())
        destroyError(definition->initChilds());
    return made;
}

const char* const kGainCvt = "shared::audio.paramcvt.gain";
const char* const kPercentCvt = "shared::audio.paramcvt.percent";
const char* const kEnableCvt = "shared::audio.paramcvt.enum-enable";

Node param(const char* name, const char* converter, const char* min, const char* max, const char* def,
           const Attrs& more = {})
{
    Attrs attrs = { { "element-size", "1" }, { "converter", converter }, { "min-values", min }, { "max-values", max },
                    { "def-values", def } };
    attrs.insert(attrs.end(), more.begin(), more.end());
    return { "audio:param", name, attrs };
}

Node alloc(const char* name, const char* index)
{
    return { "audio:param-alloc", name, { { "param-name", name }, { "index", index } } };
}

Node link(const char* name, const char* src, const char* dst)
{
    return { "audio:process-link", name, { { "src", src }, { "dst", dst }, { "state-id", "-1" }, { "bypass-state-id", "-1" } } };
}

Node remap(const char* name, const char* orig, const char* to)
{
    return { "audio:param-remap", name, { { "orig", orig }, { "new", to } } };
}

Node module(const char* tag, const char* name, bool smooth, std::vector<Node> children)
{
    return { tag, name,
             { { "is-smooth-update", smooth ? "true" : "false" }, { "bypass-state-id", "-1" }, { "xfade-length", "0.015" } },
             std::move(children) };
}

Node gainModule(const char* name)
{
    return module("audio:modGain", name, true,
                  { param("gain", kGainCvt, "-48", "48", "0"), param("mute", kEnableCvt, "0", "1", "0"),
                    param("phase-invert", kEnableCvt, "0", "1", "0"), alloc("gain", "0"), alloc("mute", "1"),
                    alloc("phase-invert", "2") });
}

// The shared tree: converters, the output graph, the main graph of the product, and the smooth
// terminals that ramps run through.
const CAudioProcessDefBase* mainDefinition = nullptr;
const CAudioProcessDefBase* outputDefinition = nullptr;
const CAudioProcessDefBase* smoothGainDefinition = nullptr;
const CAudioProcessDefBase* smoothClipperDefinition = nullptr;

const CCreatorTableRecord runtimeCreators[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "audio:param-alloc", CAudioParamAllocDef::create, CObject::initClassInfo },
    { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
    { "audio:param-remap", CAudioParamRemapDef::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

bool buildSharedTree()
{
    static const bool built = [] {
        realfft::initCpuDispatch(); // the FFT build for this processor, as the library's start-up picks it
        CObject::initClassInfo(objectClassInfo());
        for (const CCreatorTableRecord* table : { audioParamCreators, runtimeCreators, audioGraphCreators, audioModuleCreators })
            destroyError(CApplication::registerCreators(table));
        destroyError(CApplication::initSharedObject(""));
        if (!getSharedRoot())
            return false;
        CObject* audio = make(*getSharedRoot(), { "core:object", "audio", {} });
        make(*audio, { "core:object", "paramcvt", {},
                       { { "audio:cvt-gain", "gain", { { "scale-power", "1.0" }, { "scale-threshold", "-1.0" }, { "decimals", "1" } } },
                         { "audio:cvt-percent", "percent", {} },
                         { "audio:cvt-enum", "enum-enable", { { "is-boolean", "true" }, { "state-names", "Off;On" } } } } });
        outputDefinition = dynamic_cast<CAudioProcessDefBase*>(
            make(*audio, { "audio:modOutput", "modOutput", { { "bypass-state-id", "-1" } } }));
        const Attrs storable = { { "is-storable", "true" } };
        mainDefinition = dynamic_cast<CAudioProcessDefBase*>(make(
            *audio,
            { "audio:process-def", "modMain", { { "is-auto-links", "true" }, { "bypass-state-id", "-1" } },
              { { "audio:modNode", "modInputNode", { { "bypass-state-id", "-1" } } },
                { "audio:process-def", "modPlinkar", { { "is-stacked", "true" }, { "bypass-state-id", "-1" } },
                  { param("ingain", kGainCvt, "-3", "24", "0", storable),
                    param("hardness", kPercentCvt, "0.0", "100.0", "100.0", storable),
                    param("residue", kEnableCvt, "0", "1", "0", storable),
                    param("outgain", kGainCvt, "-24", "3", "0", storable),
                    gainModule("modInGain"),
                    link("link-input-ingain", "*", "modInGain"),
                    module("audio:modPlinkar", "modPlinkar", false,
                           { param("hardness", kPercentCvt, "0.0", "100.0", "100"), param("residue", kEnableCvt, "0", "1", "0"),
                             alloc("hardness", "0"), alloc("residue", "1") }),
                    link("link-ingain-clipper", "modInGain", "modPlinkar"),
                    gainModule("modOutGain"),
                    link("link-clipper-outgain", "modPlinkar", "modOutGain"),
                    link("link-outgain-output", "modOutGain", "*"),
                    remap("remap-ingain", "modInGain.gain", "ingain"),
                    remap("remap-hardness", "modPlinkar.hardness", "hardness"),
                    remap("remap-residue", "modPlinkar.residue", "residue"),
                    remap("remap-outgain", "modOutGain.gain", "outgain") } },
                { "audio:modNode", "modPostDownsampler", { { "bypass-state-id", "-1" } } },
                param("bypass-enable", kEnableCvt, "0", "1", "0", { { "is-single-group", "true" }, { "is-persistent", "true" } }),
                module("audio:modBypass", "modBypass", true,
                       { param("enable", kEnableCvt, "0", "1", "0"), param("group-solo", kEnableCvt, "0", "1", "0"),
                         alloc("enable", "0"), alloc("group-solo", "1"), remap("remap-enable", "enable", "^bypass-enable") }),
                link("link-input-bypass-dry", "modInputNode", "modBypass/1") } }));
        // Their parameters are global, so that the terminals alone bind them live.
        const Attrs global = { { "is-global", "true" } };
        smoothGainDefinition = dynamic_cast<CAudioProcessDefBase*>(
            make(*audio, module("audio:modGain", "modRampGain", true,
                                { param("gain", kGainCvt, "-48", "48", "0", global), alloc("gain", "0") })));
        smoothClipperDefinition = dynamic_cast<CAudioProcessDefBase*>(
            make(*audio, module("audio:modPlinkar", "modRampClipper", true,
                                { param("hardness", kPercentCvt, "0.0", "100.0", "100", global),
                                  param("residue", kEnableCvt, "0", "1", "0", global), alloc("hardness", "0"),
                                  alloc("residue", "1") })));
        return mainDefinition && outputDefinition && smoothGainDefinition && smoothClipperDefinition;
    }();
    return built;
}

// One stereo instance as the wrapper holds it, of the product's main graph or of another.
class Instance {
public:
    explicit Instance(double sampleRate, const CAudioProcessDefBase& definition = *mainDefinition)
        : rate(sampleRate)
    {
        destroyError(CApplication::initRootObject(root, ""));
        env = dynamic_cast<CAudioEnv*>(make(*root, { "audio:audio-env", "audio-env", {} }));
        collector = dynamic_cast<CAudioParamCollector*>(
            make(*root, { "audio:param-collector", "param-collector", { { "env", "^audio-env" } } }));
        {
            CSpinLockGuard guard(env->getLock());
            env->setSampleRate(rate);
            env->setActive(true);
        }
        environment = { env, &poolSet, collector, nullptr };
        CAudioBufferPool* pool = poolSet.getPool(0);
        destroyError(definition.createProcess(main, mainName, &environment, 0, 0, pool, false, false));
        destroyError(outputDefinition->createProcess(output, outputName, &environment, 0, 0, pool, false, false));
        feed = main->createPortState(0, 0);
        main->pushContext(output, 0, 0);
        CAudioChannel layout[kChannels];
        for (std::int32_t i = 0; i < kChannels; ++i)
            layout[i] = { i, 0, 0, 0, nullptr, nullptr };
        setPortLayout(feed, layout, kChannels, rate);
    }

    ~Instance()
    {
        main->popContext(output, 0, 0);
        delete main;
        delete output;
        root->release();
    }

    void set(const char* name, double value) { collector->getParam(CString(name)).setValue(0, nullptr, nullptr, value); }
    CAudioProcessBase& process() const { return *main; }

    // The audio thread's block: queued parameter changes, the input, the graph, the output.
    double block(const double* input, std::int32_t length = kBlock)
    {
        collector->drainQueuedChanges();
        for (std::int32_t c = 0; c < kChannels; ++c) {
            double* buffer = allocAudioBuffer(poolSet.getPool(0), length * std::int32_t(sizeof(double)));
            std::memcpy(buffer, input, sizeof(double) * std::size_t(length));
            feed->channels[c].buffer = buffer;
        }
        feed->blockLength = std::uint32_t(length);
        main->process();
        output->gatherInputs();
        double last = 0.0;
        const CAudioPort& port = *output->getPort(0);
        for (std::uint32_t m = 0; m < port.channelCount; ++m)
            if (const double* buffer = port.inputChannels[m]->buffer)
                last += buffer[length - 1];
        output->releaseInputs();
        return last;
    }

private:
    double rate;
    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPoolSet poolSet;
    CAudioProcessEnv environment;
    CString mainName { "plugin.modMain" };
    CString outputName { "plugin.modOutput" };
    CAudioProcessBase* main = nullptr;
    CAudioProcessBase* output = nullptr;
    CAudioPortState* feed = nullptr;
};

std::vector<double> noise(std::size_t count, double amplitude)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<double> x(count);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

// Steady blocks of noise at +6 dBFS; with `automate`, the input gain moves every 8 blocks and
// the bypass switches every 64, each change a 15 ms crossfade.
void productChain(benchmark::State& state, double hardness, bool automate)
{
    if (!buildSharedTree()) {
        state.SkipWithError("the graph could not be described");
        return;
    }
    Instance instance(48000.0);
    const std::vector<double> in = noise(64 * kBlock, 2.0);
    instance.block(in.data()); // builds the graph, which binds the parameters
    instance.set("plugin.modMain.modPlinkar.hardness", hardness);
    for (int i = 0; i < 16; ++i)
        instance.block(in.data());

    std::size_t pos = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        if (automate) {
            if (count % 8 == 0)
                instance.set("plugin.modMain.modPlinkar.ingain", count % 16 == 0 ? 1.5 : 0.75);
            if (count % 64 == 0)
                instance.set("plugin.modMain.bypass-enable", count % 128 == 0 ? 1.0 : 0.0);
        }
        benchmark::DoNotOptimize(instance.block(in.data() + pos));
        pos = (pos + kBlock) % in.size();
        ++count;
    }
    const double samples = double(state.iterations()) * kBlock; // per channel
    state.counters["ns/sample/ch"] =
        benchmark::Counter(samples * kChannels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (std::size_t r = 0; r < std::size(kRates); ++r)
        state.counters[kRateNames[r]] =
            benchmark::Counter(samples / kRates[r], benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A new stereo instance's graph creation and first block, which builds the children, the
// clipper's chains and their plans on the audio thread.
void firstBlock(benchmark::State& state)
{
    if (!buildSharedTree()) {
        state.SkipWithError("the graph could not be described");
        return;
    }
    const std::vector<double> in = noise(kBlock, 2.0);
    for (auto _ : state) {
        Instance instance(48000.0);
        benchmark::DoNotOptimize(instance.block(in.data()));
    }
}

// Blocks of 256 samples (as hosts at low latency run them) with a ramp of `param` between `low`
// and `high`, a new value with every block. A fade (15 ms and the module's latency) spans
// blocks; the block in which one ends takes the value that waited and starts the next fade at
// that sample.
void rampWorstBlock(benchmark::State& state, const CAudioProcessDefBase* const& definition, const char* param,
                    double low, double high)
{
    if (!buildSharedTree()) {
        state.SkipWithError("the graph could not be described");
        return;
    }
    constexpr std::int32_t n = 256;
    Instance instance(48000.0, *definition);
    const std::vector<double> in = noise(64 * n, 2.0);
    instance.block(in.data(), n);
    const auto* terminal = dynamic_cast<const CAudioProcessTerminalBase*>(&instance.process());
    if (!terminal || terminal->getHolderCount() == 0) {
        state.SkipWithError("the terminal has no modules");
        return;
    }
    const std::string name = std::string("plugin.modMain.") + param;
    std::size_t pos = 0;
    std::int64_t count = 0;
    double fadingSeconds = 0.0, handOverSeconds = 0.0;
    std::int64_t fadingBlocks = 0;
    const auto timedBlock = [&] {
        instance.set(name.c_str(), low + (high - low) * (0.5 + 0.5 * std::sin(0.05 * double(count++))));
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(instance.block(in.data() + pos, n));
        pos = (pos + n) % in.size();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Into the ramp, past the fades of its start.
    for (int i = 0; i < 64; ++i)
        timedBlock();
    for (auto _ : state) {
        // Fading blocks until the one where the running fade ends: that one hands over.
        for (;;) {
            const CAudioModuleHolder& holder = terminal->getHolder(0);
            const bool handsOver = holder.fading && std::max(holder.delay, 0) + holder.remaining < n;
            const double seconds = timedBlock();
            if (handsOver) {
                state.SetIterationTime(seconds);
                handOverSeconds += seconds;
                break;
            }
            if (holder.fading) {
                fadingSeconds += seconds;
                ++fadingBlocks;
            }
        }
    }
    if (fadingBlocks == 0 || state.iterations() == 0)
        return;
    const double fading = fadingSeconds / double(fadingBlocks);
    state.counters["fading us"] = fading * 1e6;
    state.counters["x fading"] = handOverSeconds / double(state.iterations()) / fading;
}

BENCHMARK_CAPTURE(productChain, hard, 1.0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(productChain, soft, 0.5, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(productChain, soft_automated, 0.5, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstBlock)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rampWorstBlock, gain, smoothGainDefinition, "gain", 0.25, 0.75)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rampWorstBlock, clipper, smoothClipperDefinition, "hardness", 0.4, 0.6)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
