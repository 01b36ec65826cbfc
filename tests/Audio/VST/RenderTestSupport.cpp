#include "RenderTestSupport.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

extern char** environ;

namespace zeltest {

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

Sound readWav(const std::string& path, int* subtype)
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

double peakOf(const Sound& s)
{
    double peak = 0.0;
    for (double v : s.samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

ToolRun runTool(const std::string& program, std::vector<std::string> args, std::uint64_t addressSpaceBytes)
{
    const zel::test::CTestFolder folder("zel-tool");
    const std::string log = folder.file("output.log");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Only what may run between fork and exec in a program with threads: the log is opened
    // before, the limit set and the descriptors moved in the child.
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int status = -1;
    const pid_t pid = output < 0 ? -1 : fork();
    if (pid == 0) {
        const rlimit limit { rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes) };
        if ((addressSpaceBytes == 0 || setrlimit(RLIMIT_AS, &limit) == 0) && dup2(output, 1) == 1 && dup2(output, 2) == 2)
            execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (output >= 0)
        close(output);

    ToolRun run { WIFEXITED(status) ? WEXITSTATUS(status) : -1, {} };
    if (FILE* in = std::fopen(log.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            run.output.append(buffer, n);
        std::fclose(in);
    }
    return run;
}

ToolRun render(const std::string& bundle, std::vector<std::string> args)
{
    args.insert(args.begin(), bundle);
    return runTool(ZEL_PLINKAR_RENDER, std::move(args));
}

} // namespace zeltest
