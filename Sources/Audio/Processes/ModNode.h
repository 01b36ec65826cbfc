#pragma once

#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessDef.h"

namespace zel {

// "audio:modNode": passes its input on to every destination by reference. Inside a
// container a node definition is a junction and never becomes a process; it does where it
// is made into a process of its own (a graph, a stack layer, a band).
class CModNodeDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModNode final : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
};

// "audio:modOutput": the end of the instance's graph. The wrapper reads the host's output
// from its input port; the process itself publishes the latency that reaches it.
class CModOutputDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModOutput final : public CAudioProcessBase {
public:
    void update() override;
};

} // namespace zel
