#pragma once

#include "Core/Object.h"

namespace zel {

class CViewBaseState;

// "ui:view-state": declares a named state of its parent view: "state-name", the attributes
// listed in "state-attrs" with the values they take in that state, "duration" and
// "morph-duration".
class CViewState : public CObject {
public:
    static CObject* create() { return new CViewState(); }

    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;

    const CString& getStateName() const noexcept { return stateName; }

private:
    CString stateName;
    CViewBaseState* view = nullptr;
};

} // namespace zel
