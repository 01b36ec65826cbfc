#pragma once

#include "UI/Views/ViewBaseState.h"

namespace zel {

// The layer of every view that receives mouse, key and focus events. By default the button
// and move events run the view's commands bound to them, and entering and leaving the view
// switch its "hover" state; derived views override the handlers.
class CViewBaseCtlEvents : public CViewBaseState {
public:
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;

    [[nodiscard]] virtual CError* attrIsClickThrough(CAttrValue& value);
    // The handlers of the view events of the same names ("mouse-press-r": the right button;
    // "mouse-cancel": a press that ends elsewhere than a release). The button, move and cancel
    // handlers run the view's commands of their event, "mouse-enter" and "mouse-exit" also
    // switch "hover"; the others do nothing. Of the hover chain (the view under the pointer and
    // the views it lies in), "mouse-enter-top" reaches the view that is now the topmost,
    // "mouse-exit-top" the one that was, and "mouse-top-exit" every other one of the chain
    // whenever the topmost changes.
    [[nodiscard]] virtual CError* onBlur() { return nullptr; }
    [[nodiscard]] virtual CError* onFocus(CAttrMap&) { return nullptr; }
    [[nodiscard]] virtual CError* onKeyPress(CAttrMap&) { return nullptr; }
    [[nodiscard]] virtual CError* onKeyRelease(CAttrMap&) { return nullptr; }
    [[nodiscard]] virtual CError* onMouseCancel();
    [[nodiscard]] virtual CError* onMouseCancelR();
    [[nodiscard]] virtual CError* onMouseEnter();
    [[nodiscard]] virtual CError* onMouseEnterTop() { return nullptr; }
    [[nodiscard]] virtual CError* onMouseExit();
    [[nodiscard]] virtual CError* onMouseExitTop() { return nullptr; }
    [[nodiscard]] virtual CError* onMouseTopExit() { return nullptr; }
    [[nodiscard]] virtual CError* onMouseMove(CAttrMap& params);
    [[nodiscard]] virtual CError* onMousePress(CAttrMap& params);
    [[nodiscard]] virtual CError* onMousePressR(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseRelease(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseReleaseR(CAttrMap& params);
    [[nodiscard]] virtual CError* onMouseWheel(CAttrMap&) { return nullptr; }
    [[nodiscard]] virtual CError* onMouseXbuttonPress(CAttrMap&) { return nullptr; }
    [[nodiscard]] virtual CError* onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

    // Whether a press on the view does anything: controls take presses, as do views with a
    // command on a click, views that take the keyboard or hold the mouse, and a window's root
    // view. A press on any other view (a caption, a panel, a row of buttons between them) goes
    // on to the view under it, in the end to the root: a window dragged by its background
    // moves by every point that is not a control.
    virtual bool takesPresses() const;
    // Whether a press at the point (window pixels, inside the view) does anything: a view
    // that uses presses on parts of itself only lets the others go on. By default, whether a
    // press on the view does.
    virtual bool takesPressAt(double x, double y);

    // Tells the view's window that the key focus is gone ("focus-lost").
    [[nodiscard]] CError* focusLost();

    bool isClickThrough = false;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
    bool isInterceptingHoverOther = false;

private:
    [[nodiscard]] CError* runMouseCommand(const char* eventName, CAttrMap* params);
};

// Adds nothing: the class of the view chain between the event layer and CView.
using CViewBase = CViewBaseCtlEvents;

} // namespace zel
