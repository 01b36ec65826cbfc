// Calls back into a VST3 host (edits, program notices, restartComponent) never come from
// inside one of the host's own calls into the plug-in: they go out once that call has
// returned, on the thread that runs the host's run loop, whichever thread initialised the
// instance.

#include "EditorHostFixture.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstViewInterfaces.h"
#include "Audio/Wrapper/AudioExtParam.h"

#include "support/LogCapture.h"
#include "support/ProductTestApp.h"
#include "support/PumpedRunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace zel::test {
namespace {

using namespace vst;

// A host that holds its lock across each of its calls into the plug-in: a call back from
// inside one of them would wait for that lock forever, so it fails the test instead.
class CLockingHost final : public IComponentHandler {
public:
    // One of the host's calls into the plug-in, for the scope's life.
    class CCall {
    public:
        explicit CCall(CLockingHost& host) : host(host) { ++host.callsRunning; }
        ~CCall() { --host.callsRunning; }
        CCall(const CCall&) = delete;
        CCall& operator=(const CCall&) = delete;

    private:
        CLockingHost& host;
    };

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Some hosts offer their run loop through the component handler.
        if (runLoop && queryInterfaceIn<linux_host::IRunLoop>(runLoop, iid, obj) == kResultOk)
            return kResultOk;
        return queryInterfaceIn<IComponentHandler>(this, iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult beginEdit(ParamID id) override { return record("begin", id); }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        lastValues[id] = value;
        return record("perform", id);
    }
    tresult endEdit(ParamID id) override { return record("end", id); }
    tresult restartComponent(int32 flags) override
    {
        if (failRestarts)
            throw std::bad_alloc();
        return record("restart", ParamID(flags));
    }

    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    void clear()
    {
        calls.clear();
        threads.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    std::map<ParamID, ParamValue> lastValues; // of performEdit
    linux_host::IRunLoop* runLoop = nullptr;  // offered through queryInterface
    bool failRestarts = false;

private:
    tresult record(const char* what, ParamID id)
    {
        const std::string call = std::string(what) + " " + std::to_string(id);
        EXPECT_EQ(callsRunning.load(), 0) << "\"" << call << "\" from inside one of the host's calls";
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }

    std::atomic<int> callsRunning { 0 };
};

// The host context with the host's run loop, as Linux hosts may offer it: its timers fire
// when the test pumps it.
class CRunLoopContext final : public CPumpedRunLoop<linux_host::IRunLoop> {
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return queryInterfaceIn<linux_host::IRunLoop>(this, iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

// A host stream in memory that runs host code whenever the plug-in writes to it.
class CHookedStream final : public IBStream {
public:
    explicit CHookedStream(std::function<void()> onWrite = {}) : onWrite(std::move(onWrite)) {}

    tresult queryInterface(const TUID iid, void** obj) override { return queryInterfaceIn<IBStream>(this, iid, obj); }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult read(void* buffer, int32 n, int32* got) override
    {
        if (failReads)
            throw std::bad_alloc();
        const auto count = std::min<std::size_t>(std::size_t(std::max(n, 0)), bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, count);
        at += count;
        if (got)
            *got = int32(count);
        return kResultOk;
    }
    tresult write(void* buffer, int32 n, int32* written) override
    {
        if (onWrite)
            onWrite();
        const auto* from = static_cast<const char*>(buffer);
        bytes.insert(bytes.end(), from, from + std::max(n, 0));
        if (written)
            *written = n;
        return kResultOk;
    }
    tresult seek(int64, int32, int64*) override { return kResultFalse; }
    tresult tell(int64* pos) override
    {
        if (pos)
            *pos = int64(at);
        return kResultOk;
    }

    std::vector<char> bytes;
    bool failReads = false;

private:
    std::function<void()> onWrite;
    std::size_t at = 0;
};

// Each perform of the calls sits between a begin and an end of its id.
bool everyPerformIsInAGesture(const std::vector<std::string>& calls)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("perform ", 0) != 0)
            continue;
        const std::string id = calls[i].substr(8);
        if (i == 0 || i + 1 >= calls.size() || calls[i - 1] != "begin " + id || calls[i + 1] != "end " + id)
            return false;
    }
    return true;
}

// One instance, initialised on a thread of its own with the given host context.
class WrapperVst3HostCalls : public ::testing::Test {
protected:
    void initialise(FUnknown* context)
    {
        ensureProduct();
        FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
        ASSERT_NE(unknown, nullptr);
        instance = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(unknown));
        ASSERT_EQ(unknown->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component)), kResultOk);
        ASSERT_EQ(unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)),
                  kResultOk);
        unknown->release();
        tresult result = kResultFalse;
        std::thread([&] { result = component->initialize(context); }).join();
        ASSERT_EQ(result, kResultOk);
        controller->setComponentHandler(&host);
    }

    void TearDown() override
    {
        if (!component)
            return;
        component->terminate();
        controller->release();
        EXPECT_EQ(component->release(), 0u);
    }

    CAudioParamRegistry& registry() { return *instance->getParamRegistry(); }

    CLockingHost host;
    CRunLoopContext loop;
    CAudioWrapperVST3* instance = nullptr;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
};

