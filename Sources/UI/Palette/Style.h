#pragma once

#include "Core/Object.h"
#include "Core/Target.h"

namespace zel {

class CDynamicColor;
class CDynamicPalette;

// The editor's presentation switches ("ui:style", at "ui.style"): three switch colours of
// the palette and the user's global look switches (shadows, spotlight, textures) become the
// attributes that views link to, so that one rebuild restyles the whole editor. Main thread
// only; it keeps no state between rebuilds.
class CStyle : public CObject {
public:
    static CObject* create() { return new CStyle(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    void detachListeners() override;
    [[nodiscard]] virtual CError* attrUiFlatMeters(CAttrValue& value);
    [[nodiscard]] virtual CError* attrUiShadows(CAttrValue& value);
    [[nodiscard]] virtual CError* attrUiSpotlight(CAttrValue& value);
    [[nodiscard]] virtual CError* attrUiTextures(CAttrValue& value);
    [[nodiscard]] virtual CError* onPaletteUpdated();

    // Sets all fourteen derived attributes from the switches as they are now.
    [[nodiscard]] CError* applyStyle();

private:
    [[nodiscard]] CError* rebuild();
    // A switch colour is on when its brightness was above 0 at its last recomputation.
    bool switchOn(CTarget<CDynamicColor*>& target, bool fallback);

    CTarget<CDynamicColor*> flatPanels;
    CTarget<CDynamicColor*> largerPanelBorder;
    CTarget<CDynamicColor*> meterInnerBorder;
    CTarget<CDynamicPalette*> palette;
};

} // namespace zel
