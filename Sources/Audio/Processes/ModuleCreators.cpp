/*
 * Registers the audio processing modules by name in a creator table, pairing each name with its
 * definition's create function and the shared class-info initialiser.
 */
#include "Audio/Processes/ModuleCreators.h"

#include "Audio/Processes/ModBypass.h"
#include "Audio/Processes/ModGain.h"
#include "Audio/Processes/ModMeter.h"
#include "Audio/Processes/ModPlinkar.h"
#include "Audio/Processes/ModPlinkarMeter.h"

namespace zel {

// The empty-named record with null functions closes the table; readers stop at it.
const CCreatorTableRecord audioModuleCreators[] = {
    { "audio:modBypass", CModBypassDef::create, CObject::initClassInfo },
    { "audio:modGain", CModGainDef::create, CObject::initClassInfo },
    { "audio:modMeter", CModMeterDef::create, CObject::initClassInfo },
    { "audio:modPlinkar", CModPlinkarDef::create, CObject::initClassInfo },
    { "audio:modPlinkarMeter", CModPlinkarMeterDef::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
