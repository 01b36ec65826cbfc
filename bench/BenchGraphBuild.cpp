// The processing graph's own cost, with stand-ins that pass their input on by reference in
// place of the modules: creating an instance's two graphs, the first block (the first build,
// which the plug-in runs off the audio thread: every child that can ever run, the wiring, the
// latency delay lines), a block in which the meters are watched or unwatched or a group is
// soloed or not (re-wiring only), and a steady 512-sample stereo block (gathering, hand-over,
// the dry path's delay line, release), with the meters unwatched and watched.

#include "Audio/AudioBuffer.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Audio/Processes/AudioGraphCreators.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace zel;

constexpr std::int32_t kBlock = 512;
constexpr std::int32_t kChannels = 2;
constexpr std::int32_t kClipperLatency = 1667;

// A module's stand-in: port 0 on by reference, with the latency of its definition.
class CStandIn final : public CAudioProcessBase {
public:
    void update() override
    {
        if (!layoutChanged)
            return;
        const CAudioPort& port = *getPort(0);
        const std::int32_t extra = getDefinition()->getAttrInt("latency");
        CAudioChannel channels[CAudioPort::kMaxChannels];
        for (std::uint32_t m = 0; m < port.channelCount; ++m)
            channels[m] = { port.channels[m].channel, port.channels[m].tag, port.channels[m].latency + extra, 0,
                            nullptr, nullptr };
        setOutputLayout(channels, std::int32_t(port.channelCount), inputSampleRate);
    }
    void process() override
    {
        gatherInputs();
        const CAudioPort& port = *getPort(0);
        for (std::int32_t i = 0; i < getContextCount(); ++i) {
            CAudioPortState* state = getContextPortState(i);
            for (std::uint32_t m = 0; m < port.channelCount; ++m) {
                retainAudioBuffer(port.inputChannels[m]->buffer);
                state->find(port.channels[m].channel)->buffer = port.inputChannels[m]->buffer;
            }
            state->blockLength = blockLength;
        }
        releaseInputs();
    }
};

class CStandInDef final : public CAudioProcessDefBase {
public:
    static CObject* create() { return new CStandInDef(); }
    CAudioProcessBase* createProcessObject() const override { return new CStandIn(); }
};

using Attrs = std::vector<std::pair<const char*, const char*>>;

CObject* make(CObject& parent, const char* tag, const char* name, const Attrs& attrs)
{
    CObject* made = nullptr;
    destroyError(parent.addChild(made, tag, name, false));
    for (const auto& [attr, value] : attrs)
        destroyError(made->setAttrString(attr, CString(value), false));
    destroyError(made->init());
    destroyError(made->initPost());
    return made;
}

// The passes a definition runs once its children exist.
CObject* finish(CObject* object)
{
    destroyError(object->initChilds());
    return object;
}

void link(CObject& parent, const char* src, const char* dst, const char* bypass = "-1")
{
    finish(make(parent, "audio:process-link", src, { { "src", src }, { "dst", dst }, { "state-id", "-1" },
                                                     { "bypass-state-id", bypass } }));
}

CObject* standIn(CObject& parent, const char* name, const Attrs& more = {})
{
    Attrs attrs = { { "bypass-state-id", "-1" } };
    attrs.insert(attrs.end(), more.begin(), more.end());
    return finish(make(parent, "bench:module", name, attrs));
}

void bypassState(CObject& parent, const char* id, const char* param, const char* inverted = "true")
{
    finish(make(parent, "audio:process-bypass-state", "state",
                { { "id", id }, { "param", param }, { "value", "1.0" }, { "is-inverted", inverted } }));
}

const CAudioProcessDefBase* mainDefinition = nullptr;
const CAudioProcessDefBase* outputDefinition = nullptr;

