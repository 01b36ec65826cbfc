#pragma once

#include "Core/CheckedObject.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CObject;
class CUIParam;

// What an owner with declared slots hears of a change. The element offset is the first
// changed element inside the group of the proxy's bridge; a count of 0 means any element
// may have changed.
struct CUIParamUpdateInfo {
    std::int32_t elementOffset = 0;
    std::int32_t elementCount = 0;
    CUIParam* param = nullptr;
    std::int32_t slotId = -1;
};

// One declared proxy of an owner: the proxy's path relative to the owner, and the proxy once
// one with that path registered.
struct CUIParamSlot {
    bool countsForActivity = false;
    CString name;
    CUIParam* param = nullptr; // a child of the owner, not owned here
};

// What the handler needs of an owner that is a view: its effective disabled state. The
// view's own "is-disabled" attribute is one of the inputs the handler reads.
class CUIParamOwnerView {
public:
    virtual ~CUIParamOwnerView() = default;
    [[nodiscard]] virtual CError* setDisabledState(bool disabled) = 0;
};

// The second base of every object that owns UI parameter proxies. A proxy registers with the
// handler of its parent and from then on reports its value and activity changes here.
// - With declared slots (registerUIParam by name in the owner's init), a proxy binds to the
//   slot its path names; the owner hears of changes through onUIParamUpdate, only while every
//   counting slot holds an active proxy, and an owner view is disabled while one does not.
// - Without slots, every proxy is handed to the owner, which keeps the ones it wants and
//   hears of each proxy's changes and activity.
// Main thread only; no locks.
class CUIParamUpdateHandler : public CCheckedObject {
public:
    // --- Hooks of the owner

    virtual void onUIParamRegistered(CUIParam* param);
    virtual void onUIParamActivated(CUIParam* param);
    virtual void onUIParamDeactivated(CUIParam* param);
    [[nodiscard]] virtual CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                                  std::int32_t elementCount);
    [[nodiscard]] virtual CError* onUIParamUpdate(const CUIParamUpdateInfo& info);
    [[nodiscard]] virtual CError* onUIParamActivityChanged(bool isActive);

    // --- Called by the owner and by its proxies

    // Declares a slot; returns its id (0, 1, 2, ... in declaration order).
    std::int32_t registerUIParam(const CString& name, bool countsForActivity);
    // Binds a registering proxy to the first slot whose path names it.
    [[nodiscard]] CError* registerUIParam(CUIParam* param);
    [[nodiscard]] CError* checkUIParamActivity();
    [[nodiscard]] CError* notifyUIParamActivated(CUIParam* param);
    [[nodiscard]] CError* notifyUIParamDeactivated(CUIParam* param);
    [[nodiscard]] CError* handleUIParam(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount);

    bool isUIParamActive() const noexcept { return active; }
    // The proxy bound to a slot, or null.
    CUIParam* getSlotParam(std::int32_t slotId) const;

protected:
    bool active = false;
    bool trace = false;
    bool disableWhenAbsent = true;
    bool disableWhenInactive = true;
    bool absentAllowed = false;

private:
    CObject* getOwnerObject();
    [[nodiscard]] CError* notifyActivity(CUIParam* param, bool isActive);
    // The first pass: every counting slot holds an active proxy (or may be absent).
    bool computeActive();
    // The second pass: whether an owner view must show disabled.
    bool computeDisabled(const CObject* owner);
    void traceLine(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    bool hasSlots = false;
    std::int32_t nextSlotId = 0;
    CTreeMap<std::int32_t, CUIParamSlot> slots;
};

} // namespace zel
