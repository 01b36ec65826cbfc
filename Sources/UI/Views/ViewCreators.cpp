/*
 * Maps each UI tag to the function that creates its object and the one that fills its class info.
 * The colour-slot, command and state children take the base object's class info.
 * "ui:multichange-display-item" is created as a plain view. The final record, with an empty tag
 * and null functions, ends the table.
 */
#include "UI/Views/ViewCreators.h"

#include "UI/Views/View.h"
#include "UI/Views/ViewColorSlot.h"
#include "UI/Views/ViewCommand.h"
#include "UI/Views/ViewState.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/URLOpener.h"
#include "UI/Windows/WindowCloser.h"
#include "UI/Windows/WindowOpener.h"

namespace zel {

const CCreatorTableRecord viewCreators[] = {
    { "ui:multichange-display-item", CView::create, CView::initClassInfo },
    { "ui:url-opener", CURLOpener::create, CURLOpener::initClassInfo },
    { "ui:view", CView::create, CView::initClassInfo },
    { "ui:view-color-slot", CViewColorSlot::create, CObject::initClassInfo },
    { "ui:view-command", CViewCommand::create, CObject::initClassInfo },
    { "ui:view-state", CViewState::create, CObject::initClassInfo },
    { "ui:window-closer", CWindowCloser::create, CWindowCloser::initClassInfo },
    { "ui:window-opener", CWindowOpener::create, CWindowOpener::initClassInfo },
    { "ui:window-renderer", CWindowRenderer::create, CWindowRenderer::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