TEST_F(WrapperVst3HostCalls, ProgramsAndStatesAskForARereadOnceTheHostsCallReturned)
{
    initialise(&loop);
    ASSERT_EQ(loop.timers.size(), 1u);
    loop.pump();
    const ParamValue gainBefore = controller->getParamNormalized(1);
    CHookedStream saved;
    {
        const CLockingHost::CCall call(host);
        ASSERT_EQ(component->getState(&saved), kResultOk);
        ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 3.0 / 6.0), kResultTrue);
    }
    {
        // What the host reads right after the change is new already.
        const CLockingHost::CCall call(host);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(CAudioWrapperVST3::kProgramParamId), 0.5);
        EXPECT_NE(controller->getParamNormalized(1), gainBefore);
        EXPECT_EQ(component->setState(&saved), kResultOk);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(1), gainBefore);
    }
    EXPECT_TRUE(host.calls.empty());

    loop.pump();
    EXPECT_EQ(host.calls, std::vector<std::string> { "restart " + std::to_string(kParamValuesChanged) })
        << "one request for both changes";
    EXPECT_EQ(host.threads, std::vector<std::thread::id> { std::this_thread::get_id() });
    host.clear();
    loop.pump();
    EXPECT_TRUE(host.calls.empty());
}

// Edits of the editor leave at once on the run loop's thread; raised elsewhere, or while one
// of the host's calls runs (even one that turns the host's loop inside it), they wait for
// the loop's next turn.
TEST_F(WrapperVst3HostCalls, TheEditorsEditsLeaveFromTheRunLoopThread)
{
    initialise(&loop);
    loop.pump();

    registry().setCurrentProgram(3, nullptr);
    EXPECT_TRUE(host.saw("perform 1"));
    EXPECT_TRUE(host.saw("perform 999"));
    EXPECT_TRUE(everyPerformIsInAGesture(host.calls));
    host.clear();

    std::thread([&] { registry().setCurrentProgram(5, nullptr); }).join();
    {
        const CLockingHost::CCall call(host);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(CAudioWrapperVST3::kProgramParamId), 5.0 / 6.0);
    }
    EXPECT_TRUE(host.calls.empty());
    loop.pump();
    EXPECT_TRUE(host.saw("perform 1"));
    EXPECT_TRUE(host.saw("perform 999"));
    EXPECT_TRUE(everyPerformIsInAGesture(host.calls));
    for (const std::thread::id thread : host.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    host.clear();

    // A value raised elsewhere and still waiting goes before the editor's newer one.
    std::thread([&] { registry().setCurrentProgram(1, nullptr); }).join();
    registry().setCurrentProgram(6, nullptr);
    loop.pump();
    EXPECT_DOUBLE_EQ(host.lastValues[1], controller->getParamNormalized(1));
    EXPECT_DOUBLE_EQ(host.lastValues[999], 1.0);
    host.clear();

    CHookedStream stream([&] {
        registry().setCurrentProgram(2, nullptr);
        loop.pump();
    });
    {
        const CLockingHost::CCall call(host);
        ASSERT_EQ(component->getState(&stream), kResultOk);
    }
    EXPECT_TRUE(host.calls.empty());
    loop.pump();
    EXPECT_TRUE(host.saw("perform 999"));
    EXPECT_TRUE(everyPerformIsInAGesture(host.calls));
}

// Without a run loop from the host context, the calls wait for an open editor's loop.
TEST_F(WrapperVst3HostCalls, WithoutTheHostsRunLoopCallsWaitForTheEditors)
{
    initialise(nullptr);
    ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 1.0 / 6.0), kResultTrue);
    registry().setCurrentProgram(2, nullptr);
    EXPECT_TRUE(host.calls.empty());
    instance->serviceFromEditor();
    EXPECT_TRUE(host.saw("perform 999"));
    EXPECT_TRUE(host.saw("restart " + std::to_string(kParamValuesChanged)));
}

