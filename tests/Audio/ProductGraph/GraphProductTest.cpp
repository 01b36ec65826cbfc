// The product's graphs "plugin.modMain" and "plugin.modOutput" built from the compiled
// product data, with pass-through test modules in place of the modules (the clipper's
// stand-in reports the clipper's latency), fed and read as the plug-in wrapper does.

#include "Audio/AudioBuffer.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioProcess.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/AudioProcessStack.h"
#include "Audio/Processes/ModNode.h"
#include "Audio/Processes/ModuleCreators.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/ResourceReader.h"
#include "ProductClasses.h"
#include "support/HeapHooks.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord graphStandinResources[];
}

using namespace zel;
using test::messageOf;
using test::str;

namespace {

constexpr std::int32_t kClipperLatency = 1667;

std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// A module stand-in: hands port 0 on by reference and adds a latency of its own.
class CPassModule final : public CAudioProcessBase {
public:
    explicit CPassModule(std::int32_t latency) : latency(latency) {}

    void update() override
    {
        if (!layoutChanged)
            return;
        const CAudioPort& port = *getPort(0);
        CAudioChannel channels[CAudioPort::kMaxChannels];
        for (std::uint32_t m = 0; m < port.channelCount; ++m)
            channels[m] = { port.channels[m].channel, port.channels[m].tag, port.channels[m].latency + latency, 0,
                            nullptr, nullptr };
        setOutputLayout(channels, std::int32_t(port.channelCount), inputSampleRate);
    }

    void process() override
    {
        gatherInputs();
        if (recording)
            journal().push_back(str(getFullName()));
        const CAudioPort& port = *getPort(0);
        for (std::int32_t i = 0; i < getContextCount(); ++i) {
            CAudioPortState* state = getContextPortState(i);
            for (std::uint32_t m = 0; m < port.channelCount; ++m) {
                if (CAudioChannel* target = state->find(port.channels[m].channel)) {
                    retainAudioBuffer(port.inputChannels[m]->buffer);
                    target->buffer = port.inputChannels[m]->buffer;
                }
            }
            state->blockLength = blockLength;
        }
        releaseInputs();
    }

