#include "UI/Controls/ControlCreators.h"

#include "UI/Controls/CCaption.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/ColorFill.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"

namespace zel {

// The views of the editor that the description builds by tag.
const CCreatorTableRecord controlCreators[] = {
    { "ui:caption", CCaption::create, CCaption::initClassInfo },
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:frame-base", CFrame::create, CFrame::initClassInfo },
    { "ui:last-check-date", CLastCheckDate::create, CLastCheckDate::initClassInfo },
    { "ui:multichange-display", CMultiChangeDisplay::create, CMultiChangeDisplay::initClassInfo },
    { "ui:picture", CPicture::create, CView::initClassInfo },
    { "ui:preset-manager", CPresetManager::create, CPresetManager::initClassInfo },
    { "ui:readout-alt", CReadOutAlt::create, CReadOutAlt::initClassInfo },
    { "ui:shadow", CFrame::create, CFrame::initClassInfo },
    { "ui:simple-slider", CSimpleSlider::create, CSimpleSlider::initClassInfo },
    { "ui:textview", CTextView::create, CTextView::initClassInfo },
    { "ui:ui-param-controller", CUIParamController::create, CUIParamController::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
