/*
 * Maps each parameter binding class tag to the function that creates an instance and the one that
 * fills its class info, so the application can build these elements by tag.
 */
#include "UI/Binding/UIParamCreators.h"

#include "UI/Binding/DynList.h"
#include "UI/Binding/MinMax.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/StateSwitch.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Binding/ValueListAudio.h"

namespace zel {

// "ui:dynlist-whats-new" and "ui:state-switch" take the base CObject class info, and
// "ui:value-list" builds the audio list while "ui:value-list-manual" builds the plain one. The
// record with an empty tag and null functions ends the table.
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
