// plinkar-render: a minimal offline VST3 host. It loads a bundle through its entry points,
// describes the factory, buses, parameters, latency and tail, sets parameters, and renders
// a WAV file through the plug-in in blocks, with timed parameter points as a host plays
// automation.

#include "plinkar-render-plugin.h"

#include <sndfile.h>

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace plinkar;

namespace {

// Printed to standard output for -h; parseOptions stops as soon as it meets -h.
constexpr const char* kUsage = R"(usage: plinkar-render BUNDLE [options]

Loads BUNDLE (a <Name>.vst3 folder or its shared object), prints the factory, the
class, buses, parameters, latency and tail, and with --input renders a WAV file.

  -i, --input FILE        WAV file to process
  -o, --output FILE       WAV file to write (needed with --input)
  -b, --block N           block size in samples (default 512)
  -p, --precision 32|64   sample size of the processing (default 32); the output
                          file holds 32- or 64-bit floating-point samples to match
  -c, --compensate        remove the reported latency: the output lines up with
                          the input and has its length
  -s, --set P=VALUE       normalised value (0 to 1) of parameter P, by title or id
  -t, --set-text P=TEXT   value of parameter P as the plug-in's own text
  -a, --automate FILE     timed parameter points, one a line: SAMPLE PARAMETER VALUE
                          (a normalised value, 0 to 1; the parameter by title or
                          id; # starts a comment). Each point reaches the plug-in
                          with the block that makes output sample SAMPLE, at its
                          offset there (with --compensate that is the latency
                          later than the input sample of that number, as in
                          hosts that compensate a plug-in's latency); a value
                          holds until the parameter's next point
      --resend            with every block, send every parameter's value in force
                          again, as hosts do while they play automation
  -r, --rate HZ           sample rate without --input (default 44100)
      --class N           factory class to use (default: the first effect class)
      --load-state FILE   give the plug-in this state before the parameters are set
      --save-state FILE   write the plug-in's state at the end
  -h, --help              this text
)";

struct Setting {
    std::string parameter;
    std::string value;
    // True for --set-text: the value is then read by the plug-in's own text parser rather than as
    // a normalised number.
    bool isText;
};

// A value for one parameter from an output sample on.
struct Point {
    // Output sample number as written in the file, before any latency shift.
    long long sample;
    std::string parameter;
    double value;
};

struct Options {
    std::string bundle;
    std::string input;
    std::string output;
    std::string loadState;
    std::string saveState;
    int blockSize = 512;
    int precision = 32;
    bool compensate = false;
    double sampleRate = 44100.0;
    // -1 means the factory's first audio effect class; --class accepts only 0 or more.
    int classIndex = -1;
    std::vector<Setting> settings;
    std::string automation;
    bool resend = false;
};

std::runtime_error failure(const std::string& message) { return std::runtime_error(message); }

// Rejects empty text, trailing characters and values outside low..high; strtol saturates on
// overflow, which falls outside any range used here. "512x" fails, and so does a block size of
// "0".
long parseInteger(const char* text, const char* what, long low, long high)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        throw failure(std::string("bad ") + what + " \"" + text + "\"");
    return value;
}

double parseNumber(const std::string& text, const char* what)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Also rejects "nan" and "inf", which strtod would accept.
    if (text.empty() || *end || !std::isfinite(value))
        throw failure(std::string("bad ") + what + " \"" + text + "\"");
    return value;
}

Setting parseSetting(const char* text, bool isText)
{
    const std::string s = text;
    // Splits at the first '=', so the value may itself hold '='; "Mix=0.3" gives parameter "Mix"
    // and value "0.3". An empty name is rejected here, an empty value only later, when it is read.
    const std::size_t equals = s.find('=');
    if (equals == std::string::npos || equals == 0)
        throw failure("a setting is PARAMETER=VALUE, not \"" + s + "\"");
    return { s.substr(0, equals), s.substr(equals + 1), isText };
}

