#pragma once

#include "Audio/AudioProcessBase.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

// The process of a definition marked "is-multiband": each input port is split into bands by
// filter processes of other definitions ("multiband-lp", required; "multiband-hp" and
// "multiband-pre", optional), and one copy of the definition's own process, the band
// process, runs per band and writes straight into the destinations, where the bands add up.
// The band count follows "multiband-count-param" and the crossover frequencies
// "multiband-freq-param"; band i's processes read their parameters at element i.
//
// Without a high-pass definition every band takes its own low-pass of the input; with one,
// band i takes the low-pass of band i - 1's high-pass and the last band its high-pass.
// Rewiring happens only in the update of a block whose ports or parameters changed. A filter or
// band process that cannot be made is a build fault; when memory runs out in the middle of a
// change the process notes the fault and from then on runs and changes nothing.
class CAudioProcessMB : public CAudioProcessBase {
public:
    CAudioProcessMB();
    ~CAudioProcessMB() override;

    [[nodiscard]] CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void prepareChildren() override;

    // --- State, for tests and diagnostics

    struct CBand {
        ~CBand();

        std::int32_t index = 0;
        CArray<std::uint8_t> portUsed; // as last wired
        std::int32_t portCount = 0;    // entries of portUsed and of the three arrays
        CArray<CAudioProcessBase*> pre;
        CArray<CAudioProcessBase*> lowPass;
        CArray<CAudioProcessBase*> highPass;
        CAudioProcessBase* bandProcess = nullptr;
    };

    std::int32_t getBandCount() const noexcept { return bands.count(); }
    const CBand& getBand(std::int32_t i) const noexcept { return bands[i]; }
    std::int32_t getProcessCount() const noexcept { return processCount; }
    CAudioProcessBase* getProcess(std::int32_t i) const noexcept { return processList[i]; }

private:
    std::int32_t wantedBandCount() const;
    void setBandCount(std::int32_t count);
    void appendBand(bool last, bool only);
    void takeDownLastBand();
    void rewire(CBand& band, const CArray<std::uint8_t>& table, std::int32_t tableCount, bool last, bool only,
                bool adding);
    void wirePort(CBand& band, std::int32_t port, bool last, bool only);
    void unwirePort(CBand& band, std::int32_t port);
    // False when memory ran out (the band's arrays keep their size).
    [[nodiscard]] bool sizeBandPorts(CBand& band, std::int32_t count);
    void breakDown() noexcept;
    CAudioProcessBase* createFilter(const CAudioProcessDefBase* definition, const CString& name, std::int32_t band);
    bool isPassThrough(std::int32_t port) const noexcept;
    void rebuildProcessList();

    CString lowPassName;
    CString highPassName;
    CString preName;
    CString bandName;
    const CAudioParamStorage* freqParam = nullptr;
    std::uint32_t freqMask = 0;
    const CAudioParamStorage* countParam = nullptr;
    std::uint32_t countMask = 0;
    CArray<CAudioProcessBase*> processList;
    std::int32_t processCount = 0;
    CArray<std::uint8_t> portUsed;
    std::int32_t portUsedCount = 0;
    CPtrArray<CBand> bands;
    const CAudioProcessDefBase* preDef = nullptr;
    const CAudioProcessDefBase* lowPassDef = nullptr;
    const CAudioProcessDefBase* highPassDef = nullptr;
    CArray<std::int32_t> passThroughPorts;
    std::int32_t passThroughCount = 0;
    bool broken = false;
};

} // namespace zel
