// plinkar-sweep: writes a logarithmic sine sweep as a 32-bit floating-point WAV file, the
// demo signal of the main job. The level may exceed full scale: the file keeps it.

#include <sndfile.h>

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: plinkar-sweep OUTPUT.wav [options]

Writes a sine sweep from --from to --to Hz, rising logarithmically, with 10 ms fades
at both ends.

  -l, --level DB       peak level in dBFS (default 6)
  -s, --seconds S      length (default 2)
  -r, --rate HZ        sample rate (default 44100)
  -c, --channels N     channels, all the same (default 2)
      --from HZ        start frequency (default 20)
      --to HZ          end frequency (default 20000)
  -h, --help           this text
)";

struct Options {
    std::string output;
    double levelDb = 6.0;
    double seconds = 2.0;
    int rate = 44100;
    int channels = 2;
    double from = 20.0;
    double to = 20000.0;
};

// False, with a message printed, when the text is not a number within low..high.
bool parseNumber(const char* text, const char* what, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    if (*text && !*end && value >= low && value <= high)
        return true;
    std::fprintf(stderr, "plinkar-sweep: bad %s \"%s\"\n", what, text);
    return false;
}

// 0: parsed; 1: failed (message printed); 2: help shown.
int parseOptions(int argc, char** argv, Options& options)
{
    enum { kFrom = 256, kTo };
    static const option longOptions[] = {
        { "level", required_argument, nullptr, 'l' },  { "seconds", required_argument, nullptr, 's' },
        { "rate", required_argument, nullptr, 'r' },   { "channels", required_argument, nullptr, 'c' },
        { "from", required_argument, nullptr, kFrom }, { "to", required_argument, nullptr, kTo },
        { "help", no_argument, nullptr, 'h' },         { nullptr, 0, nullptr, 0 },
    };
    double value = 0.0;
    int c;
    while ((c = getopt_long(argc, argv, "l:s:r:c:h", longOptions, nullptr)) != -1) {
        bool ok = true;
        switch (c) {
        case 'l': ok = parseNumber(optarg, "level", -200.0, 40.0, options.levelDb); break;
        case 's': ok = parseNumber(optarg, "length", 0.001, 3600.0, options.seconds); break;
        case 'r':
            ok = parseNumber(optarg, "sample rate", 1000.0, 1e6, value);
            options.rate = int(value);
            break;
        case 'c':
            ok = parseNumber(optarg, "channel count", 1.0, 64.0, value);
            options.channels = int(value);
            break;
        case kFrom: ok = parseNumber(optarg, "start frequency", 0.1, 1e6, options.from); break;
        case kTo: ok = parseNumber(optarg, "end frequency", 0.1, 1e6, options.to); break;
        case 'h': std::fputs(kUsage, stdout); return 2;
        default: ok = false;
        }
        if (!ok)
            return 1;
    }
    if (optind != argc - 1) {
        std::fputs("plinkar-sweep: give exactly one output file (see --help)\n", stderr);
        return 1;
    }
    options.output = argv[optind];
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int parsed = parseOptions(argc, argv, options))
        return parsed == 2 ? 0 : 1;

    const long frames = std::lround(options.seconds * options.rate);
    const long fade = std::min(frames / 2, long(options.rate / 100));
    const double amplitude = std::pow(10.0, options.levelDb / 20.0);
    const double ratio = std::log(options.to / options.from);
    const double span = double(frames) / options.rate;
    std::vector<float> samples(std::size_t(frames) * std::size_t(options.channels));
    for (long i = 0; i < frames; ++i) {
        const double t = double(i) / options.rate;
        // Phase of a sweep whose frequency grows by the same factor in equal times.
        const double phase = ratio == 0.0 ? options.from * t
                                          : options.from * span / ratio * (std::exp(t / span * ratio) - 1.0);
        const double edge = std::min({ 1.0, double(i) / std::max(fade, 1L), double(frames - 1 - i) / std::max(fade, 1L) });
        const float v = float(amplitude * edge * std::sin(2.0 * std::numbers::pi * phase));
        for (int c = 0; c < options.channels; ++c)
            samples[std::size_t(i) * std::size_t(options.channels) + std::size_t(c)] = v;
    }

    SF_INFO info {};
    info.samplerate = options.rate;
    info.channels = options.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(options.output.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "plinkar-sweep: %s: %s\n", options.output.c_str(), sf_strerror(nullptr));
        return 1;
    }
    // The peak chunk carries the time of writing: without it the same sweep gives the same file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    if (!written) {
        std::fprintf(stderr, "plinkar-sweep: cannot write %s\n", options.output.c_str());
        return 1;
    }
    std::printf("Sweep: %.1f s, %.0f to %.0f Hz at %+.1f dBFS, %d channel(s), %d Hz -> %s\n", options.seconds,
                options.from, options.to, options.levelDb, options.channels, options.rate, options.output.c_str());
    return 0;
}
