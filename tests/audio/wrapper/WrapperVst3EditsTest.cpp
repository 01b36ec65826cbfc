// Edits that the plug-in itself originates reach the VST3 host on the main thread only, each
// inside a gesture; what other threads raise waits for the host's next main-thread call.

#include "Audio/AudioParamRegistry.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VstObject.h"

#include "support/ProductTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zel::test {
namespace {

using namespace vst;

class CEditRecorder final : public IComponentHandler {
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return queryInterfaceIn<IComponentHandler>(this, iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult beginEdit(ParamID id) override { return record("begin", id); }
    tresult performEdit(ParamID id, ParamValue) override { return record("perform", id); }
    tresult endEdit(ParamID id) override { return record("end", id); }
    tresult restartComponent(int32 flags) override { return record("restart", ParamID(flags)); }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

private:
    tresult record(const char* what, ParamID id)
    {
        calls.push_back(std::string(what) + " " + std::to_string(id));
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }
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

TEST(WrapperVst3Edits, ThePluginsOwnEditsReachTheHostOnTheMainThread)
{
    ensureProduct();
    FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);
    auto* instance = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(unknown));
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    ASSERT_EQ(unknown->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component)), kResultOk);
    ASSERT_EQ(unknown->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)), kResultOk);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    CEditRecorder host;
    controller->setComponentHandler(&host);
    CAudioParamRegistry& registry = *instance->getParamRegistry();

    // From the main thread (the editor's preset choice): at once, in gestures.
    registry.setCurrentProgram(3, nullptr);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "perform 1"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "perform 999"), host.calls.end());
    EXPECT_TRUE(everyPerformIsInAGesture(host.calls));
    host.calls.clear();
    host.threads.clear();

    // From another thread: nothing until the host calls on the main thread.
    std::thread other([&] { registry.setCurrentProgram(5, nullptr); });
    other.join();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(999), 5.0 / 6.0);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "perform 1"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "perform 999"), host.calls.end());
    EXPECT_TRUE(everyPerformIsInAGesture(host.calls));
    for (const std::thread::id thread : host.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    component->terminate();
    controller->release();
    component->release();
    EXPECT_EQ(unknown->release(), 0u);
}

} // namespace
} // namespace zel::test
