/*
 * Chooses the channel group index that the editor shows and announces it with a "group-change"
 * event. The index comes from the group proxy while that is active, else from the value set
 * through "group-index" or setGroup; getGroup then narrows it to the groups that the active-groups
 * list names. Proxy updates, group-count notices and setGroup without a proxy all end in
 * updateGroup, which broadcasts only when the result differs from lastGroup.
 */
#include "UI/Binding/ParamGroupSelector.h"

#include "Core/ClassInfo.h"
#include "Core/Rounding.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

void CParamGroupSelector::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "group-index", CParamGroupSelector, attrGroupIndex);
    ZEL_EVENT_HANDLER(info, "update-group-count", CParamGroupSelector, onUpdateGroupCount);
}

CError* CParamGroupSelector::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    disableWhenAbsent = false;
    // The slot id is what getSlotParam needs to find the proxy; -1 in lastGroup and fixedGroup
    // means no group chosen yet.
    groupSlotId = registerUIParam(".ui-param-group", true);
    lastGroup = -1;
    fixedGroup = -1;
    client.init(this, emptyString, emptyString, nullptr, "interface-client");
    client.isRequired = true;
    // The client's notice and the list's "values-changed" are both routed to "update-group-count",
    // so either one re-runs updateGroup.
    client.listen("update-group-count", "update-group-count");
    activeGroupsList.init(this, emptyString, "update-group-count", nullptr, "active-groups-list");
    activeGroupsList.listen("values-changed", "update-group-count");
    return nullptr;
}

CError* CParamGroupSelector::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    activeGroupsList.resolve();
    if (CError* error = broadcastEvent("group-selector-ready", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
    if (CError* error = setGroup(value.getInt()))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::onUpdateGroupCount()
{
    if (CError* error = updateGroup())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::onUIParamUpdate(const CUIParamUpdateInfo&)
{
    if (CError* error = updateGroup())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

std::int32_t CParamGroupSelector::parseGroupIndex(const CString& item)
{
    // Example: "Bass;3" gives 2, "Bass" with no ';' gives 0, and "Bass;x" gives -1 when the number
    // does not convert.
    const std::int32_t at = item.findLast(";");
    if (at < 0)
        return 0;
    return item.mid(at + 1).toInt(0) - 1;
}

CString CParamGroupSelector::getGroupLabel(const CString& item)
{
    const std::int32_t at = item.findLast(";");
    return at < 0 ? item : item.mid(0, at);
}

std::int32_t CParamGroupSelector::getGroup()
{
    // With the proxy inactive and no group set, -1 is returned before the list is consulted.
    std::int32_t g = fixedGroup;
    CUIParam* param = getSlotParam(groupSlotId);
    if (isUIParamActive() && param) {
        g = std::int32_t(roundToInt64(param->getValue(0, param->getGroup())[0]));
    } else if (g < 0) {
        return g;
    }

    // With the list absent or empty any index passes; otherwise g survives only if some item names
    // it. Example: items "A;2" and "B;4" list 1 and 3, so g = 0 gives 1 and g = 3 gives 3; if no
    // item parses, the result is 0.
    CValueList* list = activeGroupsList.resolve();
    if (!list || list->getCount() == 0)
        return g;
    std::int32_t firstIndex = -1;
    for (const CString& item : list->getValues()) {
        const std::int32_t index = parseGroupIndex(item);
        if (index < 0)
            continue;
        if (index == g)
            return g;
        if (firstIndex < 0)
            firstIndex = index;
    }
    return firstIndex < 0 ? 0 : firstIndex;
}

void CParamGroupSelector::getActiveGroups(CCountedArray<std::int32_t>& out)
{
    // Items that fail to parse and repeats are dropped, so "A;2", "B;2", "C;5" gives 1 and 4.
    out.clear();
    CValueList* list = activeGroupsList.resolve();
    if (!list)
        return;
    for (const CString& item : list->getValues()) {
        const std::int32_t index = parseGroupIndex(item);
        bool known = index < 0;
        for (std::int32_t i = 0; !known && i < out.count(); ++i)
            known = out[i] == index;
        if (!known && !out.add(index))
            return; // without memory the later groups are left out
    }
}

CError* CParamGroupSelector::setGroup(std::int32_t group)
{
    CUIParam* param = getSlotParam(groupSlotId);
    if (isUIParamActive() && param) {
        // Outside any gesture: a group switch makes no undo entry. The value comes back
        // through the proxy's update, which runs updateGroup.
        CUIParamValues values;
        values[0] = group;
        param->setRealValue(0, param->getGroup(), values);
        return nullptr;
    }
    // Without an active proxy the value is kept here and re-evaluated at once, still narrowed by
    // the active list.
    fixedGroup = group;
    if (CError* error = updateGroup())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::updateGroup()
{
    const std::int32_t g = getGroup();
    // lastGroup starts at -1, so a first evaluation that also yields -1 broadcasts nothing.
    if (g == lastGroup)
        return nullptr;
    lastGroup = g;
    CAttrMap params;
    setEventParam(params, "index", g);
    if (CError* error = broadcastEvent("group-change", params, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
