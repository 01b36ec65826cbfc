#include "UI/Palette/Style.h"

#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"

namespace zel {

void CStyle::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "ui-flat-meters", CStyle, attrUiFlatMeters);
    ZEL_ATTR_HANDLER(info, "ui-shadows", CStyle, attrUiShadows);
    ZEL_ATTR_HANDLER(info, "ui-spotlight", CStyle, attrUiSpotlight);
    ZEL_ATTR_HANDLER(info, "ui-textures", CStyle, attrUiTextures);
    ZEL_EVENT_HANDLER(info, "palette-updated", CStyle, onPaletteUpdated);
}

CError* CStyle::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    palette.init(this, CString("ui.palette"), emptyString, nullptr, emptyString);
    palette.isRequired = true;
    palette.listen(CString("dynamic-palette-updated"), CString("palette-updated"));
    flatPanels.init(this, CString("ui.palette.FlatPanels"), emptyString, nullptr, emptyString);
    largerPanelBorder.init(this, CString("ui.palette.LargerPanelBorder"), emptyString, nullptr, emptyString);
    meterInnerBorder.init(this, CString("ui.palette.MeterInnerBorder"), emptyString, nullptr, emptyString);
    return nullptr;
}

void CStyle::detachListeners()
{
    palette.clear();
    CObject::detachListeners();
}

bool CStyle::switchOn(CTarget<CDynamicColor*>& target, bool fallback)
{
    CDynamicColor* color = target.resolve();
    return color ? color->bright : fallback;
}

CError* CStyle::applyStyle()
{
    const bool flat = switchOn(flatPanels, true);
    const bool larger = switchOn(largerPanelBorder, false);
    const bool meterBorder = switchOn(meterInnerBorder, false);
    const bool shadows = getAttrBool("ui-shadows");
    const bool spotlight = getAttrBool("ui-spotlight");
    const bool textures = getAttrBool("ui-textures");

    const auto text = [this](const char* name, const char* value) {
        return setAttrString(CString(name), CString(value), true);
    };
    const auto number = [this](const char* name, double value) { return setAttrDouble(CString(name), value, true); };
    const auto flag = [this](const char* name, bool value) { return setAttrInt(CString(name), value ? 1 : 0, true); };

    const double overlayTexture = textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33);
    CError* error = text("title-frame-spread", larger ? "0.25" : "1");
    if (!error)
        error = text("title-frame-caption-border", larger ? "B4" : "B5.5");
    if (!error)
        error = text("title-frame-spread-overlays", larger ? "-1.75" : "-1");
    if (!error)
        error = text("meter-inner-border", meterBorder ? "1" : "0");
    if (!error)
        error = text("meter-inner-border-spread", meterBorder ? "3" : "2");
    if (!error)
        error = text("meter-inner-border-spread2", meterBorder ? "5" : "4");
    if (!error)
        error = flag("is-global-light-hidden", !spotlight);
    if (!error)
        error = flag("is-shadow-hidden", !shadows);
    if (!error)
        error = number("overlay-gradient-opacity", flat ? 0.0 : (spotlight ? 0.66 : 1.0));
    if (!error)
        error = number("scroller-shadow-opacity", shadows ? 0.33 : 0.0);
    if (!error)
        error = number("overlay-texture-opacity", overlayTexture);
    if (!error)
        error = number("overlay-texture-opacity-bg", textures ? 1.0 : 0.0);
    if (!error)
        error = text("panel-color", textures || flat ? "Panel" : "RealisticPanel");
    if (!error)
        error = text("panel-gradient-color", textures ? "PanelGradient" : "RealisticPanelGradient");
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStyle::rebuild()
{
    if (CError* error = applyStyle())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStyle::attrUiFlatMeters(CAttrValue&) { return rebuild(); }
CError* CStyle::attrUiShadows(CAttrValue&) { return rebuild(); }
CError* CStyle::attrUiSpotlight(CAttrValue&) { return rebuild(); }
CError* CStyle::attrUiTextures(CAttrValue&) { return rebuild(); }
CError* CStyle::onPaletteUpdated() { return rebuild(); }

} // namespace zel
