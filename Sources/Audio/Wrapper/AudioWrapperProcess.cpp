// Block processing: timed events, chunks of at most 512 samples, the conversion of host
// samples to and from the graph's double buffers, the denormal noise, the idle tick, the
// channel configuration, the latency hand-shake and the host context.

#include "Audio/Wrapper/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/DenormNoise.h"
#include "Audio/Processes/ModNode.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Audio/Wrapper/AudioWrapperFpu.h"
#include "Core/Log.h"
#include "Other/LinkTransport.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zel {

namespace {

// Sample `index` of a host buffer of floats or doubles.
double readSample(const void* base, bool is64Bit, std::int64_t index) noexcept
{
    return is64Bit ? static_cast<const double*>(base)[index] : double(static_cast<const float*>(base)[index]);
}

void writeSample(void* base, bool is64Bit, std::int64_t index, double value) noexcept
{
    if (is64Bit)
        static_cast<double*>(base)[index] = value;
    else
        static_cast<float*>(base)[index] = float(value);
}

// Where channel c of a host bus lives: its base pointer (null when the host gave none), the
// distance between its samples and the index of its first sample.
struct CChannelView {
    void* base = nullptr;
    std::int64_t stride = 1;
    std::int64_t first = 0;
};

CChannelView viewOf(const CAudioHostBus& bus, std::int32_t c) noexcept
{
    CChannelView view;
    if (!bus.channels || c >= bus.channelCount)
        return view;
    if (bus.isInterleaved) {
        view.base = bus.channels[0];
        view.stride = bus.channelCount;
        view.first = c;
    } else {
        view.base = bus.channels[c];
    }
    return view;
}

// Whether the first `channels` channels of an input bus are silent for n samples: flagged
// by the host, not passed, or all exactly zero.
bool isSilent(const CAudioHostBus& bus, std::int32_t channels, std::int32_t n) noexcept
{
    for (std::int32_t c = 0; c < channels; ++c) {
        if (c < 64 && (bus.silenceFlags >> c & 1))
            continue;
        const CChannelView view = viewOf(bus, c);
        if (!view.base)
            continue;
        std::int64_t at = view.first;
        for (std::int32_t i = 0; i < n; ++i, at += view.stride)
            if (readSample(view.base, bus.is64Bit, at) != 0.0)
                return false;
    }
    return true;
}

// Zeros n samples of channel ch of a host bus from position offset on.
void writeSilence(const CAudioHostBus& bus, std::int32_t ch, std::int32_t offset, std::int32_t n) noexcept
{
    const CChannelView view = viewOf(bus, ch);
    if (!view.base)
        return;
    std::int64_t at = std::int64_t(offset) * view.stride + view.first;
    for (std::int32_t i = 0; i < n; ++i, at += view.stride)
        writeSample(view.base, bus.is64Bit, at, 0.0);
}

} // namespace

// --- Events

