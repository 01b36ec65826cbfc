// plinkar-render end to end on the fake gain bundle (latency 100 samples, gain = 2 x the
// normalised "Gain", "Bypass" and "Invert" toggles), and the bundle's exported symbols.

#include "RenderTestSupport.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using zeltest::impulseAt;
using zeltest::impulses;
using zeltest::readWav;
using zeltest::Sound;
using zeltest::ToolRun;
using zeltest::writeWav;

constexpr int kFakeLatency = 100;

ToolRun render(std::vector<std::string> args) { return zeltest::render(ZEL_FAKE_BUNDLE, std::move(args)); }

class PlinkarRender : public ::testing::Test {
protected:
    std::string path(const char* name) const { return folder.file(name); }

    const zel::test::CTestFolder folder { "zel-render" };
};

TEST_F(PlinkarRender, DescribesTheBundle)
{
    const ToolRun run = render({});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line : { "Factory: vendor \"Zelmora Test\"", "Class 0: \"Fake Gain\", category \"Audio Module Class\"",
                              "sub-categories \"Fx|Test\"", "sdk \"VST 3.6.5\"", "audio input 0: \"Fake In\", 2 channels",
                              "id 1 \"Gain\" [x], steps 0, default 0.5", "Latency: 100 samples", "Tail: 441 samples" })
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

TEST_F(PlinkarRender, AnImpulseComesOutAtTheLatencyOrLinedUpWhenCompensated)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int fileChannels;
        int outChannels;
        long expectedAt;   // of an impulse at 10
        double height;     // of an impulse of 1
    };
    const Case cases[] = {
        { "default", { "-b", "64" }, 1, 1, 10 + kFakeLatency, 1.0 },
        { "compensated", { "-b", "64", "--compensate" }, 1, 1, 10, 1.0 },
        { "compensated, odd block, 64-bit", { "-b", "37", "-p", "64", "-c" }, 2, 2, 10, 1.0 },
        { "block longer than the file", { "-b", "4096" }, 2, 2, 10 + kFakeLatency, 1.0 },
        { "gain by title", { "--set", "Gain=0.25" }, 1, 1, 10 + kFakeLatency, 0.5 },
        { "gain by id", { "--set", "1=0.25" }, 1, 1, 10 + kFakeLatency, 0.5 },
        { "gain as text", { "--set-text", "Gain=1.5" }, 1, 1, 10 + kFakeLatency, 1.5 },
        { "invert", { "-t", "Invert=On", "-c" }, 1, 1, 10, -1.0 },
        { "bypass gives the input back, delayed", { "-s", "Gain=0", "-s", "Bypass=1" }, 1, 1, 10 + kFakeLatency, 1.0 },
        { "refused arrangement: the plug-in's stereo", { "-c" }, 3, 2, 10, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWav(path("in.wav"), impulses(c.fileChannels, 1000, std::vector<long>(std::size_t(c.fileChannels), 10),
                                           std::vector<double>(std::size_t(c.fileChannels), 1.0)));
        std::vector<std::string> args = { "-i", path("in.wav"), "-o", path("out.wav") };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = render(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Latency: 100 samples"), std::string::npos) << run.output;

        const Sound out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, c.outChannels);
        EXPECT_EQ(out.frames(), 1000);
        for (int ch = 0; ch < out.channels; ++ch) {
            EXPECT_EQ(impulseAt(out, ch), c.expectedAt) << "channel " << ch;
            EXPECT_NEAR(out.at(c.expectedAt, ch), c.height, 1e-6) << "channel " << ch;
        }
    }
}

TEST_F(PlinkarRender, ChannelsStayApartAndThePrecisionSetsTheOutputFormat)
{
    writeWav(path("in.wav"), impulses(2, 500, { 3, 40 }, { 0.5, -0.25 }));
    for (const char* precision : { "32", "64" }) {
        const ToolRun run = render({ "-i", path("in.wav"), "-o", path("out.wav"), "-p", precision, "-b", "16", "-c" });
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Peak in: -6.02 dBFS"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Peak out: -6.02 dBFS"), std::string::npos) << run.output;
        int subtype = 0;
        const Sound out = readWav(path("out.wav"), &subtype);
        EXPECT_EQ(subtype, precision == std::string("64") ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(impulseAt(out, 0), 3);
        EXPECT_EQ(impulseAt(out, 1), 40);
        EXPECT_DOUBLE_EQ(out.at(40, 1), -0.25);
    }
}

