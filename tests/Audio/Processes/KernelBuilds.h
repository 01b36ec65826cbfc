// The clipper kernels' builds for tests: each one this processor runs, and a scope that makes
// stages set up inside it take one.
#pragma once

#include "Audio/Processes/SimdDispatch.h"

#include <vector>

namespace kernelbuilds {

using zel::simd::Build;

inline std::vector<Build> runnable()
{
    std::vector<Build> builds;
    for (Build b : { Build::Generic, Build::Avx, Build::Avx2, Build::Avx512 })
        if (zel::simd::processorRuns(b))
            builds.push_back(b);
    return builds;
}

class Scope {
public:
    explicit Scope(Build build) : previous(zel::simd::useBuild(build)) {}
    ~Scope() { zel::simd::useBuild(previous); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Build previous;
};

} // namespace kernelbuilds