bool CAudioWrapper::queueEvent(const CAudioEvent& event) noexcept
{
    if (eventCount >= kEventCapacity) {
        droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    events[eventCount++] = event;
    return true;
}

void CAudioWrapper::sortEvents() noexcept
{
    // Insertion sort: stable, so that of two events at one offset the later one wins, and
    // nearly linear on the host's per-parameter runs, which arrive sorted.
    for (std::int32_t i = 1; i < eventCount; ++i) {
        const CAudioEvent event = events[i];
        std::int32_t j = i;
        for (; j > 0 && events[j - 1].offset > event.offset; --j)
            events[j] = events[j - 1];
        events[j] = event;
    }
    eventCursor = 0;
    position = 0;
}

std::int32_t CAudioWrapper::dispatchDueEvents(std::int32_t chunk, bool& dispatched)
{
    for (; eventCursor < eventCount; ++eventCursor) {
        const CAudioEvent& event = events[eventCursor];
        if (event.offset > position && !changesNothing(event))
            return std::min(chunk, event.offset - position);
        if (event.type == CAudioEvent::kParam) {
            handleParamEvent(event);
            dispatched = true;
        } else if (event.type == CAudioEvent::kMidi) {
            handleMidiEvent(event);
            dispatched = true;
        }
    }
    return chunk;
}

bool CAudioWrapper::changesNothing(const CAudioEvent& event) const noexcept
{
    // Hosts that play automation send the values in force anywhere in a block.
    const CAudioExtParam* extParam = event.type == CAudioEvent::kParam ? getExtParam(event.index) : nullptr;
    return extParam && extParam->showsValue(event.value);
}

void CAudioWrapper::handleMidiEvent(const CAudioEvent&) {}

void CAudioWrapper::handleParamEvent(const CAudioEvent& event)
{
    CAudioExtParam* extParam = getExtParam(event.index);
    if (!extParam)
        return;
    // The editor may hold the parameter for a long operation (a preset, an undo): the value
    // then waits for the next chunk instead of the audio thread waiting for the editor.
    CPendingHostValue& slot = pendingHostValues[event.index];
    slot.pending = !extParam->trySetNormalizedValue(event.value);
    slot.value = event.value;
    anyPendingHostValue = anyPendingHostValue || slot.pending;
}

void CAudioWrapper::retryPendingHostValues()
{
    anyPendingHostValue = false;
    for (std::int32_t i = 0; i < pendingHostValues.count(); ++i) {
        CPendingHostValue& slot = pendingHostValues[i];
        if (slot.pending)
            slot.pending = !getExtParam(i)->trySetNormalizedValue(slot.value);
        anyPendingHostValue = anyPendingHostValue || slot.pending;
    }
}

// --- Blocks

bool CAudioWrapper::process(const CAudioHostBlock& block)
{
    CFlushDenormalsScope flush;
    const CNoFileLogScope audioThread;
    // Graphs that could not be built never run: the block's events take effect, its output
    // is silent.
    const bool graphsRun = areGraphsBuilt();
    if (graphsRun && isIOChanged())
        configureIO();

    std::int32_t mainCount, chainCount, outCount, latencyBefore;
    double sampleRate;
    {
        CSpinLockGuard guard(env->getLock());
        mainCount = inputCount - sidechainCount;
        chainCount = sidechainCount;
        outCount = outputCount;
        latencyBefore = env->getLatency();
        sampleRate = env->getSampleRate();
    }
    sortEvents();

    if (block.sampleCount <= 0) {
        // No audio: the block's parameter changes still take effect, so that they do not pile
        // up while a host flushes parameters only.
        applyEventsAtOnce(false, 0);
        eventCount = 0;
        return false;
    }

    if (!graphsRun || mayRest(block, mainCount, chainCount, latencyBefore, sampleRate)) {
        applyEventsAtOnce(true, block.sampleCount);
        for (std::int32_t ch = 0; ch < block.output.channelCount; ++ch)
            writeSilence(block.output, ch, 0, block.sampleCount);
        {
            CSpinLockGuard guard(env->getLock());
            env->advanceTime(block.sampleCount / sampleRate);
        }
        finishBlock(latencyBefore);
        return true;
    }

    std::int32_t remaining = block.sampleCount;
    std::int32_t done = 0;
    bool first = true;
    while (remaining > 0) {
        bool dispatched = false;
        if (anyPendingHostValue) {
            retryPendingHostValues();
            dispatched = true;
        }
        const std::int32_t chunk = dispatchDueEvents(std::min(remaining, kMaxChunk), dispatched);
        if (dispatched || first)
            updateBlock(first, chunk);
        first = false;

        convertInput(block.input, mainCount, chunk, done, 0);
        if (chainCount > 0)
            convertInput(block.sidechain, chainCount, chunk, done, mainCount);
        mainPorts->blockLength = std::uint32_t(chunk);
        mainGraph->process();
        convertOutput(block.output, outCount, chunk, done);
        if (buildFaults.count() > 0) {
            // A rebuild inside the block failed: no half-built graph runs, not even for the
            // rest of this block. The main thread says why.
            graphsBuilt.store(false, std::memory_order_release);
            for (std::int32_t ch = 0; ch < block.output.channelCount; ++ch)
                writeSilence(block.output, ch, 0, block.sampleCount);
            finishBlock(latencyBefore);
            return true;
        }

        position += chunk;
        done += chunk;
        remaining -= chunk;
        CSpinLockGuard guard(env->getLock());
        env->advanceTime(chunk / sampleRate);
    }
    finishBlock(latencyBefore);
    return false;
}

bool CAudioWrapper::mayRest(const CAudioHostBlock& block, std::int32_t mainCount, std::int32_t chainCount,
                            std::int32_t latency, double sampleRate) noexcept
{
    if (!isSilent(block.input, mainCount, block.sampleCount)
        || (chainCount > 0 && !isSilent(block.sidechain, chainCount, block.sampleCount))) {
        silentSamples = 0;
        return false;
    }
    const std::int64_t before = silentSamples;
    silentSamples += block.sampleCount;
    const auto tail = std::int64_t(tailSeconds * sampleRate + 0.5);
    return before >= std::int64_t(std::max(latency, 0)) + tail;
}

void CAudioWrapper::applyEventsAtOnce(bool firstOfBlock, std::int32_t length)
{
    bool dispatched = false;
    if (anyPendingHostValue)
        retryPendingHostValues();
    position = std::numeric_limits<std::int32_t>::max();
    dispatchDueEvents(0, dispatched);
    updateBlock(firstOfBlock, length);
}

void CAudioWrapper::processIdle()
{
    if (isIOChanged())
        configureIO();
    std::int32_t inputs, latencyBefore;
    double sampleRate;
    {
        CSpinLockGuard guard(env->getLock());
        inputs = inputCount;
        latencyBefore = env->getLatency();
        sampleRate = env->getSampleRate();
    }
    sortEvents();
    bool dispatched = false;
    dispatchDueEvents(1, dispatched);
    updateBlock(true, 1);

    for (std::int32_t c = 0; c < inputs; ++c) {
        CAudioChannel* record = mainPorts->find(c);
        double* buffer = record ? allocAudioBuffer(pool, std::int32_t(sizeof(double))) : nullptr;
        if (buffer)
            buffer[0] = 0.0;
        if (record)
            record->buffer = buffer;
    }
    mainPorts->blockLength = 1;
    mainGraph->process();
    outputGraph->gatherInputs();
    outputGraph->releaseInputs();
    {
        CSpinLockGuard guard(env->getLock());
        env->advanceTime(1.0 / sampleRate);
    }
    finishBlock(latencyBefore);
}

void CAudioWrapper::finishBlock(std::int32_t latencyBefore)
{
    {
        CSpinLockGuard guard(env->getLock());
        const std::int32_t latency = env->getLatency();
        if (hostLatency == kNoHostLatency) {
            // The first tick's latency is the one the plug-in starts with: no change to show.
            hostLatency = latency;
        } else if (latency != latencyBefore) {
            // Decided under the lock that acknowledgeLatency takes, so that a host reading
            // the new latency during this block is not told of it again.
            latencyAcknowledged.store(latency == hostLatency, std::memory_order_release);
            latencyFlagPending.store(true, std::memory_order_release);
        }
    }
    if (latencyFlagPending.load(std::memory_order_acquire))
        publishLatencyFlag();
    // Events the block did not reach are dropped.
    eventCount = 0;
}

void CAudioWrapper::updateBlock(bool first, std::int32_t chunk)
{
    if (first) {
        CSpinLockGuard guard(env->getLock());
        env->setVizTime(env->getTime() + chunk / env->getSampleRate());
        env->setVizFrameRate(env->getRequestedVizFrameRate());
        vizCollector->takeBlockChanges(vizChanges);
    }
    paramCollector->takeQueuedChanges(audioChanges);
    if (first)
        vizCollector->update(vizChanges);
    CAudioParamCollector::processQueuedChanges(audioChanges);
    audioChanges.clear();
}

// --- Samples

void CAudioWrapper::fillNoise(double* out, std::int32_t n) noexcept
{
    fillDenormNoise(noise, out, n);
}

void CAudioWrapper::addNoise(double* out, std::int32_t n) noexcept
{
    generateDenormNoise(noise, n, [out](std::int32_t i, double v) { out[i] += v; });
}

void CAudioWrapper::convertInput(const CAudioHostBus& bus, std::int32_t channels, std::int32_t chunk,
                                 std::int32_t offset, std::int32_t firstPort)
{
    for (std::int32_t c = 0; c < channels; ++c) {
        CAudioChannel* record = mainPorts->find(firstPort + c);
        if (!record)
            continue;
        double* buffer = allocAudioBuffer(pool, chunk * std::int32_t(sizeof(double)));
        record->buffer = buffer;
        if (!buffer)
            continue;
        // Channels the host did not pass read as silence.
        const CChannelView view = viewOf(bus, c);
        if (!view.base) {
            if (useDenorm)
                fillNoise(buffer, chunk);
            else
                std::memset(buffer, 0, sizeof(double) * std::size_t(chunk));
            continue;
        }
        std::int64_t at = std::int64_t(offset) * view.stride + view.first;
        for (std::int32_t i = 0; i < chunk; ++i, at += view.stride)
            buffer[i] = readSample(view.base, bus.is64Bit, at);
        if (useDenorm)
            addNoise(buffer, chunk);
    }
}

void CAudioWrapper::convertOutput(const CAudioHostBus& bus, std::int32_t channels, std::int32_t chunk,
                                  std::int32_t offset)
{
    bool filled[kMaxChannels] = {};
    outputGraph->gatherInputs();
    if (const CAudioPort* port = outputGraph->findPort(0)) {
        for (std::uint32_t m = 0; m < port->channelCount; ++m) {
            const std::int32_t ch = port->channels[m].channel;
            const CAudioChannel* input = port->inputChannels[m];
            // The first entry of a channel fills it; later ones add nothing.
            if (ch < 0 || ch >= channels || filled[ch] || !input || !input->buffer)
                continue;
            filled[ch] = true;
            const CChannelView view = viewOf(bus, ch);
            if (!view.base)
                continue;
            std::int64_t at = std::int64_t(offset) * view.stride + view.first;
            for (std::int32_t i = 0; i < chunk; ++i, at += view.stride)
                writeSample(view.base, bus.is64Bit, at, input->buffer[i]);
        }
    }
    outputGraph->releaseInputs();

    // Channels the graph left unfilled, and host channels beyond the layout, are silent.
    for (std::int32_t ch = 0; ch < bus.channelCount; ++ch)
        if (ch >= channels || !filled[ch])
            writeSilence(bus, ch, offset, chunk);
}

// --- Channel configuration

void CAudioWrapper::setChannelCounts(std::int32_t mainInputs, std::int32_t sidechainInputs, std::int32_t outputs)
{
    const std::int32_t mainIn = std::clamp(mainInputs, 0, kMaxChannels);
    const std::int32_t chain = std::clamp(sidechainInputs, 0, kMaxChannels - mainIn);
    const std::int32_t out = std::clamp(outputs, 0, kMaxChannels);
    CSpinLockGuard guard(env->getLock());
    if (inputCount == mainIn + chain && sidechainCount == chain && outputCount == out)
        return;
    inputCount = mainIn + chain;
    sidechainCount = chain;
    outputCount = out;
    ioChanged = true;
}

bool CAudioWrapper::isIOChanged()
{
    CSpinLockGuard guard(env->getLock());
    return ioChanged;
}

void CAudioWrapper::configureIO()
{
    std::int32_t inputs;
    double sampleRate;
    {
        CSpinLockGuard guard(env->getLock());
        if (!ioChanged)
            return;
        ioChanged = false;
        inputs = inputCount;
        sampleRate = env->getSampleRate();
    }
    interfaceBase->sendIOChannelCounts(kAllClients);
    CAudioChannel layout[kMaxChannels];
    for (std::int32_t i = 0; i < inputs; ++i)
        layout[i] = { i, 0, 0, 0, nullptr, nullptr };
    setPortLayout(mainPorts, layout, inputs, sampleRate);
}

// --- Latency

void CAudioWrapper::publishLatencyFlag()
{
    // Audio thread: a busy parameter is tried again after the next block.
    CAudioParamLock lock;
    if (!lock.tryAcquire(*latencyChangeParam))
        return;
    latencyChangeParam->setValue(0, this, &lock, latencyAcknowledged.load(std::memory_order_acquire) ? 0.0 : 1.0);
    latencyFlagPending.store(false, std::memory_order_release);
}

void CAudioWrapper::acknowledgeLatency()
{
    bool wasAcknowledged;
    {
        CSpinLockGuard guard(env->getLock());
        hostLatency = env->getLatency();
        wasAcknowledged = latencyAcknowledged.exchange(true, std::memory_order_acq_rel);
    }
    if (wasAcknowledged)
        return;
    latencyFlagPending.store(false, std::memory_order_release);
    setParamValue(latencyChangeParam, 0.0);
}

std::int32_t CAudioWrapper::getLatencySamples()
{
    acknowledgeLatency();
    CSpinLockGuard guard(env->getLock());
    return env->getLatency();
}

std::uint32_t CAudioWrapper::getTailSamples()
{
    return std::uint32_t(tailSeconds * getSampleRate() + 0.5);
}

// --- Host context

void CAudioWrapper::setParamValue(CAudioParam* param, double value) { param->setValue(0, this, nullptr, value); }

void CAudioWrapper::setSampleRate(double sampleRate)
{
    {
        CSpinLockGuard guard(env->getLock());
        if (env->getSampleRate() == sampleRate)
            return;
        env->setSampleRate(sampleRate);
        ioChanged = true;
    }
    interfaceBase->sendSampleRate(kAllClients);
}

void CAudioWrapper::setOffline(bool isOffline)
{
    if (offline == isOffline)
        return;
    offline = isOffline;
    setParamValue(offlineParam, isOffline ? 1.0 : 0.0);
    setupOversampling(isOffline);
}

void CAudioWrapper::setHostTempo(double bpm)
{
    if (!useHostBpm || hostTempo == bpm)
        return;
    hostTempo = bpm;
    setParamValue(hostBpmParam, bpm);
}

void CAudioWrapper::setHostRecording(bool recording)
{
    if (!useHostRecording || hostRecording == recording)
        return;
    hostRecording = recording;
    setParamValue(hostRecParam, recording ? 1.0 : 0.0);
}

} // namespace zel
