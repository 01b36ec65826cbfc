// The process node: ports, feeds, contexts, pass-through links and output children.

#include "Audio/AudioProcessBase.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcessEnv.h"
#include "Core/Error.h"
#include "Core/Globals.h"

#include <atomic>
#include <cstring>

namespace zel {

namespace {

// Closes the gap at index in the first count items.
template <typename T>
void eraseAt(CArray<T>& items, std::int32_t count, std::int32_t index)
{
    std::memmove(static_cast<void*>(items.data() + index), items.data() + index + 1,
                 sizeof(T) * std::size_t(count - index - 1));
}

template <typename T>
void removeAt(CArray<T>& items, std::int32_t& count, std::int32_t index)
{
    eraseAt(items, count, index);
    --count;
}

std::atomic<std::uint64_t> faultsCountedByAnyProcess { 0 };

// A process outside a graph's build, which no build report covers.
constexpr const char* kProcessSilent = "A part of the audio processing could not be built; it stays silent.";

} // namespace

CAudioPortState::~CAudioPortState()
{
    for (std::int32_t i = 0; i < latencyDelayCount; ++i)
        delete latencyDelays[i];
}

void setPortLayout(CAudioPortState* state, const CAudioChannel* channels, std::int32_t count, double sampleRate)
{
    // Ids beyond the state's lookup are not valid layouts; they are left out rather than
    // written past the arrays.
    std::int32_t n = 0;
    CAudioChannel wanted[CAudioPortState::kMaxChannels];
    for (std::int32_t i = 0; i < count && n < CAudioPortState::kMaxChannels; ++i) {
        const CAudioChannel& from = channels[i];
        if (from.channel < 0 || from.channel >= CAudioPortState::kMaxChannels)
            continue;
        wanted[n++] = { from.channel & 15, from.tag, from.latency, from.channel >> 4, nullptr, nullptr };
    }

    bool same = sampleRate == state->sampleRate && std::uint32_t(n) == state->channelCount;
    for (std::int32_t i = 0; same && i < n; ++i) {
        const CAudioChannel& have = state->channels[i];
        same = have.channel == wanted[i].channel && have.group == wanted[i].group && have.tag == wanted[i].tag
            && have.latency == wanted[i].latency;
    }
    if (same)
        return;

    ++*state->consumerCounter;
    state->sampleRate = sampleRate;
    state->channelCount = std::uint32_t(n);
    for (std::int32_t i = 0; i < n; ++i) {
        CAudioChannel& record = state->channels[i];
        record.channel = wanted[i].channel;
        record.tag = wanted[i].tag;
        record.latency = wanted[i].latency;
        record.group = wanted[i].group;
        state->lookup[record.channel + 16 * record.group] = &record;
    }
}

CAudioPort::CAudioPort(std::uint32_t portIndex) noexcept : index(portIndex)
{
}

CAudioPort::~CAudioPort()
{
    for (std::int32_t i = 0; i < feedCount; ++i)
        delete feeds[i];
}

bool CAudioPort::removeFeed(CAudioPortState* state)
{
    for (std::int32_t i = 0; i < feedCount; ++i) {
        if (feeds[i] == state) {
            removeAt(feeds, feedCount, i);
            delete state;
            return true;
        }
    }
    return false;
}

CAudioProcessBase::CAudioProcessBase()
{
    // The terminated lists and port 0 fit the arrays' inline areas: a new process is whole.
    feedList.growToHold(0);
    feedList[0] = nullptr;
    forwardList.growToHold(0);
    forwardList[0] = { nullptr, nullptr };
    latencyDelayList.growToHold(0);
    latencyDelayList[0] = nullptr;
    ports.append(portCount, &firstPort);
    firstPort.changeCounter = 1;
}

CAudioProcessBase::~CAudioProcessBase()
{
    dropParams();
    for (std::int32_t i = portCount - 1; i >= 1; --i)
        delete ports[i];
}

void CAudioProcessBase::setBase(const CString* name, const CAudioProcessDefBase* processDefinition,
                                CAudioProcessEnv* processEnvironment, std::int32_t group, std::int32_t element,
                                CAudioBufferPool* bufferPool)
{
    fullName = name;
    definition = processDefinition;
    environment = processEnvironment;
    groupIndex = group;
    elementIndex = element;
    poolSet = processEnvironment ? processEnvironment->poolSet : nullptr;
    pool = bufferPool;
}

const CString& CAudioProcessBase::getFullName() const noexcept
{
    return fullName ? *fullName : emptyString;
}

CAudioParamCollector* CAudioProcessBase::getCollector() const noexcept
{
    return environment ? environment->paramCollector : nullptr;
}

CError* CAudioProcessBase::init()
{
    return nullptr;
}

void CAudioProcessBase::update()
{
}

void CAudioProcessBase::process()
{
}

void CAudioProcessBase::onCreated()
{
}

void CAudioProcessBase::prepareChildren()
{
}

void CAudioProcessBase::reportCountedFaults()
{
}

void CAudioProcessBase::noteOutOfMemory() noexcept
{
    if (CAudioBuildFaults* faults = environment ? environment->buildFaults : nullptr)
        faults->noteOutOfMemory(getFullName());
    else
        showErrorMessage(kProcessSilent, CAudioBuildFaults::outOfMemoryError(getFullName()));
}

void CAudioProcessBase::noteBuildFault(CError* error) noexcept
{
    if (CAudioBuildFaults* faults = environment ? environment->buildFaults : nullptr)
        faults->note(error);
    else
        showErrorMessage(kProcessSilent, error);
}

std::uint64_t CAudioProcessBase::countedFaultSerial() noexcept
{
    return faultsCountedByAnyProcess.load(std::memory_order_acquire);
}

void CAudioProcessBase::noteCountedFault() noexcept
{
    faultsCountedByAnyProcess.fetch_add(1, std::memory_order_release);
}

CAudioPort* CAudioProcessBase::findPort(std::int32_t index) const noexcept
{
    for (std::int32_t i = 0; i < portCount; ++i) {
        if (ports[i]->index == std::uint32_t(index))
            return ports[i];
    }
    return nullptr;
}

CAudioPort* CAudioProcessBase::getPort(std::int32_t index)
{
    if (CAudioPort* port = findPort(index))
        return port;
    CAudioPort* port = new CAudioPort(std::uint32_t(index));
    if (!port || !ports.append(portCount, port)) {
        delete port;
        noteOutOfMemory();
        return nullptr;
    }
    return port;
}

CAudioPortState* CAudioProcessBase::createPortState(std::int32_t port, std::uint32_t group)
{
    CAudioPort* target = getPort(port);
    if (!target)
        return nullptr;
    CAudioPortState* state = nullptr;
    if (target->feeds.growToHold(target->feedCount) && feedList.growToAtLeast(countFeeds() + 2))
        state = new CAudioPortState(group, &changeCounter);
    if (!state) {
        noteOutOfMemory();
        return nullptr;
    }
    target->feeds[target->feedCount++] = state;
    rebuildFeedList();
    return state;
}

void CAudioProcessBase::removePortState(std::int32_t port, CAudioPortState* state)
{
    CAudioPort* target = findPort(port);
    if (target && target->removeFeed(state)) {
        ++changeCounter;
        rebuildFeedList();
        // The lists point into the feeds (a reset before the next gather would reach a freed
        // delay line); the next gather rebuilds them.
        latencyDelayList[0] = nullptr;
        combineList = nullptr;
    }
}

void CAudioProcessBase::pushContext(CAudioProcessBase* destination, std::uint32_t port, std::uint32_t group)
{
    if (!contexts.growToHold(contextCount) || !contextStates.growToHold(contextCount)) {
        noteOutOfMemory();
        return;
    }
    CAudioPortState* state = nullptr;
    if (leaf) {
        // A leaf's context is its feed at the destination: without one there is none.
        state = destination->createPortState(std::int32_t(port), group);
        if (!state)
            return;
        setPortLayout(state, outputChannels, outputChannelCount, outputSampleRate);
    }
    contexts[contextCount] = CAudioProcessContext { destination, port, group };
    contextStates[contextCount++] = state;
    if (leaf)
        return;
    // A container's context stays when what it hands on could not all be made: popping it
    // undoes what was.
    if (outputChildCount == 0) {
        // A pass-through always carries its port's channels as group 0.
        addPortLink(0, destination, port);
    } else {
        for (std::int32_t i = 0; i < outputChildCount; ++i)
            outputChildren[i]->pushContext(destination, port, group);
    }
}

void CAudioProcessBase::popContext(CAudioProcessBase* destination, std::uint32_t port, std::uint32_t group)
{
    const CAudioProcessContext wanted { destination, port, group };
    std::int32_t index = 0;
    while (index < contextCount && !(contexts[index] == wanted))
        ++index;
    if (index == contextCount)
        return;
    CAudioPortState* state = contextStates[index];
    eraseAt(contextStates, contextCount, index);
    removeAt(contexts, contextCount, index);

    if (leaf) {
        if (state)
            destination->removePortState(std::int32_t(port), state);
    } else if (outputChildCount == 0) {
        removePortLink(0, destination, port);
    } else {
        for (std::int32_t i = 0; i < outputChildCount; ++i)
            outputChildren[i]->popContext(destination, port, group);
    }
}

void CAudioProcessBase::addPortLink(std::int32_t portIndex, CAudioProcessBase* destination,
                                    std::uint32_t destinationPort)
{
    CAudioPort* port = getPort(portIndex);
    if (!port)
        return;
    if (!port->links.growToHold(port->linkCount) || !forwardList.growToAtLeast(countLinks() + 2)) {
        noteOutOfMemory();
        return;
    }
    CAudioPortState* state = destination->createPortState(std::int32_t(destinationPort), 0);
    if (!state)
        return;
    port->links[port->linkCount++] = CAudioPortLink { destination, destinationPort, state };
    setPortLayout(state, port->channels, std::int32_t(port->channelCount), inputSampleRate);
    rebuildForwardList();
}

void CAudioProcessBase::removePortLink(std::int32_t portIndex, CAudioProcessBase* destination,
                                       std::uint32_t destinationPort)
{
    CAudioPort* port = findPort(portIndex);
    if (!port)
        return;
    std::int32_t i = 0;
    while (i < port->linkCount
           && !(port->links[i].destination == destination && port->links[i].destinationPort == destinationPort))
        ++i;
    if (i == port->linkCount)
        return;
    CAudioPortState* state = port->links[i].state;
    removeAt(port->links, port->linkCount, i);
    destination->removePortState(std::int32_t(destinationPort), state);
    // An emptied port other than port 0 goes at the next layout rebuild.
    if (port->index != 0 && port->feedCount == 0 && port->linkCount == 0)
        ++changeCounter;
    rebuildForwardList();
}

void CAudioProcessBase::addOutputChild(CAudioProcessBase* child)
{
    if (!outputChildren.append(outputChildCount, child)) {
        noteOutOfMemory();
        return;
    }
    const bool first = outputChildCount == 1;
    for (std::int32_t i = 0; i < contextCount; ++i) {
        const CAudioProcessContext context = contexts[i];
        if (first)
            removePortLink(0, context.destination, context.port);
        child->pushContext(context.destination, context.port, context.group);
    }
}

void CAudioProcessBase::removeOutputChild(CAudioProcessBase* child)
{
    std::int32_t index = 0;
    while (index < outputChildCount && outputChildren[index] != child)
        ++index;
    if (index == outputChildCount)
        return;
    for (std::int32_t i = 0; i < contextCount; ++i)
        child->popContext(contexts[i].destination, contexts[i].port, contexts[i].group);
    removeAt(outputChildren, outputChildCount, index);
    if (outputChildCount == 0) {
        for (std::int32_t i = 0; i < contextCount; ++i)
            addPortLink(0, contexts[i].destination, contexts[i].port);
    }
}

void CAudioProcessBase::disconnect()
{
    while (contextCount > 0)
        popContext(contexts[0].destination, contexts[0].port, contexts[0].group);
    outputChildCount = 0;
    for (std::int32_t p = 0; p < portCount; ++p) {
        CAudioPort& port = *ports[p];
        for (std::int32_t i = 0; i < port.linkCount; ++i)
            port.links[i].destination->removePortState(std::int32_t(port.links[i].destinationPort), port.links[i].state);
        port.linkCount = 0;
    }
    rebuildForwardList();
}

void CAudioProcessBase::setOutputLayout(const CAudioChannel* channels, std::int32_t count, double sampleRate)
{
    outputChannelCount = count < kMaxOutputChannels ? count : kMaxOutputChannels;
    for (std::int32_t i = 0; i < outputChannelCount; ++i)
        outputChannels[i] = channels[i];
    outputSampleRate = sampleRate;
    for (std::int32_t i = 0; i < contextCount; ++i) {
        if (contextStates[i])
            setPortLayout(contextStates[i], outputChannels, outputChannelCount, outputSampleRate);
    }
}

CAudioChannel** CAudioProcessBase::findInputChannel(std::int32_t portIndex, std::int32_t channel,
                                                    std::uint32_t tag) const noexcept
{
    CAudioPort* port = findPort(portIndex);
    if (!port)
        return nullptr;
    for (std::uint32_t m = 0; m < port->channelCount; ++m) {
        if (port->channels[m].channel == channel && port->channels[m].tag == tag)
            return &port->inputChannels[m];
    }
    return nullptr;
}

void CAudioProcessBase::rebuildFeedList()
{
    std::int32_t n = 0;
    for (std::int32_t p = 0; p < portCount; ++p) {
        for (std::int32_t i = 0; i < ports[p]->feedCount; ++i)
            feedList[n++] = ports[p]->feeds[i];
    }
    feedList[n] = nullptr;
}

void CAudioProcessBase::rebuildForwardList()
{
    std::int32_t n = 0;
    for (std::int32_t p = 0; p < portCount; ++p) {
        CAudioPort& port = *ports[p];
        for (std::int32_t i = 0; i < port.linkCount; ++i)
            forwardList[n++] = CForwardEntry { port.links[i].state, &port };
    }
    forwardList[n] = CForwardEntry { nullptr, nullptr };
}

std::int32_t CAudioProcessBase::countFeeds() const noexcept
{
    std::int32_t n = 0;
    for (std::int32_t p = 0; p < portCount; ++p)
        n += ports[p]->feedCount;
    return n;
}

std::int32_t CAudioProcessBase::countLinks() const noexcept
{
    std::int32_t n = 0;
    for (std::int32_t p = 0; p < portCount; ++p)
        n += ports[p]->linkCount;
    return n;
}

void CAudioProcessBase::destroyPort(std::int32_t i)
{
    delete ports[i];
    removeAt(ports, portCount, i);
}

} // namespace zel
