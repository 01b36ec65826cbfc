#include "Audio/Processes/AudioGraphCreators.h"

#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Audio/Processes/ModNode.h"

namespace zel {

const CCreatorTableRecord audioGraphCreators[] = {
    { "audio:modNode", CModNodeDef::create, CObject::initClassInfo },
    { "audio:modOutput", CModOutputDef::create, CObject::initClassInfo },
    { "audio:process-bypass-state", CAudioProcessBypassStateDef::create, CObject::initClassInfo },
    { "audio:process-def", CAudioProcessDef::create, CObject::initClassInfo },
    { "audio:process-link", CAudioProcessLinkDef::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
