// Feeds arbitrary bytes to the plug-in instance as the host state it is asked to restore,
// bare and inside a well-formed compressed preset block. A state that is refused must leave
// the instance's own state as it was; one that is taken must save and restore again; in both
// cases the instance goes on processing. Any crash, sanitizer report or broken promise is a
// finding.
//
// With ZEL_FUZZ_SEEDS naming a folder, the target writes there the states the instance saves
// with each of its programs selected, whole and as the block's contents, and ends: from real
// states the fuzzer reaches the registry's checks at once.
#include "FuzzProduct.h"

#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::fuzz;

namespace {

using Bytes = std::vector<std::uint8_t>;

CFuzzWrapper* gInstance = nullptr;

// Whether the instance takes the bytes as its state.
bool load(const Bytes& bytes)
{
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    if (CError* error = gInstance->loadState(in)) {
        destroyError(error);
        return false;
    }
    return true;
}

void apply(const Bytes& bytes)
{
    const Bytes before = savedState(*gInstance);
    if (!load(bytes)) {
        if (savedState(*gInstance) != before)
            std::abort(); // a refused state changed the instance
    } else {
        const Bytes after = savedState(*gInstance);
        if (!load(after) || savedState(*gInstance) != after)
            std::abort(); // what it saves it must restore
    }
    gInstance->runBlock();
}

void writeSeed(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void writeSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (std::int32_t program = 0; program < gInstance->getProgramCount(); ++program) {
        gInstance->setCurrentProgram(program);
        const Bytes state = savedState(*gInstance);
        const std::string name = "program-" + std::to_string(program);
        writeSeed(folder / (name + ".state"), state.data(), state.size());
        // The second form wraps the input in a block: the block's contents reach the registry.
        CMemoryReader in(state.data(), std::int32_t(state.size()));
        CByteBuffer contents;
        if (CError* error = in.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize)) {
            destroyError(error);
            std::abort();
        }
        writeSeed(folder / (name + ".contents"), contents.getData(), contents.getSize());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::unique_ptr<CFuzzWrapper> instance = CFuzzWrapper::make();
    gInstance = instance.get();
    if (const char* seeds = std::getenv("ZEL_FUZZ_SEEDS")) {
        writeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const Bytes bytes(data, data + size);
    apply(bytes);

    // The same bytes as the contents of a good block, so that the preset reader and the
    // registry see them.
    CByteBuffer raw;
    raw.assign(data, std::uint32_t(size));
    CWriteSeqBuffer wrapped;
    if (CError* error = wrapped.writeCompressedData(raw, kPresetBlockTag)) {
        destroyError(error);
        return 0;
    }
    Bytes block(wrapped.getSize());
    wrapped.copyTo(block.data());
    apply(block);
    return 0;
}
