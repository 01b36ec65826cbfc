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
#include "UI/CTextView.h"

#include "UI/Controls/CHistory.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorScale.h"

namespace zel {

// The views of the editor that the description builds by tag.
const CCreatorTableRecord controlCreators[] = {
    { "ui:caption", CCaption::create, CCaption::initClassInfo },
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:frame-base", CFrame::create, CFrame::initClassInfo },
    { "ui:last-check-date", CLastCheckDate::create, CLastCheckDate::initClassInfo },
    { "ui:multichange-display", CMultiChangeDisplay::create, CMultiChangeDisplay::initClassInfo },
    { "ui:picture", CPicture::create, CView::initClassInfo },
    { "ui:readout-alt", CReadOutAlt::create, CReadOutAlt::initClassInfo },
    { "ui:shadow", CFrame::create, CFrame::initClassInfo },
    { "ui:simple-slider", CSimpleSlider::create, CSimpleSlider::initClassInfo },
    { "ui:textview", CTextView::create, CTextView::initClassInfo },
    { "ui:ui-param-controller", CUIParamController::create, CUIParamController::initClassInfo },
    // History, group actions and the settings' selectors.
    { "ui:history", CHistory::create, CHistory::initClassInfo },
    { "ui:param-group-controller", CParamGroupController::create, CParamGroupController::initClassInfo },
    { "ui:quick-preset-selector", CQuickPresetSelector::create, CQuickPresetSelector::initClassInfo },
    { "ui:selector-fps", CSelectorFPS::create, CSelectorFPS::initClassInfo },
    { "ui:selector-scale", CSelectorScale::create, CSelectorScale::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
