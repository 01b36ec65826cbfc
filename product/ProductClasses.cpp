#include "ProductClasses.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/Processes/ModBypass.h"
#include "Audio/Processes/ModGain.h"
#include "Audio/Processes/ModMeter.h"
#include "Audio/Processes/ModNode.h"
#include "Audio/Processes/ModPlinkar.h"
#include "Audio/Processes/ModPlinkarMeter.h"
#include "Core/AttrDoubler.h"
#include "Core/Object.h"
#include "Core/SharedAttribute.h"
#include "Core/TimerQueued.h"
#include "Other/AudioInterfaceBase.h"
#include "Other/AudioInterfaceClient.h"
#include "Other/LinkTransportUni.h"
#include "UI/UIEventBridge.h"

namespace zel {

namespace {

// The class tags, spread over the eight tables in turn in ascending text order. Which table
// holds a tag matters only when a tag is registered twice: the rest of that table is then
// skipped. Tags of plain objects share CObject's create function.
constexpr CCreatorTableRecord kEnd { "", nullptr, nullptr };

const CCreatorTableRecord table1[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "audio:modBypass", CModBypassDef::create, CObject::initClassInfo },
    { "audio:param-registry", CAudioParamRegistry::create, CObject::initClassInfo },
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table2[] = {
    { "audio:modGain", CModGainDef::create, CObject::initClassInfo },
    { "audio:param-remap", CAudioParamRemapDef::create, CObject::initClassInfo },
    { "core:shared-attribute", CSharedAttribute::create, CSharedAttribute::initClassInfo },
    { "ui:param-data", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table3[] = {
    { "audio:modMeter", CModMeterDef::create, CObject::initClassInfo },
    { "audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "ui:state-data", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table4[] = {
    { "audio:modNode", CModNodeDef::create, CObject::initClassInfo },
    { "audio:modPlinkar", CModPlinkarDef::create, CObject::initClassInfo },
    { "audio:process-bypass-state", CAudioProcessBypassStateDef::create, CObject::initClassInfo },
    { "ui:textview-p", CObject::createPlain, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table5[] = {
    { "audio:modOutput", CModOutputDef::create, CObject::initClassInfo },
    { "audio:modPlinkarMeter", CModPlinkarMeterDef::create, CObject::initClassInfo },
    { "audio:process-def", CAudioProcessDef::create, CObject::initClassInfo },
    { "audio:process-link", CAudioProcessLinkDef::create, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table6[] = {
    { "audio:interface-base", CAudioInterfaceBase::create, CAudioInterfaceBase::initClassInfo },
    { "audio:interface-client", CAudioInterfaceClient::create, CAudioInterfaceClient::initClassInfo },
    { "audio:param-alloc", CAudioParamAllocDef::create, CObject::initClassInfo },
    { "audio:viz-collector", CAudioVizCollector::create, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table7[] = {
    { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    kEnd,
};
const CCreatorTableRecord table8[] = {
    { "audio:param-filter-bypass-group-solo", CAudioParamFilterBypassGroupSoloDef::create, CObject::initClassInfo },
    { "core:attr-doubler", CAttrDoubler::create, CAttrDoubler::initClassInfo },
    { "other:param-interface-base-connector-uni", CParamInterfaceBaseConnectorUni::create, CObject::initClassInfo },
    { "other:param-interface-client-connector-uni", CParamInterfaceClientConnectorUni::create,
      CParamInterfaceClientConnectorUni::initClassInfo },
    kEnd,
};

} // namespace

const CCreatorTableRecord* const productCreatorTables[kProductCreatorTableCount] = {
    table1, table2, table3, table4, table5, table6, table7, table8,
};

} // namespace zel
