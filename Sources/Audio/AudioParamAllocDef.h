#pragma once

#include "Core/Object.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

// Declares one parameter slot of a processing module ("audio:param-alloc"): which parameter
// the module reads (by name, relative to its process), at which slot index, and whether the
// slot follows all groups or all elements of it. The process definition collects these by
// index; each process built from it binds one slot per definition.
class CAudioParamAllocDef final : public CObject {
public:
    static CObject* create();
    // Reads "param-name" (not empty), "index" (0 or more), "use-all-groups",
    // "use-all-elements" and "is-smooth-update".
    [[nodiscard]] CError* init() override;

    const CString& getParamName() const noexcept { return paramName; }
    std::int32_t getIndex() const noexcept { return index; }
    bool usesAllGroups() const noexcept { return useAllGroups; }
    bool usesAllElements() const noexcept { return useAllElements; }
    bool isSmoothUpdate() const noexcept { return smoothUpdate; }

private:
    CString paramName;
    std::int32_t index = 0;
    bool useAllGroups = false;
    bool useAllElements = false;
    bool smoothUpdate = false;
};

} // namespace zel
