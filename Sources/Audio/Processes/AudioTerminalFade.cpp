// Crossfades of a terminal's modules on parameter changes: a fresh instance takes the new
// values and the output glides from the running instance to it along a raised cosine.

#include "Audio/Processes/AudioTerminal.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcessDef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zel {

namespace {

// One output of a fade over n samples: the old output until `delay` has passed, then
// (0.5 + c)·old + (0.5 - c)·new for `remaining` samples, then the new output.
void mixOutput(double* out, const double* oldOut, const double* newOut, std::int32_t n, std::int32_t delay,
               std::int32_t remaining, CFadeOscillator& osc)
{
    std::int32_t p = 0;
    if (delay > 0) {
        const std::int32_t k = std::min(n, delay);
        std::memcpy(out, oldOut, sizeof(double) * std::size_t(k));
        p = k;
    }
    if (p < n && remaining > 0) {
        const std::int32_t end = p + std::min(n - p, remaining);
        double c = osc.c, cPrevious = osc.cPrevious;
        for (; p < end; ++p) {
            out[p] = (0.5 + c) * oldOut[p] + (0.5 - c) * newOut[p];
            const double next = osc.k * c - cPrevious;
            cPrevious = c;
            c = next;
        }
        osc.c = c;
        osc.cPrevious = cPrevious;
    }
    if (p < n)
        std::memcpy(out + p, newOut + p, sizeof(double) * std::size_t(n - p));
}

// The buffer a channel record holds, which the caller now holds instead.
double* takeBuffer(CAudioChannel& record)
{
    double* buffer = record.buffer;
    record.buffer = nullptr;
    return buffer;
}

void releaseIfAny(double* buffer)
{
    if (buffer)
        releaseAudioBuffer(buffer);
}

} // namespace

bool CAudioProcessTerminalBase::canCrossfade() const noexcept
{
    if (getDefinition() && getDefinition()->isSmoothUpdate())
        return true;
    for (std::int32_t e = 0; e < allocationCount; ++e) {
        if (allocations[e].smooth)
            return true;
    }
    return false;
}

void CAudioProcessTerminalBase::prepareCrossfades()
{
    // Readied with the layout (at resume, on the main thread) so that not even the first
    // parameter change asks the system heap for anything: every holder may start a fade in
    // the same block.
    if (!canCrossfade())
        return;
    // A fading holder's previous instance comes back to the spares before it fades again.
    while (spareCount + fadingCount < holderCount) {
        // Never placed: taken for a fade, it is initialised like a module made right then.
        CAudioModule* module = makeModule();
        if (!module)
            break;
        spare(module);
    }
    bool sized = fading.growToAtLeast(holderCount) && runList.growToAtLeast(2 * holderCount + 1);
    for (std::int32_t i = 0; i < holderCount; ++i)
        sized = sized && holders[i]->oscillators.growToAtLeast(holders[i]->module->outputCount);
    if (!sized)
        noteOutOfMemory();

    // While a fade mixes, each output holds the incoming instance's buffer and the mix
    // buffer besides the running instance's one. Counted once per preparation.
    const std::uint32_t round = pool ? pool->setAsideRound() : 0;
    if (round == 0 || round == setAsideRound)
        return;
    setAsideRound = round;
    std::int32_t outputs = 0;
    for (std::int32_t i = 0; i < holderCount; ++i)
        outputs += holders[i]->module->outputCount;
    pool->setAside(moduleBufferBytes(blockLength), 2 * outputs);
}

