#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/Target.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

// Acts on one set of parameters across channel groups (class tag
// "ui:param-group-controller"): "copy-group-from" ("text", the 1-based source group after the
// last ";") copies the set's values from that group into the editor's current group, and
// "reset-group" resets the set to its defaults in the current group; each action is one undo
// entry named after what it did (and the set's "title"). The set is named by the children:
// "bridge", a parameter bridge, or "object", another controller whose set is taken over as it
// stands. "group-selector" and "interface-client" are required. Main thread only.
class CParamGroupController : public CObject {
public:
    static CObject* create() { return new CParamGroupController(); }
    static void initClassInfo(ClassInfo& info);

    ~CParamGroupController() override;

    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;

    [[nodiscard]] virtual CError* onCopyGroupFrom(CAttrMap& params);
    [[nodiscard]] virtual CError* onGroupChange(CAttrMap& params);
    [[nodiscard]] virtual CError* onResetGroup();

    std::int32_t getBridgeCount() const noexcept { return bridges.count(); }

private:
    using CBridgeRef = CTarget<CParamBridge*>;

    void appendBridge(CObject& owner, const CString& path);
    // Opens one undo record, lets `apply` write every bridge of the set under it, and submits
    // it. Nothing happens while the selector or the client is missing: without them there is
    // no group to act on and no history to record it in.
    template <typename Apply>
    void runAsOneEntry(const CString& name, Apply&& apply);

    CPtrArray<CBridgeRef> bridges;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
};

} // namespace zel
