/*
 * Implements the non-virtual parts of the view and window interfaces: a disabled test up the
 * parent chain, keyboard release when a window is destroyed, and null-tolerant casts from objects.
 */
#include "UI/Windows/WindowLinks.h"

#include "Core/Error.h"
#include "Core/Object.h"
#include "UI/Windows/KeyFocusHolder.h"

namespace zel {

bool CViewLink::isDisabledInTree() const
{
    // Walks from this view up through its parents; any disabled one gives true.
    for (const CViewLink* view = this; view; view = view->getParentView()) {
        if (view->isViewDisabled())
            return true;
    }
    return false;
}

CWindowLink::~CWindowLink() { CKeyFocusHolder::release(this); }

void CWindowLink::showProblemOnce(const char* whatHappened, CError* error) { showErrorMessage(whatHappened, error); }

CViewLink* asView(CObject* object) { return object ? dynamic_cast<CViewLink*>(object) : nullptr; }

CWindowLink* asWindow(CObject* object) { return object ? dynamic_cast<CWindowLink*>(object) : nullptr; }

} // namespace zel
