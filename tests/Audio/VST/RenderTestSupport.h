#pragma once

// WAV files, runs of the offline host and of the sweep tool, for the tests that render
// through a bundle.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zeltest {

struct Sound {
    int channels = 0;
    int rate = 0;
    std::vector<double> samples; // interleaved

    long frames() const { return channels ? long(samples.size()) / channels : 0; }
    double at(long frame, int channel) const { return samples[std::size_t(frame * channels + channel)]; }
};

// One impulse per channel: channel c at position[c] with height[c].
Sound impulses(int channels, long frames, std::vector<long> position, std::vector<double> height);

// 32-bit floating-point WAV; the test fails when it cannot be written.
void writeWav(const std::string& path, const Sound& sound);
// An empty sound when the file does not open; subtype receives the sample format.
Sound readWav(const std::string& path, int* subtype = nullptr);

// Where the impulse is: the first sample whose magnitude exceeds half of the largest one;
// -1 for a silent channel.
long impulseAt(const Sound& s, int channel);
double peakOf(const Sound& s);

struct ToolRun {
    int status;
    std::string output; // stdout and stderr
};

// Runs the program with the arguments, without a shell; with an address space limited to
// `addressSpaceBytes` when that is not 0, as `ulimit -v` does. The status is -1 when a signal
// ended the program.
ToolRun runTool(const std::string& program, std::vector<std::string> args, std::uint64_t addressSpaceBytes = 0);
// plinkar-render with the bundle first.
ToolRun render(const std::string& bundle, std::vector<std::string> args);

} // namespace zeltest
