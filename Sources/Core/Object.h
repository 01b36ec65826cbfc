#pragma once

#include "Core/Array.h"
#include "Core/AttrValue.h"
#include "Core/CheckedObject.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <pthread.h>
#include <type_traits>

namespace zel {

class CInputStream;
class CObjectEventBridge;
class CObjectGuard;
class CRootContext;
class CStringPool;
class CTemplateBody;
struct CDataCursor;

// What the creator registry holds for one class tag.
struct CCreatorRecord {
    CreateFunction create = nullptr;
    ClassInfo* info = nullptr;
};

// A node of an object tree: a class tag, a name, a parent, owned children in creation order,
// named attributes in name order, and the handler tables of its class. Objects are made by
// class tag (the creator registry) or from run-time templates, never by class name; a child
// comes into being through addChild and then goes through the passes init, initPost and
// initChilds. Objects of a tree refer to one another by path, looked up at each use.
//
// A tree has no locks: it is built, changed and released on one thread at a time.
class CObject : public CCheckedObject {
public:
    // How far an object has come through its passes.
    enum State : std::uint32_t {
        kConstructed = 0,
        kInitDone = 1,
        kInitPostDone = 2,
        kInitChildsDone = 3,
        kLoaded = 4, // built completely by the data-set loader
    };

    static constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

    CObject();
    ~CObject() override;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // --- The passes and the hooks of derived classes

    // Pass 1: the attributes of the run-time template's root node, then the initial
    // attributes, stored with their handlers queued.
    [[nodiscard]] virtual CError* init();
    // Pass 2: the queued handlers (most recently queued first), then the children of the
    // run-time template.
    [[nodiscard]] virtual CError* initPost();
    // Pass 3: derived classes resolve references and create children here. An object whose
    // children are initialised while no shared root exists becomes read-only.
    [[nodiscard]] virtual CError* initChilds();
    // A child was named, linked and appended by addChild; the base accepts every child.
    [[nodiscard]] virtual CError* onChildAdded(CObject* child);
    // Detaches a child without destroying it; its parent link stays.
    virtual void removeChild(CObject* child);
    // Removes this object's event subscriptions from the hub (keeping their sender entries,
    // empty) and drops its attribute links in both directions. Runs first when an object is
    // released; a class that holds timers, listeners or subscriptions undoes them in its
    // override and then calls this.
    virtual void detachListeners();
    // Leaves the parent's children (removeChild); nothing at a root.
    virtual void detachFromParent();
    // A followed attribute of `source` changed: stores the value under `name` here.
    [[nodiscard]] virtual CError* onLinkedAttrChanged(CObject* source, const CString& name, const CAttrValue& value);
    // Handler of "release-child-bridged": releases the object named by the parameter "sender",
    // unless "sender-id" names another object than the one now at that path.
    [[nodiscard]] virtual CError* onReleaseChildBridged(CAttrMap& params);

    // --- Classes

    // Adds a class tag; a tag already present is an error and changes nothing.
    [[nodiscard]] static CError* registerCreator(const CString& tag, CreateFunction create, ClassInfo* info);
    // The record of a registered tag, or null.
    static const CCreatorRecord* findCreator(const CString& tag);
    // CObject's own class-info init: the event "release-child-bridged".
    static void initClassInfo(ClassInfo& info);
    // The create function of a plain object ("core:object" and the tags that share it).
    static CObject* createPlain();

    // --- Building and releasing trees

    // Creates a child by tag: from a run-time template of this object, an ancestor or the
    // shared root (when useTemplates is set), else from the creator of the tag, else as a
    // plain object; names it (a taken name gets "#" and the next free index), links and
    // appends it. On an error of onChildAdded the child stays attached and in `child`.
    // A read-only object takes no children.
    [[nodiscard]] CError* addChild(CObject*& child, const CString& tag, const CString& name, bool useTemplates);
    // Stores every attribute of the map in name order with its handler queued, and with
    // runNow runs the queue.
    [[nodiscard]] CError* applyAttrs(const CAttrMap& map, bool runNow);
    // Runs the queued attribute handlers (the last queued first); the first error stops it.
    [[nodiscard]] CError* runPendingAttrHandlers();
    // Detaches the listeners, releases the children (last first), leaves the parent and
    // destroys the object.
    void release();
    // Makes a freshly constructed object the root of a tree; `context` may be null (the
    // shared tree) and is then owned by this root.
    void initRoot(CRootContext* context);
    // The instance id of the tree's root context; 0 for objects without one.
    std::uint32_t getRootContextId() const noexcept;

    // --- Compiled data sets

