/*
 * Gathers the edits of several proxies under one undo record kept open on the audio interface
 * client. init opens a record and addParam hands its id to each taking part proxy's bridge. commit
 * and commitAndRestart collect the changed parameters' visual names per group name, submit the
 * record (or remove it when nothing changed), release the bridges and open the next record. cancel
 * and detach remove the open record instead, and detach also drops the client, so no record is
 * open again until init.
 */
#include "UI/Binding/UIParamUndoGroup.h"

#include "Audio/AudioParamInfo.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/UIParam.h"

namespace zel {

// Removing the open record here keeps it from staying on the client after the group is gone.
CUIParamUndoGroup::~CUIParamUndoGroup() { detach(); }

void CUIParamUndoGroup::init(CAudioInterfaceClient* linkClient)
{
    // The record open on a previous client is removed before the new client is taken.
    detach();
    client = linkClient;
    openRecord(false);
}

void CUIParamUndoGroup::openRecord(bool mergeWithPrevious)
{
    // Without a client the id is -1, which submitGroup and commitEdit treat as no open record.
    undoId = client ? std::int32_t(client->createUndoData(emptyString, mergeWithPrevious, std::uint32_t(-1))) : -1;
}

void CUIParamUndoGroup::addParam(CUIParam* param)
{
    CParamBridge* bridge = param ? param->getBridge() : nullptr;
    // A proxy without a description could not be named in the entry, since names come from the
    // description's visual name.
    if (!bridge || !bridge->hasParamInfo())
        return;
    for (std::int32_t i = 0; i < params.count(); ++i) {
        if (params[i] == param)
            return;
    }
    // Without memory the parameter's edits stay out of the group's step.
    if (!params.add(param))
        return;
    if (!bridge->isSingleGroup())
        allSingleGroup = false;
    // From here on the bridge writes into the group's record instead of creating its own.
    bridge->setUndoId(undoId);
}

void CUIParamUndoGroup::commit(const CString& name) { commitEdit(name, false); }

void CUIParamUndoGroup::commitAndRestart() { commitEdit(emptyString, true); }

void CUIParamUndoGroup::commitEdit(const CString& name, bool mergeNext)
{
    changedNames.clear();
    // With no record nothing is submitted, but the proxies are still released and a new record is
    // opened.
    if (undoId != -1) {
        for (std::int32_t i = 0; i < params.count(); ++i) {
            CParamBridge* bridge = params[i]->getBridge();
            if (!bridge || !bridge->isChanged() || !bridge->hasParamInfo())
                continue;
            const std::int32_t group = params[i]->getGroup();
            // Without a client the key is the group number plus one, so group 0 is named "1".
            const CString key = client ? client->getParamElementText(group) : CString::fromInt(std::int64_t(group) + 1);
            auto* names = changedNames.findOrInsert(key);
            if (!names)
                continue; // the step's name lacks it; the allocator counts the failure
            const CString& visualName = bridge->getParamInfo()->visualName;
            bool known = false;
            // Each visual name is kept once per group, however many proxies of it changed.
            for (std::int32_t n = 0; !known && n < names->value.count(); ++n)
                known = names->value[n] == visualName;
            if (!known)
                names->value.add(visualName);
        }
        submitGroup(name);
        undoId = -1;
    }
    detachAll();
    openRecord(mergeNext);
}

void CUIParamUndoGroup::submitGroup(const CString& name)
{
    if (!client || undoId == -1)
        return;
    if (changedNames.isEmpty())
        client->removeUndoData(std::uint32_t(undoId));
    else
        client->submitUndoData(std::uint32_t(undoId), entryName(name));
}

CString CUIParamUndoGroup::entryName(const CString& name) const
{
    CString result = name;
    const auto* first = changedNames.first();
    // Example: an empty name and "Cutoff" first in group "A" give "Cutoff change". A given name is
    // replaced only when the first group holds exactly one name. With mixed group kinds this
    // becomes "Cutoff change (A)", or "Cutoff change (A) (B)" when group "B" changed too.
    if (first && first->value.count() >= 1 && (name.isEmpty() || first->value.count() == 1))
        result = CString::concat(first->value[0], " change");
    if (!allSingleGroup) {
        for (const auto& node : changedNames) {
            result.append(" (");
            result.append(node.key);
            result.append(")");
        }
    }
    return result;
}

void CUIParamUndoGroup::restartUndo(bool mergeWithPrevious)
{
    // The record open until now would otherwise stay on the processor side for good.
    if (client && undoId != -1)
        client->removeUndoData(std::uint32_t(undoId));
    // The proxies are not released here, and the new id is not handed to their bridges.
    openRecord(mergeWithPrevious);
}

void CUIParamUndoGroup::detachAll()
{
    for (std::int32_t i = 0; i < params.count(); ++i) {
        if (CParamBridge* bridge = params[i]->getBridge())
            bridge->setUndoId(-1);
    }
    params.clear();
    // Group kinds are judged afresh by the next edit's addParam calls.
    allSingleGroup = true;
}

void CUIParamUndoGroup::cancel()
{
    changedNames.clear();
    // Clearing the names first makes submitGroup remove the record rather than submit it.
    submitGroup(emptyString);
    undoId = -1;
    detachAll();
    openRecord(false);
}

void CUIParamUndoGroup::detach()
{
    detachAll();
    changedNames.clear();
    submitGroup(emptyString);
    undoId = -1;
    client = nullptr;
}

} // namespace zel