// A host that offers its run loop only through its component handler (as some DAWs do) hears
// of a program chosen with the editor closed from that loop; where the handler and the host
// context both offer one, the handler's serves.
TEST_F(WrapperVst3HostCalls, TheComponentHandlersRunLoopServesWithoutTheEditor)
{
    CRunLoopContext handlerLoop;
    host.runLoop = &handlerLoop;
    initialise(&loop);
    EXPECT_EQ(handlerLoop.timers.size(), 1u);
    EXPECT_TRUE(loop.timers.empty()) << "one timer, on the handler's loop";
    {
        const CLockingHost::CCall call(host);
        ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 2.0 / 6.0), kResultTrue);
    }
    EXPECT_TRUE(host.calls.empty());
    handlerLoop.pump();
    EXPECT_EQ(host.calls, std::vector<std::string> { "restart " + std::to_string(kParamValuesChanged) });

    // A handler without a loop hands the timer back to the host context's.
    controller->setComponentHandler(nullptr);
    EXPECT_TRUE(handlerLoop.timers.empty());
    EXPECT_EQ(loop.timers.size(), 1u);
}

// The output parameter changes of one block, as a host keeps them.
class CRecordedChanges final : public IParameterChanges {
public:
    class CQueue final : public IParamValueQueue {
    public:
        tresult queryInterface(const TUID iid, void** obj) override
        {
            return queryInterfaceIn<IParamValueQueue>(this, iid, obj);
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        ParamID getParameterId() override { return id; }
        int32 getPointCount() override { return int32(values.size()); }
        tresult getPoint(int32, int32&, ParamValue&) override { return kResultFalse; }
        tresult addPoint(int32, ParamValue value, int32& index) override
        {
            index = int32(values.size());
            values.push_back(value);
            return kResultOk;
        }

        ParamID id = 0;
        std::vector<ParamValue> values;
    };

    tresult queryInterface(const TUID iid, void** obj) override
    {
        return queryInterfaceIn<IParameterChanges>(this, iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* getParameterData(int32 index) override { return &queues[std::size_t(index)]; }
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override
    {
        // The plug-in keeps the queues' addresses for the block: they never move.
        if (queues.size() == queues.capacity())
            return nullptr;
        index = int32(queues.size());
        queues.emplace_back().id = id;
        return &queues.back();
    }

    CRecordedChanges() { queues.reserve(64); }
    std::vector<CQueue> queues;
};

// Runs one silent stereo block of 64 samples with the given output changes.
void runBlockWithOutputChanges(IAudioProcessor& processor, CRecordedChanges& changes)
{
    std::vector<float> left(64), right(64), outLeft(64), outRight(64);
    float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    AudioBusBuffers in {}, out {};
    in.numChannels = out.numChannels = 2;
    in.channelBuffers32 = inputs;
    out.channelBuffers32 = outputs;
    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    changes.queues.clear();
    data.outputParameterChanges = &changes;
    ASSERT_EQ(processor.process(data), kResultOk);
}

// A host that offers no run loop anywhere, with the editor closed: the values a program or a
// state brought reach it through the next block's output changes, once; with a run loop the
// blocks stay quiet and the restart goes out from the loop.
TEST_F(WrapperVst3HostCalls, WithoutAnyRunLoopTheNextBlockReportsTheNewValues)
{
    initialise(nullptr);
    IAudioProcessor* processor = instance;
    ProcessSetup setup { kRealtime, kSample32, 64, 44100.0 };
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);
    CRecordedChanges changes;
    runBlockWithOutputChanges(*processor, changes);
    EXPECT_EQ(changes.getParameterCount(), 0) << "nothing changed";

    for (const bool byState : { false, true }) {
        SCOPED_TRACE(byState ? "a state" : "a program");
        CHookedStream saved;
        ASSERT_EQ(component->getState(&saved), kResultOk);
        ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, byState ? 1.0 : 4.0 / 6.0),
                  kResultTrue);
        if (byState) {
            ASSERT_EQ(component->setState(&saved), kResultOk);
        }
        EXPECT_TRUE(host.calls.empty());
        runBlockWithOutputChanges(*processor, changes);
        ASSERT_EQ(changes.getParameterCount(), instance->getExtParamCount());
        for (const CRecordedChanges::CQueue& queue : changes.queues) {
            ASSERT_EQ(queue.values.size(), 1u) << queue.id;
            EXPECT_DOUBLE_EQ(queue.values[0], controller->getParamNormalized(queue.id)) << queue.id;
            EXPECT_NE(queue.id, CAudioWrapperVST3::kProgramParamId) << "the host chose the program itself";
        }
        runBlockWithOutputChanges(*processor, changes);
        EXPECT_EQ(changes.getParameterCount(), 0) << "reported once";
        // An editor's run loop that turns now has nothing to ask: the host has the values.
        instance->serviceFromEditor();
        EXPECT_TRUE(host.calls.empty());
    }

