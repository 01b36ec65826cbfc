#pragma once

// What the link tests share: a product instance with its interface base, editors whose
// audio interface client talks to it, and recording stand-ins for the editor's listeners,
// the visualisation consumer and the plug-in wrapper's data provider.

#include "Audio/AudioParamInfo.h"
#include "Audio/Registry/RegistryTestSupport.h"
#include "Other/AudioInterfaceBase.h"
#include "Other/AudioInterfaceClient.h"
#include "Other/LinkTransportUni.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// An editor object following one parameter: keeps the info and the values of every group
// as the answers build them up, as an editor's binding would.
class CRecordingParamListener final : public CParamInterfaceParamListener {
public:
    ~CRecordingParamListener() override;
    CError* onParamInfo(CInputStream& reader) override;
    void onParamUpdate(const CAudioParamChange& change) override;

    Values values(std::int32_t group = 0) const;
    Texts texts(std::int32_t group = 0) const;

    int infos = 0;        // answers with info
    int emptyInfos = 0;   // answers without
    int updates = 0;      // change records, the whole-layout ones included
    std::vector<std::int32_t> groups; // the group of every change record
    CAudioParamInfo* info = nullptr;
    CAudioParamStorage storage;
};

// An editor object following one registry.
class CRecordingRegistryListener final : public CParamInterfaceRegistryListener {
public:
    struct CUpdate {
        bool factory;
        std::string id;
        Texts names;
        std::int32_t current;
    };

    void onRegistryListenStarted() override { ++started; }
    void onRegistryUpdate(bool factory, const CString& id, const CStringArray& names, std::int32_t current) override;
    CError* onPresetData(std::uint32_t tag, const CAudioPreset& preset) override;
    CError* onBankData(std::uint32_t tag, const CAudioPresetBank& bank) override;
    void onRegistryDataFailed(std::uint32_t tag, bool isPreset) override;

    int started = 0;
    std::vector<CUpdate> updates;
    std::vector<std::uint32_t> presetTags, bankTags, failedTags;
    CAudioPreset preset;
    CAudioPresetBank bank;
};

// The editor's visualisation consumer: meter levels by source, as "viz-data" brings them.
class CRecordingVizProcessor final : public CAudioInterfaceVizProcessor {
public:
    void onStartViz() override { events.push_back("start"); }
    void onStopViz() override { events.push_back("stop"); }
    void onClearClient() override { events.push_back("clear"); }
    CError* processVizData(CInputStream& reader) override;
    CError* onExportSlotNamesChanged(CInputStream& reader) override;

    std::vector<std::string> events;
    std::vector<std::pair<std::string, double>> meterLevels;
    std::vector<std::uint32_t> exportSlotCounts;
};

// The plug-in wrapper's side of the audio interface base.
class CTestDataProvider final : public CAudioInterfaceDataProvider {
public:
    std::uint32_t getIntChannelCount() override { return 2; }
    std::uint32_t getGroupCount() override { return 8; }
    std::uint32_t getInputChannelCount() override { return 4; }
    std::uint32_t getOutputChannelCount() override { return 2; }
    std::uint32_t getSidechainChannelCount() override { return 2; }
    double getSampleRate() override { return sampleRate; }
    void beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;
    void endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;
    void importChannelLabels() override { ++imports; }

    double sampleRate = 48000.0;
    int imports = 0;
    // "begin <param> <group> <element>" and "end ..." in call order.
    Texts edits;
};

// One editor: a root that points at the instance's root, its client connector (polled by
// hand) and its audio interface client.
struct CEditor {
    CObject* root = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    // Every message the processor queued for this editor, in arrival order: its name, and its
    // fields after the name.
    Texts received;
    std::vector<Bytes> bodies;

    // The fields of every message of that name.
    std::vector<Bytes> bodiesOf(const std::string& name) const;
};

// A product instance, started, with the link's objects found.
class CLinkedInstance {
public:
    CLinkedInstance();
    ~CLinkedInstance();

    // An editor tree whose client follows the group names unless told otherwise.
    CEditor& openEditor(const char* groupNamesParam = "plugin.modMain.io-params.group-names");
    void closeEditor(CEditor& editor);
    // Runs what the processor queued for the editor; returns the names of those messages.
    Texts poll(CEditor& editor);

    // Runs one raw message on the base as the connector would; returns the error's first line.
    std::string run(const CByteBuffer& block);
    // The wrapper's per-block hand-over to the visualisation collector.
    void runVizBlock();

    CProductInstance product;
    CParamInterfaceBaseConnectorUni* connector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CAudioVizCollector* viz = nullptr;
    std::deque<CEditor> editors;
};

// A change of a double parameter of element size 1: the values from `first` on, the group
// ending after them.
struct CTestChange {
    CTestChange(Values values, std::int32_t group = 0, std::int32_t first = 0);
    CTestChange(const CTestChange&) = delete;
    CTestChange& operator=(const CTestChange&) = delete;

    Values values;
    CAudioParamChange change;
};

} // namespace zel::test
