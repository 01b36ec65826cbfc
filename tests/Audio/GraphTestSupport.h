#pragma once

// What the graph tests share: the graph's classes and small test processes registered once,
// the test descriptions ("GraphTest.xml", loaded as "shared::graphtest"), an instance with a
// real environment, collector and buffer pool, and a harness that feeds a graph and reads
// its output the way the plug-in wrapper does.

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcess.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/Processes/ModNode.h"
#include "ParamHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {

using Channels = std::vector<Values>;

// Registers the graph's creators and the test classes and loads the test descriptions once.
void ensureGraphClasses();
// A definition of the test descriptions by its path below "graphtest".
const CAudioProcessDefBase& graphDef(const char* path);

// A new "test:pass" definition with these attributes ("bypass-state-id" -1 unless given).
const CAudioProcessDefBase& testPassDef(const Attrs& attrs = {});

// What the test processes did, in order: "<full name>" for every block they ran.
std::vector<std::string>& graphJournal();

// "test:pass": a leaf that hands port 0 on by reference to every destination, adding its
// definition's "test-latency" to the latency. It binds every parameter allocation of its
// definition and keeps the masks it saw; "timer-samples" sets a timer at its first layout;
// "fail-init" makes init fail.
class CTestPassDef : public CAudioProcessDefBase {
public:
    static CObject* create();
    CAudioProcessBase* createProcessObject() const override;
};

class CTestPass : public CAudioProcessBase {
public:
    static constexpr std::int32_t kSlots = 4;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;

    const CAudioParamStorage* slots[kSlots] = {};
    std::uint32_t masks[kSlots] = {};
    std::vector<std::vector<std::uint32_t>> maskHistory; // per update: the masks of the bound slots
    std::int32_t boundCount = 0;
    std::uint8_t timerFired = 0;
    bool timerSet = false;
    int blocks = 0;
    int resets = 0;
};

// A producer a test drives: a layout set by hand, and blocks of given samples.
class CTestSource : public CAudioProcessBase {
public:
    void setLayout(std::int32_t channels, std::int32_t latency, std::uint32_t tag = 0, double sampleRate = 44100.0,
                   std::int32_t firstId = 0);
    // Writes one buffer per channel (from the pool) into every destination.
    void emit(const Channels& samples);
};

// The buffers of a port's channels for the current block, as sample vectors.
Channels portSamples(const CAudioPort& port, std::int32_t length);
Values constant(std::int32_t n, double value);
Values ramp(std::int32_t n, double start, double step = 1.0);

// An instance: environment table, pool set and pool 0 over a CParamInstance.
class CGraphInstance : public CParamInstance {
public:
    CGraphInstance();
    ~CGraphInstance();

    // Creates a process from a definition of the test descriptions (or any definition),
    // failing the test on an error.
    CAudioProcessBase* create(const CAudioProcessDefBase& definition, const char* fullName);
    // A process made directly, with the base fields of a creation.
    template <typename T>
    T* make(const char* fullName)
    {
        names.push_back(std::make_unique<CString>(fullName));
        T* process = new T();
        process->setBase(names.back().get(), nullptr, &environment, 0, 0, pool);
        owned.push_back(process);
        return process;
    }

    CAudioBufferPoolSet poolSet;
    CAudioBufferPool* pool = nullptr;
    CAudioProcessEnv environment;

private:
    std::vector<std::unique_ptr<CString>> names;
    std::vector<CAudioProcessBase*> owned;
};

// A graph fed and read as the wrapper does: one feed into port 0 of `main`, main's output
// into an output process whose port 0 is read after every block.
class CGraphHarness {
public:
    CGraphHarness(CGraphInstance& instance, CAudioProcessBase& main, std::int32_t channels,
                  double sampleRate = 44100.0);
    ~CGraphHarness();

    // Runs one block through the graph and returns what reached the output.
    Channels run(const Channels& input);
    // The output's channels after the last run (records of its port 0).
    const CAudioPort& outputPort() const { return *output->getPort(0); }

    CGraphInstance& instance;
    CAudioProcessBase& main;
    CModOutput* output = nullptr;
    CAudioPortState* feed = nullptr;

private:
    CString outputName { "plugin.modOutput" };
};

} // namespace zel::test
