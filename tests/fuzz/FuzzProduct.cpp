#include "FuzzProduct.h"

#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"
#include "ProductClasses.h"

#include <cmath>
#include <cstdlib>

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
        char pattern[] = "/tmp/zel-fuzz-product-XXXXXX";
        if (!mkdtemp(pattern))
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
    instance->start();
    instance->setSampleRate(44100.0);
    instance->setChannelCounts(2, 0, 2);
    instance->resume();
    return instance;
}

void CFuzzWrapper::runBlock()
{
    constexpr std::int32_t kLength = 64;
    double in[2][kLength], out[2][kLength];
    for (std::int32_t i = 0; i < kLength; ++i)
        in[0][i] = in[1][i] = std::sin(0.1 * i);
    void* inputs[2] = { in[0], in[1] };
    void* outputs[2] = { out[0], out[1] };
    CAudioHostBlock block;
    block.input = { inputs, 2, true, false };
    block.output = { outputs, 2, true, false };
    block.sampleCount = kLength;
    process(block);
    for (const auto& channel : out)
        for (double sample : channel)
            if (!std::isfinite(sample))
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