// The points of an automation file in the order of their samples (points of one sample in
// the file's order).
std::vector<Point> readPoints(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw failure("cannot read " + path);
    std::vector<Point> points;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cuts at the first '#', so a comment may follow a point on the same line.
        std::istringstream fields(line.substr(0, line.find('#')));
        const std::vector<std::string> words { std::istream_iterator<std::string>(fields),
                                               std::istream_iterator<std::string>() };
        if (words.empty())
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // The first word is the sample and the last is the value; all the words between join with
        // single spaces into the parameter's title. "4410 Dry  Wet 0.5" names "Dry Wet".
        if (words.size() < 3)
            throw failure(where + "a point is SAMPLE PARAMETER VALUE");
        char* end = nullptr;
        const long long sample = std::strtoll(words.front().c_str(), &end, 10);
        // strtoll would accept a minus sign, so it is refused separately.
        if (*end || words.front()[0] == '-')
            throw failure(where + "bad sample \"" + words.front() + "\"");
        const double value = std::strtod(words.back().c_str(), &end);
        // Written as a negated range test so that NaN fails too.
        if (*end || !(value >= 0.0 && value <= 1.0))
            throw failure(where + "a normalised value lies in 0 to 1, not \"" + words.back() + "\"");
        std::string parameter = words[1];
        for (std::size_t i = 2; i + 1 < words.size(); ++i)
            parameter += " " + words[i];
        points.push_back({ sample, parameter, value });
    }
    // stable_sort keeps points of one sample in file order, so their queue entries follow the
    // file.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.sample < b.sample; });
    return points;
}

