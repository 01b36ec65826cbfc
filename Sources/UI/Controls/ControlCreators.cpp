#include "UI/Controls/ControlCreators.h"

#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CLevelMeterSimple.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Controls/ColorFill.h"
#include "UI/Text/CTextView.h"

namespace zel {

// The views of the editor that the description builds by tag.
const CCreatorTableRecord controlCreators[] = {
    { "ui:button-ab", CButtonAB::create, CButtonAB::initClassInfo },
    { "ui:button-base", CButton::create, CButton::initClassInfo },
    { "ui:caption", CCaption::create, CCaption::initClassInfo },
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:color-picker", CColorPicker::create, CColorPicker::initClassInfo },
    { "ui:frame-base", CFrame::create, CFrame::initClassInfo },
    { "ui:gradient-base", CGradientBase::create, CView::initClassInfo },
    { "ui:history", CHistory::create, CHistory::initClassInfo },
    { "ui:knob", CKnob::create, CKnob::initClassInfo },
    { "ui:knob-labels", CKnobLabels::create, CKnobLabels::initClassInfo },
    { "ui:last-check-date", CLastCheckDate::create, CLastCheckDate::initClassInfo },
    { "ui:level-meter-simple", CLevelMeterSimple::create, CLevelMeterBase::initClassInfo },
    { "ui:mouse-move-notifier", CMouseMoveNotifier::create, CView::initClassInfo },
    { "ui:multichange-display", CMultiChangeDisplay::create, CMultiChangeDisplay::initClassInfo },
    { "ui:param-group-controller", CParamGroupController::create, CParamGroupController::initClassInfo },
    { "ui:picture", CPicture::create, CView::initClassInfo },
    { "ui:preset-manager", CPresetManager::create, CPresetManager::initClassInfo },
    { "ui:quick-preset-selector", CQuickPresetSelector::create, CQuickPresetSelector::initClassInfo },
    { "ui:readout", CReadOut::create, CReadOut::initClassInfo },
    { "ui:readout-alt", CReadOutAlt::create, CReadOutAlt::initClassInfo },
    { "ui:scroller-bar", CScrollerBar::create, CScrollerBar::initClassInfo },
    { "ui:selector-fps", CSelectorFPS::create, CSelectorFPS::initClassInfo },
    { "ui:selector-scale", CSelectorScale::create, CSelectorScale::initClassInfo },
    { "ui:shadow", CFrame::create, CFrame::initClassInfo },
    { "ui:simple-slider", CSimpleSlider::create, CSimpleSlider::initClassInfo },
    { "ui:spotlight-base", CSpotlightBase::create, CView::initClassInfo },
    { "ui:status-line-controller", CStatusLineController::create, CFrame::initClassInfo },
    { "ui:textview", CTextView::create, CTextView::initClassInfo },
    { "ui:ui-param-controller", CUIParamController::create, CUIParamController::initClassInfo },
    { "ui:win-error-message", CWinErrorMessage::create, CWinErrorMessage::initClassInfo },
    { "ui:window-drag", CWinDrag::create, CFrame::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
