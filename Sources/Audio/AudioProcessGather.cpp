// Per block: the input layout, latency compensation, combining and the hand-over to
// pass-through links; and the release of the block's inputs.

#include "Audio/AudioProcessBase.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr std::uint32_t kDelaySegmentLength = 1024;
constexpr std::int32_t kDelaySegmentBytes = std::int32_t(kDelaySegmentLength * sizeof(double));

// Samples of the 15 ms fade of a latency delay line (also its minimum capacity).
std::uint32_t fadeLength(double sampleRate)
{
    return std::uint32_t(std::floor(0.015 * sampleRate + 0.5));
}

} // namespace

void CAudioProcessBase::gatherInputs()
{
    const CAudioPortState* first = feedList[0];
    blockLength = first ? first->blockLength : 0;

    if (changeCounter > 0 && rebuildLayout()) {
        layoutChanged = 1;
        forceAllChanged = 1;
        runUpdate();
    } else if (updatePending) {
        runUpdate();
    }

    for (CAudioLatencyDelay* const* delay = latencyDelayList.data(); *delay; ++delay)
        runLatencyDelay(**delay);

    // A record's feeds are the last unused ones of the slots: the list runs newest first.
    std::int32_t cursor = combineSlotCount;
    for (CAudioChannel* record = combineList; record; record = record->next) {
        cursor -= record->group;
        record->buffer = combine(combineSlots.data() + cursor, record->group);
    }

    handOver();
}

void CAudioProcessBase::handOver()
{
    for (const CForwardEntry* entry = forwardList.data(); entry->state; ++entry) {
        const CAudioPort& port = *entry->port;
        for (std::uint32_t m = 0; m < port.channelCount; ++m) {
            const CAudioChannel* record = port.inputChannels[m];
            CAudioChannel* target = entry->state->find(record->channel);
            if (!target || !record->buffer)
                continue;
            retainAudioBuffer(record->buffer);
            target->buffer = record->buffer;
        }
        entry->state->blockLength = blockLength;
    }
}

void CAudioProcessBase::releaseInputs()
{
    // Pointers are cleared as they are released: a feed that its producer leaves unwritten
    // in a later block then holds nothing that could be released twice.
    for (CAudioChannel* record = combineList; record; record = record->next) {
        if (record->buffer)
            releaseAudioBuffer(record->buffer);
        record->buffer = nullptr;
    }
    for (CAudioPortState* const* feed = feedList.data(); *feed; ++feed) {
        CAudioPortState& state = **feed;
        for (std::uint32_t i = 0; i < state.channelCount; ++i) {
            if (state.channels[i].buffer)
                releaseAudioBuffer(state.channels[i].buffer);
            state.channels[i].buffer = nullptr;
        }
    }
}

void CAudioProcessBase::prepareLayout()
{
    // The feeds carry no buffers here: the gather only rebuilds the layout and runs the update.
    gatherInputs();
    releaseInputs();
    setAsideDelayBuffers();
    prepareChildren();
}

void CAudioProcessBase::setAsideDelayBuffers()
{
    // A ring takes its segments from the pool as audio first reaches them, and a delayed
    // input that another holder shares takes a copy (runLatencyDelay). Each line counts once
    // per preparation, however often its process is prepared.
    const std::uint32_t round = pool ? pool->setAsideRound() : 0;
    if (round == 0)
        return;
    for (CAudioLatencyDelay* const* delay = latencyDelayList.data(); *delay; ++delay) {
        if ((*delay)->setAsideRound == round)
            continue;
        (*delay)->setAsideRound = round;
        pool->setAside(kDelaySegmentBytes, std::int32_t((*delay)->line.getSegmentCount()) + 1);
    }
}

void CAudioProcessBase::reset()
{
    for (CAudioLatencyDelay* const* delay = latencyDelayList.data(); *delay; ++delay)
        (*delay)->line.reset();
}

void CAudioProcessBase::runLatencyDelay(CAudioLatencyDelay& delay)
{
    double* samples = delay.record->buffer;
    if (!samples)
        return;
    const std::int32_t n = std::int32_t(blockLength);
    if (audioBufferHeader(samples).refCount == 1) {
        delay.line.process(samples, samples, n);
        return;
    }
    // Another holder still needs the undelayed samples. The copy comes from the class of the
    // ring segments, which preparation sets aside, so that a line wired in later finds one free
    // for any block up to a segment long.
    double* delayed = allocAudioBuffer(pool, std::max(n * std::int32_t(sizeof(double)), kDelaySegmentBytes));
    if (!delayed) {
        // Undelayed samples would be out of line with the other channels: this block has none.
        releaseAudioBuffer(samples);
        delay.record->buffer = nullptr;
        return;
    }
    delay.line.process(samples, delayed, n);
    releaseAudioBuffer(samples);
    delay.record->buffer = delayed;
}

