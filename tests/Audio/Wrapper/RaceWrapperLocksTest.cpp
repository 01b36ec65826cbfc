// Threading: paths that run at once in a host and take the same locks, run at once here so
// that a lock-order inversion shows under ThreadSanitizer (and a deadlock as a hang).

#include "WrapperTestSupport.h"

#include "Core/AppData.h"

#include <thread>

namespace zel::test {
namespace {

// Two instances write a setting that every instance shares: each delivery writes the store,
// whose notification reaches the other instance and starts a delivery there.
TEST(RaceWrapperLocks, TwoInstancesWriteASharedSetting)
{
    auto one = CTestWrapper::make();
    auto two = CTestWrapper::make();
    const auto writer = [](CTestWrapper& w, double base) {
        for (int i = 0; i < 200; ++i)
            w.set("meter-rmstime", base + 0.001 * i);
    };
    std::thread a(writer, std::ref(*one), 0.2);
    std::thread b(writer, std::ref(*two), 0.5);
    a.join();
    b.join();
    // Both end with the value the store holds, as read back from its text.
    ASSERT_EQ(one->values("meter-rmstime").size(), 1u);
    ASSERT_EQ(two->values("meter-rmstime").size(), 1u);
    EXPECT_NEAR(one->values("meter-rmstime")[0], two->values("meter-rmstime")[0], 1e-9);
}

// The host changes its layout while the editor imports the host's channel labels: the
// routing update and the import take the wrapper mutex and the channel-names parameter.
TEST(RaceWrapperLocks, LayoutChangesWhileLabelsAreImported)
{
    auto w = CTestWrapper::make();
    std::thread host([&] {
        for (int i = 0; i < 100; ++i)
            w->setHostSpeakerNames(i % 2 ? labels({ "M" }) : labels({ "L", "R" }), CStringArray());
    });
    std::thread editor([&] {
        for (int i = 0; i < 100; ++i)
            w->importChannelLabels();
    });
    host.join();
    editor.join();
    w->setHostSpeakerNames(labels({ "L", "R" }), CStringArray());
    w->importChannelLabels();
    EXPECT_EQ(w->texts("io-params.in-channel-names"), (Texts { "L", "R" }));
}

} // namespace
} // namespace zel::test
