#pragma once

#include "Audio/AudioParamStorage.h"
#include "Other/ParamInterfaceClient.h"

#include <cstdint>

namespace zel {

class CAudioParamInfo;

// The editor's visualisation consumer, as the audio interface client drives it.
class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    virtual void onStartViz() = 0;
    virtual void onStopViz() = 0;
    virtual void onClearClient() = 0;
    // Read the rest of a "viz-data" and of an "export-slot-names" message.
    [[nodiscard]] virtual CError* processVizData(CInputStream& reader) = 0;
    [[nodiscard]] virtual CError* onExportSlotNamesChanged(CInputStream& reader) = 0;
};

// The editor-side end of the link of an audio plug-in (class tag "audio:interface-client"):
// the parameter client, and the instance's channel counts and sample rate as the processor
// last reported them (each change raises an event of the message's name), the editor's
// visualisation subscriptions with the consumer that gets their data, the channel labels
// import, and the names of the channel groups from the parameter "group-names-param".
class CAudioInterfaceClient final : public CParamInterfaceClient {
public:
    static CObject* create() { return new CAudioInterfaceClient(); }
    static void initClassInfo(ClassInfo& info);

    ~CAudioInterfaceClient() override;

    // The parameter client's init, then the start values, the requests for the real ones
    // and the listen of the group names.
    [[nodiscard]] CError* init() override;
    // Ends the visualisation listens, then the parameter and registry listens.
    void detachListeners() override;

    // --- Requests

    // slot -1: the instance's own source of that name; 0 to 47: that export slot.
    std::uint32_t listenViz(std::int32_t slot, const CString& sourceName);
    void unlistenViz(std::uint32_t listenId);
    // fps: the editor's display rate, a whole number from 1 to 144.
    void requestVizData(double fps);
    void requestExportSlotNames();

    // --- Answers and events

    [[nodiscard]] CError* startViz();
    [[nodiscard]] CError* stopViz();
    [[nodiscard]] CError* clearClient();
    [[nodiscard]] CError* onUpdateInternalChannelCount();
    [[nodiscard]] CError* onUpdateGroupCount();
    [[nodiscard]] CError* onUpdateIOChannelCounts();
    [[nodiscard]] CError* onUpdateSampleRate();
    [[nodiscard]] CError* onVizData();
    [[nodiscard]] CError* onExportSlotNames();
    // Event "import-channel-labels": asks the instance to take the host's channel labels.
    [[nodiscard]] CError* onImportChannelLabels();

    // --- State

    // Set by the consumer when it binds to this client; not owned.
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) noexcept { vizProcessor = processor; }
    std::uint32_t getIntChannelCount() const noexcept { return intChannelCount; }
    std::uint32_t getGroupCount() const noexcept { return groupCount; }
    std::uint32_t getInputChannelCount() const noexcept { return inputChannelCount; }
    std::uint32_t getOutputChannelCount() const noexcept { return outputChannelCount; }
    std::uint32_t getSidechainChannelCount() const noexcept { return sidechainChannelCount; }
    double getSampleRate() const noexcept { return sampleRate; }
    // The display name of channel group i: the group-names parameter's text, or i + 1.
    CString getParamElementText(std::int32_t index) const;

private:
    class CGroupNamesParamListener final : public CParamInterfaceParamListener {
    public:
        explicit CGroupNamesParamListener(CAudioInterfaceClient& owner) noexcept : owner(owner) {}
        [[nodiscard]] CError* onParamInfo(CInputStream& reader) override;
        void onParamUpdate(const CAudioParamChange& change) override;

    private:
        CAudioInterfaceClient& owner;
    };

    struct CVizListen {
        std::int32_t slot = -1;
        CString name;
    };

    // Reads a count into the value and raises the message's name as an event; a count out of
    // range changes nothing.
    [[nodiscard]] CError* readCount(std::uint32_t& value, const char* event);
    [[nodiscard]] CError* raise(const char* event);

    std::uint32_t intChannelCount = 2;
    std::uint32_t groupCount = 2;
    std::uint32_t inputChannelCount = 2;
    std::uint32_t outputChannelCount = 2;
    std::uint32_t sidechainChannelCount = 0;
    double sampleRate = 44100.0;
    std::int32_t sampleRateSequence = 0;

    CAudioInterfaceVizProcessor* vizProcessor = nullptr;
    CTreeMap<std::int32_t, CVizListen> vizListens;

    CGroupNamesParamListener groupNamesListener { *this };
    CAudioParamInfo* groupNamesInfo = nullptr; // owned
    CAudioParamStorage groupNames;
};

} // namespace zel
