#pragma once

#include "Core/Object.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Meters/VizPlayout.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioVizData;

// A consumer of visualisation packets. The packet stays the exchange's: a listener copies
// what it needs during the call.
class CVizListener : public CCheckedObject {
public:
    // The stream fell silent, or the processor's end was cleared.
    virtual void reset() = 0;
    virtual void receiveVizData(const CString& name, const CAudioVizData& packet) = 0;
    // After every reply, whether it brought this listener packets or not: what a listener
    // makes of all the packets of a reply (one frame's worth) it does here, once.
    virtual void endOfVizData() {}
};

// The editor's end of the visualisation data (class tag "ui:viz-exchange"). Once per tick of
// its update timer ("timer-tag", at "fps") it asks the processor for data at the rate its
// ticks really arrive; it holds packets that lie ahead of the processor's reported time until
// a reply reaches it, evens each stream's frames out over the replies (CVizPlayout), hands
// each packet to the listeners of its name that its slot, group and channel pass, tells a
// listener once when its stream stayed silent for
// "inactive-timeout" seconds, and keeps the names of the export slots (raising
// "export-slot-names-changed"). Main thread only; no locks.
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    // Packets held ahead of time beyond this drop the earliest: a processor whose clock ran
    // far ahead must not grow the editor without bound.
    static constexpr std::int32_t kMaxPendingPackets = 4096;

    static CObject* create() { return new CVizExchange(); }
    static void initClassInfo(ClassInfo& info);

    CVizExchange();
    ~CVizExchange() override;

    [[nodiscard]] CError* init() override;
    // Leaves the client and ends every listen at the processor; the entries stay.
    void detachListeners() override;

    [[nodiscard]] virtual CError* attrFps(CAttrValue& value);
    [[nodiscard]] virtual CError* onTimer();

    // CAudioInterfaceVizProcessor
    void onStartViz() override { started = true; }
    void onStopViz() override { started = false; }
    void onClearClient() override;
    [[nodiscard]] CError* processVizData(CInputStream& reader) override;
    [[nodiscard]] CError* onExportSlotNamesChanged(CInputStream& reader) override;

    // slot, group, channel: -1 for everything of the name (the slot -1 being the instance's
    // own source). A listener registered twice under one name keeps its first entry.
    void addListener(CVizListener* listener, const CString& name, std::int32_t slot, std::int32_t group,
                     std::int32_t channel);
    void removeListener(CVizListener* listener, const CString& name);

    bool isStarted() const noexcept { return started; }
    double getFps() const noexcept { return fps; }
    double getRateEstimate() const noexcept { return rateEstimate; }
    std::int32_t getSilenceLimit() const noexcept { return silenceLimit; }
    std::int32_t getPendingCount() const noexcept { return pendingCount; }
    std::int32_t getHeldCount() const noexcept { return playout.getHeldCount(); }
    std::int64_t getDroppedCount() const noexcept { return droppedCount; }
    const CTreeMap<std::int32_t, CString>& getExportSlotNames() const noexcept { return exportSlotNames; }

private:
    struct CListenerEntry {
        std::uint32_t listenId = 0;
        std::int32_t slot = -1;
        std::int32_t group = -1;
        std::int32_t channel = -1;
        std::int32_t silentTicks = 0;
        bool silent = true;
    };
    using CNameRecord = CTreeMap<CVizListener*, CListenerEntry>;
    struct CPendingPacket {
        CString name;
        CAudioVizData* packet; // owned
    };

    // The packets of one reply, and those held that are now due, go to the playout.
    [[nodiscard]] CError* readVizData(CInputStream& reader);
    void releaseDuePackets(double time);
    void showPlayout();
    void dispatchPacket(const CString& name, const CAudioVizData& packet);
    void holdPacket(double time, const CString& name, CAudioVizData* packet);
    void releasePending();
    void checkSilence();
    void pace();

    CTarget<CAudioInterfaceClient*> interfaceClient;
    CObject* timer = nullptr; // a child
    bool started = false;
    double fps = 1.0;
    double shortInterval = 1.0;
    double longInterval = 1.0;
    double rateEstimate = 1.0;
    std::uint64_t lastTick;
    std::int32_t silenceLimit = 0;
    CTreeMap<std::int32_t, CString> exportSlotNames;
    CTreeMap<CString, CNameRecord> listeners;
    CTreeMap<double, std::vector<CPendingPacket>> pending;
    CVizPlayout playout;
    std::vector<CVizPlayout::CEntry> showing; // room for the packets a reply shows
    std::int32_t pendingCount = 0;
    std::int64_t droppedCount = 0;
};

} // namespace zel
