/*
 * Holds the product's own creator table and the list of every creator table that the module's
 * start-up passes to moduleInit when the host loads the library. Each record gives a class tag,
 * the function that makes an object of it and the function that sets up its class info. Tags of
 * plain objects share CObject::createPlain, and several classes with their own create function
 * still use CObject::initClassInfo. The table ends with an empty tag and two null pointers, and it
 * is the last entry of productCreatorTables, after all the subsystem tables.
 */
#include "ProductClasses.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/Converters/AudioParamCreators.h"
#include "Audio/Processes/AudioGraphCreators.h"
#include "Audio/Processes/ModuleCreators.h"
#include "Audio/Wrapper/AudioWrapperCreators.h"
#include "Core/AttrDoubler.h"
#include "Core/Object.h"
#include "Core/SharedAttribute.h"
#include "Core/TimerQueued.h"
#include "Other/AudioInterfaceBase.h"
#include "Other/AudioInterfaceClient.h"
#include "Other/LinkCreators.h"
#include "UI/Binding/UIParamCreators.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Meters/MeterCreators.h"
#include "UI/Palette/PaletteCreators.h"
#include "UI/Presets/PresetCreators.h"
#include "UI/Resources/ResourceCreators.h"
#include "UI/Views/ViewCreators.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/UIEventBridge.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel {

namespace {

// The classes without a subsystem table: the instance's parameter and link objects, the core
// helpers, and the tags of plain objects, which share CObject's create function.
const CCreatorTableRecord productCreators[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "audio:interface-base", CAudioInterfaceBase::create, CAudioInterfaceBase::initClassInfo },
    { "audio:interface-client", CAudioInterfaceClient::create, CAudioInterfaceClient::initClassInfo },
    { "audio:param-alloc", CAudioParamAllocDef::create, CObject::initClassInfo },
    { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
    { "audio:param-filter-bypass-group-solo", CAudioParamFilterBypassGroupSoloDef::create, CObject::initClassInfo },
    { "audio:param-registry", CAudioParamRegistry::create, CObject::initClassInfo },
    { "audio:param-remap", CAudioParamRemapDef::create, CObject::initClassInfo },
    { "audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::initClassInfo },
    { "core:attr-doubler", CAttrDoubler::create, CAttrDoubler::initClassInfo },
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "core:shared-attribute", CSharedAttribute::create, CSharedAttribute::initClassInfo },
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "ui:global-settings", CGlobalSettings::create, CGlobalSettings::initClassInfo },
    { "ui:interval-timer", CIntervalTimer::create, CIntervalTimer::initClassInfo },
    { "ui:param-data", CObject::createPlain, CObject::initClassInfo },
    { "ui:state-data", CObject::createPlain, CObject::initClassInfo },
    { "ui:textview-p", CObject::createPlain, CObject::initClassInfo },
    { "ui:ui-event-bridge", CStdEventBridge::create, CObject::initClassInfo },
    { "ui:update-timer", CUpdateTimer::create, CUpdateTimer::initClassInfo },
    { "ui:update-timer-group", CUpdateTimerGroup::create, CUpdateTimerGroup::initClassInfo },
    { "ui:window-shared-data", CWindowSharedData::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

// Brace initialisation with fewer than kProductCreatorTableCount entries would leave the remaining
// slots null, and more entries would not compile, so the count and this list must change together.
// The subsystems' tables come first and the product's own table comes last.
const CCreatorTableRecord* const productCreatorTables[kProductCreatorTableCount] = {
    audioParamCreators, audioGraphCreators, audioModuleCreators, linkCreators, audioWrapperCreators,
    graphicsResourceCreators, uiParamCreators, viewCreators, controlCreators, paletteCreators, meterCreators,
    presetCreators, productCreators,
};

} // namespace zel