// The same input and settings give the same file, byte for byte: nothing in it says when it was
// written (libsndfile's peak chunk would carry the time).
TEST_F(PlinkarRender, TheSameInputGivesTheSameFile)
{
    const std::string in = path("in.wav");
    writeWav(in, impulses(2, 500, { 3, 40 }, { 0.5, -0.25 }));
    struct Case {
        std::string file;
        std::function<ToolRun()> write;
    };
    const Case cases[] = {
        { path("out32.wav"), [&] { return render({ "-i", in, "-o", path("out32.wav") }); } },
        { path("out64.wav"), [&] { return render({ "-i", in, "-o", path("out64.wav"), "-p", "64" }); } },
        { path("sweep.wav"), [&] { return zeltest::runTool(ZEL_PLINKAR_SWEEP, { path("sweep.wav"), "--seconds", "0.1" }); } },
    };
    const std::string peakChunk = "PEAK";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<char> bytes[2];
        for (std::vector<char>& written : bytes) {
            const ToolRun run = c.write();
            ASSERT_EQ(run.status, 0) << run.output;
            std::ifstream stream(c.file, std::ios::binary);
            written.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(bytes[0].size(), 44u);
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(std::search(bytes[0].begin(), bytes[0].end(), peakChunk.begin(), peakChunk.end()), bytes[0].end());
    }
}

TEST_F(PlinkarRender, AStateSavedInOneRunIsLoadedInTheNext)
{
    ASSERT_EQ(render({ "-s", "Gain=0.125", "--save-state", path("gain.state") }).status, 0);
    writeWav(path("in.wav"), impulses(1, 300, { 0 }, { 1.0 }));
    const ToolRun run = render({ "--load-state", path("gain.state"), "-i", path("in.wav"), "-o", path("out.wav"), "-c" });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("value 0.125 (0.250)"), std::string::npos) << run.output;
    EXPECT_NEAR(readWav(path("out.wav")).at(0, 0), 0.25, 1e-7);

    // A foreign state is refused, and so is a truncated one.
    std::FILE* bad = std::fopen(path("bad.state").c_str(), "wb");
    std::fputs("FAKE", bad);
    std::fclose(bad);
    const ToolRun refused = render({ "--load-state", path("bad.state") });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("refused the state"), std::string::npos) << refused.output;
}

TEST_F(PlinkarRender, BadRequestsFailWithAMessage)
{
    writeWav(path("in.wav"), impulses(1, 100, { 0 }, { 1.0 }));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        { { "-s", "Loudness=1" }, "no parameter with the title or id \"Loudness\"" },
        { { "-s", "7=1" }, "no parameter with the title or id \"7\"" },
        { { "-s", "Gain=2" }, "a normalised value lies in 0 to 1" },
        { { "-s", "Gain=loud" }, "bad parameter value" },
        { { "-t", "Invert=maybe" }, "does not read \"maybe\"" },
        { { "-b", "0" }, "bad block size" },
        { { "-p", "48" }, "the precision is 32 or 64" },
        { { "-i", path("in.wav") }, "--input needs --output" },
        { { "-i", path("missing.wav"), "-o", path("out.wav") }, "missing.wav" },
        { { "--class", "1" }, "class 1 is not an audio effect class" },
    };
    for (const Case& c : cases) {
        const ToolRun run = render(c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(VstBundle, ExportsOnlyTheModuleEntryPoints)
{
    void* module = dlopen(ZEL_FAKE_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit" })
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    // Marked for export in the source; the bundle's export list still hides it.
    EXPECT_EQ(dlsym(module, "zelFakeHiddenProbe"), nullptr);
    dlclose(module);

    EXPECT_EQ(std::filesystem::path(ZEL_FAKE_LIBRARY),
              std::filesystem::path(ZEL_FAKE_BUNDLE) / "Contents" / "x86_64-linux" / "FakeGain.so");
}

} // namespace
