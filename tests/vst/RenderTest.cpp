// plinkar-render end to end on the fake gain bundle (latency 100 samples, gain = 2 x the
// normalised "Gain", "Bypass" and "Invert" toggles), and the bundle's exported symbols.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kLatency = 100;

struct Sound {
    int channels = 0;
    int rate = 0;
    std::vector<double> samples; // interleaved

    long frames() const { return channels ? long(samples.size()) / channels : 0; }
    double at(long frame, int channel) const { return samples[std::size_t(frame * channels + channel)]; }
};

// One impulse per channel: channel c at position[c] with height[c].
Sound impulses(int channels, long frames, std::vector<long> position, std::vector<double> height)
{
    Sound s { channels, 44100, std::vector<double>(std::size_t(channels * frames), 0.0) };
    for (int c = 0; c < channels; ++c)
        s.samples[std::size_t(position[std::size_t(c)] * channels + c)] = height[std::size_t(c)];
    return s;
}

void writeWav(const std::string& path, const Sound& sound)
{
    SF_INFO info {};
    info.channels = sound.channels;
    info.samplerate = sound.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_double(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

Sound readWav(const std::string& path, int* subtype = nullptr)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    Sound s { info.channels, info.samplerate, std::vector<double>(std::size_t(info.frames * info.channels)) };
    sf_readf_double(file, s.samples.data(), info.frames);
    sf_close(file);
    if (subtype)
        *subtype = info.format & SF_FORMAT_SUBMASK;
    return s;
}

struct ToolRun {
    int status;
    std::string output; // stdout and stderr
};

// Runs plinkar-render with the fake bundle and args, without a shell.
ToolRun render(std::vector<std::string> args)
{
    const std::string log = std::filesystem::temp_directory_path() / ("plinkar-render-" + std::to_string(getpid()) + ".log");
    args.insert(args.begin(), { ZEL_PLINKAR_RENDER, ZEL_FAKE_BUNDLE });
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);

    ToolRun run { WIFEXITED(status) ? WEXITSTATUS(status) : -1, {} };
    if (FILE* in = std::fopen(log.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            run.output.append(buffer, n);
        std::fclose(in);
    }
    std::filesystem::remove(log);
    return run;
}

class PlinkarRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("plinkar-render-test-" + std::to_string(getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// Where the output has its impulse: the first sample whose magnitude exceeds half of the
// largest one; -1 for a silent channel.
long impulseAt(const Sound& s, int channel)
{
    double peak = 0.0;
    for (long i = 0; i < s.frames(); ++i)
        peak = std::max(peak, std::fabs(s.at(i, channel)));
    for (long i = 0; i < s.frames(); ++i)
        if (peak > 0.0 && std::fabs(s.at(i, channel)) > peak / 2)
            return i;
    return -1;
}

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
        { "default", { "-b", "64" }, 1, 1, 10 + kLatency, 1.0 },
        { "compensated", { "-b", "64", "--compensate" }, 1, 1, 10, 1.0 },
        { "compensated, odd block, 64-bit", { "-b", "37", "-p", "64", "-c" }, 2, 2, 10, 1.0 },
        { "block longer than the file", { "-b", "4096" }, 2, 2, 10 + kLatency, 1.0 },
        { "gain by title", { "--set", "Gain=0.25" }, 1, 1, 10 + kLatency, 0.5 },
        { "gain by id", { "--set", "1=0.25" }, 1, 1, 10 + kLatency, 0.5 },
        { "gain as text", { "--set-text", "Gain=1.5" }, 1, 1, 10 + kLatency, 1.5 },
        { "invert", { "-t", "Invert=On", "-c" }, 1, 1, 10, -1.0 },
        { "bypass gives the input back, delayed", { "-s", "Gain=0", "-s", "Bypass=1" }, 1, 1, 10 + kLatency, 1.0 },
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
