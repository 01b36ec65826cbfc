// The meters of the real instance watched and unwatched through the visualisation collector,
// as an editor does it. Resume prepares every meter and its "-enable" switch, so after it not
// even the first block that switches a meter on and wires it in takes anything from the
// system heap; the meters post while watched.

#include "WrapperTestSupport.h"

#include "Audio/AudioVizCollector.h"
#include "Core/Object.h"
#include "Core/WriteSeqBuffer.h"
#include "support/HeapHooks.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zel::test {

namespace {

constexpr const char* kMeterOut = "plugin.modMain.modMeterOut";
constexpr const char* kMeterIODiff = "plugin.modMain.modMeterIODiff";
constexpr const char* kClipperMeter = "plugin.modMain.modPlinkar.modPlinkarMeter";
constexpr const char* kMeters[] = { kMeterOut, kMeterIODiff, kClipperMeter };

class WrapperMeterWatch : public ::testing::Test {
protected:
    static constexpr std::int32_t kBlock = 512;

    void SetUp() override
    {
        wrapper = CTestWrapper::make();
        ASSERT_EQ(messageOf(wrapper->getInstanceRoot()->findObjectChecked(collector, "plugin.viz-collector")), "");
        for (std::int32_t i = 0; i < 2 * kBlock; ++i)
            in[i] = 0.9 * std::sin(0.01 * i);
    }

    void block()
    {
        void* inPtr[2] = { in, in + kBlock };
        void* outPtr[2] = { out, out + kBlock };
        CAudioHostBlock host;
        host.input = { inPtr, 2, true, false };
        host.output = { outPtr, 2, true, false };
        host.sampleCount = kBlock;
        wrapper->process(host);
    }

    // System-heap allocations over blocks enough for every meter to post (the difference
    // meter runs at 6 frames a second), with the meters named in the editor's requests
    // between them, which collect what was posted about 43 times a second.
    long countedBlocks(std::vector<std::string>& named)
    {
        long count = 0;
        named.clear();
        for (int i = 0; i < 24; ++i) {
            heaphooks::startCounting();
            block();
            count += heaphooks::stopCounting();
            if (i % 2 == 1)
                collect(named);
        }
        return count;
    }

    void watch(std::initializer_list<const char*> names, bool on)
    {
        for (const char* name : names) {
            CAudioVizCollector::CNamedSlot& slot = *collector->findSlotByName(name);
            if (on)
                collector->addNamedSlotListener(slot);
            else
                collector->removeNamedSlotListener(slot);
        }
    }

    // An editor's request: adds the meters whose packets it received to `named`, in order.
    void collect(std::vector<std::string>& named)
    {
        CWriteSeqBuffer reply;
        EXPECT_EQ(messageOf(collector->writeVizData(reply, 30.0)), "");
        std::string bytes(reply.getSize(), '\0');
        reply.copyTo(reinterpret_cast<std::uint8_t*>(bytes.data()));
        for (const char* name : kMeters) {
            if (bytes.find(name) != std::string::npos && std::find(named.begin(), named.end(), name) == named.end())
                named.push_back(name);
        }
        std::sort(named.begin(), named.end());
    }

    std::unique_ptr<CTestWrapper> wrapper;
    CAudioVizCollector* collector = nullptr;
    double in[2 * kBlock] = {};
    double out[2 * kBlock] = {};
};

TEST_F(WrapperMeterWatch, WatchingAfterResumeDoesNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    // The host's blocks fill the buffer pool for their length; no meter runs yet.
    std::vector<std::string> named;
    for (int i = 0; i < 32; ++i)
        block();
    collect(named);
    EXPECT_EQ(named, std::vector<std::string> {});

    using Names = std::vector<std::string>;
    watch({ kMeterOut }, true);
    EXPECT_EQ(countedBlocks(named), 0) << "the output meter wired in";
    EXPECT_EQ(named, Names { kMeterOut });

    watch({ kMeterIODiff, kClipperMeter }, true);
    EXPECT_EQ(countedBlocks(named), 0) << "the difference meter with its delayed dry path, and the clipper's meter";
    EXPECT_EQ(named, (Names { kMeterIODiff, kMeterOut, kClipperMeter }));

    watch({ kMeterOut, kMeterIODiff, kClipperMeter }, false);
    EXPECT_EQ(countedBlocks(named), 0) << "every meter wired out";
    EXPECT_EQ(named, Names {});

    watch({ kMeterIODiff }, true);
    EXPECT_EQ(countedBlocks(named), 0) << "the difference meter back alone";
    EXPECT_EQ(named, Names { kMeterIODiff });
}

} // namespace

} // namespace zel::test
