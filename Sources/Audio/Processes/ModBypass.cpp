#include "Audio/Processes/ModBypass.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/ModGain.h"

namespace zel {

namespace {

// Whether any group of a solo storage is soloed, and whether `own` is. A group counts when
// its first value is not below 0.5 (NaN included).
void readSolo(const CAudioParamStorage* storage, std::int32_t own, bool& any, bool& ownSoloed)
{
    any = false;
    ownSoloed = false;
    if (!storage || !storage->isInitialised())
        return;
    for (std::int32_t g = 0; g < storage->getGroupCount(); ++g) {
        const double* values = storage->getValues(g);
        if (storage->getElementCount(g) < 1 || !values || values[0] < 0.5)
            continue;
        any = true;
        if (g == own)
            ownSoloed = true;
    }
}

} // namespace

void CModBypassModule::registerParams()
{
    registerParam(0, enable);
    registerParam(1, groupSolo);
}

void CModBypassModule::init()
{
    noise = seedNoise();
}

void CModBypassModule::update()
{
    if (fullUpdate)
        owner->findPortChannels(&dryChannel, inputs, 1, 1);

    // Without values the bypass is off; a NaN value engages it.
    passInput = enable.read(group, element, 0.0) < 0.5;
    mute = !passInput && !dryChannel;
    if (mute)
        return;
    bool any = false, own = false;
    readSolo(groupSolo.storage(), group, any, own);
    mute = any && !own;
    if (mute)
        passInput = false;
}

void CModBypassModule::process()
{
    if (inputCount < 1)
        return;
    if (passInput)
        passChannel(0, inputs[0]);
    else if (mute)
        outputNoise(0, noise);
    else
        passChannel(0, dryChannel);
}

CObject* CModBypassDef::create()
{
    return new CModBypassDef();
}

CAudioProcessBase* CModBypassDef::createProcessObject() const
{
    return new CModBypass();
}

} // namespace zel
