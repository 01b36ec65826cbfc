#include "UI/Controls/Pictures/ColorFill.h"

#include "UI/Views/ViewColorTable.h"

namespace zel {

bool CColorFill::prepare()
{
    // Every view's table falls back to the panel colour: only a colour asked for by name
    // stands in for the white of a fill its owner has not built.
    hasNamedColour = !getAttrString("color").isEmpty();
    return CView::prepare();
}

const CColor* CColorFill::colourFor(const CDrawContext& context) const
{
    if (fillColor.getRamp() || !hasNamedColour || !getColorTable())
        return &fillColor;
    const CColor* named = getColorTable()->colorInRow(context.colorRow, 0);
    return named ? named : &fillColor;
}

void CColorFill::draw(CDrawContext& context) { fillArea(context, 0, colourFor(context), 255); }

} // namespace zel
