// Feeds arbitrary bytes to the instance as the contents of one of the settings files it
// reads (the app data stores' files): as the file itself, and as the contents of a
// well-formed block of the tag its reader expects. A living instance hears of the change
// through the store's listeners; a new instance reads every setting as it starts. Either must
// go on processing. Any crash or sanitizer report is a finding.
#include "FuzzProduct.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/String.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

using namespace zel;
using namespace zel::fuzz;

namespace {

struct Setting {
    const char* name;
    std::uint32_t tag;
    bool group; // the store shared by the maker's plug-ins, else the product's own
};

// The names the product reads, with the tag of their blocks.
const Setting kSettings[] = {
    { "ui-scale", kAppDataString, false },
    { "oversampling-level", kAppDataString, true },
    { "force-auto-oversampling", kAppDataString, false },
    { "integration-time", kAppDataString, false },
    { "release-time", kAppDataString, false },
    { "peak-level-hold-time", kAppDataString, false },
    { "uicolor-name", kAppDataString, false },
    { "uicolor-palette", kAppDataRaw, false },
    { "ccmap", kAppDataRaw, false },
    { "default-preset", kPresetBlockTag, false },
};
constexpr std::size_t kSettingCount = std::size(kSettings);

std::unique_ptr<CFuzzWrapper> gLiving;

CAppData& storeOf(const Setting& setting)
{
    return setting.group ? static_cast<CAppData&>(appDataGroup) : static_cast<CAppData&>(appDataLocal);
}

std::filesystem::path fileOf(const Setting& setting)
{
    const std::filesystem::path group = startProduct() / "Zelmora" / "Audio Plug-Ins";
    return (setting.group ? group : group / "Plinkar") / setting.name;
}

// Back to no settings at all, so that each input starts from the same files.
void clearSettings()
{
    for (const Setting& setting : kSettings)
        storeOf(setting).writeData(CString(setting.name), CByteBuffer(), nullptr, setting.tag);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startProduct();
    clearSettings(); // creates the stores' folders
    gLiving = CFuzzWrapper::make();
    return 0;
}

// The first byte picks the setting and the form; the rest is the contents.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Setting& setting = kSettings[(data[0] >> 1) % kSettingCount];
    const bool asFile = data[0] & 1;
    const CString name(setting.name);
    CByteBuffer contents;
    contents.assign(data + 1, std::uint32_t(size - 1));
    if (asFile) {
        std::ofstream(fileOf(setting), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
        CByteBuffer read;
        storeOf(setting).readData(name, read, setting.tag, true);
    } else {
        storeOf(setting).writeData(name, contents, nullptr, setting.tag);
    }
    gLiving->runBlock();
    CFuzzWrapper::make()->runBlock();
    clearSettings();
    return 0;
}
