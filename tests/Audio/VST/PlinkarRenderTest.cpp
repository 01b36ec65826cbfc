// The offline host on the product's bundle: the demo sweep, the latency of the
// oversampling chain, its compensation and bypass.

#include "RenderTestSupport.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace zeltest;

constexpr long kLatency = 1667;

ToolRun renderPlinkar(std::vector<std::string> args) { return render(ZEL_PLINKAR_BUNDLE, std::move(args)); }

class PlinkarProductRender : public ::testing::Test {
protected:
    // The plug-in's settings folders go with the test's own files.
    PlinkarProductRender() { setenv("XDG_CONFIG_HOME", path("config").c_str(), 1); }

    std::string path(const char* name) const { return folder.file(name); }

    const zel::test::CTestFolder folder { "zel-render" };
};

TEST_F(PlinkarProductRender, AnImpulseComesOutAtTheLatencyOrLinedUpAndBypassGivesTheInputBack)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        long expectedAt; // of the impulse at 5000
        double tolerance; // of its height: the band-limited chain spreads an impulse a little
    };
    const Case cases[] = {
        { "default", { "-b", "512" }, 5000 + kLatency, 0.03 },
        { "compensated, odd block, 64-bit", { "-b", "333", "-p", "64", "-c" }, 5000, 0.03 },
        { "bypass: the input, delayed", { "-s", "Bypass=1" }, 5000 + kLatency, 1e-6 },
        { "bypass, compensated", { "-s", "Bypass=1", "-c" }, 5000, 1e-6 },
    };
    writeWav(path("in.wav"), impulses(2, 10000, { 5000, 5000 }, { 0.5, 0.5 }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "-i", path("in.wav"), "-o", path("out.wav") };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = renderPlinkar(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Latency: 1667 samples"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Tail: 17640 samples"), std::string::npos) << run.output;

        const Sound out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames(), 10000);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(impulseAt(out, ch), c.expectedAt) << "channel " << ch;
            EXPECT_NEAR(out.at(c.expectedAt, ch), 0.5, c.tolerance) << "channel " << ch;
        }
    }
}

TEST_F(PlinkarProductRender, TheDemoSweepIsClippedBelowItsInputLevel)
{
    const ToolRun sweep = runTool(ZEL_PLINKAR_SWEEP, { path("sweep.wav"), "--level", "6", "--seconds", "0.5" });
    ASSERT_EQ(sweep.status, 0) << sweep.output;
    const Sound in = readWav(path("sweep.wav"));
    ASSERT_EQ(in.channels, 2);
    EXPECT_EQ(in.frames(), 22050);
    EXPECT_NEAR(peakOf(in), 2.0, 0.01); // +6 dBFS survives in floating point

    const ToolRun run = renderPlinkar({ "-i", path("sweep.wav"), "-o", path("out.wav"), "-c" });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Peak in: 6.0"), std::string::npos) << run.output;
    const double peakOut = peakOf(readWav(path("out.wav")));
    EXPECT_LT(peakOut, 1.5); // hard clipping at full scale, with the filters' overshoot
    EXPECT_GT(peakOut, 0.9);
}

