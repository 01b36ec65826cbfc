// Build faults noted on one thread (the audio thread's rebuild) while another takes them (the
// main thread after a build): every fault taken carries the first fault's own cause, whatever
// the timing; none becomes a fault without a cause.

#include "Audio/AudioProcessEnv.h"
#include "Core/Error.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace zel;

namespace {

std::string firstLine(CError* error)
{
    CString text;
    takeErrorText(error, text, false);
    return zel::test::str(text);
}

TEST(RaceBuildFaults, AFaultNotedWhileTheFaultsAreTakenKeepsItsCause)
{
    constexpr int kFaults = 20000;
    CAudioBuildFaults faults;
    std::atomic<bool> done { false };
    std::thread noter([&] {
        for (int i = 0; i < kFaults; ++i) {
            if (i % 2)
                faults.noteOutOfMemory(CString("plugin.main.stack"));
            else
                faults.note(addError(nullptr, ZEL_HERE, emptyString, CString("The cause.")));
        }
        done.store(true);
    });
    int taken = 0;
    const auto check = [&](CError* error) {
        if (!error)
            return;
        ++taken;
        const std::string line = firstLine(error);
        EXPECT_TRUE(line == "The cause.\n"
                    || line == "Not enough memory to build the audio process 'plugin.main.stack'.\n")
            << line;
    };
    while (!done.load())
        check(faults.take());
    noter.join();
    check(faults.take());
    EXPECT_GT(taken, 0);
    EXPECT_EQ(faults.count(), 0u);
    EXPECT_EQ(faults.take(), nullptr);
}

} // namespace
