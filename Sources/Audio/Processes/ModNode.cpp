#include "Audio/Processes/ModNode.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioProcessEnv.h"

namespace zel {

CObject* CModNodeDef::create()
{
    return new CModNodeDef();
}

CAudioProcessBase* CModNodeDef::createProcessObject() const
{
    return new CModNode();
}

void CModNode::update()
{
    if (!layoutChanged)
        return;
    const CAudioPort& port = *getPort(0);
    CAudioChannel channels[CAudioPort::kMaxChannels];
    for (std::uint32_t m = 0; m < port.channelCount; ++m)
        channels[m] = { port.channels[m].channel, port.channels[m].tag, port.channels[m].latency, 0, nullptr, nullptr };
    setOutputLayout(channels, std::int32_t(port.channelCount), inputSampleRate);
}

void CModNode::process()
{
    gatherInputs();
    // Every destination gets each input buffer by one more reference; the input's own
    // reference goes with releaseInputs. Nothing is copied.
    const CAudioPort& port = *getPort(0);
    for (std::int32_t i = 0; i < getContextCount(); ++i) {
        CAudioPortState* state = getContextPortState(i);
        for (std::uint32_t m = 0; m < port.channelCount; ++m) {
            double* buffer = port.inputChannels[m]->buffer;
            CAudioChannel* target = state->find(port.channels[m].channel);
            if (!buffer || !target)
                continue;
            retainAudioBuffer(buffer);
            target->buffer = buffer;
        }
        state->blockLength = blockLength;
    }
    releaseInputs();
}

CObject* CModOutputDef::create()
{
    return new CModOutputDef();
}

CAudioProcessBase* CModOutputDef::createProcessObject() const
{
    return new CModOutput();
}

void CModOutput::update()
{
    if (!layoutChanged)
        return;
    // The output's input latency is the largest over everything that reaches it: the
    // latency of the whole graph, which the wrapper reports to the host.
    if (CAudioEnv* env = getEnvironment() ? getEnvironment()->audioEnv : nullptr) {
        CSpinLockGuard guard(env->getLock());
        env->setLatency(inputLatency);
    }
}

} // namespace zel
