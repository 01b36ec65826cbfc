/*
 * Provides the shared fixtures for the audio graph tests. A once-only setup registers the graph
 * and test creators, then builds a "graphtest" object under the shared root and loads
 * "GraphTest.xml" into it. The graphDef and testPassDef functions look up or add definitions below
 * that object. CTestPass passes its port 0 on by reference, and CTestSource writes samples that a
 * test supplies. CGraphInstance owns the processes it creates along with their names, and all of
 * them use its one environment and pool 0. CGraphHarness registers a CModOutput as a context of
 * the main graph, and each run copies the input into pool buffers, processes the main graph once
 * and gathers the output's port 0.
 */
#include "GraphTestSupport.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Audio/Processes/AudioGraphCreators.h"
#include "Core/Application.h"
#include "Core/ResourceReader.h"

#include <cstring>

namespace zeltest {
// An extern declaration, so the table is defined in another translation unit of the test program.
// It is handed to registerResources once.
extern const zel::CResourceRecord graphResources[];
}

namespace zel::test {

namespace {

// The record with a null create function ends the table, and registerMissing stops there.
const CCreatorTableRecord graphTestCreators[] = {
    { "test:pass", CTestPassDef::create, CObject::initClassInfo },
    // The product's data has no link states; containers support them.
    { "test:process-link-state", CAudioProcessLinkStateDef::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

// Registers the records whose tags nobody registered yet: other tests of this program may
// register some of the same classes.
void registerMissing(const CCreatorTableRecord* table)
{
    for (const CCreatorTableRecord* record = table; record->create; ++record) {
        // Tags that are already registered are skipped, because registering them again would make
        // the expectation below fail.
        if (CObject::findCreator(record->tag))
            continue;
        // Each record is registered alone, followed by its own terminator, so the rest of the
        // table is never passed in the same call.
        const CCreatorTableRecord one[] = { *record, { "", nullptr, nullptr } };
        EXPECT_EQ(messageOf(CApplication::registerCreators(one)), "") << record->tag;
    }
}

// Set once by ensureGraphClasses. Both the loaded descriptions and the definitions made by
// testPassDef are children of this object.
CObject* graphTestRoot = nullptr;

} // namespace

void ensureGraphClasses()
{
    // The static local's initializer runs only once per process, however many tests call this. The
    // parameter classes and all creators are registered before loadXMLData reads the descriptions
    // into graphTestRoot.
    static const bool loaded = [] {
        ensureParamClasses();
        registerMissing(audioGraphCreators);
        registerMissing(graphTestCreators);
        registerResources(zeltest::graphResources);
        EXPECT_EQ(messageOf(makeObject(*getSharedRoot(), "core:object", "graphtest", {}, &graphTestRoot)), "");
        EXPECT_EQ(messageOf(graphTestRoot->loadXMLData("GraphTest.xml", true)), "");
        return true;
    }();
    (void)loaded;
}

const CAudioProcessDefBase& graphDef(const char* path)
{
    ensureGraphClasses();
    // The "." prefix makes the path relative to graphTestRoot, so graphDef("chain.a") looks up
    // ".chain.a". The dynamic_cast gives null both for a missing object and for an object that is
    // not a process definition.
    const auto* found = dynamic_cast<const CAudioProcessDefBase*>(graphTestRoot->findObjectByPath(CString(".") + path));
    if (!found) {
        ADD_FAILURE() << "no definition " << path;
        // The function returns a reference, so it cannot go on after a failed lookup. ADD_FAILURE
        // records the path before the abort.
        std::abort();
    }
    return *found;
}

const CAudioProcessDefBase& testPassDef(const Attrs& attrs)
{
    ensureGraphClasses();
    // The counter gives every definition a fresh child name ("made1", "made2", …), so repeated
    // calls never reuse a name under graphTestRoot.
    static int counter = 0;
    const std::string name = "made" + std::to_string(++counter);
    // The default is put first and the caller's attributes are appended after it, so a caller's
    // own "bypass-state-id" is set later than the -1.
    Attrs all = { { "bypass-state-id", "-1" } };
    all.insert(all.end(), attrs.begin(), attrs.end());
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeObject(*graphTestRoot, "test:pass", name.c_str(), all, &made)), "");
    return *dynamic_cast<const CAudioProcessDefBase*>(made);
}

std::vector<std::string>& graphJournal()
{
    // A function-local static, shared by every CTestPass in the program. Nothing in this file
    // clears it.
    static std::vector<std::string> journal;
    return journal;
}

CObject* CTestPassDef::create()
{
    return new CTestPassDef();
}

CAudioProcessBase* CTestPassDef::createProcessObject() const
{
    return new CTestPass();
}

CError* CTestPass::init()
{
    // A truthy "fail-init" attribute ends init before any parameter is bound.
    if (getDefinition()->getAttrBool("fail-init"))
        return addError(nullptr, ZEL_HERE, getFullName(), "test process refuses to start");
    for (const auto& entry : getDefinition()->getAllocations()) {
        // Only the first kSlots (4) allocations are bound, in the definition's order. Any further
        // allocations are skipped without an error.
        if (boundCount < kSlots) {
            bindParam(*entry.value, &slots[boundCount], &masks[boundCount]);
            ++boundCount;
        }
    }
    return nullptr;
}

void CTestPass::reset()
{
    ++resets;
    CAudioProcessBase::reset();
}

void CTestPass::update()
{
    // A row of masks is recorded on every update, even one without a layout change, so maskHistory
    // has one entry per update call.
    maskHistory.emplace_back(masks, masks + boundCount);
    if (!layoutChanged)
        return;
    const CAudioPort& port = *getPort(0);
    CAudioChannel channels[CAudioPort::kMaxChannels];
    const std::int32_t extra = getDefinition() ? getDefinition()->getAttrInt("test-latency") : 0;
    // The output copies each channel of port 0, including its id and tag, and adds the extra
    // latency. For example, an input latency of 64 with "test-latency" 32 gives 96.
    for (std::uint32_t m = 0; m < port.channelCount; ++m)
        channels[m] = { port.channels[m].channel, port.channels[m].tag, port.channels[m].latency + extra, 0, nullptr,
                        nullptr };
    setOutputLayout(channels, std::int32_t(port.channelCount), inputSampleRate);
    const std::int32_t timer = getDefinition() ? getDefinition()->getAttrInt("timer-samples") : 0;
    // timerSet limits this to one timer, although update can see many layout changes. A missing or
    // non-positive "timer-samples" adds no timer.
    if (timer > 0 && !timerSet) {
        addTimer(timer, &timerFired);
        timerSet = true;
    }
}

void CTestPass::process()
{
    // gatherInputs fills port 0's input channels before they are read, and releaseInputs at the
    // end balances it.
    gatherInputs();
    graphJournal().push_back(std::string(getFullName().toNarrow().text()));
    ++blocks;
    const CAudioPort& port = *getPort(0);
    for (std::int32_t i = 0; i < getContextCount(); ++i) {
        CAudioPortState* state = getContextPortState(i);
        for (std::uint32_t m = 0; m < port.channelCount; ++m) {
            double* buffer = port.inputChannels[m]->buffer;
            // A channel is handed on only when the destination has a channel with the same id and
            // the input buffer is not null. The pointer is shared, not copied, and it is retained
            // before being stored so the destination keeps a reference of its own.
            if (CAudioChannel* target = state->find(port.channels[m].channel); target && buffer) {
                retainAudioBuffer(buffer);
                target->buffer = buffer;
            }
        }
        state->blockLength = blockLength;
    }
    releaseInputs();
}

void CTestSource::setLayout(std::int32_t channels, std::int32_t latency, std::uint32_t tag, double sampleRate,
                            std::int32_t firstId)
{
    CAudioChannel layout[kMaxOutputChannels];
    // The channel ids run from firstId upward. For example, channels 2 with firstId 5 gives ids 5
    // and 6, both with the same tag and latency.
    for (std::int32_t i = 0; i < channels; ++i)
        layout[i] = { firstId + i, tag, latency, 0, nullptr, nullptr };
    setOutputLayout(layout, channels, sampleRate);
}

void CTestSource::emit(const Channels& samples)
{
    // The block length comes from the first vector only, so every channel's vector must hold at
    // least n samples. An empty list gives n 0.
    const std::int32_t n = samples.empty() ? 0 : std::int32_t(samples[0].size());
    for (std::int32_t i = 0; i < getContextCount(); ++i) {
        CAudioPortState* state = getContextPortState(i);
        for (std::int32_t c = 0; c < getOutputChannelCount(); ++c) {
            // Every destination gets its own copy of each channel. Asking for at least one sample
            // keeps the request above zero bytes when n is 0; for example, n 0 allocates 8 bytes
            // and copies nothing.
            double* buffer = allocAudioBuffer(pool, std::max<std::int32_t>(1, n) * std::int32_t(sizeof(double)));
            std::memcpy(buffer, samples[std::size_t(c)].data(), sizeof(double) * std::size_t(n));
            // The destination state must contain a channel with this output channel's id, because
            // the result of find is used without a check.
            state->find(getOutputChannels()[c].channel)->buffer = buffer;
        }
        state->blockLength = std::uint32_t(n);
    }
}

Channels portSamples(const CAudioPort& port, std::int32_t length)
{
    Channels out;
    for (std::uint32_t m = 0; m < port.channelCount; ++m) {
        const double* buffer = port.inputChannels[m]->buffer;
        // A channel with no buffer gives an empty vector. Every other channel yields exactly
        // length samples read from its buffer.
        out.push_back(buffer ? Values(buffer, buffer + length) : Values());
    }
    return out;
}

Values constant(std::int32_t n, double value)
{
    return Values(std::size_t(n), value);
}

Values ramp(std::int32_t n, double start, double step)
{
    // For example, ramp(3, 1, 0.5) gives {1, 1.5, 2}.
    Values v(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        v[std::size_t(i)] = start + step * i;
    return v;
}

CGraphInstance::CGraphInstance()
{
    ensureGraphClasses();
    // Pool 0 of the set is used by every process this instance creates and by each harness built
    // on it.
    pool = poolSet.getPool(0);
    environment = { env, &poolSet, collector, nullptr };
}

CGraphInstance::~CGraphInstance()
{
    // Graphs are deleted together, before their pools.
    for (CAudioProcessBase* process : owned)
        delete process;
}

CAudioProcessBase* CGraphInstance::create(const CAudioProcessDefBase& definition, const char* fullName)
{
    // The names are kept in unique_ptrs, so each CString stays at the same address while the
    // vector grows. Because members are destroyed after the destructor body, the names also
    // outlive the processes that use them.
    names.push_back(std::make_unique<CString>(fullName));
    CAudioProcessBase* process = nullptr;
    EXPECT_EQ(messageOf(definition.createProcess(process, *names.back(), &environment, 0, 0, pool, false, false)), "");
    // When creation fails, the process is left null and is not recorded, so the destructor deletes
    // only processes that were created.
    if (process)
        owned.push_back(process);
    return process;
}

CGraphHarness::CGraphHarness(CGraphInstance& graphInstance, CAudioProcessBase& mainGraph, std::int32_t channels,
                             double sampleRate)
    : instance(graphInstance), main(mainGraph)
{
    output = new CModOutput();
    // The output process is set up with the same environment and pool as the graph's processes.
    output->setBase(&outputName, nullptr, &instance.environment, 0, 0, instance.pool);
    feed = main.createPortState(0, 0);
    // The output is registered as a context of main, so main's process writes its output into the
    // output process.
    main.pushContext(output, 0, 0);
    CAudioChannel layout[CAudioPortState::kMaxChannels];
    for (std::int32_t i = 0; i < channels; ++i)
        layout[i] = { i, 0, 0, 0, nullptr, nullptr };
    setPortLayout(feed, layout, channels, sampleRate);
}

CGraphHarness::~CGraphHarness()
{
    // The context is removed before the delete, so main no longer refers to the output process
    // afterwards.
    main.popContext(output, 0, 0);
    delete output;
}

Channels CGraphHarness::run(const Channels& input)
{
    // The input must hold at least feed->channelCount vectors of n samples each. For example, two
    // channels of 64 samples fill two pool buffers of 512 bytes.
    const std::int32_t n = input.empty() ? 0 : std::int32_t(input[0].size());
    for (std::uint32_t c = 0; c < feed->channelCount; ++c) {
        double* buffer = allocAudioBuffer(instance.pool, std::max<std::int32_t>(1, n) * std::int32_t(sizeof(double)));
        std::memcpy(buffer, input[c].data(), sizeof(double) * std::size_t(n));
        feed->channels[c].buffer = buffer;
    }
    feed->blockLength = std::uint32_t(n);
    main.process();
    // The output's inputs are gathered to read what main wrote and released after they are copied
    // into the returned vectors.
    output->gatherInputs();
    Channels out = portSamples(*output->getPort(0), n);
    output->releaseInputs();
    return out;
}

} // namespace zel::test