double* CAudioProcessBase::combine(CAudioChannel* const* feeds, std::int32_t n)
{
    const std::int32_t mode = definition ? definition->getInputComboMode() : kComboSum;
    const std::int32_t length = std::int32_t(blockLength);
    const auto newBuffer = [&] { return allocAudioBuffer(pool, length * std::int32_t(sizeof(double))); };

    // Up to three buffers wait; a fourth folds all four into a temporary that waits alone.
    const double* pending[3] = {};
    std::int32_t pendingCount = 0;
    double* temporary = nullptr; // pending[0] when it is a result of folding
    std::int32_t present = 0;    // the average is over the feeds that wrote this block
    for (std::int32_t i = n - 1; i >= 0; --i) {
        const double* next = feeds[i]->buffer;
        if (!next)
            continue; // a producer that did not run in this block adds nothing
        ++present;
        if (pendingCount < 3) {
            pending[pendingCount++] = next;
            continue;
        }
        double* folded = newBuffer();
        if (!folded)
            return nullptr;
        const CAudioVectorOp op { length, 0.0, folded, pending[0], pending[1], pending[2], next };
        if (mode == kComboMax)
            vectorMax4(op);
        else
            vectorAdd4(op);
        if (temporary)
            releaseAudioBuffer(temporary);
        temporary = folded;
        pending[0] = folded;
        pendingCount = 1;
    }

    if (pendingCount == 0)
        return nullptr;
    double* result = nullptr;
    if (mode != kComboAverage && pendingCount == 1 && temporary) {
        result = temporary;
        temporary = nullptr;
    } else if ((result = newBuffer())) {
        const CAudioVectorOp op { length, 1.0 / double(present), result, pending[0], pending[1], pending[2], nullptr };
        if (mode == kComboAverage) {
            if (pendingCount == 1)
                vectorScale(op);
            else if (pendingCount == 2)
                vectorAdd2Scaled(op);
            else
                vectorAdd3Scaled(op);
        } else if (pendingCount == 1) {
            vectorCopy(op);
        } else if (mode == kComboMax) {
            if (pendingCount == 2)
                vectorMax2(op);
            else
                vectorMax3(op);
        } else {
            if (pendingCount == 2)
                vectorAdd2(op);
            else
                vectorAdd3(op);
        }
    }
    if (temporary)
        releaseAudioBuffer(temporary);
    return result;
}

bool CAudioProcessBase::rebuildLayout()
{
    changeCounter = 0;
    const double oldRate = inputSampleRate;
    const std::int32_t oldLatency = inputLatency;
    inputLatency = 0;
    combineList = nullptr;
    combineSlotCount = 0;

    bool portsChanged = false;
    bool firstFeed = true;
    for (std::int32_t i = 0; i < portCount;) {
        CAudioPort& port = *ports[i];
        if (port.index != 0 && port.feedCount == 0 && port.linkCount == 0) {
            destroyPort(i);
            portsChanged = true;
            continue;
        }
        if (rebuildPortLayout(port, firstFeed))
            portsChanged = true;
        ++i;
    }

    const bool rateChanged = oldRate != inputSampleRate;
    const bool latencyChanged = oldLatency != inputLatency;
    bool relinked = false;
    for (std::int32_t i = 0; i < portCount; ++i) {
        CAudioPort& port = *ports[i];
        for (std::uint32_t m = 0; m < port.channelCount; ++m)
            port.channels[m].latency = inputLatency;
        if (!rateChanged && !latencyChanged && port.changeCounter == 0)
            continue;
        port.changeCounter = 0;
        for (std::int32_t l = 0; l < port.linkCount; ++l)
            setPortLayout(port.links[l].state, port.channels, std::int32_t(port.channelCount), inputSampleRate);
        relinked = true;
    }
    if (relinked)
        rebuildForwardList();

    rebuildLatencyDelays(rateChanged);
    return rateChanged || portsChanged || latencyChanged;
}

