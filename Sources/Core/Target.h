#pragma once

#include "Core/CheckedObject.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdio>
#include <type_traits>

namespace zel {

namespace detail {

// One problem line of a reference's report, cut at 1023 characters; names go in as 8-bit text.
inline void logTargetLine(const char* format, const CString& first, const CString* second = nullptr)
{
    char line[1024];
    if (second)
        std::snprintf(line, sizeof line, format, first.toNarrow().text(), second->toNarrow().text());
    else
        std::snprintf(line, sizeof line, format, first.toNarrow().text());
    logProblem(line);
}

inline constexpr const char* kTargetNotFound = "Target object not found: %s (attr: %s)";

inline void runTargetEvent(CObject& object, const CString& event)
{
    showErrorMessage("A part of the plug-in could not follow a change of what it refers to; it shows the state before.",
                     object.runEvent(event));
}

} // namespace detail

// A typed reference from one object of a tree (the owner) to another (the target), kept
// as a path and looked up again at every use, so it never dangles: a target that was
// destroyed, renamed or replaced is simply not found (or found anew) by the next lookup. A
// use finds again what the last lookup of the same path found while no object was named,
// removed or destroyed since (CObject::structureSerial), without walking the path. The
// path is the text of an owner attribute or, without an attribute name, a default path;
// relative paths start at the owner. T is a pointer to the target's class.
//
// The reference tells the event owner (its change event) whenever the object found differs
// from the last one and whenever it is bound, keeps the owner's subscriptions to the
// target's events on the path of the moment, and reports a missing target by log lines,
// never by an error object. It has no lock: use it on the thread that runs its owner.
template <typename T>
class CTarget : public CCheckedObject {
    static_assert(std::is_pointer_v<T>, "CTarget refers to an object through a pointer type");
    using Class = std::remove_pointer_t<T>;

public:
    CTarget() = default;
    ~CTarget() override { clear(); }
    CTarget(const CTarget&) = delete;
    CTarget& operator=(const CTarget&) = delete;

    // Binds (or re-binds) the reference and moves its subscriptions from the last path to
    // the new one; the next lookup counts as a change. A null event owner is the owner.
    // Clears the required flag.
    void init(CObject* newOwner, const CString& defaultPath, const CString& newChangeEvent, CObject* newEventOwner,
              const CString& attributeName)
    {
        attrName = attributeName;
        changeEvent = newChangeEvent;
        eventOwner = newEventOwner ? newEventOwner : newOwner;
        isRequired = false;
        target = nullptr;
        lookupValid = false;
        defPath = defaultPath;
        owner = newOwner;

        const CString path = getPath();
        listenPath = owner->getAbsolutePath(path);
        for (const auto& subscription : subscriptions) {
            if (!lastPath.isEmpty())
                owner->unlistenObject(owner->getAbsolutePath(lastPath), subscription.key);
            if (!path.isEmpty())
                owner->listenObject(listenPath, subscription.key, subscription.value);
        }
        lastPath = path;
        notifyChanged();
    }

    // Subscribes the owner's event `proc` to the target's event, now when the reference has
    // a path, else at the next init; a later proc for the same event replaces the earlier.
    void listen(const CString& eventName, const CString& proc)
    {
        subscriptions[eventName] = proc;
        const CString path = getPath();
        if (!path.isEmpty() && owner) {
            listenPath = owner->getAbsolutePath(path);
            owner->listenObject(listenPath, eventName, proc);
        }
        // Views report their area changes only to those that ask; each new target is asked.
        if (eventName == "view-area-update")
            isRequestViewAreaUpdates = true;
    }

    // The path as the owner gives it now: the attribute's text (empty when the owner lacks
    // it), or the default path when there is no owner or no attribute name.
    CString getPath() const { return currentPath(); }

    // Looks the target up; null when nothing of class T is at the path.
    T resolve()
    {
        if (!owner) {
            if (isRequired)
                detail::logTargetLine(detail::kTargetNotFound, getPath(), &attrName);
            return nullptr;
        }
        // Compared in place: most lookups find the path as it was, and copying it costs more.
        const std::uint64_t serial = CObject::structureSerial();
        if (!lookupValid || serial != lookupSerial || !(currentPath() == lookupPath)) {
            lookupPath = currentPath();
            CObject* found = owner->findObjectByPath(lookupPath);
            lookupSerial = serial;
            lookupValid = true;
            // Cast once per lookup: what was found keeps its class while the serial stays.
            const T result = found ? detail::castObject<Class>(found) : nullptr;
            if (result != target) {
                target = result;
                notifyChanged();
            }
        }
        if (isRequired && !target) {
            logProblem("A part of the plug-in refers to something that does not exist; it goes on without it.");
            detail::logTargetLine(detail::kTargetNotFound, getPath(), &attrName);
            detail::logTargetLine("Owner: %s", owner->getFullName());
        }
        return target;
    }

    // The target for use: as resolve, and a null-pointer report when there is none.
    T get()
    {
        if (T found = resolve())
            return found;
        logProblem("A part of the plug-in used a reference that leads nowhere; that use is left out.");
        if (owner)
            detail::logTargetLine("Owner: %s", owner->getFullName());
        detail::logTargetLine("ObjectName: %s", getPath());
        return nullptr;
    }

    // Runs the change event on the event owner and asks a new target for its area updates
    // when the owner listens to them; errors are logged.
    void notifyChanged()
    {
        if (!changeEvent.isEmpty() && eventOwner)
            detail::runTargetEvent(*eventOwner, changeEvent);
        if (isRequestViewAreaUpdates && target) {
            if (CObject* object = dynamic_cast<CObject*>(target))
                detail::runTargetEvent(*object, "request-view-area-updates");
        }
    }

    // A required target that is missing is reported at each lookup.
    void setRequired(bool value) { isRequired = value; }

    // Removes the subscriptions and unbinds; the last path stays for the next init.
    void clear()
    {
        if (!listenPath.isEmpty()) {
            for (const auto& subscription : subscriptions)
                owner->unlistenObject(listenPath, subscription.key);
            listenPath = emptyString;
        }
        attrName = emptyString;
        changeEvent = emptyString;
        eventOwner = nullptr;
        isRequired = false;
        target = nullptr;
        lookupValid = false;
        subscriptions.clear();
        isRequestViewAreaUpdates = false;
        defPath = emptyString;
        owner = nullptr;
    }

private:
    // The owner's attribute text, or the default path; valid until the owner's attributes change.
    const CString& currentPath() const
    {
        if (!owner || attrName.isEmpty())
            return defPath;
        return owner->getAttrString(attrName);
    }

    CString attrName;
    CString changeEvent;
    CObject* eventOwner = nullptr;

public:
    // Set by the owner after each init when a miss is an error for it: misses are logged.
    bool isRequired = false;

private:
    CString listenPath; // the absolute path the subscriptions are registered under
    T target = nullptr; // what the last lookup found, as long as it is valid
    CTreeMap<CString, CString> subscriptions; // target's event -> owner's proc
    bool isRequestViewAreaUpdates = false;
    CString defPath;
    CString lastPath;
    CObject* owner = nullptr;
    // The last lookup: its path and the structure serial it was made at.
    CString lookupPath;
    std::uint64_t lookupSerial = 0;
    bool lookupValid = false;
};

} // namespace zel
