/*
 * Wires the clipper core into a channel module. `construct` initialises the core and wraps its
 * error. A full update sets every output's latency to the core's latency plus the input's, marks
 * the layout changed and resets the core. Every update passes hardness and residue to the core.
 * `process` runs the core over each block into a new buffer.
 */
#include "Audio/Processes/ModPlinkar.h"

#include "Core/Error.h"

namespace zel {

CError* CModPlinkarModule::construct()
{
    if (CError* error = core.init())
        return addError(error, ZEL_HERE);
    return nullptr;
}

void CModPlinkarModule::registerParams()
{
    registerParam(0, hardness);
    registerParam(1, residue);
}

void CModPlinkarModule::reset()
{
    core.reset();
}

void CModPlinkarModule::update()
{
    if (fullUpdate) {
        for (std::int32_t j = 0; j < outputCount; ++j)
            outputs[j].latency = core.latency() + inputLatency;
        owner->markOutputLayoutChanged();
        core.reset();
    }
    core.setControls(hardness.read(group, element, 1.0), residue.read(group, element, 0.0));
}

void CModPlinkarModule::process()
{
    if (inputCount < 1)
        return;
    const double* in = inputBuffer(0);
    double* out = in ? newBuffer() : nullptr;
    if (out)
        core.process(in, out, std::int32_t(blockLength));
    // Null when there is no input or no buffer.
    outputs[0].buffer = out;
}

CObject* CModPlinkarDef::create()
{
    return new CModPlinkarDef();
}

CAudioProcessBase* CModPlinkarDef::createProcessObject() const
{
    return new CModPlinkar();
}

} // namespace zel
