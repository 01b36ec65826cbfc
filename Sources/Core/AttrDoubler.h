#pragma once

#include "Core/Object.h"
#include "Core/StringArray.h"

namespace zel {

// The object of tag "core:attr-doubler": copies its attribute "value" to the attribute
// "attr" of every object of "target" (blank-separated paths from this object) whenever the
// value changes. With a live link as its value it forwards another object's attribute.
class CAttrDoubler : public CObject {
public:
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    // Checks that every target exists; fails on the first that does not.
    [[nodiscard]] CError* init() override;
    // Handler of "value".
    [[nodiscard]] virtual CError* attrValue(CAttrValue& value);

    std::int32_t getTargetCount() const noexcept { return targets.count(); }

private:
    // The targets' paths, looked up again at each copy: a target may go before the doubler.
    CStringArray targets;
    CString attrName;
};

} // namespace zel