bool CAudioProcessTerminalBase::startCrossfade(CAudioModuleHolder& holder)
{
    spare(holder.previous);
    holder.previous = nullptr;
    CAudioModule& oldModule = *holder.module;
    CAudioModule* acquired = acquireModule();
    if (!acquired) {
        // No second instance to be had: the running one takes the new values at once.
        markAllSlots(oldModule);
        updateModule(oldModule);
        clearSlots(oldModule);
        holder.fading = 0;
        return false;
    }
    CAudioModule& newModule = *acquired;
    holder.previous = &oldModule;
    holder.module = &newModule;
    outputListChanged = 1;
    runListChanged = 1;

    newModule.group = oldModule.group;
    newModule.channel = oldModule.channel;
    newModule.sampleRate = oldModule.sampleRate;
    newModule.inputLatency = oldModule.inputLatency;
    newModule.inputCount = oldModule.inputCount;
    std::copy(oldModule.inputs, oldModule.inputs + oldModule.inputCount, newModule.inputs);
    placeOutputs(newModule);

    // The fresh instance takes every current value.
    newModule.init();
    markAllSlots(newModule);
    newModule.fullUpdate = 1;
    updateModule(newModule);
    clearSlots(newModule);
    oldModule.changed = 0;

    bool sameLayout = newModule.outputCount == oldModule.outputCount;
    for (std::int32_t j = 0; sameLayout && j < newModule.outputCount; ++j) {
        const CAudioChannel& a = newModule.outputs[j];
        const CAudioChannel& b = oldModule.outputs[j];
        sameLayout = a.channel == b.channel && a.tag == b.tag;
        if (a.latency != b.latency)
            outputLayoutChanged = 1;
    }
    holder.oscillatorCount = 0;
    if (!sameLayout) {
        // Nothing to fade between: the new instance replaces the old one, and its layout is
        // published so that the delivered channels match it.
        outputLayoutChanged = 1;
        spare(&oldModule);
        holder.previous = nullptr;
        holder.fading = 0;
        return false;
    }

    holder.fading = 1;
    holder.done = 0;
    holder.refade = 0;
    std::int32_t maxLatency = 0;
    for (std::int32_t j = 0; j < newModule.outputCount; ++j)
        maxLatency = std::max(maxLatency, newModule.outputs[j].latency);
    const double w = std::numbers::pi / double(fadeLength);
    if (!holder.oscillators.growToAtLeast(newModule.outputCount)) {
        // No room to mix (preparation sizes it): the new instance takes over at once.
        spare(&oldModule);
        holder.previous = nullptr;
        holder.fading = 0;
        return false;
    }
    for (std::int32_t j = 0; j < newModule.outputCount; ++j)
        holder.oscillators[j] = { 0.5, 0.5 * std::sin(std::numbers::pi / 2 - w), 2.0 * std::cos(w) };
    holder.oscillatorCount = newModule.outputCount;
    holder.delay = maxLatency - inputLatency;
    holder.remaining = fadeLength;
    return true;
}

bool CAudioProcessTerminalBase::addFading(CAudioModuleHolder* holder)
{
    return fading.append(fadingCount, holder);
}

void CAudioProcessTerminalBase::endFade(CAudioModuleHolder& holder)
{
    holder.fading = 0;
    holder.oscillatorCount = 0;
    spare(holder.previous);
    holder.previous = nullptr;
    runListChanged = 1;
}

void CAudioProcessTerminalBase::mixCrossfade(CAudioModuleHolder& holder)
{
    // Values that changed during the fade wait for it to end: where it ends inside the block,
    // the next fade starts at that very sample rather than with the next block, so that a
    // ramp of changes is followed without gaps.
    const std::int64_t end = holder.fadeEnd();
    if (holder.refade && end < std::int64_t(blockLength))
        handOverFade(holder, std::int32_t(end));
    else
        mixFade(holder);
}

void CAudioProcessTerminalBase::mixFade(CAudioModuleHolder& holder)
{
    CAudioModule& newModule = *holder.module;
    CAudioModule& oldModule = *holder.previous;
    const std::int32_t n = std::int32_t(blockLength);
    for (std::int32_t j = 0; j < newModule.outputCount; ++j) {
        double* oldOut = takeBuffer(oldModule.outputs[j]);
        double* newOut = newModule.outputs[j].buffer;
        double* mixed = oldOut && newOut ? newModule.newBuffer() : nullptr;
        if (mixed) {
            mixOutput(mixed, oldOut, newOut, n, holder.delay, holder.remaining, holder.oscillators[j]);
            releaseAudioBuffer(newOut);
            newModule.outputs[j].buffer = mixed;
        }
        releaseIfAny(oldOut);
    }
    advanceFade(holder, n);
}

void CAudioProcessTerminalBase::advanceFade(CAudioModuleHolder& holder, std::int32_t n)
{
    const std::int32_t delayed = std::clamp(holder.delay, 0, n);
    holder.delay -= delayed;
    holder.remaining -= std::min(holder.remaining, n - delayed);
    // The fade has run its time: the next update lets the old instance go. (Counting the
    // mixed samples here stands in for a process timer, which a layout change or reset
    // could leave pending for a holder that no longer fades, or no longer exists.)
    if (!holder.done && holder.delay <= 0 && holder.remaining <= 0) {
        holder.done = 1;
        requestUpdate();
    }
}

