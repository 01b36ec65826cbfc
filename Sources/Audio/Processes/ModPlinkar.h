#pragma once

#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/AudioTerminal.h"
#include "Audio/Processes/ClipperCore.h"

namespace zel {

// The clipper of one channel: hands each block to its oversampling chain. Slots: 0
// "hardness" (a fraction; hard clipping when unbound), 1 "residue" (on from 0.5). The values
// are taken when they change, between blocks, without smoothing. The chain is held inline,
// so a module is one large block; terminals keep unused modules as spares rather than build
// new ones.
class CModPlinkarModule final : public CAudioModule {
public:
    [[nodiscard]] CError* construct() override;
    void reset() override;
    void update() override;
    void process() override;
    void registerParams() override;

private:
    CModuleParam hardness;
    CModuleParam residue;
    CClipperCore core;
};

// "audio:modPlinkar"
class CModPlinkarDef final : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CModPlinkar final : public CAudioProcessTerminal<CModPlinkarModule> {};

} // namespace zel