    // Builds the tree of a compiled data set (an embedded resource of that name, else a file)
    // under this object, which is a root.
    [[nodiscard]] CError* loadXMLData(const CString& name, bool runPasses);
    // Reads one node at the cursor onto this object (and its children below it).
    [[nodiscard]] CError* createChildsFromData(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace,
                                               bool runPasses, bool skipHeader, bool skipAttrs, bool skipChildren);
    // Reads and decodes a string pool from a stream.
    [[nodiscard]] static CError* readStringPool(CStringPool& pool, CInputStream& stream);

    // --- Reading attributes (only this object's own; never fail): a missing attribute, or one
    // that does not convert, reads as empty, 0, false or null.

    const CString& getAttrString(const char* name) const;
    const CString& getAttrString(const CString& name) const;
    std::int32_t getAttrInt(const char* name) const;
    bool getAttrBool(const char* name) const;
    double getAttrDouble(const char* name) const;
    double getAttrDouble(const CString& name) const;
    void* getAttrPtr(const char* name) const;
    // The "full-name" attribute: the dotted path from the root, empty on a root.
    const CString& getFullName() const;
    // The full name addChild gave this object. It never changes and is written before the
    // object is handed to anyone, so, unlike the attribute, any thread may read it: the event
    // hub and the bridges name objects to other threads with it.
    const CString& getFixedFullName() const noexcept { return fixedFullName; }
    // The text after the last "." of the full name.
    CString getShortName() const;
    const CAttrMap& getAttrs() const noexcept { return attrs; }

    // --- Writing attributes. Each stores, runs the attribute's handler (apply set) or queues
    // it for initPost, then tells the objects linked to the attribute. An empty name does
    // nothing. String values pass reference substitution first.

    [[nodiscard]] CError* setAttr(const CString& name, const CAttrValue& value, bool apply);
    [[nodiscard]] CError* setAttrString(const CString& name, const CString& text, bool apply);
    // The same without substitution, for values that came from stored data (settings,
    // linked attributes): their braces are text, not references.
    [[nodiscard]] CError* setAttrVerbatim(const CString& name, const CAttrValue& value, bool apply);
    [[nodiscard]] CError* setAttrStringVerbatim(const CString& name, const CString& text, bool apply);
    [[nodiscard]] CError* setAttrInt(const CString& name, std::int32_t n, bool apply);
    [[nodiscard]] CError* setAttrDouble(const CString& name, double x, bool apply);
    [[nodiscard]] CError* setAttrPtr(const CString& name, void* p, bool apply);
    // Runs the class's handler of the attribute now (apply) or queues it once for
    // runPendingAttrHandlers; an attribute without a handler does nothing.
    [[nodiscard]] CError* invokeAttrHandler(const CString& name, CAttrValue& value, bool apply);
    // Passes the value on to the attributes linked to it; a value already on its way (a cycle
    // of links) goes no further.
    [[nodiscard]] CError* notifyAttrListeners(const CString& name, CAttrValue& value);

    // --- Paths

    // Counts the changes that can change what a path finds, in every tree: a child named or
    // removed, an object destroyed. A lookup whose count has not moved finds the same object.
    static std::uint64_t structureSerial() noexcept;
    CObject* findObjectByPath(const CString& path) const;
    // The direct child named by one path segment ("x", "x#", "x#N"), or null.
    CObject* findChild(const CString& segment) const;
    // The path as an absolute dotted name; the unresolved rest appears as written.
    CString getAbsolutePath(const CString& path) const;
    // Whether the full name lies below the full name `path` (or is it); an empty path holds
    // everything.
    bool isInside(const CString& path) const;
    bool isSameOrInside(const CString& path) const;
    // A run-time template of the tag in this object, an ancestor or the shared root.
    bool hasTemplate(const CString& tag) const;
    // The value an attribute of that template's root is given, as written; null without the
    // template or the attribute. Allocates nothing.
    const CString* findTemplateAttr(const CString& tag, const char* attrName) const;
    // The full name of the object at the path; empty when there is none.
    void getObjectFullName(const CString& path, CString& out) const;

    // --- References, links and schemes

    // The text that replaces a reference: the attribute `target` (or attrName) of this
    // object or the object at "/path", then (unless ownOnly) of its ancestors; else `def`.
    const CString& resolveAttrRef(const CString& target, const CString& attrName, const CString& def, bool ownOnly);
    // Registers a live link of attribute attrName to "source attribute" and returns the
    // source attribute's current text.
    const CString& linkAttr(const CString& attrName, const CString& words);
    // Attaches this object to a scheme object: copies its attributes and follows them.
    [[nodiscard]] CError* processSchemeAttribute(const CString& text, bool apply);

    // --- Events

    // Runs the event now, on the calling thread; a handler that takes parameters gets an empty
    // set from the second form.
    [[nodiscard]] CError* runEvent(const CString& name, CAttrMap& params);
    [[nodiscard]] CError* runEvent(const CString& name);

