// The writes of the UI parameter proxy: bridge and simple mode, resets, group copies and the
// gestures that group writes into undo records.

#include "Core/ByteBuffer.h"
#include "Core/Rounding.h"
#include "Core/SharedAttribute.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"

#include <utility>

namespace zel {

namespace {

constexpr const char* kEditNotApplied = "A change made in the editor was not applied; the value stays as it was.";

} // namespace

// --- Writes

void CUIParam::setNormValue(std::int32_t index, std::int32_t wantedGroup, const CUIParamValues& values)
{
    writeValues(index, wantedGroup, values, true);
}

void CUIParam::setRealValue(std::int32_t index, std::int32_t wantedGroup, const CUIParamValues& values)
{
    writeValues(index, wantedGroup, values, false);
}

void CUIParam::writeValues(std::int32_t index, std::int32_t wantedGroup, const CUIParamValues& values, bool normalised)
{
    checkActive();
    createPendingUndo();
    if (!active)
        return;
    if (!bridge)
        showErrorMessage(kEditNotApplied, setSimpleValue(values[0]));
    else if (normalised)
        bridge->setNormValues(groupOr(wantedGroup), elementOffset + index, values);
    else
        bridge->setRealValues(groupOr(wantedGroup), elementOffset + index, values);
}

void CUIParam::setStringData(std::int32_t index, const CString& text, std::int32_t valueIndex)
{
    checkActive();
    createPendingUndo();
    if (!active)
        return;
    if (bridge)
        bridge->setStringData(group, elementOffset + index, valueIndex, text);
    else
        showErrorMessage(kEditNotApplied, setSharedAttrText(text, false));
}

void CUIParam::setRawData(std::int32_t index, std::int32_t valueIndex, CByteBuffer&& block)
{
    checkActive();
    createPendingUndo();
    if (active && bridge)
        bridge->setRawData(group, elementOffset + index, valueIndex, std::move(block));
}

void CUIParam::setNormValues(std::int32_t index, std::int32_t count, const CUIParamValues* rows, bool isReplacing,
                             std::int32_t wantedGroup)
{
    checkActive();
    createPendingUndo();
    if (!active)
        return;
    if (bridge)
        bridge->setNormValuesMulti(groupOr(wantedGroup), elementOffset + index, count, rows, isReplacing);
    else if (count >= 1 && rows)
        showErrorMessage(kEditNotApplied, setSimpleValue(rows[0][0]));
}

void CUIParam::resetToDefault(std::int32_t index, bool doCreateUndo, bool useFirstElement, std::int32_t wantedGroup,
                              std::int32_t undoId)
{
    if (checkActive() && bridge) {
        bridge->resetToDefault(groupOr(wantedGroup), elementOffset + index, undoId, doCreateUndo, useFirstElement);
        return;
    }
    double value = sharedAttribute ? sharedAttribute->getAttrDouble("def-value") : getAttrDouble("simple-def-value");
    if (simple)
        value = normaliseSimple(value);
    showErrorMessage(kEditNotApplied, setSimpleValue(value));
}

// --- Simple mode

CError* CUIParam::setSimpleValue(double value)
{
    if (simple) {
        value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        value = (simpleMax - simpleMin) * value + simpleMin;
    }
    // Four decimals, always: "0.5000", "-0.2500".
    if (CError* error = setSharedAttrText(CString::fromFixed(roundToInt64(value * 10000.0), 4), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParam::setSharedAttrText(const CString& text, bool apply)
{
    if (sharedAttribute) {
        // The stored value comes back through the live link of "shared-attribute-value".
        if (CError* error = sharedAttribute->storeValue(text))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (!simple)
        return nullptr;
    if (CError* error = setAttrString("shared-attribute-value", text, apply))
        return addError(error, ZEL_HERE, getFullName());
    sharedText = text;
    if (CError* error = broadcastEvent("value-changed", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Group copies

void CUIParam::copyValuesFromGroup(std::int32_t sourceGroup) { copyGroup(sourceGroup, group); }

void CUIParam::copyValuesToGroup(std::int32_t targetGroup) { copyGroup(group, targetGroup); }

void CUIParam::copyGroup(std::int32_t sourceGroup, std::int32_t targetGroup)
{
    if (!bridge || !checkActive() || sourceGroup == targetGroup || sourceGroup < 0 || targetGroup < 0)
        return;
    const std::int32_t count = bridge->getElementCount(sourceGroup);
    CCountedArray<CUIParamValues> rows;
    // Without memory the copy is dropped; the allocator counts the failure.
    if (!rows.setCount(count))
        return;
    bridge->createChangeUndo(targetGroup, false, -1, nullptr, false);
    for (std::int32_t e = 0; e < count; ++e)
        bridge->getNormValues(sourceGroup, e, rows[e]);
    bridge->setNormValuesMulti(targetGroup, 0, count, rows.data(), true);
    bridge->submitUndo();
}

// --- Gestures

void CUIParam::beginChange(bool merge, std::int32_t key, const CCountedArray<std::int32_t>* groups, bool suppress)
{
    if (gestureDepth++ > 0)
        return;
    // A new gesture replaces whatever an earlier one left pending.
    changePending = true;
    mergeWithPrevious = merge;
    mergeKey = key;
    suppressUndo = suppress;
    changeGroups.clear();
    if (groups) {
        for (std::int32_t i = 0; i < groups->count(); ++i) {
            // Without memory the gesture changes the groups listed so far.
            if (!changeGroups.add((*groups)[i]))
                break;
        }
    }
}

void CUIParam::endChange(bool cancel)
{
    if (gestureDepth == 0)
        return;
    if (--gestureDepth > 0)
        return;
    // A cancelled gesture leaves its record open in the bridge, which removes it with its next.
    if (changeWritten && !cancel && bridge && active)
        bridge->submitUndo();
    changeWritten = false;
    // Nothing stays pending past its gesture: a later write outside any gesture makes no
    // record named after this one.
    clearPending();
}

void CUIParam::createPendingUndo()
{
    if (!changePending)
        return;
    if (bridge && active) {
        bridge->createChangeUndo(group, mergeWithPrevious, mergeKey, &changeGroups, suppressUndo);
        // A suppressed gesture writes into someone else's record: nothing of its own to submit.
        changeWritten = !suppressUndo;
    }
    clearPending();
}

void CUIParam::clearPending()
{
    changePending = false;
    mergeWithPrevious = false;
    mergeKey = -1;
    suppressUndo = false;
    changeGroups.clear();
}

} // namespace zel
