/*
 * Routes the registration, value and activity reports of proxies to their owner. Without declared
 * slots each report goes straight to the matching owner hook. Once a slot is declared by name,
 * proxies bind by path, and every report reruns checkUIParamActivity. Value changes then reach
 * onUIParamUpdate only while every counting slot is active. The same check sets the disabled state
 * of an owner view.
 */
#include "UI/Binding/UIParamUpdateHandler.h"

#include "Core/Log.h"
#include "Core/Object.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"

#include <cstdarg>

namespace zel {

// The default hooks do nothing and report no error, so an owner overrides only those it needs.
void CUIParamUpdateHandler::onUIParamRegistered(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamActivated(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamDeactivated(CUIParam*) {}

CError* CUIParamUpdateHandler::onUIParamValues(CUIParam*, std::int32_t, std::int32_t) { return nullptr; }

CError* CUIParamUpdateHandler::onUIParamUpdate(const CUIParamUpdateInfo&) { return nullptr; }

CError* CUIParamUpdateHandler::onUIParamActivityChanged(bool) { return nullptr; }

std::int32_t CUIParamUpdateHandler::registerUIParam(const CString& name, bool countsForActivity)
{
    // Declaring any slot switches the handler to slot mode for good; the first id is 0.
    hasSlots = true;
    const std::int32_t id = nextSlotId++;
    CUIParamSlot& slot = slots[id];
    slot.countsForActivity = countsForActivity;
    slot.name = name;
    traceLine("registerUIParam %i %s", id, name.toNarrow().text());
    return id;
}

CError* CUIParamUpdateHandler::registerUIParam(CUIParam* param)
{
    // Slot mode is decided when the proxy registers: a proxy that registered before any slot was
    // declared is never bound to one.
    if (!hasSlots) {
        onUIParamRegistered(param);
        return nullptr;
    }
    CObject* owner = getOwnerObject();
    // Only an owner that is a CObject can resolve the slot paths.
    if (!owner)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    const CString& fullName = param->getFullName();
    for (auto& node : slots) {
        // Each slot name is resolved against the owner and compared with the proxy's full name.
        // The first match wins, so a later slot with the same path stays empty.
        if (owner->getAbsolutePath(node.value.name) != fullName)
            continue;
        node.value.param = param;
        traceLine("performRegisterUIParam %i %s %p", node.key, node.value.name.toNarrow().text(),
                  static_cast<void*>(param));
        if (CError* error = checkUIParamActivity())
            return addError(error, ZEL_HERE, fullName);
        return nullptr;
    }
    // A proxy no slot names is only traced; its values still reach handleUIParam but go to no
    // slot.
    traceLine("performRegisterUIParam: no slot follows %s", fullName.toNarrow().text());
    return nullptr;
}

CError* CUIParamUpdateHandler::notifyUIParamActivated(CUIParam* param) { return notifyActivity(param, true); }

CError* CUIParamUpdateHandler::notifyUIParamDeactivated(CUIParam* param) { return notifyActivity(param, false); }

CError* CUIParamUpdateHandler::notifyActivity(CUIParam* param, bool isActive)
{
    // Without slots the owner hears activity only through these two hooks, with no combined state.
    if (!hasSlots) {
        if (isActive)
            onUIParamActivated(param);
        else
            onUIParamDeactivated(param);
        return nullptr;
    }
    if (CError* error = checkUIParamActivity())
        return addError(error, ZEL_HERE, param->getFullName());
    return nullptr;
}

CError* CUIParamUpdateHandler::handleUIParam(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount)
{
    if (!hasSlots) {
        if (CError* error = onUIParamValues(param, elementOffset, elementCount))
            return addError(error, ZEL_HERE, param->getFullName());
        return nullptr;
    }
    if (CError* error = checkUIParamActivity())
        return addError(error, ZEL_HERE, param->getFullName());
    traceLine("handleUIParam active=%i", int(active));
    // While inactive, value changes are dropped, not queued.
    if (!active)
        return nullptr;
    for (const auto& node : slots) {
        if (node.value.param != param)
            continue;
        // The slot id lets an owner with several slots tell which one changed.
        if (CError* error = onUIParamUpdate({ elementOffset, elementCount, param, node.key }))
            return addError(error, ZEL_HERE, param->getFullName());
        return nullptr;
    }
    return nullptr;
}

CError* CUIParamUpdateHandler::checkUIParamActivity()
{
    // A proxy's checkActive inside may report its change and run this check again, which
    // then updates and reports the activity itself: only a change still unseen is reported.
    const bool now = computeActive();
    const bool changed = now != active;
    active = now;

    // The disabled state is pushed on every check, not only on a change, so the view's own
    // "is-disabled" takes effect at the next check.
    if (disableWhenAbsent || disableWhenInactive) {
        CObject* owner = getOwnerObject();
        const bool disabled = computeDisabled(owner);
        traceLine("checkUIParamActivity active=%i disable=%i", int(active), int(disabled));
        // An owner that is not a CUIParamOwnerView gets no disabled state.
        if (auto* view = dynamic_cast<CUIParamOwnerView*>(owner)) {
            if (CError* error = view->setDisabledState(disabled))
                return addError(error, ZEL_HERE, owner->getFullName());
        }
    }

    if (changed) {
        if (CError* error = onUIParamActivityChanged(active))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

bool CUIParamUpdateHandler::computeActive()
{
    // Stops at the first failing counting slot. Example: with two counting slots, an empty second
    // one and absentAllowed false, the result is false.
    for (const auto& node : slots) {
        const CUIParamSlot& slot = node.value;
        if (!slot.countsForActivity)
            continue;
        // checkActive may report its own change back to this handler, which is why
        // checkUIParamActivity tolerates being re-entered.
        const bool ok = slot.param ? slot.param->checkActive() : absentAllowed;
        if (!ok) {
            traceLine("param %s is absent or inactive", slot.name.toNarrow().text());
            return false;
        }
    }
    return true;
}

bool CUIParamUpdateHandler::computeDisabled(const CObject* owner)
{
    const bool isView = dynamic_cast<const CUIParamOwnerView*>(owner) != nullptr;
    // A view's own "is-disabled" disables it whatever the slots hold.
    if (isView && owner->getAttrBool("is-disabled"))
        return true;
    for (const auto& node : slots) {
        const CUIParamSlot& slot = node.value;
        if (!slot.countsForActivity)
            continue;
        // An absent slot is skipped when absence is allowed, and disables only with
        // disableWhenAbsent; otherwise the loop goes on.
        if (!slot.param) {
            if (absentAllowed)
                continue;
            if (disableWhenAbsent)
                return true;
        } else if (disableWhenInactive && !slot.param->checkActive()) {
            const CParamBridge* bridge = slot.param->getBridge();
            traceLine("param %s is inactive", bridge ? bridge->getFullName().toNarrow().text() : "");
            return true;
        }
    }
    return false;
}

CUIParam* CUIParamUpdateHandler::getSlotParam(std::int32_t slotId) const
{
    // An undeclared slot id gives null, as does a slot no proxy has bound yet.
    const auto* node = slots.find(slotId);
    return node ? node->value.param : nullptr;
}

// Cross-cast to the owner; null when the handler's object is not a CObject.
CObject* CUIParamUpdateHandler::getOwnerObject() { return dynamic_cast<CObject*>(this); }

void CUIParamUpdateHandler::traceLine(const char* format, ...) const
{
    // With tracing off nothing is formatted.
    if (!trace)
        return;
    va_list args;
    va_start(args, format);
    logFormattedList(format, args);
    va_end(args);
}

} // namespace zel
