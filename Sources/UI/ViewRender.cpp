// CView: painting one view into the tile being rendered.

#include "UI/RenderTile.h"
#include "UI/View.h"
#include "UI/ViewStateTable.h"

namespace zel {

void CView::renderView(CRenderTile& context)
{
    CLinearBitmap* const surface = context.target;
    const CPixelRect clip = context.clip;
    // Each view is drawn on its own, so ancestors' opacities apply to it too.
    const double viewOpacity = effectiveOpacity;
    if (viewOpacity < 0.99) {
        context.opacityLayer.copyRectFrom(*surface, clip);
        context.target = &context.opacityLayer;
    }
    const CViewStateTable* table = getStateTable();
    if (!table || !table->colorMorphActive) {
        context.rangeName = table ? &table->current.imageSetRange : nullptr;
        context.colorRow = currentLookRow;
        draw(context);
    } else {
        // Crossfade: each look into its own layer, blended into what lies below.
        CLinearBitmap* const below = context.target;
        const double f = table->fraction;
        context.outgoingLayer.copyRectFrom(*below, clip);
        context.target = &context.outgoingLayer;
        context.rangeName = &table->current.imageSetRange;
        if (1.0 - f > 0.01) {
            context.colorRow = currentLookRow;
            draw(context);
            below->blendRectFrom(context.outgoingLayer, clip, 1.0 - f);
        }
        context.incomingLayer.copyRectFrom(*below, clip);
        context.target = &context.incomingLayer;
        context.rangeName = &table->next.imageSetRange;
        if (f > 0.01) {
            context.colorRow = nextLookRow;
            draw(context);
            below->blendRectFrom(context.incomingLayer, clip, f);
        }
    }
    context.target = surface;
    if (viewOpacity < 0.99)
        surface->blendRectFrom(context.opacityLayer, clip, viewOpacity);
}

} // namespace zel
