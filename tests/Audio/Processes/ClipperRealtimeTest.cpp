#include "Audio/Processes/ClipperCore.h"
#include "Audio/Processes/FftPlanCache.h"
#include "Audio/Processes/FftResampler.h"
#include "Core/Error.h"

#include "support/HeapHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zel;

namespace {

// A stereo pair of chains run block by block with the controls automated the way a host would:
// new values between blocks, the residue switched now and then, blocks of varying length.
TEST(ClipperRealtime, SteadyStateBlocksDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    std::unique_ptr<CClipperCore> channels[2] = { std::make_unique<CClipperCore>(), std::make_unique<CClipperCore>() };
    for (auto& core : channels)
        ASSERT_EQ(core->init(), nullptr);
    std::vector<double> in(512), out(512);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 3.0 * std::sin(0.05 * double(i));

    auto block = [&](int index, std::int32_t length) {
        for (auto& core : channels) {
            core->setControls(0.5 + 0.5 * std::sin(0.1 * index), index % 7 < 3 ? 1.0 : 0.0);
            core->process(in.data(), out.data(), length);
        }
    };
    for (int i = 0; i < 8; ++i)
        block(i, 512);

    heaphooks::startCounting();
    for (int i = 0; i < 300; ++i)
        block(i, i % 5 == 4 ? 1 + i % 97 : 512);
    channels[0]->reset();
    block(0, 512);
    EXPECT_EQ(heaphooks::stopCounting(), 0);
}

// Runs `step` while the system heap refuses the blocks that plans, kernels and FFT buffers need
// (16 KB and more); small blocks, such as those of the error being reported, are still given.
template <typename Step>
void withoutLargeBlocks(Step step)
{
    heaphooks::failFrom(16 * 1024);
    step();
    heaphooks::failFrom(0);
}

// A plan that cannot be built is never handed out, so no stage runs on a dead plan.
TEST(ClipperRealtime, PlanBuildFailureGivesNoEntry)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    CFftPlanCache cache;  // empty, so the entry must be built
    CFftPlanEntry* entry = nullptr;
    withoutLargeBlocks([&] { entry = cache.acquire(11); });
    EXPECT_EQ(entry, nullptr);
    entry = cache.acquire(11);
    EXPECT_NE(entry, nullptr);
    cache.release(entry);
}

TEST(ClipperRealtime, InitReportsMissingMemory)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    // One failure and one success first, so that what an error report needs is at hand.
    CFftFirResampler resampler;
    destroyError(resampler.initUp(0.5, 0.5, 19.0));
    ASSERT_EQ(resampler.initUp(400.0, 0.5, 19.0), nullptr);

    CError* error = nullptr;
    withoutLargeBlocks([&] { error = resampler.initUp(400.0, 0.5, 19.0); });
    ASSERT_NE(error, nullptr);
    destroyError(error);

    auto core = std::make_unique<CClipperCore>();
    withoutLargeBlocks([&] { error = core->init(); });
    ASSERT_NE(error, nullptr);
    destroyError(error);
    // Nothing half-built stays in the way of a later attempt.
    ASSERT_EQ(core->init(), nullptr);
    EXPECT_EQ(core->latency(), 1667);
}

} // namespace