// Automation as a host plays it (--automate, with --resend sending every value in force again
// with every block): each parameter in turn steps to a value and back, twice, at output
// samples that fall near the start, the middle and the end of a block, and the steps land
// where they are written at every block size. The output gain and the bypass act after the
// clipper's latency: the output leaves the old render at the step's sample and is the new one
// a crossfade later (15 ms, 720 samples at 48 kHz), the two renders mixed along the raised
// cosine in between. The input gain acts before the latency and the hardness in its middle,
// so a host that plays automation in the output's time hears them later by the latency in
// front of them (1667 and 834 samples): the input gain crossfades there, the hardness
// changes at once, spread by the band limit of the filters after it.
TEST_F(PlinkarProductRender, AutomationLandsWhereItIsWritten)
{
    constexpr long kFade = 720, kSpacing = 2048, kSteps = 4;
    struct Param {
        const char* name;
        const char* from; // the default
        const char* to;
        long delay;  // of its effect behind the output's time
        long fade;   // 0: the change is immediate
        long spread; // of the change by the filters behind it
    };
    const Param params[] = {
        { "OutGain", "0.888888888888889", "0.6", 0, kFade, 0 },
        { "Bypass", "0", "1", 0, kFade, 0 },
        { "Gain", "0.111111111111111", "0.3", kLatency, kFade, 160 },
        { "Hardnes", "1", "0.3", 834, 0, 200 },
    };
    constexpr long kParams = long(std::size(params));
    constexpr long kFrames = (kParams * kSteps + 1) * kSpacing;
    Sound in { 2, 48000, std::vector<double>(2 * kFrames) };
    for (std::size_t i = 0; i < in.samples.size(); ++i)
        in.samples[i] = 1.5 * std::sin(0.0446 * double(i / 2));
    writeWav(path("in.wav"), in);
    const auto renderTo = [&](const char* name, std::vector<std::string> options) {
        std::vector<std::string> args = { "-i", path("in.wav"), "-o", path(name), "-c", "-p", "64" };
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = renderPlinkar(args);
        EXPECT_EQ(run.status, 0) << run.output;
        Sound out = readWav(path(name));
        EXPECT_EQ(out.frames(), kFrames);
        return out;
    };
    const Sound before = renderTo("before.wav", { "-b", "1000" });
    std::vector<Sound> after;
    for (const Param& p : params)
        after.push_back(renderTo("after.wav", { "-b", "1000", "-s", std::string(p.name) + "=" + p.to }));
    if (HasFailure())
        return;

    for (const long block : { 64L, 256L, 1024L }) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        // The blocks run on the input's time, which the compensation puts the latency ahead
        // of the output's: there every step falls in a block that starts at a multiple of the
        // spacing, at its start, middle or end.
        struct Step {
            long at;
            long param;
            bool toNew;
        };
        std::vector<Step> steps;
        std::ofstream points(path("points.txt"));
        for (long p = 0; p < kParams; ++p) {
            points << "# " << params[p].name << ": there and back, twice\n";
            for (long k = 0; k < kSteps; ++k) {
                const long offsets[] = { 1, block / 2, block - 1 };
                const Step step { (p * kSteps + k + 1) * kSpacing + offsets[k % 3] - kLatency, p, k % 2 == 0 };
                steps.push_back(step);
                points << step.at << ' ' << params[p].name << ' ' << (step.toNew ? params[p].to : params[p].from)
                       << '\n';
            }
        }
        points.close();
        const Sound out
            = renderTo("automated.wav", { "-b", std::to_string(block), "-a", path("points.txt"), "--resend" });
        if (HasFailure())
            return;
        for (int ch = 0; ch < 2; ++ch) {
            std::size_t next = 0;
            for (long t = 0; t < kFrames; ++t) {
                // The latest step whose change has begun to show.
                const auto begins = [&](const Step& s) {
                    return s.at + params[s.param].delay - params[s.param].spread;
                };
                while (next < steps.size() && t >= begins(steps[next]))
                    ++next;
                const double y = out.at(t, ch);
                if (next == 0) {
                    ASSERT_NEAR(y, before.at(t, ch), 1e-9) << "before the first step, at " << t;
                    continue;
                }
                const Step& step = steps[next - 1];
                const Param& p = params[step.param];
                const Sound& from = step.toNew ? before : after[std::size_t(step.param)];
                const Sound& to = step.toNew ? after[std::size_t(step.param)] : before;
                const long s = t - (step.at + p.delay); // samples into the change
                if (s >= p.fade + p.spread) {
                    ASSERT_NEAR(y, to.at(t, ch), 1e-9) << p.name << " after its step at " << step.at << ", at " << t;
                } else if (p.spread == 0) {
                    const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * double(s) / double(p.fade));
                    ASSERT_NEAR(y, w * from.at(t, ch) + (1.0 - w) * to.at(t, ch), 1e-9)
                        << p.name << " fading from its step at " << step.at << ", at " << t;
                }
            }
        }
    }
}