// False when the help was asked for.
bool parseOptions(int argc, char** argv, Options& options)
{
    // Starts at 256 so that long-only option codes cannot collide with any short option's
    // character.
    enum { kClass = 256, kLoadState, kSaveState, kResend };
    static const option longOptions[] = {
        { "input", required_argument, nullptr, 'i' },
        { "output", required_argument, nullptr, 'o' },
        { "block", required_argument, nullptr, 'b' },
        { "precision", required_argument, nullptr, 'p' },
        { "compensate", no_argument, nullptr, 'c' },
        { "set", required_argument, nullptr, 's' },
        { "set-text", required_argument, nullptr, 't' },
        { "automate", required_argument, nullptr, 'a' },
        { "resend", no_argument, nullptr, kResend },
        { "rate", required_argument, nullptr, 'r' },
        { "class", required_argument, nullptr, kClass },
        { "load-state", required_argument, nullptr, kLoadState },
        { "save-state", required_argument, nullptr, kSaveState },
        { "help", no_argument, nullptr, 'h' },
        { nullptr, 0, nullptr, 0 },
    };
    int c;
    while ((c = getopt_long(argc, argv, "i:o:b:p:cs:t:a:r:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'i': options.input = optarg; break;
        case 'o': options.output = optarg; break;
        case 'b': options.blockSize = int(parseInteger(optarg, "block size", 1, 1 << 20)); break;
        case 'p':
            // The range test bounds the number, and the next test refuses everything between 32
            // and 64.
            options.precision = int(parseInteger(optarg, "precision", 32, 64));
            if (options.precision != 32 && options.precision != 64)
                throw failure("the precision is 32 or 64");
            break;
        case 'c': options.compensate = true; break;
        case 's': options.settings.push_back(parseSetting(optarg, false)); break;
        case 't': options.settings.push_back(parseSetting(optarg, true)); break;
        case 'a': options.automation = optarg; break;
        case kResend: options.resend = true; break;
        // Whole hertz only; it is used only when there is no input file.
        case 'r': options.sampleRate = double(parseInteger(optarg, "sample rate", 1, 10'000'000)); break;
        case kClass: options.classIndex = int(parseInteger(optarg, "class index", 0, 1 << 20)); break;
        case kLoadState: options.loadState = optarg; break;
        case kSaveState: options.saveState = optarg; break;
        case 'h': return false;
        default: throw failure("unknown option (see --help)");
        }
    }
    // Exactly one argument must be left after the options: the bundle.
    if (optind != argc - 1)
        throw failure("give exactly one bundle (see --help)");
    options.bundle = argv[optind];
    if (!options.input.empty() && options.output.empty())
        throw failure("--input needs --output");
    // Automation and --resend act only in renderFile's blocks, which run only with an input file.
    if ((!options.automation.empty() || options.resend) && options.input.empty())
        throw failure("automation needs --input");
    return true;
}

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw failure("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream state is checked after writing, so a file that could not be opened is reported too.
void writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw failure("cannot write " + path);
}

// Owns one libsndfile handle. For reading, sf_open fills info; for writing, info gives the format.
// On failure sf_strerror(nullptr) reports the error of the failed open.
class CSoundFile {
public:
    CSoundFile(const std::string& path, int mode, SF_INFO& info)
        : file(sf_open(path.c_str(), mode, &info))
    {
        if (!file)
            throw failure(path + ": " + sf_strerror(nullptr));
    }
    ~CSoundFile() { sf_close(file); }
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    SNDFILE* get() const noexcept { return file; }

private:
    SNDFILE* file;
};

// Arrangement for a file's channel count: mono, stereo, else the first speakers in order.
SpeakerArrangement arrangementFor(int channels)
{
    if (channels == 1)
        return arrangement::kMono;
    if (channels == 2)
        return arrangement::kStereo;
    // Sets the lowest `channels` bits: 3 gives 0x7. At 64 or more all bits are set, since shifting
    // a 64-bit value by 64 is undefined.
    return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

// Channel buffers of one bus at the chosen precision.
class CBusBuffers {
public:
    // Only one of the two sample vectors is filled. The pointer vectors hold the inner vectors'
    // data, which stays put because no inner vector is resized, and the bus's channel buffers
    // point at the pointer vector in use.
    CBusBuffers(int channels, int blockSize, bool wide)
        : wide(wide)
        , samples32(wide ? 0 : std::size_t(channels), std::vector<float>(std::size_t(blockSize)))
        , samples64(wide ? std::size_t(channels) : 0, std::vector<double>(std::size_t(blockSize)))
    {
        for (auto& channel : samples32)
            pointers32.push_back(channel.data());
        for (auto& channel : samples64)
            pointers64.push_back(channel.data());
        bus.numChannels = channels;
        bus.silenceFlags = 0;
        if (wide)
            bus.channelBuffers64 = pointers64.data();
        else
            bus.channelBuffers32 = pointers32.data();
    }
    // The bus points into the buffers.
    CBusBuffers(const CBusBuffers&) = delete;
    CBusBuffers& operator=(const CBusBuffers&) = delete;

    double get(int channel, int i) const
    {
        // Gives a double for both precisions; 32-bit samples are widened.
        return wide ? samples64[std::size_t(channel)][std::size_t(i)] : samples32[std::size_t(channel)][std::size_t(i)];
    }
    void set(int channel, int i, double v)
    {
        if (wide)
            samples64[std::size_t(channel)][std::size_t(i)] = v;
        else
            samples32[std::size_t(channel)][std::size_t(i)] = float(v);
    }

    AudioBusBuffers bus {};

private:
    bool wide;
    std::vector<std::vector<float>> samples32;
    std::vector<std::vector<double>> samples64;
    std::vector<float*> pointers32;
    std::vector<double*> pointers64;
};

// Switches the plug-in on for processing, and off again also when rendering fails. A plug-in
// that refuses to be switched on (it could not set itself up) fails the render: its blocks
// would be silence.
class CProcessingGuard {
public:
    // setProcessing is tried only after activation succeeded. A constructor that throws runs no
    // destructor, so stop undoes whichever step succeeded before the throw.
    explicit CProcessingGuard(CPluginInstance& plugin)
        : plugin(plugin)
    {
        active = plugin.component().setActive(1) == kResultOk;
        processing = active && plugin.processor().setProcessing(1) == kResultOk;
        if (!processing) {
            stop();
            throw failure(active ? "the plug-in refused to start processing" : "the plug-in refused to be activated");
        }
    }
    ~CProcessingGuard() { stop(); }
    CProcessingGuard(const CProcessingGuard&) = delete;
    CProcessingGuard& operator=(const CProcessingGuard&) = delete;

    // Reverse order of starting. Clearing the flags makes a second call a no-op, so an explicit
    // stop followed by the destructor does nothing twice.
    void stop()
    {
        if (processing)
            plugin.processor().setProcessing(0);
        if (active)
            plugin.component().setActive(0);
        processing = active = false;
    }

private:
    CPluginInstance& plugin;
    bool active = false;
    bool processing = false;
};

// A peak of 1.0 gives 0 dBFS, 0.5 about -6.02, and silence minus infinity.
double decibels(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY; }

// Everything that happens between loading the plug-in and unloading it.
class CRender {
public:
    // Keeps references only: options, plugin and handler must outlive the render.
    CRender(const Options& options, CPluginInstance& plugin, CComponentHandler& handler)
        : options(options)
        , plugin(plugin)
        , handler(handler)
    {
    }

    void run()
    {
        SF_INFO inInfo {};
        std::unique_ptr<CSoundFile> input;
        // Without an input file the buses are asked for stereo at --rate; with one, the file's
        // channel count and sample rate override both.
        int fileChannels = 2;
        double sampleRate = options.sampleRate;
        if (!options.input.empty()) {
            input = std::make_unique<CSoundFile>(options.input, SFM_READ, inInfo);
            fileChannels = inInfo.channels;
            sampleRate = inInfo.samplerate;
        }
        negotiateBuses(fileChannels);
        plugin.describeBuses(std::cout);

        // Checked before set-up, so a refused precision fails before any state is loaded or any
        // setting is made.
        const int32 sampleSize = options.precision == 64 ? kSample64 : kSample32;
        if (plugin.processor().canProcessSampleSize(sampleSize) != kResultTrue)
            throw failure("the plug-in cannot process " + std::to_string(options.precision) + "-bit samples");
        // The state is loaded before the settings, so --set and --set-text override what it holds.
        if (!options.loadState.empty())
            loadState();
        applySettings();

        // The block size is the largest block the plug-in will get; every block in renderFile has
        // exactly that size.
        ProcessSetup setup { kOffline, sampleSize, options.blockSize, sampleRate };
        if (plugin.processor().setupProcessing(setup) != kResultOk)
            throw failure("the plug-in refused the processing set-up");
        activateMainBuses();
        CProcessingGuard processing(plugin);

        // Sized to the negotiated bus channels, which may differ from the file's.
        CBusBuffers in(inputChannels, options.blockSize, sampleSize == kSample64);
        CBusBuffers out(outputChannels, options.blockSize, sampleSize == kSample64);
        // A block without samples hands the settings over before the latency is asked
        // for, in case they change it.
        processBlock(in, out, 0, sampleRate);
        // Cleared so that the settings are not sent a second time with the first real block. A
        // block of zero samples leaves position at 0.
        changes.clear();
        latency = plugin.processor().getLatencySamples();
        plugin.describeParameters(std::cout);
        std::cout << "Latency: " << latency << " samples\n";
        const uint32 tail = plugin.processor().getTailSamples();
        // kInfiniteTail is the special value for a tail that never ends; any other value is a
        // count of samples.
        std::cout << "Tail: " << (tail == kInfiniteTail ? std::string("infinite") : std::to_string(tail) + " samples")
                  << "\n";

        if (input) {
            scheduleAutomation();
            renderFile(*input, inInfo, in, out, sampleRate);
        }
        // Processing is stopped and the plug-in deactivated before its state is read for
        // --save-state.
        processing.stop();
        if (!options.saveState.empty())
            saveState();
    }

private:
    void negotiateBuses(int fileChannels)
    {
        IComponent& component = plugin.component();
        if (component.getBusCount(kAudio, kInput) < 1 || component.getBusCount(kAudio, kOutput) < 1)
            throw failure("the plug-in has no main audio input and output");
        // Asks for the same arrangement on main input and output: a stereo file asks for stereo in
        // and stereo out.
        SpeakerArrangement inArr = arrangementFor(fileChannels);
        SpeakerArrangement outArr = inArr;
        if (plugin.processor().setBusArrangements(&inArr, 1, &outArr, 1) != kResultTrue) {
            // The plug-in installed arrangements of its own: use them.
            if (plugin.processor().getBusArrangement(kInput, 0, inArr) != kResultTrue
                || plugin.processor().getBusArrangement(kOutput, 0, outArr) != kResultTrue)
                throw failure("the plug-in tells no bus arrangement");
        }
        // Channel counts come from the arrangements in force, not from the file, so a bus may have
        // more or fewer channels than the file.
        inputChannels = channelCountOf(inArr);
        outputChannels = channelCountOf(outArr);
        if (inputChannels < 1 || outputChannels < 1)
            throw failure("the plug-in's main buses have no channels");
    }

    void activateMainBuses()
    {
        // Only bus 0 in each direction is switched on; any other bus stays as the plug-in left it.
        plugin.component().activateBus(kAudio, kInput, 0, 1);
        plugin.component().activateBus(kAudio, kOutput, 0, 1);
    }

    void loadState()
    {
        CMemoryStream stream(readFile(options.loadState));
        if (plugin.component().setState(&stream) != kResultOk)
            throw failure("the plug-in refused the state in " + options.loadState);
    }

    void saveState()
    {
        CMemoryStream stream;
        if (plugin.component().getState(&stream) != kResultOk)
            throw failure("the plug-in gave no state");
        writeFile(options.saveState, stream.data());
        std::cout << "State: " << stream.data().size() << " bytes written to " << options.saveState << "\n";
    }

    // Each setting goes to the controller and, at the start of the first block, to the
    // processor.
    void applySettings()
    {
        // findParameter throws when there is no controller, so controller is not null where it is
        // used below.
        IEditController* controller = plugin.controller();
        for (const Setting& setting : options.settings) {
            const ParamID id = plugin.findParameter(setting.parameter);
            ParamValue value = 0.0;
            if (setting.isText) {
                std::u16string text = toUtf16(setting.value);
                if (controller->getParamValueByString(id, text.data(), value) != kResultTrue)
                    throw failure("the plug-in does not read \"" + setting.value + "\" for " + setting.parameter);
            } else {
                value = parseNumber(setting.value, "parameter value");
                // Only a numeric value is range-checked here; a value from text is whatever the
                // plug-in reads it as.
                if (value < 0.0 || value > 1.0)
                    throw failure("a normalised value lies in 0 to 1: " + setting.value);
            }
            controller->setParamNormalized(id, value);
            int32 index = 0;
            // Each setting becomes a point at offset 0 in changes, which the zero-sample block in
            // run hands to the processor.
            changes.addParameterData(id, index)->addPoint(0, value, index);
        }
    }

    // The points as the blocks send them, and what --resend sends: every parameter a host
    // may automate, from its value after the settings.
    void scheduleAutomation()
    {
        // With --compensate and a latency of 64, a point for output sample 1000 is scheduled at
        // block time 1064, because the first 64 samples the plug-in returns are skipped.
        const TSamples shift = options.compensate ? TSamples(latency) : 0;
        if (!options.automation.empty()) {
            for (const Point& point : readPoints(options.automation))
                schedule.push_back({ point.sample + shift, plugin.findParameter(point.parameter), point.value });
        }
        IEditController* controller = plugin.controller();
        if (!options.resend || !controller)
            return;
        ParameterInfo info {};
        // --resend covers parameters flagged automatable that are neither read-only nor program
        // changes, each starting from its current normalised value.
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            if (controller->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kCanAutomate)
                && !(info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange)))
                inForce.push_back({ 0, info.id, controller->getParamNormalized(info.id) });
        }
    }

    // The parameter changes of the block that starts at `position`.
    void queueBlockChanges(int samples)
    {
        // The queues are rebuilt for every block: first each value in force at offset 0, then the
        // scheduled points that fall in this block.
        changes.clear();
        int32 index = 0;
        for (const TimedValue& value : inForce)
            changes.addParameterData(value.id, index)->addPoint(0, value.value, index);
        // nextPoint only moves forward, and the schedule is sorted by time, so each point is sent
        // once, in the block holding its time. With blocks of 512 at position 1024, a point at
        // 1064 arrives at offset 40.
        for (; nextPoint < schedule.size() && schedule[nextPoint].at < position + samples; ++nextPoint) {
            const TimedValue& point = schedule[nextPoint];
            changes.addParameterData(point.id, index)->addPoint(int32(point.at - position), point.value, index);
            // The point's value stays in force, so the blocks after this one resend it rather than
            // the older value.
            for (TimedValue& value : inForce)
                if (value.id == point.id)
                    value.value = point.value;
        }
    }

    void processBlock(CBusBuffers& in, CBusBuffers& out, int samples, double sampleRate)
    {
        ProcessContext context {};
        // The transport is fixed at 120 BPM in 4/4 and marked playing, with both project and
        // continuous time set to the samples processed so far.
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.projectTimeSamples = position;
        context.continousTimeSamples = position;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        ProcessData data {};
        data.processMode = kOffline;
        data.symbolicSampleSize = options.precision == 64 ? kSample64 : kSample32;
        data.numSamples = samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in.bus;
        data.outputs = &out.bus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        // The event list has no events, so one object serves as both input and output.
        data.inputEvents = &events;
        data.outputEvents = &events;
        data.processContext = &context;
        if (plugin.processor().process(data) != kResultOk)
            throw failure("the plug-in failed to process a block");
        // The plug-in's output changes are read by nothing here; they are discarded after every
        // block.
        outputChanges.clear();
        position += samples;
    }

    void renderFile(CSoundFile& input, const SF_INFO& inInfo, CBusBuffers& in, CBusBuffers& out, double sampleRate)
    {
        SF_INFO outInfo {};
        outInfo.samplerate = int(sampleRate);
        outInfo.channels = outputChannels;
        // The file's samples are floats or doubles to match --precision.
        outInfo.format = SF_FORMAT_WAV | (options.precision == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
        CSoundFile output(options.output, SFM_WRITE, outInfo);
        // The peak chunk carries the time of writing: without it the same input gives the same file.
        sf_command(output.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

        const sf_count_t frames = inInfo.frames;
        const int block = options.blockSize;
        const int fileChannels = inInfo.channels;
        std::vector<double> fileIn(std::size_t(block) * std::size_t(fileChannels));
        std::vector<double> fileOut(std::size_t(block) * std::size_t(outputChannels));
        sf_count_t toSkip = options.compensate ? sf_count_t(latency) : 0;
        sf_count_t written = 0;
        double peakIn = 0.0;
        double peakOut = 0.0;
        // The loop runs until the output matches the input's length. With --compensate, reads past
        // the end return 0 frames and the zero padding flushes the delayed signal. For 1000
        // frames, blocks of 512 and a latency of 100: keep 412, then 512, then 76.
        while (written < frames) {
            const sf_count_t got = sf_readf_double(input.get(), fileIn.data(), block);
            // A short read leaves old samples in the tail, so they are zeroed. Writing the bus
            // takes interleaved sample i*fileChannels+c; a mono file fills both channels of a
            // stereo bus, and file channels beyond the bus's are dropped.
            std::fill(fileIn.begin() + std::ptrdiff_t(got * fileChannels), fileIn.end(), 0.0);
            for (sf_count_t i = 0; i < got * fileChannels; ++i)
                peakIn = std::max(peakIn, std::fabs(fileIn[std::size_t(i)]));
            // A file with fewer channels than the bus repeats its last channel.
            for (int c = 0; c < inputChannels; ++c)
                for (int i = 0; i < block; ++i)
                    in.set(c, i, fileIn[std::size_t(i * fileChannels + std::min(c, fileChannels - 1))]);

            queueBlockChanges(block);
            processBlock(in, out, block, sampleRate);

            // Skipping happens at the start of each block's output until the latency is used up.
            // keep never runs past the input's length.
            const sf_count_t skipped = std::min<sf_count_t>(toSkip, block);
            toSkip -= skipped;
            const sf_count_t keep = std::min<sf_count_t>(block - skipped, frames - written);
            for (sf_count_t i = 0; i < keep; ++i) {
                for (int c = 0; c < outputChannels; ++c) {
                    // The output starts after the skipped samples of this block.
                    const double v = out.get(c, int(skipped + i));
                    peakOut = std::max(peakOut, std::fabs(v));
                    fileOut[std::size_t(i * outputChannels + c)] = v;
                }
            }
            // libsndfile converts the doubles to the file's float or double format; fewer frames
            // written than asked is an error.
            if (sf_writef_double(output.get(), fileOut.data(), keep) != keep)
                throw failure(options.output + ": " + sf_strerror(output.get()));
            written += keep;
        }
        // The flags gather over the whole run, but latency was read once before rendering, so
        // compensation used that value.
        if (handler.restartFlags & kLatencyChanged)
            std::cout << "Warning: the plug-in changed its latency while rendering\n";
        std::cout << "Rendered " << written << " frames to " << options.output << "\n"
                  << std::fixed << std::setprecision(2) << "Peak in: " << decibels(peakIn) << " dBFS\n"
                  << "Peak out: " << decibels(peakOut) << " dBFS\n";
    }

    struct TimedValue {
        // Block time is position: the count of samples handed to the plug-in, which runs latency
        // ahead of the output file when compensating.
        TSamples at; // in the blocks' time
        ParamID id;
        double value;
    };

    const Options& options;
    CPluginInstance& plugin;
    CComponentHandler& handler;
    // Sorted by time, because readPoints sorts and the shift is the same for every point;
    // nextPoint is the first point not yet sent.
    std::vector<TimedValue> schedule;
    std::size_t nextPoint = 0;
    // Empty unless --resend; holds the latest value of each parameter it resends.
    std::vector<TimedValue> inForce;
    CParameterChanges changes;
    CParameterChanges outputChanges;
    CEventList events;
    int inputChannels = 0;
    int outputChannels = 0;
    // Read once, after the zero-sample block that hands over the settings.
    uint32 latency = 0;
    TSamples position = 0;
};

} // namespace

int main(int argc, char** argv)
{
    try {
        Options options;
        if (!parseOptions(argc, argv, options)) {
            std::cout << kUsage;
            return 0;
        }
        // The host and handler are built before the module and instance and so are destroyed after
        // them; the instance is closed before the module is unloaded.
        CHostApplication host;
        CComponentHandler handler;
        CPluginModule module(options.bundle);
        module.describe(std::cout);
        CPluginInstance plugin(module, options.classIndex, host, handler);
        CRender(options, plugin, handler).run();
        std::cout.flush();
    } catch (const std::exception& e) {
        // Standard output is flushed first, so the error comes after everything already printed.
        std::cout.flush();
        std::fprintf(stderr, "plinkar-render: %s\n", e.what());
        return 1;
    }
    return 0;
}
