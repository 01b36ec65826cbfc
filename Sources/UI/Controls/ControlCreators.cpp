#include "UI/Controls/ControlCreators.h"

#include "UI/Controls/CCaption.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/ColorFill.h"
#include "UI/CTextView.h"

namespace zel {

// The views of the editor that the description builds by tag.
const CCreatorTableRecord controlCreators[] = {
    { "ui:caption", CCaption::create, CCaption::initClassInfo },
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:last-check-date", CLastCheckDate::create, CLastCheckDate::initClassInfo },
    { "ui:picture", CPicture::create, CView::initClassInfo },
    { "ui:readout-alt", CReadOutAlt::create, CReadOutAlt::initClassInfo },
    { "ui:textview", CTextView::create, CTextView::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
