/*
 * Tests the process-wide values that Core and the layers above it set up at start-up. Seeds come
 * from one shared counter that hands out consecutive values and no duplicates across threads. Seed
 * sources get values that differ from each other and from the process seed. Build-info text parses
 * into a key/value map, and the compiled-in map is checked against the expected entries. The seed
 * tests read shared state, so they assume nothing else takes a seed between their calls.
 */
#include "support/Conversions.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "UI/Binding/UISharedTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zel;

namespace {

using test::entriesOf;
using Entries = std::vector<std::string>;

TEST(Globals, ConsecutiveSeedsDifferByOne)
{
    const std::uint64_t first = takeSeed();
    EXPECT_EQ(takeSeed(), first + 1);
    EXPECT_EQ(takeSeed(), first + 2);
}

TEST(Globals, SeedsFromManyThreadsAreAllDifferent)
{
    constexpr int kThreads = 4, kSeedsEach = 5000;
    std::vector<std::vector<std::uint64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seeds = taken[t]] {
            for (int i = 0; i < kSeedsEach; ++i)
                seeds.push_back(takeSeed());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::uint64_t> all;
    for (const auto& seeds : taken)
        all.insert(seeds.begin(), seeds.end());
    // A set of 4 × 5000 = 20000 distinct values means no seed was handed out twice.
    EXPECT_EQ(all.size(), size_t(kThreads * kSeedsEach));
}

TEST(Globals, SeedSourcesStartApart)
{
    // Two sources seeded in the same process differ by where their records lie.
    CSeedSource a, b;
    seedRandom(a);
    seedRandom(b);
    EXPECT_NE(a.value, b.value);
    EXPECT_NE(a.value, processSeed.value);
    releaseSeed(a);
    releaseSeed(b);
}

TEST(Globals, ParseBuildInfo)
{
    struct Case {
        const char* text;
        Entries entries;
    };
    const Case cases[] = {
        { "a=b=c;;x;=y;", { "=y", "a=b", "x=" } },
        { "k=1;k=2", { "k=2" } }, // a later duplicate wins
        { "a=;;;", { "a=" } },
        { "", {} },
        { nullptr, {} },
    };
    for (const Case& c : cases) {
        CBuildInfo map;
        // No case expects "stale", so every case, including empty and null text, checks that
        // parsing empties the map first.
        map[CString("stale")] = CString("entry");
        parseBuildInfo(map, c.text);
        EXPECT_EQ(entriesOf(map), c.entries) << (c.text ? c.text : "(null)");
    }
}

TEST(Globals, CompiledBuildInformation)
{
    EXPECT_EQ(entriesOf(buildInfo), (Entries {
                                        "_build-arch-list=x86_64",
                                        "_build-plat=linux",
                                        "_bundle-id=example.zelmora.plinkar",
                                        "_is-release-version=true",
                                        "_plugin-format=VST3",
                                    }));
}

TEST(Globals, ValuesAfterStartUp)
{
    EXPECT_TRUE(emptyString.isEmpty());
    EXPECT_FALSE(emptyString.isWide());
    EXPECT_GE(cpuCount, 1);
    EXPECT_GT(processStartTime, 0u);
    // Start time is checked against monotonicNanos, so both must come from the same clock.
    EXPECT_LE(processStartTime, monotonicNanos());
    EXPECT_GE(secondsSinceStart(), 0.0);
    EXPECT_FALSE(authorCredit.isEmpty());

    // The instance calls are paired so that no instance state outlives the test.
    EXPECT_EQ(initAppInstance(), nullptr);
    finalizeAppInstance();
}

// The layers above Core hand their globals to the start-up order.
TEST(Globals, LayerTextsAfterStartUp)
{
    EXPECT_TRUE(emptyValueLabel.isEmpty());
    EXPECT_EQ(std::string(textNotAvailable.text(), textNotAvailable.length()), "[N/A]");
    EXPECT_EQ(std::string(textActionIcon.text(), textActionIcon.length()), "[IMG=is.button#HR:Action]");
}

} // namespace
