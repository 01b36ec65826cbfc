#include "UI/Palette/PaletteCreators.h"

#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Palette/Style.h"

namespace zel {

const CCreatorTableRecord paletteCreators[] = {
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:dynamic-color", CDynamicColor::create, CDynamicColor::initClassInfo },
    { "ui:color-swatch", CColorSwatch::create, CObject::initClassInfo },
    { "ui:style", CStyle::create, CStyle::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
