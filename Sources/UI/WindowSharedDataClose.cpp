// Closing a window and the windows inside it. Until the window closer exists, the windows
// are closed at once, in the closer's order, without asking their views.

#include "UI/View.h"
#include "UI/WindowRenderer.h"
#include "UI/WindowSharedData.h"

namespace zel {

CError* CWindowSharedData::closeWindow(CWindowRenderer* window)
{
    const CString closingRoot = window && window->getRootViewOfWindow() ? window->getRootViewOfWindow()->getFullName()
                                                                         : CString();
    if (closingRoot.isEmpty())
        return nullptr;
    // Modal windows first, then the others, each pass newest first.
    CStringArray queue;
    for (const bool modal : { true, false }) {
        for (std::int32_t i = getWindowList().count() - 1; i >= 0; --i) {
            CWindowRenderer* listed = nullptr;
            if (CError* error = findObjectChecked(listed, getWindowList()[i]))
                return addError(error, ZEL_HERE, getFullName());
            CView* root = listed->getRootViewOfWindow();
            if (root && root->isSameOrInside(closingRoot) && root->getAttrBool("is-modal-window") == modal)
                queue.add(listed->getFullName());
        }
    }
    for (const CString& name : queue) {
        CObject* listed = findObjectByPath(name);
        if (!listed)
            continue;
        if (CError* error = listed->runEvent(CString("perform-close-window")))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
