#include "UI/Presets/PresetCreators.h"

#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/DynListPresets.h"

namespace zel {

const CCreatorTableRecord presetCreators[] = {
    { "ui:dynlist-presets", CDynListPresets::create, CDynListPresets::initClassInfo },
    { "ui:plugin-control", CPluginControl::create, CPluginControl::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
