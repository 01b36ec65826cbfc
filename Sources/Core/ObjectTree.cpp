// CObject: construction, children and their names, the init passes, removal and release.

#include "Core/Object.h"

#include "Core/Application.h"
#include "Core/CompiledData.h"
#include "Core/Globals.h"
#include "Core/Log.h"

#include <atomic>
#include <cstdio>
#include <limits>

namespace zel {

namespace {

// Splits a requested name at its first '#' into the base and the index the text after it
// asks for (0 when there is no '#' or the text is no number).
void splitName(const CString& name, CString& base, std::int32_t& index)
{
    const std::int32_t hash = name.find("#");
    if (hash < 0) {
        base = name;
        index = 0;
        return;
    }
    base = name.mid(0, hash);
    index = name.mid(hash + 1).toInt(0);
}

void logCreatingPlainObject(const CString& name, const CString& classTag, const CString& parentName)
{
    char line[1024];
    std::snprintf(line, sizeof line,
                  "The part '%s' of the plug-in's description is of an unknown kind, '%s'; a plain object that does "
                  "nothing stands in.",
                  name.toNarrow().text(), classTag.toNarrow().text());
    logObjectProblem(line, parentName);
}

bool isQuietTag(const CString& classTag) { return classTag == "template" || classTag == "content"; }

} // namespace

CObject::CObject() = default;

// Out of line: the object keeps the guard's address only while the guard's scope runs.
CObjectGuard::CObjectGuard(CObject& watched) noexcept : object(&watched), next(watched.guards)
{
    watched.guards = this;
}

CObjectGuard::~CObjectGuard()
{
    if (!object)
        return;
    for (CObjectGuard** link = &object->guards; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

namespace {

std::atomic<std::uint64_t> treeStructureSerial { 0 };

void noteStructureChange() noexcept { treeStructureSerial.fetch_add(1, std::memory_order_relaxed); }

} // namespace

std::uint64_t CObject::structureSerial() noexcept { return treeStructureSerial.load(std::memory_order_relaxed); }

CObject::~CObject()
{
    noteStructureChange();
    for (CObjectGuard* guard = guards; guard; guard = guard->next)
        guard->object = nullptr;
    if (!parent && rootContext)
        delete rootContext;
    delete templateBody;
}

CError* CObject::init()
{
    if (templateSource) {
        if (CError* error = runTemplatePass(true))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (initAttrs) {
        if (CError* error = applyAttrs(*initAttrs, false))
            return addError(error, ZEL_HERE, getFullName());
    }
    state = kInitDone;
    return nullptr;
}

CError* CObject::initPost()
{
    if (CError* error = runPendingAttrHandlers())
        return addError(error, ZEL_HERE, getFullName());
    state = kInitPostDone;
    if (templateSource) {
        if (CError* error = runTemplatePass(false))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CObject::initChilds()
{
    if (!getSharedRoot())
        readOnly = true;
    state = kInitChildsDone;
    return nullptr;
}

CError* CObject::onChildAdded(CObject*) { return nullptr; }

CError* CObject::onReleaseChildBridged(CAttrMap& params)
{
    const CAttrValue* sender = params.get("sender");
    CObject* child = sender ? findObjectByPath(sender->getString()) : nullptr;
    if (!child)
        return nullptr;
    // The request names the object that asked by its id as well: an object that took the
    // name meanwhile (the asker released directly and replaced) is not the one to release.
    const CAttrValue* senderId = params.get("sender-id");
    if (senderId && std::uint32_t(senderId->getInt()) != child->getId())
        return nullptr;
    child->release();
    return nullptr;
}

CError* CObject::runEvent(const CString& name, CAttrMap& params)
{
    const auto* node = classEventHandlers ? classEventHandlers->find(name) : nullptr;
    if (!node)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.",
                        name);
    const CEventHandlerEntry& entry = node->value;
    CError* error = nullptr;
    if (entry.takesParams)
        error = entry.handlerWithParams ? entry.handlerWithParams(*this, params) : nullptr;
    else
        error = entry.handler ? entry.handler(*this) : nullptr;
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CObject::runEvent(const CString& name)
{
    CAttrMap params;
    return runEvent(name, params);
}

// --- Children

CObject* CObject::findRunTimeTemplate(const CString& templateTag) const
{
    for (const CObject* object = this; object; object = object->parent) {
        if (auto* node = object->runTimeTemplates.find(templateTag))
            return node->value;
    }
    if (const CObject* shared = getSharedRoot()) {
        if (auto* node = shared->runTimeTemplates.find(templateTag))
            return node->value;
    }
    return nullptr;
}

bool CObject::hasTemplate(const CString& templateTag) const { return findRunTimeTemplate(templateTag) != nullptr; }

CError* CObject::createFromTemplateOrTag(CObject*& child, const CString& requestedTag, const CString& name,
                                         bool useTemplates)
{
    CObject* source = useTemplates ? findRunTimeTemplate(requestedTag) : nullptr;
    // With a template the class is that of the template's root (its base tag).
    const CString& classTag = source && source->templateBody ? source->templateBody->getBaseTag() : requestedTag;
    const CCreatorRecord* creator = findCreator(classTag);

    CObject* object = nullptr;
    if (creator && creator->create) {
        object = creator->create();
        if (object) {
            const ClassInfo& info = creator->info ? *creator->info : objectClassInfo();
            object->tag = classTag;
            object->classAttrHandlers = &info.attrHandlers;
            object->classEventHandlers = &info.eventHandlers;
        }
    } else {
        if (!isQuietTag(classTag))
            logCreatingPlainObject(name, classTag, getFullName());
        object = new CObject();
        if (object) {
            object->tag = requestedTag;
            object->classAttrHandlers = &objectClassInfo().attrHandlers;
            object->classEventHandlers = &objectClassInfo().eventHandlers;
        }
    }
    if (!object)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_addChild_CreateError Unable to create an object of tag '%1' (out of memory).",
                        classTag);
    object->templateSource = source;
    child = object;
    return nullptr;
}

CError* CObject::nameChild(CObject& child, const CString& requested)
{
    CString base;
    std::int32_t index = 0;
    splitName(requested, base, index);

    auto* taken = childIndex.findOrInsert(base);
    if (!taken)
        return noRoomForChild(requested);
    if (taken->value.find(index)) {
        const std::int32_t highest = taken->value.last()->key;
        if (highest == std::numeric_limits<std::int32_t>::max())
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CObject_addChild_NameIndex No free index left for a child named '%1'.", requested);
        index = highest + 1;
    }
    if (!taken->value.set(index, &child))
        return noRoomForChild(requested);
    child.nameBase = base;
    child.nameIndex = index;
    noteStructureChange();

    const CString name = child.childName();
    const CString& ownName = getFullName();
    child.fixedFullName = ownName.isEmpty() ? name : ownName + "." + name;
    CAttrValue* fullName = nullptr;
    if (CError* error = child.attrEntry(CString("full-name"), fullName))
        return addError(error, ZEL_HERE, getFullName());
    fullName->setString(child.fixedFullName);
    return nullptr;
}

CError* CObject::noRoomForChild(const CString& requested) const
{
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CObject_nameChild_OutOfMemory No memory to name a child '%1'.", requested);
}

CString CObject::childName() const
{
    return nameIndex == 0 ? nameBase : nameBase + "#" + CString::fromInt(nameIndex);
}

CError* CObject::addChild(CObject*& child, const CString& requestedTag, const CString& name, bool useTemplates)
{
    if (readOnly)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_addChild_ReadOnly Error adding child to read-only object.");
    if (!children.growToHold(childCount))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_addChild_NoMemory Not enough memory for another child.");
    CObject* object = nullptr;
    if (CError* error = createFromTemplateOrTag(object, requestedTag, name, useTemplates))
        return error;

    object->parent = this;
    object->rootContext = rootContext;
    object->id = rootContext ? rootContext->takeObjectId() : kNoId;
    object->root = root ? root : this;
    object->initAttrs = nullptr;

    if (CError* error = nameChild(*object, name)) {
        delete object;
        return error;
    }
    children[childCount++] = object;
    child = object;

    if (CError* error = onChildAdded(object))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CObject::removeChild(CObject* child)
{
    for (std::int32_t i = 0; i < childCount; ++i) {
        if (children[i] != child)
            continue;
        for (std::int32_t j = i + 1; j < childCount; ++j)
            children[j - 1] = children[j];
        --childCount;
        break;
    }

    if (auto* entry = childIndex.find(child->nameBase)) {
        auto* slot = entry->value.find(child->nameIndex);
        if (slot && slot->value == child)
            entry->value.erase(slot);
        if (entry->value.isEmpty())
            childIndex.erase(entry);
    }
    noteStructureChange();

    if (child->templateBody) {
        auto* entry = runTimeTemplates.find(child->childName());
        if (entry && entry->value == child)
            runTimeTemplates.erase(entry);
    }
}

void CObject::detachFromParent()
{
    if (parent)
        parent->removeChild(this);
}

void CObject::release()
{
    detachListeners();

    // Each child's release takes it out of `children` (a child's own release may take
    // others with it), so the last child is released until none is left.
    while (childCount > 0)
        children[childCount - 1]->release();

    detachFromParent();
    delete this;
}

void CObject::initRoot(CRootContext* context)
{
    root = this;
    parent = nullptr;
    classAttrHandlers = &objectClassInfo().attrHandlers;
    classEventHandlers = &objectClassInfo().eventHandlers;
    pendingHandlers = nullptr;
    initAttrs = nullptr;
    templateSource = nullptr;
    rootContext = context;
    id = context ? context->takeObjectId() : kNoId;
}

std::uint32_t CObject::getRootContextId() const noexcept { return rootContext ? rootContext->getId() : 0; }

// --- Attribute handlers queued by the passes

CError* CObject::applyAttrs(const CAttrMap& map, bool runNow)
{
    for (const auto& entry : map) {
        if (CError* error = setAttr(entry.key, entry.value, false))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (runNow) {
        if (CError* error = runPendingAttrHandlers())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CObject::runPendingAttrHandlers()
{
    CAttrValue* value = pendingHandlers;
    pendingHandlers = nullptr;
    while (value) {
        CAttrValue* next = value->pendingNext;
        value->flags &= std::uint8_t(~CAttrValue::kQueued);
        if ((value->flags & CAttrValue::kHandlerKnown) && value->handler) {
            if (CError* error = value->handler(*this, *value))
                return addError(error, ZEL_HERE, getFullName());
        }
        value = next;
    }
    return nullptr;
}

} // namespace zel
