// A plain driver for the fuzz targets where libFuzzer is not linked: the compiler of the
// project's own sanitizer build, so that the test command's short run of every target shares
// that build instead of compiling the library again with clang. It is blind: it runs each input
// of the folders it is given, then random mutations of them (bytes changed, inserted, erased,
// copied between inputs, dictionary words written in) until the time is up. Coverage-guided runs
// are run-fuzz.sh's job.
//
// It reads the options of libFuzzer that run-fuzz.sh passes (-max_total_time, -max_len, -dict,
// -seed, -artifact_prefix) and ignores the others. An input that crashes is written, before it
// runs, to <artifact_prefix>current-input, which the sanitizer's report then points at.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
    double seconds = 5;
    std::size_t maxLength = 4096;
    std::uint64_t seed = std::random_device {}();
    std::string artifactPrefix;
    std::vector<std::filesystem::path> folders;
    std::vector<Bytes> dictionary;
};

Bytes readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A dictionary line holds one quoted word, optionally named (name="word"), with \\, \" and \xNN
// escapes; '#' starts a comment line.
std::vector<Bytes> readDictionary(const std::filesystem::path& file)
{
    std::vector<Bytes> words;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t open = line.find('"'), close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;
        Bytes word;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close
                && hexDigit(line[i + 2]) >= 0 && hexDigit(line[i + 3]) >= 0) {
                word.push_back(std::uint8_t(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3])));
                i += 3;
            } else {
                word.push_back(std::uint8_t(line[i] == '\\' && i + 1 < close ? line[++i] : line[i]));
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string("-") + name + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("max_total_time"))
            options.seconds = std::atof(v);
        else if (const char* v = value("max_len"))
            options.maxLength = std::size_t(std::max(1L, std::atol(v)));
        else if (const char* v = value("seed"))
            options.seed = std::strtoull(v, nullptr, 10);
        else if (const char* v = value("artifact_prefix"))
            options.artifactPrefix = v;
        else if (const char* v = value("dict"))
            options.dictionary = readDictionary(v);
        else if (arg[0] != '-')
            options.folders.emplace_back(arg);
    }
    return options;
}

class Mutator {
public:
    Mutator(const Options& options, std::vector<Bytes> inputs)
        : options_(options), inputs_(std::move(inputs)), random_(options.seed)
    {
        if (inputs_.empty())
            inputs_.emplace_back();
    }

    Bytes next()
    {
        Bytes bytes = inputs_[below(inputs_.size())];
        const std::size_t steps = 1 + below(8);
        for (std::size_t s = 0; s < steps; ++s)
            mutate(bytes);
        if (bytes.size() > options_.maxLength)
            bytes.resize(options_.maxLength);
        return bytes;
    }

private:
    std::size_t below(std::size_t n) { return n ? std::size_t(random_() % n) : 0; }

    void mutate(Bytes& bytes)
    {
        const std::size_t at = below(bytes.size() + 1);
        switch (below(6)) {
        case 0: // a bit flipped
            if (!bytes.empty())
                bytes[below(bytes.size())] ^= std::uint8_t(1u << below(8));
            break;
        case 1: // a byte replaced, often by an edge value
            if (!bytes.empty()) {
                static constexpr std::uint8_t kEdges[] = { 0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff };
                bytes[below(bytes.size())] = below(2) ? kEdges[below(std::size(kEdges))] : std::uint8_t(random_());
            }
            break;
        case 2: // random bytes inserted
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), 1 + below(8), std::uint8_t(random_()));
            break;
        case 3: // a run erased
            if (at < bytes.size())
                bytes.erase(bytes.begin() + std::ptrdiff_t(at),
                            bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + 1 + below(16))));
            break;
        case 4: { // a piece of another input copied in
            const Bytes& other = inputs_[below(inputs_.size())];
            const std::size_t from = below(other.size()), length = std::min(other.size() - from, 1 + below(64));
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), other.begin() + std::ptrdiff_t(from),
                         other.begin() + std::ptrdiff_t(from + length));
            break;
        }
        default: // a dictionary word written over the bytes there
            if (!options_.dictionary.empty()) {
                const Bytes& word = options_.dictionary[below(options_.dictionary.size())];
                bytes.resize(std::max(bytes.size(), at + word.size()));
                std::copy(word.begin(), word.end(), bytes.begin() + std::ptrdiff_t(at));
            }
            break;
        }
    }

    const Options& options_;
    std::vector<Bytes> inputs_;
    std::mt19937_64 random_;
};

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    const Options options = parse(argc, argv);
    std::cout << "Blind mutation with -seed=" << options.seed << " for " << options.seconds << " s" << std::endl;

    std::vector<Bytes> inputs;
    for (const auto& folder : options.folders)
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file())
                    inputs.push_back(readFile(entry.path()));

    const std::string artifact = options.artifactPrefix + "current-input";
    const auto run = [&](const Bytes& bytes) {
        if (!options.artifactPrefix.empty())
            std::ofstream(artifact, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    };

    std::uint64_t runs = 0;
    for (const Bytes& input : inputs) {
        run(input);
        ++runs;
    }
    Mutator mutator(options, std::move(inputs));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    while (std::chrono::steady_clock::now() < end) {
        run(mutator.next());
        ++runs;
    }
    if (!options.artifactPrefix.empty())
        std::filesystem::remove(artifact);
    std::cout << "Done " << runs << " runs" << std::endl;
    return 0;
}
