/*
 * Gathers a set of parameter bridges from its children and applies group copies and resets to all
 * of them as one undo entry. initChilds sets up the two required targets and fills the bridge
 * list, either from a child's "bridge" path or from the list another controller holds at that
 * moment. Both action events resolve the selector and the client, compose an undo name, and hand a
 * per-bridge action to runAsOneEntry. That template opens the undo record, runs the action on
 * every bridge that resolves, and submits the record. "group-change" is accepted and does nothing.
 */
#include "UI/Controls/Knobs/CParamGroupController.h"

#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"

namespace zel {

void CParamGroupController::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "copy-group-from", CParamGroupController, onCopyGroupFrom);
    ZEL_EVENT_HANDLER_PARAMS(info, "group-change", CParamGroupController, onGroupChange);
    ZEL_EVENT_HANDLER(info, "reset-group", CParamGroupController, onResetGroup);
}

CParamGroupController::~CParamGroupController()
{
    interfaceClient.clear();
    groupSelector.clear();
    bridges.clear(); // last first
}

CError* CParamGroupController::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    interfaceClient.isRequired = true;
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.isRequired = true;

    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        CObject& child = *getChild(i);
        // A child with "bridge" adds only that path; its "object" is then not looked at.
        const CString& bridge = child.getAttrString("bridge");
        if (!bridge.isEmpty()) {
            appendBridge(child, bridge);
            continue;
        }
        const CString& object = child.getAttrString("object");
        if (object.isEmpty())
            continue;
        auto* other = dynamic_cast<CParamGroupController*>(findObjectByPath(object));
        // A path that finds nothing, an object of another class, or this controller itself is
        // skipped, so a self reference adds nothing.
        if (!other || other == this)
            continue;
        // Copied as the other set stands now; each copy names its bridge by the absolute path
        // it was given there, so it does not depend on the other controller staying.
        const std::int32_t count = other->bridges.count();
        for (std::int32_t k = 0; k < count; ++k)
            appendBridge(*this, other->bridges[k].getPath());
    }
    return nullptr;
}

void CParamGroupController::appendBridge(CObject& owner, const CString& path)
{
    // The path is made absolute against the object that named it, so a child's relative "bridge"
    // resolves from that child. If add returns null, nothing is appended.
    if (CBridgeRef* ref = bridges.add())
        ref->init(this, owner.getAbsolutePath(path), emptyString, nullptr, emptyString);
}

void CParamGroupController::detachListeners()
{
    bridges.clear(); // last first
    CObject::detachListeners();
}

template <typename Apply>
void CParamGroupController::runAsOneEntry(const CString& name, Apply&& apply)
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client)
        return;
    // One record spans all bridges, and its id is passed to each as a signed 32-bit value.
    const std::uint32_t undoId = client->createUndoData(name, false, 0xFFFFFFFFu);
    for (CBridgeRef& ref : bridges) {
        // Bridges that do not resolve are skipped, but the record is still submitted.
        if (CParamBridge* bridge = ref.resolve())
            apply(*bridge, std::int32_t(undoId));
    }
    client->submitUndoData(undoId, emptyString);
}

CError* CParamGroupController::onCopyGroupFrom(CAttrMap& params)
{
    const CAttrValue* value = params.get("text");
    CString text = value ? value->getString() : CString();
    // Only the text after the last ";" is read: "Left;2" gives source group index 1. A text that
    // parses to zero or less ends the handler with no action.
    const std::int32_t separator = text.findLast(";");
    if (separator >= 0)
        text = text.mid(separator + 1);
    const std::int32_t number = text.toInt(0);
    if (number <= 0)
        return nullptr;

    CParamGroupSelector* selector = groupSelector.resolve();
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!selector || !client)
        return nullptr;
    const std::int32_t source = number - 1;
    const std::int32_t target = selector->getGroup();
    // Copying a group onto itself does nothing and leaves no undo entry.
    if (source == target)
        return nullptr;

    // With element texts A and B and title "EQ", the entry is named "Group A to B copy (EQ)".
    CString name = "Group " + client->getParamElementText(source) + " to " + client->getParamElementText(target) + " copy";
    const CString& title = getAttrString("title");
    if (!title.isEmpty())
        name = name + " (" + title + ")";
    runAsOneEntry(name, [source, target](CParamBridge& bridge, std::int32_t undoId) {
        bridge.copyGroupValues(source, target, undoId);
    });
    return nullptr;
}

CError* CParamGroupController::onGroupChange(CAttrMap&)
{
    return nullptr;
}

CError* CParamGroupController::onResetGroup()
{
    CParamGroupSelector* selector = groupSelector.resolve();
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!selector || !client)
        return nullptr;
    const std::int32_t group = selector->getGroup();
    const CString& title = getAttrString("title");
    // Without a title: "Group A reset"; with title "EQ": "EQ (A) reset".
    const CString name = title.isEmpty() ? "Group " + client->getParamElementText(group) + " reset"
                                         : title + " (" + client->getParamElementText(group) + ") reset";
    runAsOneEntry(name, [group](CParamBridge& bridge, std::int32_t undoId) {
        bridge.resetToDefault(group, -1, undoId, false, false);
    });
    return nullptr;
}

} // namespace zel
