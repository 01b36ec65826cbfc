#include "Audio/AudioProcessDef.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcess.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Core/Error.h"

namespace zel {

CError* CAudioProcessDefBaseInit::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    for (std::int32_t i = 0; i < getChildCount(); ++i)
        collect(*getChild(i), emptyString);
    return nullptr;
}

void CAudioProcessDefBaseInit::collect(CObject& child, const CString& group)
{
    const bool inGroup = !group.isEmpty();
    const CString prefix = inGroup ? CString::concat(CString::concat(".", group), ".") : CString(".");
    if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(&child)) {
        sharedStorages.add(CSharedStorage { storage, CString::concat(prefix, storage->getParamName()) });
    } else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(&child)) {
        filters.add(CFilter { filter, inGroup ? CString::concat(".", group) : CString() });
    } else if (auto* param = dynamic_cast<CAudioParamDef*>(&child)) {
        paramDefs.add(CParamDef { param, CString::concat(prefix, param->getShortName()) });
    } else if (inGroup) {
        // Allocations, remaps and nested groups count only directly under the definition.
    } else if (auto* allocation = dynamic_cast<CAudioParamAllocDef*>(&child)) {
        (void)allocations.set(allocation->getIndex(), allocation); // without memory, as one not defined
    } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(&child)) {
        remaps.growToHold(remapCount);
        remaps[remapCount++] = remap;
    } else if (child.getTag() == "core:object") {
        const CString name = child.getShortName();
        for (std::int32_t i = 0; i < child.getChildCount(); ++i)
            collect(*child.getChild(i), name);
    }
}

const CAudioParamDef* CAudioProcessDefBaseInit::findParamDef(const CString& name) const
{
    return dynamic_cast<const CAudioParamDef*>(findChild(name));
}

CError* CAudioProcessDefBase::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    stacked = getAttrBool("is-stacked");
    smoothUpdate = getAttrBool("is-smooth-update");
    multibandFreqParam = getAttrString("multiband-freq-param");
    multibandCountParam = getAttrString("multiband-count-param");
    stackParam = getAttrString("stack-param");
    stackIndexShift = getAttrInt("stack-index-shift");
    multiband = getAttrBool("is-multiband");
    channelStack = getAttrBool("is-channel-stack");
    terminalWhole = getAttrBool("is-terminal-whole");
    prototype = getAttrBool("is-prototype");
    outOfOrder = getAttrBool("is-outoforder");
    bypassStateId = getAttrInt("bypass-state-id");
    compInput = getAttrBool("is-comp-input");
    const CString& combo = getAttrString("input-combo-mode");
    inputComboMode = combo == "avg" ? kComboAverage : combo == "max" ? kComboMax : kComboSum;
    if (stackIndexShift < 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
                        CString::fromInt(stackIndexShift));
    return nullptr;
}

CString CAudioProcessDefBase::resolveName(const CString& name, const CString& base)
{
    if (!name.isEmpty() && name.charAt(0) == '/')
        return name.mid(1);
    CString work = base;
    std::int32_t i = 0;
    const std::int32_t length = std::int32_t(name.length());
    for (; i < length && name.charAt(i) == '^'; ++i) {
        const std::int32_t dot = work.findLast(CString("."));
        work = dot < 0 ? CString() : work.mid(0, dot);
    }
    if (i == length)
        return work;
    const CString rest = name.mid(i);
    if (rest.charAt(0) == '.')
        return CString::concat(work, rest);
    return CString::concat(CString::concat(work, "."), rest);
}

CObject* CAudioProcessDef::create()
{
    return new CAudioProcessDef();
}

CError* CAudioProcessDef::initChilds()
{
    if (CError* error = CAudioProcessDefBaseInit::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    autoLinks = getAttrBool("is-auto-links");
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        if (auto* definition = dynamic_cast<CAudioProcessDefBase*>(child)) {
            childDefs.growToHold(childDefCount);
            childDefs[childDefCount++] = definition;
        } else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child)) {
            addLink(link);
        } else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef*>(child)) {
            linkStates.growToHold(linkStateCount);
            linkStates[linkStateCount++] = linkState;
        } else if (auto* bypassState = dynamic_cast<CAudioProcessBypassStateDef*>(child)) {
            bypassStates.growToHold(bypassStateCount);
            bypassStates[bypassStateCount++] = bypassState;
        }
    }
    return nullptr;
}

void CAudioProcessDef::addLink(const CAudioProcessLinkDef* link)
{
    // Kept by ascending state id, in definition order within one id.
    std::int32_t at = linkCount;
    while (at > 0 && links[at - 1]->getStateId() > link->getStateId())
        --at;
    links.growToHold(linkCount);
    for (std::int32_t i = linkCount; i > at; --i)
        links[i] = links[i - 1];
    links[at] = link;
    ++linkCount;
}

CAudioProcessBase* CAudioProcessDef::createProcessObject() const
{
    return new CAudioProcess();
}

} // namespace zel
