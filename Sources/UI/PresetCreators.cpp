#include "UI/PresetCreators.h"

#include "UI/CPluginControl.h"
#include "UI/DynListPresets.h"

namespace zel {

const CCreatorTableRecord presetCreators[] = {
    { "ui:dynlist-presets", CDynListPresets::create, CDynListPresets::initClassInfo },
    { "ui:plugin-control", CPluginControl::create, CPluginControl::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