// The product's main graph in structure: junctions, the stacked chain with its meter, the
// meters behind viewing switches, the group solo behind bypass state 35 and the host bypass
// with its dry path.
bool buildSharedTree()
{
    static const bool built = [] {
        CObject::initClassInfo(objectClassInfo());
        static const CCreatorTableRecord standIns[] = {
            { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
            { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
            { "bench:module", CStandInDef::create, CObject::initClassInfo },
            { "", nullptr, nullptr },
        };
        for (const CCreatorTableRecord* table : { audioParamCreators, audioGraphCreators, standIns })
            destroyError(CApplication::registerCreators(table));
        destroyError(CApplication::initSharedObject(""));
        CObject& root = *getSharedRoot();
        CObject* audio = finish(make(root, "core:object", "audio", {}));
        CObject* cvt = make(*audio, "core:object", "paramcvt", {});
        finish(make(*cvt, "audio:cvt-enum", "enum-enable", { { "is-boolean", "true" }, { "state-names", "Off;On" } }));
        finish(cvt);
        finish(make(*audio, "audio:param", "param-enable-viz",
                    { { "element-size", "1" }, { "is-single-group", "true" },
                      { "converter", "shared::audio.paramcvt.enum-enable" }, { "min-values", "0" },
                      { "max-values", "1" }, { "def-values", "0" } }));
        outputDefinition =
            dynamic_cast<const CAudioProcessDefBase*>(finish(make(*audio, "audio:modOutput", "modOutput", { { "bypass-state-id", "-1" } })));

        CObject* main = make(*audio, "audio:process-def", "modMain", { { "is-auto-links", "true" }, { "bypass-state-id", "-1" } });
        for (const char* node : { "modInputNode", "modPreUpsampler", "modMainPre" })
            finish(make(*main, "audio:modNode", node, { { "bypass-state-id", "-1" } }));
        CObject* stack = make(*main, "audio:process-def", "modPlinkar", { { "is-stacked", "true" }, { "bypass-state-id", "-1" } });
        standIn(*stack, "modInGain");
        link(*stack, "*", "modInGain");
        standIn(*stack, "modPlinkarMeter");
        bypassState(*stack, "50", "modPlinkarMeter-enable");
        link(*stack, "modInGain", "modPlinkarMeter", "50");
        standIn(*stack, "modPlinkar", { { "latency", "1667" } });
        link(*stack, "modInGain", "modPlinkar");
        standIn(*stack, "modOutGain");
        link(*stack, "modPlinkar", "modOutGain");
        link(*stack, "modOutGain", "*");
        finish(stack);
        finish(make(*main, "audio:modNode", "modPostDownsampler", { { "bypass-state-id", "-1" } }));
        bypassState(*main, "0", "modMeterOut-enable");
        bypassState(*main, "1", "modMeterIODiff-enable");
        standIn(*main, "modMeterOut", { { "is-outoforder", "true" } });
        link(*main, "modPostDownsampler", "modMeterOut", "0");
        standIn(*main, "modMeterIODiff", { { "is-outoforder", "true" } });
        link(*main, "modPostDownsampler", "modMeterIODiff", "1");
        link(*main, "modPreUpsampler", "modMeterIODiff/1", "1");
        bypassState(*main, "35", "group-solo-bypass", "false");
        standIn(*main, "modGroupSolo", { { "bypass-state-id", "35" } });
        standIn(*main, "modBypass");
        link(*main, "modInputNode", "modBypass/1");
        mainDefinition = dynamic_cast<const CAudioProcessDefBase*>(finish(main));
        return mainDefinition && outputDefinition;
    }();
    return built;
}

// One stereo instance as the wrapper holds it.
class Instance {
public:
    explicit Instance(bool watched)
    {
        destroyError(CApplication::initRootObject(root, ""));
        env = dynamic_cast<CAudioEnv*>(finish(make(*root, "audio:audio-env", "audio-env", {})));
        collector = dynamic_cast<CAudioParamCollector*>(
            finish(make(*root, "audio:param-collector", "param-collector", { { "env", "^audio-env" } })));
        environment = { env, &poolSet, collector, nullptr };
        pool = poolSet.getPool(0);
        destroyError(mainDefinition->createProcess(main, mainName, &environment, 0, 0, pool, false, false));
        destroyError(outputDefinition->createProcess(output, outputName, &environment, 0, 0, pool, false, false));
        feed = main->createPortState(0, 0);
        main->pushContext(output, 0, 0);
        CAudioChannel layout[kChannels];
        for (std::int32_t i = 0; i < kChannels; ++i)
            layout[i] = { i, 0, 0, 0, nullptr, nullptr };
        setPortLayout(feed, layout, kChannels, 44100.0);
        if (watched)
            watchMeters();
    }
    ~Instance()
    {
        delete main;
        delete output;
        root->release();
    }

    void watchMeters(bool on = true)
    {
        for (const char* name : { "plugin.modMain.modMeterOut-enable", "plugin.modMain.modMeterIODiff-enable",
                                  "plugin.modMain.modPlinkar.modPlinkarMeter-enable" })
            setSwitch(name, on);
    }
    // Bypass state 35 as the solo filter drives it: it holds while no group is soloed.
    void soloGroup(bool on) { setSwitch("plugin.modMain.group-solo-bypass", !on); }

    // The editor's side of a switch; the audio side takes it at the next block.
    void setSwitch(const char* name, bool on)
    {
        CAudioParam& param = collector->getParam(name);
        if (!param.getInfo()) {
            const auto* definition =
                dynamic_cast<const CAudioParamDef*>(getSharedRoot()->findObjectByPath("audio.param-enable-viz"));
            CAudioParamChangeContext direct;
            direct.direct = true;
            param.setInfo(definition->getInfo(), nullptr, &direct);
        }
        param.setValue(0, nullptr, nullptr, on ? 1.0 : 0.0);
        collector->drainQueuedChanges();
    }

    void block()
    {
        for (std::int32_t c = 0; c < kChannels; ++c) {
            double* buffer = allocAudioBuffer(pool, kBlock * std::int32_t(sizeof(double)));
            std::memcpy(buffer, input, sizeof input);
            feed->find(c)->buffer = buffer;
        }
        feed->blockLength = kBlock;
        main->process();
        output->gatherInputs();
        benchmark::DoNotOptimize(output->getPort(0)->inputChannels[0]->buffer[kBlock - 1]);
        output->releaseInputs();
    }

private:
    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPoolSet poolSet;
    CAudioBufferPool* pool = nullptr;
    CAudioProcessEnv environment;
    const CString mainName { "plugin.modMain" };
    const CString outputName { "plugin.modOutput" };
    CAudioProcessBase* main = nullptr;
    CAudioProcessBase* output = nullptr;
    CAudioPortState* feed = nullptr;
    double input[kBlock] = {};
};

// Creating the two graphs of an instance (no child exists yet) and wiring them.
void BM_GraphCreate(benchmark::State& state)
{
    if (!buildSharedTree())
        return state.SkipWithError("no shared tree");
    for (auto _ : state) {
        Instance instance(false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GraphCreate)->Unit(benchmark::kMicrosecond);

// The first block: the first build of every child that can ever run, its sub-graphs and
// delay lines, the preparation of the resting children (all off the audio thread in the
// plug-in), then the block itself.
void BM_GraphFirstBlock(benchmark::State& state)
{
    if (!buildSharedTree())
        return state.SkipWithError("no shared tree");
    const bool watched = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* instance = new Instance(watched);
        state.ResumeTiming();
        instance->block();
        state.PauseTiming();
        delete instance;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GraphFirstBlock)->Arg(0)->Arg(1)->ArgName("watched")->Unit(benchmark::kMicrosecond);

// A block after a structural change on the audio thread: the meters watched or unwatched
// (argument 0) or a group soloed or not (argument 1), alternately. The kept processes are
// only re-wired and re-ordered; every configuration has run once before the timing starts.
void BM_GraphStructuralChange(benchmark::State& state)
{
    if (!buildSharedTree())
        return state.SkipWithError("no shared tree");
    Instance instance(false);
    instance.soloGroup(false);
    const auto change = [&](bool on) { state.range(0) == 0 ? instance.watchMeters(on) : instance.soloGroup(on); };
    bool on = false;
    for (int i = 0; i < 4; ++i) {
        change(on = !on);
        instance.block();
    }
    for (auto _ : state) {
        state.PauseTiming();
        change(on = !on);
        state.ResumeTiming();
        instance.block();
    }
}
BENCHMARK(BM_GraphStructuralChange)->Arg(0)->Arg(1)->ArgName("solo")->Unit(benchmark::kMicrosecond);

// A steady block: the graph's per-block work without any module's own.
void BM_GraphSteadyBlock(benchmark::State& state)
{
    if (!buildSharedTree())
        return state.SkipWithError("no shared tree");
    Instance instance(state.range(0) != 0);
    for (int i = 0; i < 4; ++i)
        instance.block();
    for (auto _ : state)
        instance.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_GraphSteadyBlock)->Arg(0)->Arg(1)->ArgName("watched");

} // namespace
