#include "FuzzProduct.h"

#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"
#include "ProductClasses.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace zel::fuzz {

namespace {

void require(CError* error)
{
    if (error) {
        destroyError(error);
        std::abort();
    }
}

} // namespace

const std::filesystem::path& startProduct()
{
    static const std::filesystem::path config = [] {
        // In memory where the system offers it: the stores' files are written and read back
        // for nearly every input, and a disk's flushes would set the pace.
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/zel-fuzz-product-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        static const std::filesystem::path folder = pattern;
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("HOME", (folder / "home").c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(folder); });
        initModuleGlobals();
        require(startApplication(productCreatorTables, productResources));
        return folder / "config";
    }();
    return config;
}

std::unique_ptr<CFuzzWrapper> CFuzzWrapper::make()
{
    startProduct();
    auto instance = std::make_unique<CFuzzWrapper>();
    require(instance->init());
    // The layout before the start, as hosts set it up: the chain is then built once, not once
    // for the default layout and again for this one.
    instance->setSampleRate(44100.0);
    instance->setChannelCounts(2, 0, 2);
    require(instance->start());
    require(instance->resume());
    return instance;
}

void CFuzzWrapper::runBlock(std::int32_t length)
{
    double in[2][kMaxBlockLength], out[2][kMaxBlockLength];
    for (std::int32_t i = 0; i < length; ++i)
        in[0][i] = in[1][i] = std::sin(0.1 * i);
    void* inputs[2] = { in[0], in[1] };
    void* outputs[2] = { out[0], out[1] };
    CAudioHostBlock block;
    block.input = { inputs, 2, true, false };
    block.output = { outputs, 2, true, false };
    block.sampleCount = length;
    process(block);
    for (const auto& channel : out)
        for (std::int32_t i = 0; i < length; ++i)
            if (!std::isfinite(channel[i]))
                std::abort();
}

std::vector<std::uint8_t> savedState(CAudioWrapper& instance)
{
    CWriteSeqBuffer out;
    require(instance.saveState(out));
    std::vector<std::uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

} // namespace zel::fuzz
