#pragma once

namespace zel {

class CAudioBufferPoolSet;
class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;

// What every process of one plug-in instance shares: the wrapper makes it, hands it to the
// creation of both graphs, and keeps it alive for as long as any process lives.
struct CAudioProcessEnv {
    CAudioEnv* audioEnv = nullptr;
    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
};

} // namespace zel