void CAudioProcessTerminalBase::handOverFade(CAudioModuleHolder& holder, std::int32_t end)
{
    // One mix per output: up to `end` the ending fade, from there the next one, from the
    // instance that faded in to a fresh one with the latest values. The previous instance ran
    // up to `end` and the fresh one runs from there, so the block costs what a block of one
    // fade does. The buffers are taken from the instances first: the one that faded in may go
    // back to the spares when no fade follows, and nothing is read from it after.
    const std::int32_t n = std::int32_t(blockLength);
    const std::int32_t outputCount = holder.module->outputCount;
    double* faded[CAudioModule::kMaxOutputs];
    double* mixed[CAudioModule::kMaxOutputs];
    for (std::int32_t j = 0; j < outputCount; ++j) {
        faded[j] = takeBuffer(holder.module->outputs[j]);
        double* fadingOut = takeBuffer(holder.previous->outputs[j]);
        mixed[j] = faded[j] && fadingOut ? holder.module->newBuffer() : nullptr;
        if (mixed[j])
            mixOutput(mixed[j], fadingOut, faded[j], end, holder.delay, holder.remaining, holder.oscillators[j]);
        releaseIfAny(fadingOut);
    }

    holder.refade = 0;
    if (!startCrossfade(holder)) {
        // No fade follows (the instances' outputs differ, or there is nothing to mix with): the
        // holder's instance runs the block with the latest values and its block stands; the
        // holder leaves the list of fades at the next update.
        for (std::int32_t j = 0; j < outputCount; ++j) {
            releaseIfAny(faded[j]);
            releaseIfAny(mixed[j]);
        }
        holder.module->blockLength = blockLength;
        holder.module->process();
        holder.done = 1;
        requestUpdate();
    } else {
        CAudioModule& fresh = *holder.module;
        fresh.runStart = std::uint32_t(end);
        fresh.blockLength = std::uint32_t(n - end);
        fresh.process();
        fresh.runStart = 0;
        for (std::int32_t j = 0; j < outputCount; ++j) {
            double* freshOut = takeBuffer(fresh.outputs[j]);
            if (!mixed[j]) {
                // Without a mix (no memory for it, or an instance gave no output) the
                // instance that faded in is heard alone, as in any fading block.
                fresh.outputs[j].buffer = faded[j];
                releaseIfAny(freshOut);
                continue;
            }
            if (freshOut)
                mixOutput(mixed[j] + end, faded[j] + end, freshOut, n - end, holder.delay, holder.remaining,
                          holder.oscillators[j]);
            else
                std::memcpy(mixed[j] + end, faded[j] + end, sizeof(double) * std::size_t(n - end));
            releaseAudioBuffer(faded[j]);
            releaseIfAny(freshOut);
            fresh.outputs[j].buffer = mixed[j];
        }
        advanceFade(holder, n - end);
    }
    // What the next update would republish is needed now for this block's delivery.
    rebuildChangedLists();
    if (outputLayoutChanged)
        requestUpdate();
}

void CAudioProcessTerminalBase::finishFades()
{
    for (std::int32_t i = 0; i < fadingCount;) {
        CAudioModuleHolder& holder = *fading[i];
        bool stays = !holder.done;
        if (holder.done && holder.refade) {
            stays = startCrossfade(holder);
        } else if (holder.done) {
            endFade(holder);
        }
        if (stays) {
            ++i;
            continue;
        }
        std::copy(fading.data() + i + 1, fading.data() + fadingCount, fading.data() + i);
        --fadingCount;
    }
}

void CAudioProcessTerminalBase::cancelFades()
{
    for (std::int32_t i = 0; i < fadingCount; ++i) {
        CAudioModuleHolder& holder = *fading[i];
        holder.fading = 0;
        holder.done = 0;
        holder.refade = 0;
        holder.oscillatorCount = 0;
        spare(holder.previous);
        holder.previous = nullptr;
    }
    fadingCount = 0;
    runListChanged = 1;
}

} // namespace zel