    host.runLoop = &loop;
    controller->setComponentHandler(&host);
    loop.pump();
    host.clear();
    ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 0.0), kResultTrue);
    runBlockWithOutputChanges(*processor, changes);
    EXPECT_EQ(changes.getParameterCount(), 0) << "the run loop tells the host";
    loop.pump();
    EXPECT_TRUE(host.saw("restart " + std::to_string(kParamValuesChanged)));
    processor->setProcessing(false);
}

// The in-tree host on its X server with the product's editor, its run loop offered to the editor
// only (as some hosts do it): a session's state restored into a fresh instance, then one
// block, then the editor opened. The block told the host every value, so the editor's run
// loop asks for no re-read: a host that compares every value again with its own rounding of
// them would find changes that are none, and take the untouched session for a modified one.
// Without the block the values are news to the host, and the editor's loop asks.
using WrapperVst3EditorHost = CEditorHostTest;

TEST_F(WrapperVst3EditorHost, AStateTheHostHeardOfIsNotReadAgainWhenTheEditorOpens)
{
    for (const bool blockFirst : { true, false }) {
        SCOPED_TRACE(blockFirst ? "a block before the editor" : "no block before the editor");
        handler.restarts.clear();
        CLocalEditor editor;
        ASSERT_TRUE(makeLocalEditor(editor));
        IComponent* component = nullptr;
        IAudioProcessor* processor = nullptr;
        ASSERT_EQ(editor.controller->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component)),
                  kResultOk);
        ASSERT_EQ(editor.controller->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor)),
                  kResultOk);
        CHookedStream session;
        ASSERT_EQ(component->getState(&session), kResultOk);
        ASSERT_EQ(component->setState(&session), kResultOk);
        ProcessSetup setup { kRealtime, kSample32, 64, 44100.0 };
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
        if (blockFirst) {
            CRecordedChanges changes;
            runBlockWithOutputChanges(*processor, changes);
            EXPECT_GT(changes.getParameterCount(), 0) << "the block reports the values";
        }

        ASSERT_EQ(editor.view->attached(handleOf(parentFor(*editor.view)), kPlatformTypeX11EmbedWindowID), kResultOk);
        // One turn of the editor's loop sends what waits for the host.
        editor.hostLoop.fire();
        EXPECT_EQ(handler.restarts, blockFirst ? std::vector<int32> {} : std::vector<int32> { kParamValuesChanged });
        EXPECT_EQ(editor.view->removed(), kResultOk);
        processor->setProcessing(false);
        processor->release();
        component->release();
    }
}

// Nothing thrown inside a call of the host or of its run loop reaches the host: the call
// fails, says so in the log (a fault that comes back at every turn of the loop at its 1st,
// 2nd, 4th... time), and the instance goes on working.
TEST_F(WrapperVst3HostCalls, AFailureInsideAHostCallIsCaughtAndLogged)
{
    CLogCapture log;
    initialise(&loop);
    CHookedStream saved;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    saved.failReads = true;
    EXPECT_EQ(component->setState(&saved), kInternalError);
    EXPECT_EQ(log.count("The settings the host restores could not be read: memory ran out; the host is told so."), 1);

    host.failRestarts = true;
    for (int program = 1; program <= 3; ++program) {
        ASSERT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, program / 6.0), kResultTrue);
        loop.pump();
    }
    EXPECT_EQ(log.count("A tick of the host's timer was not handled: memory ran out; the next tick is handled as "
                        "usual."),
              2);

    // Still working: states go both ways, and the loop delivers again.
    host.failRestarts = false;
    CHookedStream again;
    ASSERT_EQ(component->getState(&again), kResultOk);
    EXPECT_EQ(component->setState(&again), kResultOk);
    loop.pump();
    EXPECT_TRUE(host.saw("restart " + std::to_string(kParamValuesChanged)));
}