    // Has this object's event `proc` run whenever the object whose full name is senderPath
    // broadcasts eventName. The first subscription of a sender and event stays; a proc the
    // class lacks is logged and subscribes nothing. Only objects of the same root context
    // reach each other. Call on the object's own thread.
    void listenObject(const CString& senderPath, const CString& eventName, const CString& proc);
    void unlistenObject(const CString& senderPath, const CString& eventName);
    // Raises the event of this object to its listeners: those on the calling thread are called
    // once the listeners have been visited (with `bridged`, later through their bridge), the
    // others through their thread's bridge. Null without a root context.
    [[nodiscard]] CError* broadcastEvent(const CString& name, CAttrMap& params, bool bridged);
    [[nodiscard]] CError* broadcastEvent(const CString& name, bool bridged);

    // The nearest object from this one up that owns a thread context, with its thread and
    // bridge; null when there is none.
    CObject* getThreadContext(pthread_t& thread, CObjectEventBridge*& bridge) const;
    // Has `proc` of this object run later on the thread of its context; nothing happens
    // without a context. Fills "sender", "listener", "listener-id" and "listener-proc" into
    // params; errors are logged. Any thread.
    void postBridgedEvent(const CString& senderPath, const CString& proc, CAttrMap& params);
    // Asks the parent's context thread to release this object later. Any thread.
    void releaseBridged();

    // --- Typed lookups and child creation (Core/ObjectLookup.h)

    // The object at the path that the attribute holds, as a T: an error when it is missing or
    // of another class, or when the attribute is empty and `required` (else null, out null).
    template <typename T>
    [[nodiscard]] CError* findObjectByAttr(T*& out, const CString& attrName, bool required);
    // The object at the path as a T; an error when there is none or it is of another class.
    template <typename T>
    [[nodiscard]] CError* findObjectChecked(T*& out, const CString& path);
    // Makes a child from a tag (as a rule a run-time template's), stores `attrs` on it with
    // handlers queued, gives it `initAttrs` (applied by its init, over the template's values),
    // runs its three passes and checks that it is a T.
    template <typename T>
    [[nodiscard]] CError* createChild(T*& out, const CString& tag, const CString& name, bool requireTemplate,
                                      const CAttrMap* initAttrs = nullptr, const CAttrMap* attrs = nullptr);

    // --- The tree

    CObject* getParent() const noexcept { return parent; }
    CObject* getRoot() const noexcept { return root; }
    std::int32_t getChildCount() const noexcept { return childCount; }
    CObject* getChild(std::int32_t i) const noexcept { return children[i]; }
    const CString& getTag() const noexcept { return tag; }
    // Unique within the tree's root context, in order of creation; kNoId without a context.
    std::uint32_t getId() const noexcept { return id; }
    // How far the passes have come (State).
    std::uint32_t getState() const noexcept { return state; }
    // Set by initChilds when no shared root existed: attribute handlers that honour it do
    // nothing, and addChild fails.
    bool isReadOnly() const noexcept { return readOnly; }
    CRootContext* getRootContext() const noexcept { return rootContext; }
    const CTemplateBody* getTemplateBody() const noexcept { return templateBody; }
    CObject* getTemplate() const noexcept { return templateSource; }
    const CTreeMap<CString, CObject*>& getRunTimeTemplates() const noexcept { return runTimeTemplates; }

protected:
    // Makes this object the owner of a thread context: it and every object below it that
    // does not own one belong to the calling thread and receive bridged calls through
    // `bridge`. For constructors of bridge objects.
    void becomeThreadContextOwner(CObjectEventBridge* bridge) noexcept;

private:
    friend class CObjectGuard;
    using CIndexMap = CTreeMap<std::int32_t, CObject*>;
    using CNameList = CTreeMap<CString, CString>;

    static std::uint64_t identity(const CObject* object) noexcept { return reinterpret_cast<std::uintptr_t>(object); }

    [[nodiscard]] CError* createFromTemplateOrTag(CObject*& child, const CString& tag, const CString& name,
                                                  bool useTemplates);
    CObject* findRunTimeTemplate(const CString& tag) const;
    [[nodiscard]] CError* nameChild(CObject& child, const CString& requested);
    // The name addChild gave this object: the base, with "#" and the index unless it is 0.
    CString childName() const;

    [[nodiscard]] CError* createNodeChildren(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace);
    [[nodiscard]] CError* defineTemplate(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace);
    [[nodiscard]] CError* runTemplatePass(bool attributes);