// Hosts keep automation in single precision: the output gain's 0 dB sent back rounded to a float
// (with every block, from a point of its own on) is the value in force, so a real step written
// just after it lands at its sample and is complete a crossfade later, as without the rounded
// value.
TEST_F(PlinkarProductRender, AValueSentBackInSinglePrecisionChangesNothing)
{
    constexpr long kFade = 720, kStep = 48128, kFrames = 50000;
    Sound in { 2, 48000, std::vector<double>(2 * kFrames) };
    for (std::size_t i = 0; i < in.samples.size(); ++i)
        in.samples[i] = 1.5 * std::sin(0.0446 * double(i / 2));
    writeWav(path("in.wav"), in);
    std::ofstream(path("points.txt")) << "48000 OutGain 0.8888888955116272\n" << kStep << " OutGain 0.44444444\n";
    const auto renderTo = [&](const char* name, std::vector<std::string> options) {
        std::vector<std::string> args = { "-i", path("in.wav"), "-o", path(name), "-b", "256", "-p", "64" };
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = renderPlinkar(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return readWav(path(name));
    };
    const Sound before = renderTo("before.wav", {});
    const Sound after = renderTo("after.wav", { "-s", "OutGain=0.44444444" });
    const Sound out = renderTo("automated.wav", { "-a", path("points.txt"), "--resend" });
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(out.frames(), kFrames);
    for (int ch = 0; ch < 2; ++ch) {
        for (long t = 0; t < kFrames; ++t) {
            const long s = t - kStep;
            const double w = s <= 0 ? 1.0
                : s >= kFade      ? 0.0
                                  : 0.5 + 0.5 * std::cos(std::numbers::pi * double(s) / kFade);
            ASSERT_NEAR(out.at(t, ch), w * before.at(t, ch) + (1.0 - w) * after.at(t, ch), 1e-9) << t;
        }
    }
}

// A points file the tool cannot follow fails the render with the file, the line and why.
TEST_F(PlinkarProductRender, AutomationThatCannotBeFollowedFailsWithTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "100 OutGain\n", "points.txt:1: a point is SAMPLE PARAMETER VALUE" },
        { "# fine\n\n100 OutGain 1.5\n", "points.txt:3: a normalised value lies in 0 to 1, not \"1.5\"" },
        { "-5 OutGain 0.5\n", "points.txt:1: bad sample \"-5\"" },
        { "100 Loudness 0.5\n", "no parameter with the title or id \"Loudness\"" },
    };
    writeWav(path("in.wav"), impulses(2, 1000, { 500, 500 }, { 0.5, 0.5 }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path("points.txt")) << c.text;
        const ToolRun run = renderPlinkar({ "-i", path("in.wav"), "-o", path("out.wav"), "-a", path("points.txt") });
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    const ToolRun missing = renderPlinkar({ "-i", path("in.wav"), "-o", path("out.wav"), "-a", path("none.txt") });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read " + path("none.txt")), std::string::npos) << missing.output;
}

// A host's set-up that memory does not allow, here the address space of `ulimit -v` from too
// little to load anything up to enough: the render never crashes and never passes silence off
// as a success. It fails with a message, the plug-in's own reason on standard error and in its
// log file when it was the plug-in that refused, or it renders the input clipped, at the
// plug-in's latency, on both channels.
TEST_F(PlinkarProductRender, TooLittleMemoryFailsWithTheReasonAndNeverRendersSilence)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here leaves";
#endif
    Sound sine { 2, 44100, std::vector<double>(2 * 4410) };
    for (std::size_t i = 0; i < sine.samples.size(); ++i)
        sine.samples[i] = 0.5 * std::sin(0.05 * double(i / 2));
    writeWav(path("in.wav"), sine);
    int refusedByThePlugin = 0;
    bool rendered = false;
    for (std::uint64_t megabytes = 16; megabytes <= 128 && !rendered; megabytes += 2) {
        const ToolRun run = runTool(ZEL_PLINKAR_RENDER, { ZEL_PLINKAR_BUNDLE, "-i", path("in.wav"), "-o", path("out.wav") },
                                    megabytes << 20);
        SCOPED_TRACE(testing::Message() << megabytes << " MB:\n" << run.output);
        ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status;
        if (run.status == 1) {
            EXPECT_NE(run.output.find("plinkar-render: "), std::string::npos);
            refusedByThePlugin += run.output.find("Plinkar: ") != std::string::npos ? 1 : 0;
            continue;
        }
        rendered = true;
        EXPECT_NE(run.output.find("Latency: 1667 samples"), std::string::npos);
        const Sound out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        for (int channel = 0; channel < 2; ++channel) {
            double peak = 0.0;
            for (long i = 0; i < out.frames(); ++i)
                peak = std::max(peak, std::fabs(out.at(i, channel)));
            EXPECT_GT(peak, 0.25) << "channel " << channel;
        }
    }
    EXPECT_TRUE(rendered) << "not even 128 MB were enough";
    EXPECT_GT(refusedByThePlugin, 0) << "no limit let the plug-in load but not set itself up";
    EXPECT_TRUE(std::filesystem::exists(path("config") + "/Zelmora/Audio Plug-Ins/Plinkar/Plinkar.log"))
        << "the log file the user can find";
}

// The main job's last step: the editor opens in the picture tool's host loop, which has timers
// only, and is drawn.
TEST_F(PlinkarProductRender, TheEditorPictureIsDrawnInAHostLoopWithTimersOnly)
{
    const ToolRun run = runTool(ZEL_PLINKAR_EDITOR_PICTURE, { path("editor.png") });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("480 x 192 pixels"), std::string::npos) << run.output;
    EXPECT_GT(std::filesystem::file_size(path("editor.png")), 0u);
}

} // namespace
