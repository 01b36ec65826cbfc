#include "UI/UIParamCreators.h"

#include "UI/ParamBridge.h"
#include "UI/ParamGroupSelector.h"
#include "UI/UIParam.h"
#include "UI/ValueList.h"

namespace zel {

const CCreatorTableRecord uiParamCreators[] = {
    { "ui:param-bridge", CParamBridge::create, CParamBridge::initClassInfo },
    { "ui:param-group-selector", CParamGroupSelector::create, CParamGroupSelector::initClassInfo },
    { "ui:ui-param", CUIParam::create, CUIParam::initClassInfo },
    { "ui:value-list-manual", CValueList::create, CValueList::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
