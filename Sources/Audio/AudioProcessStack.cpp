#include "Audio/AudioProcessStack.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcessDef.h"
#include "Core/Error.h"
#include "Core/Rounding.h"

#include <cmath>
#include <cstring>

namespace zel {

CAudioProcessStack::CNode::~CNode()
{
    delete process;
}

CAudioProcessStack::CAudioProcessStack()
{
    clearLeaf();
}

CAudioProcessStack::~CAudioProcessStack()
{
    // Layers and nodes from the last to the first, before the base goes.
    for (std::int32_t i = instances.count() - 1; i >= 0; --i) {
        CInstance& instance = instances[i];
        for (std::int32_t k = instance.layers.count() - 1; k >= 0; --k)
            instance.layers[k].nodes.clear();
        instance.layers.clear();
    }
    instances.destroyOwned();
}

CError* CAudioProcessStack::init()
{
    const CString& name = getDefinition()->getStackParam();
    if (!name.isEmpty())
        listenParam(CAudioProcessDefBase::resolveName(name, getFullName()), &stackParam, &stackParamMask, false,
                    false);
    processList.growToHold(0);
    processList[0] = nullptr;
    handOverCount = 0;
    return nullptr;
}

void CAudioProcessStack::reset()
{
    CAudioProcessBase::reset();
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->reset();
}

void CAudioProcessStack::disconnect()
{
    for (CInstance& instance : instances) {
        for (CLayer& layer : instance.layers) {
            for (CNode& node : layer.nodes) {
                if (node.process)
                    node.process->disconnect();
            }
        }
    }
    CAudioProcessBase::disconnect();
}

void CAudioProcessStack::prepareChildren()
{
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->prepareLayout();
}

void CAudioProcessStack::process()
{
    gatherInputs();
    for (std::int32_t i = 0; i < handOverCount; ++i) {
        const CHandOver& pair = handOverTable[i];
        double* buffer = (*pair.slot)->buffer;
        CAudioChannel* target = pair.state->find(pair.channel);
        if (buffer && target) {
            retainAudioBuffer(buffer);
            target->buffer = buffer;
        }
        pair.state->blockLength = blockLength;
    }
    releaseInputs();
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->process();
}

void CAudioProcessStack::update()
{
    if (broken || (!layoutChanged && !stackParamMask))
        return;
    // Sub-processes are made here. Safe for the product: its stack has no "stack-param", and
    // its input layout (all tag 0) follows the host's channel layout, which hosts set while
    // processing is off and the wrapper applies in the idle block of resume.
    syncInstances();
    for (std::int32_t i = 0; i < instances.count() && !broken; ++i) {
        syncInputs(instances[i]);
        if (!broken)
            syncLayers(instances[i]);
    }
    if (!broken)
        buildProcessList();
    if (!broken)
        buildHandOver();
}

void CAudioProcessStack::breakDown() noexcept
{
    broken = true;
    processCount = 0;
    processList[0] = nullptr;
    handOverCount = 0;
    noteOutOfMemory();
}

void CAudioProcessStack::syncInstances()
{
    std::uint32_t tags = 0;
    const CAudioPort& port0 = *getPort(0);
    for (std::uint32_t m = 0; m < port0.channelCount; ++m)
        tags |= 1u << (port0.channels[m].tag % 32);

    for (std::int32_t i = 0; i < instances.count();) {
        CInstance& instance = instances[i];
        const std::uint32_t bit = 1u << (instance.tag % 32);
        if (tags & bit) {
            tags &= ~bit;
            ++i;
            continue;
        }
        removeOutputChildren(instance);
        for (CLayer& layer : instance.layers) {
            for (CNode& node : layer.nodes) {
                if (node.process)
                    node.process->disconnect();
            }
        }
        instances.removeAt(i);
    }
    for (std::uint32_t tag = 0; tag < 32; ++tag) {
        if (!(tags & (1u << tag)))
            continue;
        CInstance* instance = instances.add();
        if (!instance)
            return breakDown();
        instance->tag = tag;
    }
}

void CAudioProcessStack::syncInputs(CInstance& instance)
{
    for (CInput& input : instance.inputs)
        input.seen = false;
    for (std::int32_t p = 0; p < getPortCount(); ++p) {
        syncPortChannels(instance, *getPortAt(p));
        if (broken)
            return;
    }

    // Inputs of ports that are gone: their channels are counted out as if they had left.
    for (std::int32_t i = instance.inputs.count() - 1; i >= 0; --i) {
        CInput& input = instance.inputs[i];
        if (input.seen)
            continue;
        for (std::int32_t c = 0; c < input.channelCount; ++c)
            removeChannel(instance, input.channels[c]);
        if (instance.layers.count() > 0) {
            for (CNode& node : instance.layers[0].nodes) {
                dropPortState(node, input, i);
                std::memmove(static_cast<void*>(node.portStates.data() + i), node.portStates.data() + i + 1,
                             sizeof(CAudioPortState*) * std::size_t(node.portStateCount - i - 1));
                --node.portStateCount;
            }
        }
        instance.inputs.removeAt(i);
    }
}

void CAudioProcessStack::syncPortChannels(CInstance& instance, CAudioPort& port)
{
    std::int32_t index = 0;
    while (index < instance.inputs.count() && instance.inputs[index].portIndex != port.index)
        ++index;
    if (index == instance.inputs.count()) {
        // Room in every node of layer 0 first, so that the input is added everywhere or nowhere.
        if (instance.layers.count() > 0) {
            for (CNode& node : instance.layers[0].nodes)
                if (!node.portStates.growToHold(node.portStateCount))
                    return breakDown();
        }
        CInput* added = instance.inputs.add();
        if (!added)
            return breakDown();
        added->portIndex = port.index;
        if (instance.layers.count() > 0) {
            for (CNode& node : instance.layers[0].nodes)
                node.portStates[node.portStateCount++] = nullptr;
        }
    }
    CInput& input = instance.inputs[index];
    input.seen = true;
    input.port = &port;

    std::uint32_t wanted = 0;
    for (std::uint32_t m = 0; m < port.channelCount; ++m) {
        if (port.channels[m].tag == instance.tag)
            wanted |= 1u << (port.channels[m].channel & 31);
    }
    std::int32_t kept = 0;
    for (std::int32_t c = 0; c < input.channelCount; ++c) {
        const std::int32_t channel = input.channels[c];
        if (wanted & (1u << channel)) {
            wanted &= ~(1u << channel);
            input.channels[kept++] = channel;
        } else {
            removeChannel(instance, channel);
        }
    }
    input.channelCount = kept;
    for (std::int32_t channel = 0; channel < kMaxSlots; ++channel) {
        if (!(wanted & (1u << channel)))
            continue;
        input.channels[input.channelCount++] = channel;
        addChannel(instance, channel);
        if (broken)
            return;
    }

    if (instance.layers.count() == 0)
        return;
    for (CNode& node : instance.layers[0].nodes) {
        CAudioPortState*& state = node.portStates[index];
        if (input.channelCount > 0 && !state && node.process)
            state = node.process->createPortState(std::int32_t(input.portIndex), 0);
        else if (input.channelCount == 0 && state)
            dropPortState(node, input, index);
    }
}

void CAudioProcessStack::dropPortState(CNode& node, const CInput& input, std::int32_t inputIndex)
{
    CAudioPortState*& state = node.portStates[inputIndex];
    if (state && node.process)
        node.process->removePortState(std::int32_t(input.portIndex), state);
    state = nullptr;
}

void CAudioProcessStack::addChannel(CInstance& instance, std::int32_t channel)
{
    ++instance.channelTotal;
    if (instance.channelReferences[channel]++ > 0)
        return;
    // A group stack has one slot for all its channels.
    if (!getDefinition()->isChannelStack() && instance.channelTotal > 1)
        return;
    const std::int32_t slot = instance.slotCount++;
    instance.slotOfChannel[channel] = slot;
    instance.slotChannels[slot] = channel;
    const std::int32_t layers = instance.layers.count();
    for (std::int32_t k = 0; k < layers; ++k) {
        addNode(instance, k);
        if (broken)
            return;
        if (k == 0)
            setPortStates(instance, instance.layers[0].nodes[slot]);
        else
            bindLayers(instance, k, slot);
        if (broken)
            return;
    }
    if (layers > 0 && isIntact(instance, slot, layers - 1))
        addOutputChild(instance.layers[layers - 1].nodes[slot].process);
}

void CAudioProcessStack::removeChannel(CInstance& instance, std::int32_t channel)
{
    --instance.channelTotal;
    if (instance.channelReferences[channel]-- > 1)
        return;
    if (!getDefinition()->isChannelStack() && instance.channelTotal > 0)
        return;
    const std::int32_t slot = instance.slotOfChannel[channel];
    for (std::int32_t s = slot + 1; s < instance.slotCount; ++s) {
        --instance.slotOfChannel[instance.slotChannels[s]];
        instance.slotChannels[s - 1] = instance.slotChannels[s];
    }
    --instance.slotCount;
    const std::int32_t layers = instance.layers.count();
    for (std::int32_t k = 0; k < layers; ++k) {
        CNode& node = instance.layers[k].nodes[slot];
        if (node.process) {
            if (k == layers - 1)
                removeOutputChild(node.process);
            node.process->disconnect();
        }
        instance.layers[k].nodes.removeAt(slot);
    }
}

void CAudioProcessStack::syncLayers(CInstance& instance)
{
    std::int32_t wanted = 1;
    if (stackParam)
        wanted = roundHalfAway(readParamValue(stackParam, std::int32_t(instance.tag), 0, 1.0));
    // A count below zero means no layer at all.
    if (wanted < 0)
        wanted = 0;
    const std::int32_t current = instance.layers.count();
    if (wanted == current)
        return;
    if (current > 0)
        removeOutputChildren(instance);

    if (wanted > current) {
        for (std::int32_t k = current; k < wanted; ++k) {
            if (!instance.layers.add())
                return breakDown();
            for (std::int32_t s = 0; s < instance.slotCount; ++s) {
                addNode(instance, k);
                if (broken)
                    return;
                if (k == 0) {
                    CNode& node = instance.layers[0].nodes[s];
                    if (!node.portStates.growToAtLeast(instance.inputs.count()))
                        return breakDown();
                    for (std::int32_t i = 0; i < instance.inputs.count(); ++i)
                        node.portStates[i] = nullptr;
                    node.portStateCount = instance.inputs.count();
                } else {
                    bindLayers(instance, k, s);
                }
            }
        }
    } else {
        if (wanted > 0) {
            for (std::int32_t s = 0; s < instance.slotCount; ++s) {
                CAudioProcessBase* from = instance.layers[wanted - 1].nodes[s].process;
                CAudioProcessBase* to = instance.layers[wanted].nodes[s].process;
                if (from && to)
                    from->popContext(to, 0, 0);
            }
        }
        for (std::int32_t k = current - 1; k >= wanted; --k)
            instance.layers.removeAt(k);
    }
    if (wanted == 0)
        return;
    if (current == 0) {
        for (CNode& node : instance.layers[0].nodes)
            setPortStates(instance, node);
    }
    addOutputChildren(instance);
}

CAudioProcessBase* CAudioProcessStack::createNodeProcess(const CInstance& instance, std::int32_t layer)
{
    CAudioProcessBase* process = nullptr;
    CError* error = getDefinition()->createProcess(process, getFullName(), getEnvironment(),
                                                   std::int32_t(instance.tag), layer, pool, true, false);
    if (!error)
        return process;
    // The column stays out of the run: no sub-process follows a missing one.
    noteBuildFault(addError(error, ZEL_HERE, getFullName()));
    delete process;
    return nullptr;
}

void CAudioProcessStack::addNode(CInstance& instance, std::int32_t layer)
{
    CNode* node = instance.layers[layer].nodes.add();
    if (!node)
        return breakDown();
    node->process = createNodeProcess(instance, layer);
}

void CAudioProcessStack::setPortStates(const CInstance& instance, CNode& node)
{
    if (!node.portStates.growToAtLeast(instance.inputs.count()))
        return breakDown();
    node.portStateCount = instance.inputs.count();
    for (std::int32_t i = 0; i < instance.inputs.count(); ++i) {
        const CInput& input = instance.inputs[i];
        node.portStates[i] = input.channelCount > 0 && node.process
            ? node.process->createPortState(std::int32_t(input.portIndex), 0)
            : nullptr;
    }
}

bool CAudioProcessStack::isIntact(const CInstance& instance, std::int32_t slot, std::int32_t layer) const
{
    for (std::int32_t k = 0; k <= layer; ++k) {
        if (!instance.layers[k].nodes[slot].process)
            return false;
    }
    return true;
}

void CAudioProcessStack::bindLayers(const CInstance& instance, std::int32_t layer, std::int32_t slot)
{
    CAudioProcessBase* from = instance.layers[layer - 1].nodes[slot].process;
    CAudioProcessBase* to = instance.layers[layer].nodes[slot].process;
    if (from && to)
        from->pushContext(to, 0, 0);
}

void CAudioProcessStack::addOutputChildren(const CInstance& instance)
{
    const std::int32_t last = instance.layers.count() - 1;
    for (std::int32_t s = 0; last >= 0 && s < instance.slotCount; ++s) {
        if (isIntact(instance, s, last))
            addOutputChild(instance.layers[last].nodes[s].process);
    }
}

void CAudioProcessStack::removeOutputChildren(const CInstance& instance)
{
    const std::int32_t last = instance.layers.count() - 1;
    for (std::int32_t s = 0; last >= 0 && s < instance.slotCount; ++s) {
        if (CAudioProcessBase* process = instance.layers[last].nodes[s].process)
            removeOutputChild(process);
    }
}

void CAudioProcessStack::buildProcessList()
{
    processCount = 0;
    for (const CInstance& instance : instances) {
        for (std::int32_t k = 0; k < instance.layers.count(); ++k) {
            for (std::int32_t s = 0; s < instance.slotCount; ++s) {
                // A sub-process behind a missing one would have no feed.
                if (!isIntact(instance, s, k))
                    continue;
                // Room for the entry and the terminator.
                if (!processList.growToHold(processCount + 1))
                    return breakDown();
                processList[processCount++] = instance.layers[k].nodes[s].process;
            }
        }
    }
    processList[processCount] = nullptr;
}

void CAudioProcessStack::buildHandOver()
{
    handOverCount = 0;
    const auto append = [&](CAudioPortState* state, CAudioChannel* const* slot, std::int32_t channel) {
        if (broken)
            return;
        if (!handOverTable.growToHold(handOverCount))
            return breakDown();
        handOverTable[handOverCount++] = { state, slot, channel };
    };
    for (const CInstance& instance : instances) {
        if (instance.layers.count() == 0)
            continue;
        const CLayer& first = instance.layers[0];
        for (std::int32_t i = 0; i < instance.inputs.count(); ++i) {
            const CInput& input = instance.inputs[i];
            CAudioChannel records[kMaxSlots];
            CAudioChannel* const* slots[kMaxSlots] = {};
            std::int32_t n = 0;
            for (std::int32_t c = 0; c < input.channelCount; ++c) {
                for (std::uint32_t m = 0; m < input.port->channelCount; ++m) {
                    const CAudioChannel& channel = input.port->channels[m];
                    if (channel.tag != instance.tag || channel.channel != input.channels[c])
                        continue;
                    records[n] = { channel.channel, channel.tag, inputLatency, 0, nullptr, nullptr };
                    slots[n++] = &input.port->inputChannels[m];
                    break;
                }
            }
            if (!getDefinition()->isChannelStack()) {
                if (first.nodes.count() == 0)
                    continue;
                CAudioPortState* state = first.nodes[0].portStates[i];
                if (!state)
                    continue;
                setPortLayout(state, records, n, inputSampleRate);
                for (std::int32_t j = 0; j < n; ++j)
                    append(state, slots[j], records[j].channel);
                continue;
            }
            for (std::int32_t j = 0; j < n; ++j) {
                CAudioPortState* state = first.nodes[instance.slotOfChannel[records[j].channel]].portStates[i];
                if (!state)
                    continue;
                setPortLayout(state, &records[j], 1, inputSampleRate);
                append(state, slots[j], records[j].channel);
            }
        }
    }
}

} // namespace zel
