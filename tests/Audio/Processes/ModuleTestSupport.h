#pragma once

// What the module tests share: module definitions made in code (a tag, attributes, parameter
// definitions and allocations), and a rig that runs one module process like a graph, with
// live parameters set between blocks.

#include "Audio/GraphTestSupport.h"
#include "Audio/Processes/AudioTerminal.h"
#include "Audio/TestSignals.h"
#include "Audio/VizTestSupport.h"
#include "Core/Log.h"
#include "support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// Registers the module creators on top of the graph's classes, once.
void ensureModuleClasses();

struct CDefChild {
    const char* tag;
    std::string name;
    Attrs attrs;
    std::vector<CDefChild> children = {};
};

// Makes `node` with its children under `parent`; every definition collects its children once
// they exist, as loading does. Null (and a test failure) when something fails.
CObject* makeTree(CObject& parent, const CDefChild& node);

// A parameter definition child: one value per element, global unless told, so that the
// process binds it live and tests can set it.
CDefChild paramChild(const char* name, const char* converter, const char* min, const char* max, const char* def,
                     bool global = true, bool singleGroup = false);
// An allocation of `name` to slot `index`.
CDefChild allocChild(const char* name, int index, bool allGroups = false);

// A definition under "audio.defs" with a fresh name.
const CAudioProcessDefBase& makeModuleDef(const char* tag, const Attrs& attrs, const std::vector<CDefChild>& children);

// The attributes every terminal of these tests has, plus more.
Attrs terminalAttrs(bool smooth, const Attrs& more = {});

// One module process ("plugin.test") fed from `channels` inputs of tag 0 and read back.
class CModuleRig {
public:
    CModuleRig(const CAudioProcessDefBase& definition, std::int32_t channels, double sampleRate = 44100.0);
    ~CModuleRig();

    // Sets element 0 of a group of "plugin.test.<name>"; the change reaches the module at the
    // next block.
    void set(const char* name, double value, std::int32_t group = 0);
    // Gives the input layout channel numbers 0 .. n-1 with these tags and latency.
    void setInputTags(const std::vector<std::uint32_t>& tags, std::int32_t latency = 0);
    Channels run(const Channels& input);
    // Cuts the input into blocks of `blockLength` samples (the last may be shorter), runs them
    // one after the other and joins what came out.
    Channels runSplit(const Channels& input, std::int32_t blockLength);

    CAudioProcessTerminalBase& terminal() const { return *static_cast<CAudioProcessTerminalBase*>(process); }
    const CAudioPort& outputPort() const { return harness->outputPort(); }

    CGraphInstance instance;
    CAudioProcessBase* process = nullptr;
    std::unique_ptr<CGraphHarness> harness;
    double sampleRate;
};

// A producer whose channels' numbers, tags and latency a test chooses (a second input, say).
class CChannelSource final : public CTestSource {
public:
    void setChannels(const std::vector<std::int32_t>& numbers, const std::vector<std::uint32_t>& tags,
                     std::int32_t latency = 0, double sampleRate = 44100.0);
};

// A source feeding port `port` of a rig's process, taken away again before the rig goes.
struct CPortFeed {
    CPortFeed(CModuleRig& rig, std::int32_t port);
    ~CPortFeed();

    CModuleRig& rig;
    std::int32_t port;
    CChannelSource* source;
};

// One meter packet as an editor would read it.
struct CMeterFrame {
    std::uint32_t channel, group, element;
    double time, level, peak;
};

// A visualisation collector for a rig's instance with an editor listening to the process's
// slot; `take` collects the packets posted since the last call.
class CVizCapture {
public:
    explicit CVizCapture(CModuleRig& rig, const std::vector<const char*>& slotNames = { "plugin.test" });
    ~CVizCapture();
    std::vector<CMeterFrame> take();

private:
    CModuleRig& rig;
    CTestInstance viz;
};

using testsignals::sine;

} // namespace zel::test
