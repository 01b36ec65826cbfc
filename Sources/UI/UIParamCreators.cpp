/*
 * Registers the UI parameter classes by tag: each record ties a type tag to the function that
 * creates an instance and to the function that fills its class info.
 */
#include "UI/UIParamCreators.h"

#include "UI/DynList.h"
#include "UI/MinMax.h"
#include "UI/ParamBridge.h"
#include "UI/ParamGroupSelector.h"
#include "UI/StateSwitch.h"
#include "UI/UIParam.h"
#include "UI/ValueList.h"
#include "UI/ValueListAudio.h"

namespace zel {

// Two tags fill their class info with CObject::initClassInfo. "ui:value-list" creates the audio
// variant, while "ui:value-list-manual" creates the plain CValueList. The last record has an empty
// tag and null functions.
const CCreatorTableRecord uiParamCreators[] = {
    { "ui:dynlist-value-list", CDynListValueList::create, CDynListValueList::initClassInfo },
    { "ui:dynlist-whats-new", CDynListWhatsNew::create, CObject::initClassInfo },
    { "ui:min-max", CMinMax::create, CMinMax::initClassInfo },
    { "ui:param-bridge", CParamBridge::create, CParamBridge::initClassInfo },
    { "ui:param-group-selector", CParamGroupSelector::create, CParamGroupSelector::initClassInfo },
    { "ui:state-switch", CStateSwitch::create, CObject::initClassInfo },
    { "ui:ui-param", CUIParam::create, CUIParam::initClassInfo },
    { "ui:value-list", CValueListAudio::create, CValueListAudio::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