bool CAudioProcessBase::rebuildPortLayout(CAudioPort& port, bool& firstFeed)
{
    // How many feeds provide each channel number (records of other groups do not count).
    std::int32_t feedsOf[CAudioPort::kMaxChannels] = {};
    for (std::int32_t f = 0; f < port.feedCount; ++f) {
        const CAudioPortState& feed = *port.feeds[f];
        if (firstFeed) {
            inputSampleRate = feed.sampleRate;
            firstFeed = false;
        }
        for (std::uint32_t r = 0; r < feed.channelCount; ++r) {
            const CAudioChannel& record = feed.channels[r];
            if (record.group != std::int32_t(feed.group))
                continue;
            if (record.latency > inputLatency)
                inputLatency = record.latency;
            ++feedsOf[record.channel];
        }
    }
    std::int32_t slotsNeeded = combineSlotCount;
    for (std::int32_t count : feedsOf)
        slotsNeeded += count >= 2 ? count : 0;
    // Without room to combine, a channel takes its first feed only.
    const bool canCombine = combineSlots.growToAtLeast(slotsNeeded);
    if (!canCombine)
        noteOutOfMemory();

    bool changed = false;
    std::uint32_t m = 0;
    for (std::int32_t k = 0; k < CAudioPort::kMaxChannels; ++k) {
        if (feedsOf[k] == 0)
            continue;
        CAudioChannel* firstRecord = nullptr;
        for (std::int32_t f = 0; f < port.feedCount; ++f) {
            CAudioPortState& feed = *port.feeds[f];
            for (std::uint32_t r = 0; r < feed.channelCount; ++r) {
                CAudioChannel& record = feed.channels[r];
                if (record.group != std::int32_t(feed.group) || record.channel != k)
                    continue;
                if (!firstRecord)
                    firstRecord = &record;
                if (feedsOf[k] >= 2 && canCombine)
                    combineSlots[combineSlotCount++] = &record;
            }
        }
        CAudioChannel& own = port.channels[m];
        if (own.channel != k || own.tag != firstRecord->tag) {
            ++port.changeCounter;
            changed = true;
        }
        own.channel = k;
        own.tag = firstRecord->tag;
        own.group = canCombine ? feedsOf[k] : 1;
        if (own.group == 1) {
            port.inputChannels[m] = firstRecord;
        } else {
            own.next = combineList;
            combineList = &own;
            port.inputChannels[m] = &own;
        }
        ++m;
    }
    if (m != port.channelCount) {
        for (std::uint32_t j = m; j < port.channelCount; ++j)
            port.channels[j].channel = -1;
        ++port.changeCounter;
        changed = true;
    }
    port.channelCount = m;
    return changed;
}

void CAudioProcessBase::rebuildLatencyDelays(bool fromScratch)
{
    const bool holdFirst = definition && definition->isCompInput();
    std::int32_t listCount = 0;
    for (std::int32_t p = 0; p < portCount; ++p) {
        CAudioPort& port = *ports[p];
        for (std::int32_t f = 0; f < port.feedCount; ++f) {
            CAudioPortState& feed = *port.feeds[f];
            std::int32_t used = 0;
            for (std::uint32_t r = 0; r < feed.channelCount; ++r) {
                CAudioChannel& record = feed.channels[r];
                const std::int32_t delay = inputLatency - record.latency;
                if (record.group != std::int32_t(feed.group) || delay <= 0)
                    continue;
                // Room for the entry and the list's terminator first. A channel whose line
                // cannot be had is not delayed, and the fault is noted.
                if (!latencyDelayList.growToHold(listCount + 1)
                    || (used >= feed.latencyDelayCount && !feed.latencyDelays.growToHold(used))) {
                    noteOutOfMemory();
                    break;
                }
                if (used >= feed.latencyDelayCount) {
                    feed.latencyDelays[used] = nullptr;
                    feed.latencyDelayCount = used + 1;
                }
                CAudioLatencyDelay*& entry = feed.latencyDelays[used];
                if (!entry || fromScratch) {
                    delete entry;
                    entry = new CAudioLatencyDelay();
                    if (entry) {
                        const std::uint32_t fade = fadeLength(inputSampleRate);
                        entry->line.setup(pool, kDelaySegmentLength, fade, fade, holdFirst);
                    }
                } else if (entry->channel != record.channel || entry->tag != record.tag) {
                    entry->line.reset();
                }
                if (entry)
                    entry->line.setDelay(std::uint32_t(delay));
                if (!entry || !entry->line.holdsItsDelays()) {
                    delete entry;
                    entry = nullptr;
                    noteOutOfMemory();
                    break;
                }
                entry->channel = record.channel;
                entry->tag = record.tag;
                entry->record = &record;
                latencyDelayList[listCount++] = entry;
                ++used;
            }
            for (std::int32_t j = used; j < feed.latencyDelayCount; ++j)
                delete feed.latencyDelays[j];
            feed.latencyDelayCount = used;
        }
    }
    latencyDelayList.growToHold(listCount);
    latencyDelayList[listCount] = nullptr;
}

} // namespace zel
