/*
 * Binds "ui:view-command" children to events of their parent view and runs them. init registers
 * the command under its "on-event" name in the view's state table, and detachFromParent removes
 * it. runCommand runs a copy of an event's list, but only the commands still registered. A command
 * checks its state conditions, then raises events on targets, then sets, unsets or toggles states,
 * then changes attributes. CObjectGuard checks after each step stop the run as soon as the command
 * or the view has been released.
 */
#include "UI/Views/ViewCommand.h"

#include "Core/Log.h"
#include "Core/ProblemLedger.h"
#include "Core/SharedAttribute.h"
#include "Core/StringArray.h"
#include "UI/Views/View.h"


namespace zel {

CError* CViewCommand::init()
{
    // The base object must initialise first; its error aborts before the command is registered
    // anywhere.
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE);
    auto* parentView = dynamic_cast<CView*>(getParent());
    if (!parentView)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    // Stored before registering, so a later detach also tries to unregister; unregisterCommand
    // returns quietly for a command it cannot find.
    view = parentView;
    if (CError* error = view->registerCommand(getAttrString("on-event"), this))
        return addError(error, ZEL_HERE);
    return nullptr;
}

void CViewCommand::detachFromParent()
{
    if (view)
        view->unregisterCommand(getAttrString("on-event"), this);
    view = nullptr;
    // Unregisters first, while the parent link still holds, then detaches as a plain object.
    CObject::detachFromParent();
}

