/*
 * Builds module definitions in code and drives them in tests. ensureModuleClasses registers the
 * creators; paramChild, allocChild and terminalAttrs build CDefChild nodes, which makeModuleDef
 * turns into a definition object under the shared root's ".defs". CModuleRig instantiates a
 * definition as "plugin.test" behind a CGraphHarness, applies queued parameter changes before each
 * block and can cut a long signal into blocks. CPortFeed attaches an extra channel source to one
 * of the rig's input ports, and CVizCapture routes the rig's visualisation output to its own
 * instance and reads back the meter frames.
 */
#include "ModuleTestSupport.h"

#include "Audio/Processes/ModuleCreators.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

void ensureModuleClasses()
{
    // Runs once per process. The table ends at the first record whose create is null. Each record
    // goes in its own sentinel-terminated table, so a tag that is already registered is skipped
    // rather than failing the whole table.
    static const bool registered = [] {
        ensureGraphClasses();
        for (const CCreatorTableRecord* record = audioModuleCreators; record->create; ++record) {
            if (CObject::findCreator(record->tag))
                continue;
            const CCreatorTableRecord one[] = { *record, { "", nullptr, nullptr } };
            EXPECT_EQ(messageOf(CApplication::registerCreators(one)), "") << record->tag;
        }
        return true;
    }();
    (void)registered;
}

CDefChild paramChild(const char* name, const char* converter, const char* min, const char* max, const char* def,
                     bool global, bool singleGroup)
{
    return { "audio:param",
             name,
             { { "element-size", "1" },
               { "converter", converter },
               { "min-values", min },
               { "max-values", max },
               { "def-values", def },
               { "is-global", global ? "true" : "false" },
               { "is-single-group", singleGroup ? "true" : "false" } } };
}

CDefChild allocChild(const char* name, int index, bool allGroups)
{
    static std::vector<std::unique_ptr<std::string>> texts; // attribute values outlive the call
    // The strings are held through unique_ptr so that when the vector grows, a short string's
    // inline buffer does not move and pointers already handed out stay valid.
    texts.push_back(std::make_unique<std::string>(std::to_string(index)));
    return { "audio:param-alloc",
             std::string("alloc-") + name,
             { { "param-name", name }, { "index", texts.back()->c_str() }, { "use-all-groups", allGroups ? "true" : "false" } } };
}

Attrs terminalAttrs(bool smooth, const Attrs& more)
{
    // The defaults come first and `more` is appended, so terminalAttrs(true, {{"xfade-length",
    // "0.015"}}) yields three pairs.
    Attrs attrs = { { "is-smooth-update", smooth ? "true" : "false" }, { "bypass-state-id", "-1" } };
    attrs.insert(attrs.end(), more.begin(), more.end());
    return attrs;
}

CObject* makeTree(CObject& parent, const CDefChild& node)
{
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeObject(parent, node.tag, node.name.c_str(), node.attrs, &made)), "") << node.name;
    // A failed object has already been reported by the expectation above. A failed child stops
    // only its own subtree; its siblings are still built.
    if (!made)
        return nullptr;
    for (const CDefChild& child : node.children)
        makeTree(*made, child);
    // The definition's own pass ran before it had children: collect them now.
    if (auto* definition = dynamic_cast<CAudioProcessDefBaseInit*>(made); definition && !node.children.empty()) {
        EXPECT_EQ(messageOf(definition->initChilds()), "") << node.name;
    }
    return made;
}

const CAudioProcessDefBase& makeModuleDef(const char* tag, const Attrs& attrs, const std::vector<CDefChild>& children)
{
    ensureModuleClasses();
    // The counter gives each definition its own name (module1, module2, …), so several definitions
    // of the same tag can coexist under ".defs".
    static int counter = 0;
    const CDefChild node { tag, "module" + std::to_string(++counter), attrs, children };
    auto* definition = dynamic_cast<CAudioProcessDefBase*>(makeTree(*sharedTestRoot().findObjectByPath(".defs"), node));
    if (!definition) {
        ADD_FAILURE() << "no definition of " << tag;
        // Callers receive a reference, so without a definition the test cannot go on.
        std::abort();
    }
    return *definition;
}

CModuleRig::CModuleRig(const CAudioProcessDefBase& definition, std::int32_t channels, double rate)
    : sampleRate(rate)
{
    // Processing is switched on before the process is created from the definition.
    instance.setProcessing(true);
    process = instance.create(definition, "plugin.test");
    harness = std::make_unique<CGraphHarness>(instance, *process, channels, rate);
}

CModuleRig::~CModuleRig()
{
    // Resetting the harness explicitly tears it down first, whatever order the other members are
    // declared in.
    harness.reset();
}