    static bool recording;

private:
    std::int32_t latency;
};

bool CPassModule::recording = false;

template <std::int32_t Latency>
class CPassModuleDef final : public CAudioProcessDefBase {
public:
    static CObject* create() { return new CPassModuleDef(); }
    CAudioProcessBase* createProcessObject() const override { return new CPassModule(Latency); }
};

// The product's module tags, made as stand-ins.
const CCreatorTableRecord passModuleCreators[] = {
    { "audio:modBypass", CPassModuleDef<0>::create, CObject::initClassInfo },
    { "audio:modGain", CPassModuleDef<0>::create, CObject::initClassInfo },
    { "audio:modMeter", CPassModuleDef<0>::create, CObject::initClassInfo },
    { "audio:modPlinkar", CPassModuleDef<kClipperLatency>::create, CObject::initClassInfo },
    { "audio:modPlinkarMeter", CPassModuleDef<0>::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

// The product's classes, with the stand-ins in place of the modules.
void loadProductData()
{
    static const bool loaded = [] {
        CObject::initClassInfo(objectClassInfo());
        for (const CCreatorTableRecord* table : productCreatorTables) {
            const CCreatorTableRecord* used = table == audioModuleCreators ? passModuleCreators : table;
            EXPECT_EQ(messageOf(CApplication::registerCreators(used)), "");
        }
        registerResources(zeltest::graphStandinResources);
        EXPECT_EQ(messageOf(CApplication::initSharedObject("SharedData.xml")), "");
        return true;
    }();
    (void)loaded;
}

CObject* addObject(CObject& parent, const char* tag, const char* name,
                   std::initializer_list<std::pair<const char*, const char*>> attrs = {})
{
    CObject* child = nullptr;
    EXPECT_EQ(messageOf(parent.addChild(child, tag, name, false)), "");
    for (const auto& [attr, value] : attrs)
        EXPECT_EQ(messageOf(child->setAttrString(attr, value, false)), "");
    EXPECT_EQ(messageOf(child->init()), "");
    EXPECT_EQ(messageOf(child->initPost()), "");
    EXPECT_EQ(messageOf(child->initChilds()), "");
    return child;
}

// A registry of the instance's template, without its preset file and undo history.
void addRegistry(CObject& parent, const char* name, const char* hierarchy, const char* id, bool master)
{
    addObject(parent, "audio:param-registry", name,
              { { "hierarchy", hierarchy }, { "id", id }, { "is-master", master ? "true" : "false" }, { "file", "" },
                { "preset-name-param", "" }, { "preset-naming", "Test preset" },
                { "is-global-param-storable", "false" }, { "group-names-param", "" },
                { "def-name-remap", "plugin=audio" }, { "is-enumerated", "false" }, { "is-element-enum", "false" },
                { "store-name", "" }, { "param-undo", "" }, { "param-collector", "^param-collector" } });
}

// One plug-in instance as far as the graphs need it, wired as the wrapper wires it.
class GraphProduct : public ::testing::Test {
protected:
    static constexpr std::int32_t kChannels = 2;
    static constexpr std::int32_t kBlock = 512;

    void SetUp() override
    {
        loadProductData();
        ASSERT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
        env = dynamic_cast<CAudioEnv*>(addObject(*root, "audio:audio-env", "audio-env"));
        collector = dynamic_cast<CAudioParamCollector*>(
            addObject(*root, "audio:param-collector", "param-collector", { { "env", "^audio-env" } }));
        addRegistry(*root, "param-registry-io", "plugin.modMain.io-params", "ZMIO", false);
        addRegistry(*root, "param-registry", "plugin.modMain", "ZPLK", true);
        environment = { env, &poolSet, collector, nullptr };
        pool = poolSet.getPool(0);

        CObject& shared = *getSharedRoot();
        const auto* mainDef = dynamic_cast<const CAudioProcessDefBase*>(shared.findObjectByPath("audio.modMain"));
        const auto* outputDef = dynamic_cast<const CAudioProcessDefBase*>(shared.findObjectByPath("audio.modOutput"));
        ASSERT_NE(mainDef, nullptr);
        ASSERT_NE(outputDef, nullptr);
        ASSERT_EQ(messageOf(mainDef->createProcess(mainGraph, mainName, &environment, 0, 0, pool, false, false)), "");
        ASSERT_EQ(messageOf(outputDef->createProcess(outputGraph, outputName, &environment, 0, 0, pool, false, false)),
                  "");
        output = dynamic_cast<CModOutput*>(outputGraph);
        ASSERT_NE(output, nullptr);
        main = dynamic_cast<CAudioProcess*>(mainGraph);
        ASSERT_NE(main, nullptr);

        // The plug-in's start: the registries give every parameter of their branches its
        // definition, those no process binds too (the solo switch and bypass state 35's
        // parameter, which the solo filter drives), and the first chunk takes the values.
        collector->bindAllParams();
        collector->drainQueuedChanges();

        feed = main->createPortState(0, 0);
        main->pushContext(output, 0, 0);
        CAudioChannel layout[kChannels];
        for (std::int32_t i = 0; i < kChannels; ++i)
            layout[i] = { i, 0, 0, 0, nullptr, nullptr };
        setPortLayout(feed, layout, kChannels, 44100.0);
        for (std::int32_t c = 0; c < kChannels; ++c)
            for (std::int32_t i = 0; i < kBlock; ++i)
                input[c][i] = std::sin(0.01 * i + c);
    }

    void TearDown() override
    {
        delete mainGraph;
        delete outputGraph;
        if (root)
            root->release();
    }

    // One chunk as the wrapper runs it; false when the output differs from the input.
    bool block()
    {
        for (std::int32_t c = 0; c < kChannels; ++c) {
            double* buffer = allocAudioBuffer(pool, kBlock * std::int32_t(sizeof(double)));
            std::memcpy(buffer, input[c], sizeof input[c]);
            feed->find(c)->buffer = buffer;
        }
        feed->blockLength = kBlock;
        main->process();
        output->gatherInputs();
        const CAudioPort& port = *output->getPort(0);
        bool same = port.channelCount == kChannels;
        for (std::uint32_t m = 0; same && m < port.channelCount; ++m)
            same = std::memcmp(port.inputChannels[m]->buffer, input[m], sizeof input[m]) == 0;
        output->releaseInputs();
        return same;
    }

    std::vector<std::string> run()
    {
        journal().clear();
        CPassModule::recording = true;
        EXPECT_TRUE(block()) << "the pass-through graph gives its input back";
        CPassModule::recording = false;
        return journal();
    }

    // Sets a switch of the editor side (made from the definition at that path when new) and
    // lets the audio side take it at the next chunk.
    void setSwitch(const char* name, const char* definition, double value, std::int32_t group = 0)
    {
        CAudioParam& param = collector->getParam(name);
        if (!param.getInfo()) {
            const auto* def = dynamic_cast<const CAudioParamDef*>(getSharedRoot()->findObjectByPath(definition));
            ASSERT_NE(def, nullptr) << definition;
            CAudioParamChangeContext direct;
            direct.direct = true;
            param.setInfo(def->getInfo(), nullptr, &direct);
        }
        param.setValue(group, nullptr, nullptr, value);
        collector->drainQueuedChanges();
    }
    void watchMeters(bool on)
    {
        for (const char* name : { "plugin.modMain.modMeterOut-enable", "plugin.modMain.modMeterIODiff-enable",
                                  "plugin.modMain.modPlinkar.modPlinkarMeter-enable" })
            setSwitch(name, "audio.param-enable-viz", on ? 1.0 : 0.0);
    }

    std::vector<std::string> liveLinks(const char* entry) const
    {
        const CAudioProcessEntry* found = main->findEntry(entry);
        return found ? describe(found->links) : std::vector<std::string> { "no entry" };
    }
    static std::vector<std::string> describe(const CAudioProcessLinkList& list)
    {
        std::vector<std::string> texts;
        for (std::int32_t i = 0; i < list.count; ++i) {
            const CAudioProcessInputLink& link = list.items[i];
            const std::string source =
                link.source ? str(link.source->fullName.mid(link.source->fullName.findLast(".") + 1)) : "*";
            texts.push_back(source + "->" + std::to_string(link.destinationPort));
        }
        return texts;
    }
    std::int32_t publishedLatency()
    {
        CSpinLockGuard guard(env->getLock());
        return env->getLatency();
    }

    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPoolSet poolSet;
    CAudioBufferPool* pool = nullptr;
    CAudioProcessEnv environment;
    const CString mainName { "plugin.modMain" };
    const CString outputName { "plugin.modOutput" };
    CAudioProcessBase* mainGraph = nullptr;
    CAudioProcessBase* outputGraph = nullptr;
    CAudioProcess* main = nullptr;
    CModOutput* output = nullptr;
    CAudioPortState* feed = nullptr;
    double input[kChannels][kBlock] = {};
};

const std::vector<std::string> kStack = { "plugin.modMain.modPlinkar.modInGain", "plugin.modMain.modPlinkar.modPlinkar",
                                          "plugin.modMain.modPlinkar.modOutGain" };

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// No group soloed (the filter holds bypass state 35) and no meter watched: the clipper's
// chain and the host bypass only.
TEST_F(GraphProduct, UnwatchedAndUnsoloed)
{
    EXPECT_EQ(run(), join(kStack, { "plugin.modMain.modBypass" }));
    EXPECT_EQ(liveLinks("modPlinkar"), (std::vector<std::string> { "*->0" }));
    // Kept, then new: preparing the resting children wired the solo node in before it.
    EXPECT_EQ(liveLinks("modBypass"), (std::vector<std::string> { "*->1", "modPlinkar->0" }));
    EXPECT_EQ(describe(main->getOutputLinks()), (std::vector<std::string> { "modBypass->0" }));
    // The first build made every child that can ever run; the rest wait unwired, with the
    // layout they will take when wired in (the dry signal of the difference meter delayed).
    for (const char* resting : { "modGroupSolo", "modMeterOut", "modMeterIODiff" }) {
        const CAudioProcessEntry& entry = *main->findEntry(resting);
        EXPECT_FALSE(entry.isLive()) << resting;
        ASSERT_NE(entry.process, nullptr) << resting;
        EXPECT_FALSE(entry.process->hasFeed()) << resting;
        EXPECT_EQ(entry.process->getPort(0)->channelCount, 2u) << resting;
        EXPECT_EQ(entry.process->getInputLatency(), kClipperLatency) << resting;
    }
    const CAudioPort* dry = main->findEntry("modMeterIODiff")->process->findPort(1);
    ASSERT_NE(dry, nullptr);
    EXPECT_EQ(dry->channelCount, 2u);
    for (const char* node : { "modInputNode", "modPreUpsampler", "modMainPre", "modPostDownsampler" })
        EXPECT_EQ(main->findEntry(node)->process, nullptr) << node;
    // The stacked clipper: one instance for tag 0, one sub-graph taking both channels.
    auto* stack = dynamic_cast<CAudioProcessStack*>(main->findEntry("modPlinkar")->process);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->getInstanceCount(), 1);
    ASSERT_EQ(stack->getProcessCount(), 1);
    EXPECT_EQ(stack->getProcess(0)->getPort(0)->channelCount, 2u);
    // The dry signal is delayed to meet the clipper's latency, which the output publishes.
    EXPECT_EQ(main->findEntry("modBypass")->process->getInputLatency(), kClipperLatency);
    EXPECT_EQ(publishedLatency(), kClipperLatency);
}

TEST_F(GraphProduct, MetersWatchedAndAGroupSoloed)
{
    run();
    // Watching the meters brings the three meters in; the clipper's meter sits in the stack.
    watchMeters(true);
    EXPECT_EQ(run(), join({ "plugin.modMain.modPlinkar.modInGain", "plugin.modMain.modPlinkar.modPlinkarMeter",
                            "plugin.modMain.modPlinkar.modPlinkar", "plugin.modMain.modPlinkar.modOutGain" },
                          { "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff", "plugin.modMain.modBypass" }));
    EXPECT_EQ(liveLinks("modMeterOut"), (std::vector<std::string> { "modPlinkar->0" }));
    EXPECT_EQ(liveLinks("modMeterIODiff"), (std::vector<std::string> { "modPlinkar->0", "*->1" }));
    EXPECT_EQ(main->findEntry("modMeterIODiff")->process->getInputLatency(), kClipperLatency);

    // Soloing a group lets bypass state 35 go: the solo node joins the chain before the bypass.
    setSwitch("plugin.modMain.io-params.channel-group-solo", "", 1.0);
    EXPECT_EQ(run(), join({ "plugin.modMain.modPlinkar.modInGain", "plugin.modMain.modPlinkar.modPlinkarMeter",
                            "plugin.modMain.modPlinkar.modPlinkar", "plugin.modMain.modPlinkar.modOutGain" },
                          { "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff", "plugin.modMain.modGroupSolo",
                            "plugin.modMain.modBypass" }));
    EXPECT_EQ(liveLinks("modGroupSolo"), (std::vector<std::string> { "modPlinkar->0" }));
    EXPECT_EQ(liveLinks("modBypass"), (std::vector<std::string> { "*->1", "modGroupSolo->0" })) << "kept, then new";
    EXPECT_TRUE(main->findEntry("modGroupSolo")->isLive());

    // Back to unwatched and unsoloed: the meters and the solo node leave the graph again.
    watchMeters(false);
    setSwitch("plugin.modMain.io-params.channel-group-solo", "", 0.0);
    EXPECT_EQ(run(), join(kStack, { "plugin.modMain.modBypass" }));
    for (const char* resting : { "modGroupSolo", "modMeterOut", "modMeterIODiff" }) {
        const CAudioProcessEntry& entry = *main->findEntry(resting);
        EXPECT_FALSE(entry.isLive()) << resting;
        EXPECT_FALSE(entry.process->hasFeed()) << resting;
        EXPECT_EQ(entry.process->getContextCount(), 0) << resting;
    }

    // Watched again: the same meter processes come back, reset, with the dry signal delayed.
    CAudioProcessBase* diffMeter = main->findEntry("modMeterIODiff")->process;
    watchMeters(true);
    run();
    EXPECT_EQ(main->findEntry("modMeterIODiff")->process, diffMeter);
    EXPECT_TRUE(main->findEntry("modMeterIODiff")->isLive());
    EXPECT_EQ(diffMeter->getInputLatency(), kClipperLatency);
}

// After the first build (which the plug-in runs off the audio thread), blocks that watch and
// unwatch the meters and solo a group or not only re-wire the kept processes, and the output
// stays the input throughout. The first build prepared every configuration, so not even the
// first block of one (the difference meter's dry path taking its delay line) makes a
// system-heap allocation.
TEST_F(GraphProduct, StructuralChangesDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator has no hooks";
    ASSERT_TRUE(block());
    const auto solo = [this](double value) {
        setSwitch("plugin.modMain.io-params.channel-group-solo", "", value);
    };
    // Every configuration, reached from every other one; the editor's side of a change
    // (which may allocate) runs outside the counted blocks.
    const std::vector<std::function<void()>> changes = {
        [&] { watchMeters(true); }, [&] { solo(1.0); }, [&] { watchMeters(false); }, [&] { solo(0.0); },
        [&] { solo(1.0); },         [&] { watchMeters(true); }, [&] { solo(0.0); }, [&] { watchMeters(false); },
    };
    std::vector<long> allocations;
    bool same = true;
    for (int round = 0; round < 2; ++round) {
        for (const auto& change : changes) {
            change();
            heaphooks::startCounting();
            same = block() && same;
            allocations.push_back(heaphooks::stopCounting());
        }
    }
    EXPECT_EQ(allocations, std::vector<long>(2 * changes.size(), 0));
    EXPECT_TRUE(same);
}

// Steady-state blocks touch only free lists: no system-heap allocation, also while the
// delay lines of the dry path and the meters run.
TEST_F(GraphProduct, SteadyBlocksDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator has no hooks";
    watchMeters(true);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(block());
    heaphooks::startCounting();
    bool same = true;
    for (int i = 0; i < 200; ++i)
        same = block() && same;
    EXPECT_EQ(heaphooks::stopCounting(), 0);
    EXPECT_TRUE(same);
}

} // namespace