    template <typename V>
    [[nodiscard]] CError* setAttrTyped(const CString& name, const V& value, bool apply);
    // The entry of the name, made when absent; an error when the memory for it cannot be had.
    [[nodiscard]] CError* attrEntry(const CString& name, CAttrValue*& entry);
    [[nodiscard]] CError* noRoomForChild(const CString& requested) const;
    [[nodiscard]] CError* finishSet(const CString& name, CAttrValue& entry, bool apply, const CObjectGuard& alive);
    bool substituteReferences(CString& text, const CString& attrName);
    const CAttrValue* findAttrUpwards(const CString& name, bool ownOnly) const;
    CObject* findLinkSource(const CString& word) const;
    // False when memory for the link or its attribute name ran out.
    [[nodiscard]] bool registerLink(CObject& source, const CString* sourceName, const CString* targetName);
    CObject* nextListenerAfter(std::uint64_t key) const;
    void detachAttrLinks();

    const CAttrHandlerMap* classAttrHandlers = nullptr;
    CAttrMap attrs;
    CAttrValue* pendingHandlers = nullptr; // most recently queued first
    CArray<CObject*> children;
    std::int32_t childCount = 0;
    const CEventHandlerMap* classEventHandlers = nullptr;
    std::uint32_t state = kConstructed;
    bool readOnly = false;
    CObjectGuard* guards = nullptr; // the guards watching this object, newest first
    CTemplateBody* templateBody = nullptr;   // owned; set on a template-defining object
    const CAttrMap* initAttrs = nullptr;     // not owned; given by createChild
    CObject* templateSource = nullptr;       // the template-defining object this was built from
    CTreeMap<CString, CIndexMap> childIndex; // base name -> index -> child
    CRootContext* rootContext = nullptr;
    CObject* parent = nullptr;
    CObject* root = nullptr;
    std::uint32_t id = kNoId;
    CString tag;
    CTreeMap<CString, CObject*> runTimeTemplates; // template-defining children by name
    // Attribute links: in the source, listener -> (source attribute -> listener attribute),
    // an empty list following every attribute; in the listener, the set of its sources.
    CTreeMap<std::uint64_t, CNameList> attrListeners;
    CTreeMap<std::uint64_t, CObject*> linkedSources;
    // Where this object stands in its parent's child index. Kept here rather than parsed
    // back from "full-name", which data may overwrite, so that removal always finds it.
    CString nameBase;
    std::int32_t nameIndex = 0;
    CString fixedFullName;

    // Event subscriptions: sender path -> event name -> the handler of the proc.
    CTreeMap<CString, CEventHandlerMap> subscriptions;
    // Thread context: only its owner clears the flag and holds the thread and the bridge.
    bool inheritsThreadContext = true;
    pthread_t threadId {};
    CObjectEventBridge* eventBridge = nullptr;
};

// Tells a caller whether an object it called into still exists: a handler, a command or a
// linked attribute may release the very object whose loop is running it. Guards live on the
// stack of the object's own thread; the object's destructor marks every guard watching it.
class CObjectGuard {
public:
    explicit CObjectGuard(CObject& watched) noexcept;
    ~CObjectGuard();
    CObjectGuard(const CObjectGuard&) = delete;
    CObjectGuard& operator=(const CObjectGuard&) = delete;

    bool isAlive() const noexcept { return object != nullptr; }

private:
    friend class CObject;
    CObject* object;
    CObjectGuard* next;
};

// The process-wide creator registry, built empty before the creators are registered and
// released with the object model at exit.
void createCreatorRegistry();
void releaseCreatorRegistry() noexcept;

template <typename V>
CError* CObject::setAttrTyped(const CString& name, const V& value, bool apply)
{
    if (name.isEmpty())
        return nullptr;
    CAttrValue* entry = nullptr;
    if (CError* error = attrEntry(name, entry))
        return error;
    if constexpr (std::is_same_v<V, std::int32_t>)
        entry->setInt(value);
    else if constexpr (std::is_same_v<V, double>)
        entry->setDouble(value);
    else
        entry->setPtr(value);
    CObjectGuard alive(*this);
    if (CError* error = finishSet(name, *entry, apply, alive))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

inline CError* CObject::setAttrInt(const CString& name, std::int32_t n, bool apply)
{
    CObjectGuard alive(*this);
    if (CError* error = setAttrTyped(name, n, apply))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

inline CError* CObject::setAttrDouble(const CString& name, double x, bool apply)
{
    CObjectGuard alive(*this);
    if (CError* error = setAttrTyped(name, x, apply))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

inline CError* CObject::setAttrPtr(const CString& name, void* p, bool apply)
{
    CObjectGuard alive(*this);
    if (CError* error = setAttrTyped(name, p, apply))
        return alive.isAlive() ? addError(error, ZEL_HERE, getFullName()) : error;
    return nullptr;
}

} // namespace zel

#include "Core/ObjectLookup.h"
