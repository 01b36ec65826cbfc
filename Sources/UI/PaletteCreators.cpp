#include "UI/PaletteCreators.h"

#include "Other/DynamicColor.h"
#include "UI/DynamicPalette.h"
#include "UI/Style.h"

namespace zel {

const CCreatorTableRecord paletteCreators[] = {
    { "ui:dynamic-palette", CDynamicPalette::create, CObject::initClassInfo },
    { "ui:dynamic-color", CDynamicColor::create, CDynamicColor::initClassInfo },
    { "ui:color-swatch", CColorSwatch::create, CObject::initClassInfo },
    { "ui:style", CStyle::create, CStyle::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
