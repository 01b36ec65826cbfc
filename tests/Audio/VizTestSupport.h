#pragma once

// What the visualisation and link tests share: stand-ins for the audio environment and the
// parameters that the collector uses, an instance tree with a collector, a test endpoint
// that records the messages it runs, and a reader of "viz-data" bodies.

#include "Audio/AudioVizCollector.h"
#include "Audio/AudioVizData.h"
#include "Other/LinkTransport.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace zel::test {

// "test:viz-env": the environment fields the collector reads and writes.
class CTestVizEnv final : public CObject, public CAudioVizEnvironment {
public:
    CSpinLock& getLock() noexcept override { return lock; }
    double getTime() const noexcept override { return time; }
    double getVizTime() const noexcept override { return vizTime; }
    void setRequestedVizFrameRate(double fps) noexcept override { requestedFps = fps; }

    CSpinLock lock;
    double time = 0.0;
    double vizTime = 0.0;
    double requestedFps = 30.0;
};

// "test:viz-params": parameters as plain maps of values by group and of texts. A switch
// refuses while `busy` is set, as a parameter locked elsewhere would. A parameter counts as
// defined once prepared or switched; `definedBySwitch` counts the switches that had to define
// it on the audio thread.
class CTestVizParams final : public CObject, public CAudioVizParams, public CUpdateNotifier {
public:
    using CObject::operator new;
    using CObject::operator delete;

    bool trySetSwitch(const CString& fullName, const CAudioParamDef& definition, double value) override;
    void prepareSwitch(const CString& fullName, const CAudioParamDef& definition) override;
    double getFirstValue(const CString& fullName, std::int32_t group) override;
    CString getText(const CString& fullName, std::int32_t group, std::int32_t element) override;
    CUpdateNotifier* getChangeNotifier() override { return this; }
    std::uint64_t getChangeKey(const CString& fullName) override;

    // Sets values or a text and tells the listeners of that parameter.
    void setValues(const std::string& name, std::vector<double> values);
    void setText(const std::string& name, std::int32_t group, std::int32_t element, const std::string& text);
    // The enable parameter's value; -1 while it was never switched.
    double switchValue(const std::string& name);
    int switchCount();
    int definedBySwitch();
    int prepareCount();

    std::atomic<bool> busy { false };
    const CAudioParamDef* lastDefinition = nullptr;

private:
    void notify(const std::string& name);

    std::recursive_mutex mutex;
    std::map<std::string, std::vector<double>> values;
    std::map<std::tuple<std::string, std::int32_t, std::int32_t>, std::string> texts;
    std::map<std::string, std::uint64_t> keys;
    std::map<std::string, const CAudioParamDef*> definitions;
    int switches = 0;
    int switchDefinitions = 0;
    int prepares = 0;
};

// "test:endpoint": runs link messages. "note", "viz-data" and "export-slot-names" keep the
// bytes after the name; "echo" (u32 client id, string text) answers with two "note"
// messages carrying the text, then "!"; "request-viz-data", "listen-viz" and "unlisten-viz"
// serve a collector set with `collector`. Answers go through `connector`.
class CTestEndpoint final : public CObject {
public:
    static void initClassInfo(ClassInfo& info);

    CError* onVizData() { return keepBody("viz-data"); }
    CError* onExportSlotNames() { return keepBody("export-slot-names"); }
    CError* onNote() { return keepBody("note"); }
    CError* onEcho();
    CError* onRequestVizData();
    CError* onListenViz();
    CError* onUnlistenViz();

    CLinkEndpoint endpoint { *this };
    CAudioVizCollector* collector = nullptr;
    CParamInterfaceBaseConnector* connector = nullptr;
    std::vector<std::pair<std::string, Bytes>> received;

private:
    CError* keepBody(const char* name);

    std::map<std::uint32_t, CAudioVizCollector::CNamedSlot*> vizListens;
};

// Registers the link classes, the test classes and "shared::audio.param-enable-viz" once.
void ensureVizClasses();

// One instance tree: root -> "plugin" -> "audio-env", "param-collector", "viz-collector".
struct CTestInstance {
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CTestVizEnv* env = nullptr;
    CTestVizParams* params = nullptr;
    CAudioVizCollector* collector = nullptr;

    // The wrapper's per-block hand-over and update.
    void runBlock();
    void release();
};

// Makes an instance; the collector gets the extra attributes (the export ones). Values of
// the export parameters are set before the collector is made.
CTestInstance makeInstance(const Attrs& collectorAttrs = {},
                           const std::vector<std::pair<std::string, std::vector<double>>>& values = {});

CAudioVizDataMeter* meter(double level, std::uint32_t group = 0);

// A "viz-data" body read back: the time, then groups of packets (meter fields only).
struct CParsedPacket {
    std::uint32_t kind;
    std::uint32_t group;
    double time;
    std::uint32_t exportSlot;
    double level;
};
struct CParsedGroup {
    std::string name;
    std::vector<CParsedPacket> packets;
};
struct CParsedVizData {
    double time = 0.0;
    std::vector<CParsedGroup> groups;
};
// Fails the test when the body does not follow the layout exactly (end marker, no bytes left).
CParsedVizData parseVizData(const Bytes& body);

} // namespace zel::test
