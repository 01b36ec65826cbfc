#pragma once

#include "Core/AttrValue.h"

#include <cstdint>

namespace zel {

// The integer parameters that the parameter binding raises with its events ("group",
// "element-offset", "index", ...) and reads back as int or bool, and the flags and reals of
// the window's input events.
inline void setEventParam(CAttrMap& params, const char* name, std::int32_t value)
{
    params.getOrAdd(name).setInt(value);
}

// The parameter as an integer; the fallback when it is absent or not a number.
inline std::int32_t getEventParamInt(const CAttrMap& params, const char* name, std::int32_t fallback)
{
    const CAttrValue* value = params.get(name);
    if (!value || value->getType() == AttributeType::None)
        return fallback;
    if (value->getType() == AttributeType::String) {
        bool ok = false;
        const std::int32_t n = value->getString().toInt(fallback, &ok);
        return ok ? n : fallback;
    }
    return value->getInt();
}

inline bool getEventParamBool(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value && value->getBool();
}

// The parameter as a real; 0 when it is absent or not a number.
inline double getEventParamDouble(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value ? value->getDouble() : 0.0;
}

} // namespace zel
