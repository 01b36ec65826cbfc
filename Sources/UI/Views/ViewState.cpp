/*
 * Binds a state declaration to the view that is its parent. The child pass reads "state-name" and
 * registers this object with that view under the name. Detach unregisters the same name, then runs
 * the base detach.
 */
#include "UI/Views/ViewState.h"

#include "UI/Views/View.h"

namespace zel {

CError* CViewState::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE);
    auto* parentView = dynamic_cast<CView*>(getParent());
    if (!parentView)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName = getAttrString("state-name");
    if (stateName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CViewState_initChilds_NoStateName State name is empty.");
    // The view is kept before registration, so detach unregisters the name even if registration
    // failed.
    view = parentView;
    if (CError* error = view->registerViewState(stateName, this))
        return addError(error, ZEL_HERE);
    return nullptr;
}

void CViewState::detachFromParent()
{
    if (view)
        view->unregisterViewState(stateName);
    view = nullptr;
    CObject::detachFromParent();
}

} // namespace zel
