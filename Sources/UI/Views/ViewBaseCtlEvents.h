#pragma once

#include "UI/Views/ViewBaseState.h"

namespace zel {

// The layer of every view that receives mouse, key and focus events. By default the button
// and move events run the view's commands bound to them, and entering and leaving the view
// switch its "hover" state; derived views override the handlers.
class CViewBaseCtlEvents : public CViewBaseState {
public:
    static void initClassInfo(ClassInfo& info);

    CError* init() override;

    virtual CError* attrIsClickThrough(CAttrValue& value);
    virtual CError* onBlur() { return nullptr; }
    virtual CError* onFocus(CAttrMap&) { return nullptr; }
    virtual CError* onKeyPress(CAttrMap&) { return nullptr; }
    virtual CError* onKeyRelease(CAttrMap&) { return nullptr; }
    virtual CError* onMouseCancel();
    virtual CError* onMouseCancelR();
    virtual CError* onMouseEnter();
    virtual CError* onMouseEnterTop() { return nullptr; }
    virtual CError* onMouseExit();
    virtual CError* onMouseExitTop() { return nullptr; }
    virtual CError* onMouseTopExit() { return nullptr; }
    virtual CError* onMouseMove(CAttrMap& params);
    virtual CError* onMousePress(CAttrMap& params);
    virtual CError* onMousePressR(CAttrMap& params);
    virtual CError* onMouseRelease(CAttrMap& params);
    virtual CError* onMouseReleaseR(CAttrMap& params);
    virtual CError* onMouseWheel(CAttrMap&) { return nullptr; }
    virtual CError* onMouseXbuttonPress(CAttrMap&) { return nullptr; }
    virtual CError* onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

    // Tells the view's window that the key focus is gone ("focus-lost").
    CError* focusLost();

    bool isClickThrough = false;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
    bool isInterceptingHoverOther = false;

private:
    CError* runMouseCommand(const char* eventName, CAttrMap* params);
};

// Adds nothing: the class of the view chain between the event layer and CView.
using CViewBase = CViewBaseCtlEvents;

} // namespace zel
