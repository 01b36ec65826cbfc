#include "UI/Controls/ControlCreators.h"

#include "UI/Controls/CPicture.h"
#include "UI/Controls/ColorFill.h"

namespace zel {

// The decorative views have no handlers of their own: they read their attributes in init.
const CCreatorTableRecord controlCreators[] = {
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:picture", CPicture::create, CView::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
