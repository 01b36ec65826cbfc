#include "Core/ProblemLedger.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr const char* kSlot = "Slot %d failed; it is left out.";
constexpr const char* kView = "A view failed; it is drawn plain.";
constexpr const char* kMissing = "Colour '%s' is missing; the default stands in.";
constexpr const char* kFrame = "A frame was not drawn; the next one draws it.";

std::string lines(const std::vector<std::string>& kept)
{
    std::string all;
    for (const std::string& line : kept)
        all += "\n  " + line;
    return kept.empty() ? " nothing" : all;
}

// A problem comes back with every frame, with other names and numbers in its text: what the
// user reads is each kind once, the first time it comes up, through the ledger of its part.
TEST(ProblemLedger, EachKindIsWrittenOnceWhateverItsText)
{
    struct Case {
        const char* name;
        std::function<void(CProblemLedger&, int frame)> meet;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        { "one format, other numbers", [](CProblemLedger& l, int frame) { l.logProblemFormatted(kSlot, frame); },
          { "Slot 0 failed; it is left out." } },
        { "one kind given apart from its text",
          [](CProblemLedger& l, int frame) { l.logProblem(kSlot, CProblemLine(kSlot, frame + 10)); },
          { "Slot 10 failed; it is left out." } },
        { "two kinds",
          [](CProblemLedger& l, int frame) {
              l.logProblemFormatted(kSlot, frame);
              l.logProblem(kView, kView);
          },
          { "Slot 0 failed; it is left out.", kView } },
        { "one message about other objects",
          [](CProblemLedger& l, int frame) { l.logObjectProblem(kView, kView, CString(frame == 0 ? "ui.a" : "ui.b")); },
          { "A view failed; it is drawn plain. // ui.a" } },
        { "a kind whose subject matters: each subject once",
          [](CProblemLedger& l, int frame) {
              const char* colour = frame < 2 ? "Red" : "Blue";
              l.logProblem(CProblemKind(kMissing, CString(colour)), CProblemLine(kMissing, colour));
          },
          { "Colour 'Red' is missing; the default stands in.", "Colour 'Blue' is missing; the default stands in." } },
        { "an error with the words of what happened; none without an error",
          [](CProblemLedger& l, int frame) {
              CError* error = addError(nullptr, "File.cpp", 12 + frame, CString("ui.c"), CString("@zelstr_Key The call failed."));
              l.showErrorMessage(kFrame, addError(error, "Caller.cpp", 34));
              l.showErrorMessage("Nothing failed.", nullptr);
          },
          { kFrame, "The call failed.", "File.cpp( 12 ) // ui.c", "Caller.cpp( 34 )" } },
    };
    for (const Case& c : cases) {
        test::CLogCapture log;
        CProblemLedger ledger;
        for (int frame = 0; frame < 4; ++frame)
            c.meet(ledger, frame);
        EXPECT_EQ(log.lines(), c.written) << c.name << ": four frames were to write" << lines(c.written)
                                          << "\nbut wrote" << lines(log.lines());
    }
}

// Another part writes its own; a part made anew (a window opened again) writes its problems
// again. A ledger is no more than a number, so that every state switch can carry one.
TEST(ProblemLedger, EachPartWritesItsOwn)
{
    test::CLogCapture log;
    auto window = std::make_unique<CProblemLedger>();
    CProblemLedger other;
    for (int frame = 0; frame < 3; ++frame) {
        window->logProblem(kView, kView);
        other.logProblem(kView, kView);
    }
    EXPECT_EQ(log.count(kView), 2) << "each of two parts was to write its problem once:" << lines(log.lines());
    window = std::make_unique<CProblemLedger>();
    window->logProblem(kView, kView);
    EXPECT_EQ(log.count(kView), 3) << "a part made anew was to write its problem again:" << lines(log.lines());
    EXPECT_LE(sizeof(CProblemLedger), sizeof(std::uint64_t)) << "a ledger grew beyond a number";
}

// A long session meets more kinds than the ledgers remember at once: every new one is written,
// the oldest is forgotten for it (and written again if it comes back), the recent ones are not.
TEST(ProblemLedger, EveryNewKindIsWrittenHoweverManyCameBefore)
{
    constexpr int kKinds = CProblemLedger::kRemembered + 40;
    std::vector<std::string> formats;
    for (int i = 0; i < kKinds; ++i)
        formats.push_back("Problem " + std::to_string(i) + " came up (%d).");
    test::CLogCapture log;
    CProblemLedger ledger;
    for (int i = 0; i < kKinds; ++i)
        ledger.logProblem(formats[i].c_str(), CProblemLine(formats[i].c_str(), 1));
    const std::vector<std::string> written = log.lines();
    ASSERT_EQ(written.size(), std::size_t(kKinds)) << "each of " << kKinds << " kinds was to be written once";
    EXPECT_EQ(written[64], "Problem 64 came up (1).") << "the 65th kind was to be written";
    EXPECT_EQ(written.back(), "Problem " + std::to_string(kKinds - 1) + " came up (1).");

    log.clear();
    for (int i = kKinds - 1; i >= kKinds - CProblemLedger::kRemembered; --i)
        ledger.logProblem(formats[i].c_str(), CProblemLine(formats[i].c_str(), 2));
    EXPECT_TRUE(log.lines().empty()) << "the kinds remembered were not to be written again:" << lines(log.lines());
    ledger.logProblem(formats[0].c_str(), CProblemLine(formats[0].c_str(), 3));
    EXPECT_EQ(log.lines(), std::vector<std::string> { "Problem 0 came up (3)." })
        << "the oldest kind, forgotten for newer ones, was to be written again when it came back";
}

// Painting threads meet the same problem at once: one of them writes it.
TEST(ProblemLedger, ThreadsThatMeetTheSameKindWriteItOnce)
{
    test::CLogCapture log;
    CProblemLedger ledger;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                ledger.logProblemFormatted("Tile %d failed; it is left blank.", t * 1000 + i);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(log.count("failed; it is left blank."), 1) << "eight threads were to write one line:" << lines(log.lines());
}

} // namespace
