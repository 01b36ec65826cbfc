#pragma once

#include <cstdint>

namespace zel {

// The values of one parameter element as proxies read and write them: an element holds one
// to four values, and the entries beyond its value count are 0.
struct CUIParamValues {
    static constexpr std::int32_t kMaxValues = 4;

    double v[kMaxValues] = {};

    double& operator[](std::int32_t i) noexcept { return v[i]; }
    double operator[](std::int32_t i) const noexcept { return v[i]; }
};

} // namespace zel
