#include "Core/ProblemLedger.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace zel;

namespace {

// A cause is written the first time only: the same text, the same message about any object, the
// same words of what happened with an error (destroyed each time). Other causes are written
// each once.
TEST(ProblemLedger, EachCauseIsWrittenOnce)
{
    test::CLogCapture log;
    CProblemLedger ledger;
    for (int frame = 0; frame < 3; ++frame) {
        ledger.logProblem("A thing failed; it is left out.");
        ledger.logProblem(CProblemLine("Slot %d failed; it is left out.", 1));
        ledger.logProblem(CProblemLine("Slot %d failed; it is left out.", frame == 2 ? 2 : 1));
        ledger.logObjectProblem("A view failed; it is drawn plain.", CString(frame == 0 ? "ui.a" : "ui.b"));
        CError* error = addError(nullptr, "File.cpp", 12, CString("ui.c"), CString("@zelstr_Key The call failed."));
        ledger.showErrorMessage("A frame was not drawn; the next one draws it.", addError(error, "Caller.cpp", 34));
        ledger.showErrorMessage("Nothing failed.", nullptr);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "A thing failed; it is left out.", "Slot 1 failed; it is left out.",
                                                        "A view failed; it is drawn plain. // ui.a",
                                                        "A frame was not drawn; the next one draws it.", "The call failed.",
                                                        "File.cpp( 12 ) // ui.c", "Caller.cpp( 34 )",
                                                        "Slot 2 failed; it is left out." }));

    // Another part writes its own.
    CProblemLedger other;
    log.clear();
    other.logProblem("A thing failed; it is left out.");
    EXPECT_EQ(log.count("A thing failed"), 1) << "a second ledger was to write the problem the first had written";
}

// A ledger keeps a bounded number of causes; the first one past them says that later ones are
// left out, and nothing more is written.
TEST(ProblemLedger, PastItsCausesItSaysSoOnceAndWritesNoMore)
{
    test::CLogCapture log;
    CProblemLedger ledger;
    for (int cause = 0; cause < CProblemLedger::kMaxCauses + 5; ++cause)
        ledger.logProblem(CProblemLine("Cause %d failed.", cause));
    ledger.logProblem("Cause 0 failed.");
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), std::size_t(CProblemLedger::kMaxCauses + 1));
    EXPECT_EQ(lines.front(), "Cause 0 failed.");
    EXPECT_EQ(lines[CProblemLedger::kMaxCauses - 1], "Cause 63 failed.");
    EXPECT_EQ(lines.back(), "More problems came up than the log lists for one part; the later ones are left out.");
}

// Painting threads meet the same problem at once: one of them writes it.
TEST(ProblemLedger, ThreadsThatMeetTheSameCauseWriteItOnce)
{
    test::CLogCapture log;
    CProblemLedger ledger;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                ledger.logProblem("A tile failed; it is left blank.");
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(log.count("A tile failed"), 1);
}

} // namespace
