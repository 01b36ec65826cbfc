#pragma once

// Where a benchmark that starts the product keeps its app data: below the caller's
// XDG_CONFIG_HOME where one is set, so that a run measures with the settings it is given; else
// in a folder of the run's own, removed when the run ends, so that two runs side by side never
// share a store and none reaches the user's own settings.

#include "support/RunFolder.h"

#include <cstdlib>

namespace zel::bench {

inline void useCallersOrOwnConfigHome()
{
    const char* callers = std::getenv("XDG_CONFIG_HOME");
    if (!callers || !*callers)
        setenv("XDG_CONFIG_HOME", test::makeRunFolder("zel-bench-config").c_str(), 1);
}

} // namespace zel::bench