void CModuleRig::set(const char* name, double value, std::int32_t group)
{
    // The "plugin.test." prefix matches the name given to the process in the constructor, so
    // "outgain.gain" reaches "plugin.test.outgain.gain".
    instance.param((std::string("plugin.test.") + name).c_str()).setValue(group, nullptr, nullptr, value);
}

void CModuleRig::setInputTags(const std::vector<std::uint32_t>& tags, std::int32_t latency)
{
    CAudioChannel layout[CAudioPortState::kMaxChannels];
    // Channel i gets number i and the tag tags[i]. Every channel shares one latency, and
    // tags.size() must not exceed kMaxChannels.
    for (std::size_t i = 0; i < tags.size(); ++i)
        layout[i] = { std::int32_t(i), tags[i], latency, 0, nullptr, nullptr };
    setPortLayout(harness->feed, layout, std::int32_t(tags.size()), sampleRate);
}

Channels CModuleRig::run(const Channels& input)
{
    // Draining first makes parameter values set between blocks take effect from this block on.
    instance.collector->drainQueuedChanges();
    return harness->run(input);
}

Channels CModuleRig::runSplit(const Channels& input, std::int32_t blockLength)
{
    Channels out(input.size());
    const std::size_t total = input.empty() ? 0 : input[0].size();
    // The length is taken from channel 0, and the last block may be short: 1470 samples in blocks
    // of 512 run as 512, 512 and 446. Empty input runs no block.
    for (std::size_t start = 0; start < total; start += std::size_t(blockLength)) {
        const std::size_t end = std::min(total, start + std::size_t(blockLength));
        Channels block;
        for (const Values& channel : input)
            block.emplace_back(channel.begin() + std::ptrdiff_t(start), channel.begin() + std::ptrdiff_t(end));
        const Channels result = run(block);
        // The output keeps one channel per input channel; any extra result channels are dropped.
        for (std::size_t c = 0; c < out.size() && c < result.size(); ++c)
            out[c].insert(out[c].end(), result[c].begin(), result[c].end());
    }
    return out;
}

void CChannelSource::setChannels(const std::vector<std::int32_t>& numbers, const std::vector<std::uint32_t>& tags,
                                 std::int32_t latency, double sampleRate)
{
    CAudioChannel layout[kMaxOutputChannels];
    // numbers and tags are read in parallel, so tags must be at least as long as numbers.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        layout[i] = { numbers[i], tags[i], latency, 0, nullptr, nullptr };
    setOutputLayout(layout, std::int32_t(numbers.size()), sampleRate);
}

CPortFeed::CPortFeed(CModuleRig& feedRig, std::int32_t feedPort) : rig(feedRig), port(feedPort)
{
    static int counter = 0;
    source = rig.instance.make<CChannelSource>(("plugin.source" + std::to_string(++counter)).c_str());
    // The context is popped in the destructor with the same arguments.
    source->pushContext(rig.process, std::uint32_t(port), 0);
}

CPortFeed::~CPortFeed()
{
    source->popContext(rig.process, std::uint32_t(port), 0);
}

CVizCapture::CVizCapture(CModuleRig& captureRig, const std::vector<const char*>& slotNames)
    : rig(captureRig), viz(makeInstance())
{
    rig.instance.environment.vizCollector = viz.collector;
    for (const char* name : slotNames)
        viz.collector->addNamedSlotListener(*viz.collector->findSlotByName(CString(name)));
    viz.runBlock();
}

CVizCapture::~CVizCapture()
{
    // The pointer is cleared before the viz instance is released, so the rig is never left holding
    // a collector that has gone.
    rig.instance.environment.vizCollector = nullptr;
    viz.release();
}

std::vector<CMeterFrame> CVizCapture::take()
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(viz.collector->writeVizData(out, 30.0)), "");
    const Bytes body = bytesOf(out);
    std::vector<CMeterFrame> frames;
    CMemoryReader reader(body.data(), std::int32_t(body.size()));
    double time = 0.0;
    // Layout: an 8-byte time, then groups of a u32 packet count, a slot name and that many
    // packets. A failed read or a count of zero ends the loop.
    EXPECT_EQ(messageOf(reader.read(&time, 8)), "");
    for (;;) {
        std::uint32_t count = 0;
        if (!messageOf(reader.readU32(count)).empty() || count == 0)
            break;
        CString name;
        EXPECT_EQ(messageOf(reader.readString(name)), "");
        for (std::uint32_t i = 0; i < count; ++i) {
            CAudioVizData* packet = nullptr;
            EXPECT_EQ(messageOf(CAudioVizData::create(reader, packet)), "");
            // Only meter packets become frames; every packet is deleted once read.
            if (const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(packet))
                frames.push_back({ meter->channel, meter->group, meter->stack, meter->time, meter->level, meter->peak });
            delete packet;
        }
    }
    return frames;
}

} // namespace zel::test
