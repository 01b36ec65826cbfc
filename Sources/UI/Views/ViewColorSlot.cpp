/*
 * At init, names one colour slot of the parent view's colour table: index "slot-index", name
 * "color", prefixed with "/" when "is-color-abs-path" is set so the table skips its base name.
 */
#include "UI/Views/ViewColorSlot.h"

#include "UI/Views/View.h"
#include "UI/Views/ViewColorTable.h"

namespace zel {

CError* CViewColorSlot::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE);
    // The parent must be a view; otherwise init fails.
    view = dynamic_cast<CView*>(getParent());
    if (!view)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    const CString& color = getAttrString("color");
    const CString name = getAttrBool("is-color-abs-path") ? CString::concat("/", color) : color;
    // A view without a colour table drops the name.
    if (CViewColorTable* table = view->getColorTable())
        table->setSlotName(getAttrInt("slot-index"), name);
    return nullptr;
}

} // namespace zel
