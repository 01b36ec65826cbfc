#include "UI/Controls/ControlCreators.h"

#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Controls/Buttons/CSelector.h"
#include "UI/Controls/Buttons/CSelectorScale.h"
#include "UI/Controls/Knobs/CControlSurfaceExtern.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CParamGroupController.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Controls/Knobs/CSimpleSlider.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/Pictures/CFrame.h"
#include "UI/Controls/Pictures/CGradientBase.h"
#include "UI/Controls/Pictures/CMouseMoveNotifier.h"
#include "UI/Controls/Pictures/CPicture.h"
#include "UI/Controls/Pictures/CSpotlightBase.h"
#include "UI/Controls/Pictures/CStatusLineController.h"
#include "UI/Controls/Pictures/CStatusLineHint.h"
#include "UI/Controls/Pictures/ColorFill.h"
#include "UI/Controls/ReadOuts/CLevelMeterSimple.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Controls/ReadOuts/CReadOutAlt.h"
#include "UI/Controls/Windows/CHistory.h"
#include "UI/Controls/Windows/CLastCheckDate.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinErrorMessage.h"
#include "UI/Text/CTextView.h"

namespace zel {

// The views of the editor that the description builds by tag.
const CCreatorTableRecord controlCreators[] = {
    { "ui:button-ab", CButtonAB::create, CButtonAB::initClassInfo },
    { "ui:button-base", CButton::create, CButton::initClassInfo },
    { "ui:caption", CCaption::create, CCaption::initClassInfo },
    { "ui:color-fill", CColorFill::create, CView::initClassInfo },
    { "ui:color-picker", CColorPicker::create, CColorPicker::initClassInfo },
    { "ui:control-surface-extern", CControlSurfaceExtern::create, CView::initClassInfo },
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
    { "ui:spotlight-base", CSpotlightBase::create, CSpotlightBase::initClassInfo },
    { "ui:status-line-controller", CStatusLineController::create, CFrame::initClassInfo },
    { "ui:status-line-hint", CStatusLineHint::create, CStatusLineHint::initClassInfo },
    { "ui:textview", CTextView::create, CTextView::initClassInfo },
    { "ui:ui-param-controller", CUIParamController::create, CUIParamController::initClassInfo },
    { "ui:win-error-message", CWinErrorMessage::create, CWinErrorMessage::initClassInfo },
    { "ui:window-drag", CWinDrag::create, CFrame::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
