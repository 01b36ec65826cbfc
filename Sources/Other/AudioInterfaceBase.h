#pragma once

#include "Audio/AudioVizCollector.h"
#include "Core/CheckedObject.h"
#include "Other/ParamInterfaceBase.h"

#include <atomic>
#include <cstdint>

namespace zel {

// What the audio interface base asks of the plug-in instance; the plug-in wrapper
// implements it. The edit calls arrive on the editor's thread with the base's map mutex
// held (no parameter lock): they must not wait for the editor's thread.
class CAudioInterfaceDataProvider : public CCheckedObject {
public:
    virtual std::uint32_t getIntChannelCount() = 0;
    virtual std::uint32_t getGroupCount() = 0;
    // Host inputs, the sidechain's included.
    virtual std::uint32_t getInputChannelCount() = 0;
    virtual std::uint32_t getOutputChannelCount() = 0;
    virtual std::uint32_t getSidechainChannelCount() = 0;
    virtual double getSampleRate() = 0;
    // An editor starts and ends editing one element: the host's edit gesture of the
    // automatable parameter, if the parameter is one.
    virtual void beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) = 0;
    virtual void endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) = 0;
    // Copies the host's channel names into the instance's channel-name parameter.
    virtual void importChannelLabels() = 0;
};

// The parameter interface base of an audio plug-in instance (class tag
// "audio:interface-base"): adds the visualisation subscriptions and data of the collector
// "viz-collector", the export slot names, the channel counts and the sample rate, the
// host's channel labels and the host edit gestures of editor drags. Until the wrapper sets
// a data provider, counts read 1 (sidechain 0) and the rate 44100 Hz.
class CAudioInterfaceBase final : public CParamInterfaceBase {
public:
    static CObject* create() { return new CAudioInterfaceBase(); }
    static void initClassInfo(ClassInfo& info);

    ~CAudioInterfaceBase() override;

    // The base's init, then the collector and the listener of its slot names.
    [[nodiscard]] CError* init() override;
    // Leaves the collector's notifier and gives back every visualisation listen.
    void detachListeners() override;

    void beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;
    void endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;

    // --- Message handlers

    [[nodiscard]] CError* listenViz();
    [[nodiscard]] CError* unlistenViz();
    [[nodiscard]] CError* requestVizData();
    [[nodiscard]] CError* requestExportSlotNames();
    [[nodiscard]] CError* requestInternalChannelCount();
    [[nodiscard]] CError* requestGroupCount();
    [[nodiscard]] CError* requestIOChannelCounts();
    [[nodiscard]] CError* requestSampleRate();
    [[nodiscard]] CError* importChannelLabels();

    // --- The wrapper's side: each sends one message to a client or, with kAllClients, to all.

    void setDataProvider(CAudioInterfaceDataProvider* provider) noexcept { dataProvider.store(provider); }
    void sendClearClient();
    void sendStartViz(std::int32_t clientId);
    void sendStopViz(std::int32_t clientId);
    void sendInternalChannelCount(std::int32_t clientId);
    void sendGroupCount(std::int32_t clientId);
    void sendIOChannelCounts(std::int32_t clientId);
    // Numbered: every "update-sample-rate" carries the next number, whoever it goes to, so an
    // editor can tell a newer rate from an older one.
    void sendSampleRate(std::int32_t clientId);
    void sendExportSlotNames(std::int32_t clientId);

private:
    class CExportSlotNameListener final : public COwnedUpdateListener<CAudioInterfaceBase> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CExportSlotNameListener() override { setNotifier(nullptr); }
        void update(const CUpdateMessage*) override { owner->sendExportSlotNames(kAllClients); }
    };

    // One "listen-viz": an instance source by its slot record, or an export slot by number
    // and name.
    struct CVizListen {
        std::int32_t slot = -1;
        CString name;
        CAudioVizCollector::CNamedSlot* namedSlot = nullptr;
    };

    // Counts one listener less, the way the listen counted it.
    void removeVizListen(const CVizListen& listen);
    [[nodiscard]] CError* vizOutOfMemory(const CString& name);
    // A message of fixed fields only.
    template <typename Message, typename... Fields>
    void sendFields(std::int32_t clientId, const Message& kind, const Fields&... fields);

    std::atomic<CAudioInterfaceDataProvider*> dataProvider { nullptr };
    CAudioVizCollector* vizCollector = nullptr;
    CTreeMap<std::int32_t, CVizListen> vizListens; // guarded by the base's map mutex
    CExportSlotNameListener exportSlotNameListener { this };
    std::uint32_t sampleRateCounter = 0; // guarded by the message mutex
};

} // namespace zel