// What the editor's history list shows: its first line, then every step; the position.
std::pair<std::vector<std::string>, std::uint32_t> undoHistory(CAudioWrapperVST3& instance)
{
    auto* undo = dynamic_cast<CAudioParamUndo*>(instance.getPluginObject()->findObjectByPath(".interface-base"));
    EXPECT_NE(undo, nullptr);
    CStringArray names;
    std::uint32_t position = 0;
    if (undo)
        undo->getHistory(names, position);
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < names.count(); ++i)
        out.push_back(str(names[i]));
    return { out, position };
}

// A saved session's state: another instance on program 2 with the gain moved.
std::vector<char> savedSessionState()
{
    ensureProduct();
    FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    unknown->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component));
    unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller));
    unknown->release();
    CHookedStream saved;
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 2.0 / 6.0), kResultTrue);
    EXPECT_EQ(controller->setParamNormalized(1, 0.9), kResultTrue);
    EXPECT_EQ(component->getState(&saved), kResultOk);
    component->terminate();
    controller->release();
    EXPECT_EQ(component->release(), 0u);
    return saved.bytes;
}

// A host opening a saved session restores the state into a fresh instance as component and
// as controller (one object here) and sets the program parameter: none of it is the user's
// edit, so the history stays empty and Undo has nothing to take back. A state restored later
// starts a new history too: the earlier steps would take back values that are no longer there.
TEST_F(WrapperVst3HostCalls, RestoringAStateLeavesAnEmptyUndoHistory)
{
    const std::vector<char> session = savedSessionState();
    const auto restore = [&](auto&& call) {
        CHookedStream stream;
        stream.bytes = session;
        return call(&stream);
    };
    initialise(&loop);
    loop.pump();
    EXPECT_EQ(restore([&](IBStream* s) { return component->setState(s); }), kResultOk);
    EXPECT_EQ(restore([&](IBStream* s) { return controller->setComponentState(s); }), kNotImplemented);
    EXPECT_EQ(restore([&](IBStream* s) { return controller->setState(s); }), kResultOk);
    EXPECT_EQ(controller->setParamNormalized(CAudioWrapperVST3::kProgramParamId, 2.0 / 6.0), kResultTrue);
    loop.pump();
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(1), 0.9);
    EXPECT_EQ(undoHistory(*instance), (std::pair { std::vector<std::string> { "Undo history start" }, 0u }));

    registry().setProgramName(2, CString("Mine"), nullptr);
    ASSERT_EQ(undoHistory(*instance).first.size(), 2u) << "the user's rename is a step";
    EXPECT_EQ(restore([&](IBStream* s) { return component->setState(s); }), kResultOk);
    EXPECT_EQ(undoHistory(*instance), (std::pair { std::vector<std::string> { "Undo history start" }, 0u }));
    EXPECT_EQ(str(instance->getProgramDisplayName(2)), "+3dB Soft-Clip") << "the state's name is back";
}

// Texts the host converts: every parameter refuses what does not parse; the program
// parameter takes its programs' names.
TEST_F(WrapperVst3HostCalls, ValuesByStringRefuseTextsThatDoNotParse)
{
    initialise(nullptr);
    const auto parse = [&](ParamID id, const std::u16string& text, ParamValue& value) {
        std::u16string copy = text;
        return controller->getParamValueByString(id, copy.data(), value);
    };
    for (const ParamID id : { 0u, 1u, 2u, 3u, 4u, 999u }) {
        for (const std::u16string text : { u"abc", u"" }) {
            ParamValue value = -1.0;
            EXPECT_EQ(parse(id, text, value), kResultFalse) << id;
            EXPECT_EQ(value, -1.0) << id;
        }
        // What the parameter shows reads back.
        String128 shown {};
        ASSERT_EQ(controller->getParamStringByValue(id, 1.0, shown), kResultTrue);
        ParamValue value = -1.0;
        EXPECT_EQ(parse(id, std::u16string(shown), value), kResultTrue) << id;
        EXPECT_NEAR(value, 1.0, 1e-3) << id;
    }
    struct Case {
        std::u16string name;
        double value;
    };
    for (const Case& c : { Case { u"Default", 0.0 }, Case { u"+8dB Soft-Clip", 1.0 }, Case { u"+3dB Hard-Clip", 1.0 / 6.0 },
                           Case { u"+8dB", -1.0 }, Case { u"default", -1.0 } }) {
        ParamValue value = -1.0;
        EXPECT_EQ(parse(999, c.name, value), c.value >= 0 ? kResultTrue : kResultFalse);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

} // namespace
} // namespace zel::test
