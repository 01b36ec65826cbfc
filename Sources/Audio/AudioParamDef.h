#pragma once

#include "Audio/AudioParamInfo.h"
#include "Core/Object.h"

namespace zel {

// The definition of one parameter ("audio:param"), an object of the shared tree. Its init
// turns the attributes into the parameter info, rejecting inconsistent declarations; the
// parameter values of every instance find it by path and read the info, which never
// changes afterwards.
class CAudioParamDef : public CObject {
public:
    [[nodiscard]] CError* init() override;

    const CAudioParamInfo& getInfo() const noexcept { return info; }

private:
    [[nodiscard]] CError* readAttributes();

    CAudioParamInfo info;
};

} // namespace zel