CError* CViewCommand::run(CViewBaseState& target, const CString& eventName, CAttrMap* params)
{
    // Each step may release this command (and its view with it): the rest is then skipped.
    CObjectGuard alive(*this);
    // While the state table morphs, every command with a state condition is skipped, whether that
    // condition holds or not.
    const bool morphing = target.getStateTable() && target.getStateTable()->isMorphing();
    const CString& mustBeSet = getAttrString("condition-state-set");
    // Example: "condition-state-set" = "Pressed" runs only while Pressed is active and no morph is
    // under way.
    if (!mustBeSet.isEmpty() && (!target.isStateActive(mustBeSet) || morphing))
        return nullptr;
    const CString& mustBeUnset = getAttrString("condition-state-unset");
    if (!mustBeUnset.isEmpty() && (target.isStateActive(mustBeUnset) || morphing))
        return nullptr;

    if (!getAttrString("run-event").isEmpty()) {
        if (CError* error = raiseEvent(target, eventName, params))
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }

    struct CStateChange {
        const char* attr;
        CError* (CViewBaseState::*apply)(const CString&, bool);
    };
    // Applied in the order set, unset, toggle; each entry calls a member of the state target
    // through a member pointer.
    static const CStateChange changes[] = {
        { "set-state", &CViewBaseState::setState },
        { "unset-state", &CViewBaseState::unsetState },
        { "toggle-state", &CViewBaseState::toggleState },
    };
    for (const CStateChange& change : changes) {
        const CString& names = getAttrString(change.attr);
        if (names.isEmpty())
            continue;
        // "state-target" is looked up from the view, again for each change; a path that finds no
        // view state skips that change silently.
        auto* stateTarget = dynamic_cast<CViewBaseState*>(target.findObjectByPath(getAttrString("state-target")));
        if (!stateTarget)
            continue;
        if (CError* error = (stateTarget->*change.apply)(names, false))
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    // Attribute changes come last, after every state change has been applied.
    return changeAttributes(target);
}

CError* CViewCommand::raiseEvent(CViewBaseState& target, const CString& eventName, CAttrMap* params)
{
    const CString& event = getAttrString("run-event");
    CStringArray targets;
    // "run-event-target" holds space-separated paths, each looked up from the view.
    getAttrString("run-event-target").split(targets, ' ', true, true);
    CStringArray forwarded;
    getAttrString("run-event-forward-params").split(forwarded, ' ', true, true);
    CObjectGuard alive(*this);
    // The guard is checked before each target, since a runEvent may release this command.
    for (std::int32_t i = 0; i < targets.count() && alive.isAlive(); ++i) {
        const CString& path = targets[i];
        CObject* object = target.findObjectByPath(path);
        // A fresh parameter map for each target, so no target sees what another one's handler left
        // in its map.
        CAttrMap eventParams;
        if (CError* error = buildParams(target, eventParams))
            return error;
        // Named values of the triggering event's params are copied over the values built from
        // "run-event-params" that have the same name.
        if (params) {
            for (std::int32_t k = 0; k < forwarded.count(); ++k) {
                if (const CAttrValue* value = params->get(forwarded[k]))
                    eventParams.getOrAdd(forwarded[k]) = *value;
            }
        }
        if (!object) {
            static constexpr const char* kNoTarget = "Target not found: '%s'; the command %s is not sent there.";
            // Logged through the view's problem ledger under a kind that holds the path; the loop
            // then goes on with the remaining targets.
            target.problems().logObjectProblem(
                CProblemKind(kNoTarget, path),
                CProblemLine(kNoTarget, CUtf8Text(path).text(), CUtf8Text(eventName).text()), target.getFullName());
            continue;
        }
        // A bridged target gets the event posted with the view's full name instead of having it
        // run now.
        if (getAttrBool("is-run-event-bridged")) {
            CAttrMap bridged;
            object->postBridgedEvent(target.getFullName(), event, bridged);
            continue;
        }
        if (CError* error = object->runEvent(event, eventParams))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CViewCommand::buildParams(CViewBaseState& target, CAttrMap& out)
{
    const CString& path = getAttrString("run-event-params");
    // The holder path is resolved from the command itself, not from the view.
    CObject* holder = path.isEmpty() ? nullptr : findObjectByPath(path);
    if (!holder)
        return nullptr;
    for (std::int32_t i = 0; i < holder->getChildCount(); ++i) {
        const CObject& child = *holder->getChild(i);
        // The first child that is not "ui:param-data" fails the whole build, and no event is sent.
        if (!(child.getTag() == "ui:param-data"))
            return addError(nullptr, ZEL_HERE, target.getFullName(),
                            "@zelstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                            child.getTag());
        // A later child with the same "attr" overwrites an earlier one.
        out.getOrAdd(child.getAttrString("attr")).setFromText(child.getAttrString("value"));
    }
    const CString& popupTag = holder->getAttrString("popup-tag");
    // The holder's "popup-tag" is added after the children, so it replaces a child param of that
    // name.
    if (!popupTag.isEmpty())
        out.getOrAdd("popup-tag").setFromText(popupTag);
    return nullptr;
}

CError* CViewCommand::changeAttributes(CViewBaseState& target)
{
    CObjectGuard alive(*this);
    const CString& setName = getAttrString("set-attr");
    if (!setName.isEmpty()) {
        CObject* object = target.findObjectByPath(getAttrString("set-attr-target"));
        // Without a "set-attr-target" that resolves, the view's own attribute is set.
        if (CError* error = (object ? *object : target).setAttrString(setName, getAttrString("set-attr-value"), true))
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    const CString& toggleName = getAttrString("toggle-attr");
    if (!toggleName.isEmpty()) {
        CObject* object = target.findObjectByPath(getAttrString("toggle-attr-target"));
        CObject& owner = object ? *object : target;
        const CAttrValue* current = owner.getAttrs().get(toggleName);
        // An absent attribute counts as unset: absent or false becomes 1, true becomes 0.
        const bool wasSet = current && current->getBool();
        if (CError* error = owner.setAttrInt(toggleName, wasSet ? 0 : 1, true))
            return addError(error, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    const CString& sharedPath = getAttrString("reset-shared-attr");
    if (!sharedPath.isEmpty()) {
        // A path to anything but a shared attribute is ignored; a shared one is set back to its
        // "def-value".
        if (auto* shared = dynamic_cast<CSharedAttribute*>(target.findObjectByPath(sharedPath))) {
            if (CError* error = shared->storeValue(shared->getAttrString("def-value")))
                return addError(error, ZEL_HERE);
        }
    }
    return nullptr;
}

// --- The view's command lists

CError* CViewBaseState::registerCommand(const CString& eventName, CViewCommand* command)
{
    // Creates the map entry and its list on first use; the list is owned by the map entry and
    // deleted when it empties.
    auto* node = ensureStateTable().commands.findOrInsert(eventName);
    if (node && !node->value)
        node->value = new CViewCommandList();
    CViewCommandList* list = node ? node->value : nullptr;
    // Registering a command twice for one event keeps a single entry and succeeds.
    if (list && findCommand(list, command) >= 0)
        return nullptr;
    if (!list || !list->items.growToHold(list->count))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBaseState_registerCommand_NoMemory Not enough memory for the command of '%1'.",
                        eventName);
    list->items[list->count++] = command;
    return nullptr;
}

void CViewBaseState::unregisterCommand(const CString& eventName, CViewCommand* command)
{
    if (!stateTable)
        return;
    auto* node = stateTable->commands.find(eventName);
    if (!node)
        return;
    CViewCommandList& list = *node->value;
    if (const std::int32_t i = findCommand(&list, command); i >= 0) {
        // Shifts the later entries down, keeping the order in which commands were registered.
        for (std::int32_t k = i + 1; k < list.count; ++k)
            list.items[k - 1] = list.items[k];
        --list.count;
    }
    // An empty list is deleted and its entry erased, which is what makes hasCommand false again.
    if (list.count == 0) {
        delete node->value;
        stateTable->commands.erase(node);
    }
}

std::int32_t CViewBaseState::findCommand(const CViewCommandList* list, const CViewCommand* command)
{
    for (std::int32_t i = 0; list && i < list->count; ++i) {
        if (list->items[i] == command)
            return i;
    }
    return -1;
}

bool CViewBaseState::hasCommand(const CString& eventName) const
{
    // True only while the event has at least one command, since unregisterCommand erases empty
    // lists.
    return stateTable && stateTable->commands.find(eventName);
}

CError* CViewBaseState::runCommand(const CString& eventName, CAttrMap* params)
{
    if (!stateTable)
        return nullptr;
    auto* node = stateTable->commands.find(eventName);
    if (!node)
        return nullptr;
    // Commands may change the list, release one another or release this view: run from a
    // copy, and only those still registered while the view lives.
    const CViewCommandList& list = *node->value;
    CArray<CViewCommand*> commands;
    // The pointers are copied first because running a command can change or delete the stored
    // list.
    if (!commands.growToAtLeast(list.count))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CViewBaseState_runCommand_NoMemory Not enough memory to run the commands of '%1'.",
                        eventName);
    const std::int32_t count = list.count;
    for (std::int32_t i = 0; i < count; ++i)
        commands[i] = list.items[i];
    CObjectGuard alive(*this);
    CError* error = nullptr;
    // Stops at the first error or as soon as the view is released; the rest of the copy is not
    // run.
    for (std::int32_t i = 0; i < count && !error && alive.isAlive(); ++i) {
        // Looked up again before each command, since the node may have been erased by an earlier
        // command.
        const auto* current = stateTable ? stateTable->commands.find(eventName) : nullptr;
        if (current && findCommand(current->value, commands[i]) >= 0)
            error = commands[i]->run(*this, eventName, params);
    }
    return error ? addError(error, ZEL_HERE) : nullptr;
}

} // namespace zel
