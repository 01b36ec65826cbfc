#pragma once

// Errors of what a benchmark sets up before it measures.

#include "Core/Error.h"

#include <cstdio>
#include <cstdlib>

namespace zel::bench {

// False, after writing the error to standard error and destroying it, for an error.
inline bool check(CError* error)
{
    if (!error)
        return true;
    std::fprintf(stderr, "%s\n", joinErrors(*error).toNarrow().text());
    destroyError(error);
    return false;
}

// A benchmark cannot measure without what it set up: an error is written and ends the run.
inline void require(CError* error)
{
    if (!check(error))
        std::abort();
}

} // namespace zel::bench
