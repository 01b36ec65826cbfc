// Feeds arbitrary bytes to the instance as the contents of one of the settings files it
// reads (the app data stores' files): as the file itself, and as the contents of a
// well-formed block of the tag its reader expects. A living instance hears of a new block
// through the store's listeners, on the writing thread; the default preset is read only when an
// instance starts, so the living instance's registry reads it again as a starting one does (a
// new instance per input would cost twenty times the rest of the input's work); the controller
// map is read only where its table starts, and nothing else reads it, so the living instance's
// table reads it as a starting one would. The editor's readers of the lists of banks (the
// shared banks and the colour schemes), of "last-check-date" and of "ui-scale" read each
// input as the editor does when it opens. The instance must go on processing. Any crash or
// sanitizer report is a finding.
//
// With ZEL_FUZZ_SEEDS naming a folder, the target writes a seed input per setting and form there
// (the values the product itself stores) and ends.
#include "FuzzProduct.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"
#include "Core/String.h"
#include "Core/UIScale.h"
#include "Core/WriteSeqBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace zel;
using namespace zel::fuzz;

namespace {

// How an instance comes to read a setting.
enum class Reader {
    Listener,      // a living instance follows the store
    Startup,       // read by a starting instance's preset registry only
    ControllerMap, // read where the controller table starts, and by nothing else
    BankList,      // a list of banks, read by the editor's preset lists and preset manager
    Text,          // a string record the editor shows
};

enum class Store { Local, Group, Global };

struct Setting {
    const char* name;
    std::uint32_t tag;
    Store store;
    Reader reader;
    const char* example; // the text of a string record; null for other blocks
};

// The names the product reads, with the tag of their blocks.
const Setting kSettings[] = {
    { "ui-scale", kAppDataString, Store::Local, Reader::Listener, "1.25" },
    { "oversampling-level", kAppDataString, Store::Group, Reader::Listener, "2" },
    { "force-auto-oversampling", kAppDataString, Store::Local, Reader::Listener, "1" },
    { "integration-time", kAppDataString, Store::Local, Reader::Listener, "300" },
    { "release-time", kAppDataString, Store::Local, Reader::Listener, "500" },
    { "peak-level-hold-time", kAppDataString, Store::Local, Reader::Listener, "2000" },
    { "uicolor-name", kAppDataString, Store::Local, Reader::Listener, "Gray" },
    { "uicolor-palette", kAppDataRaw, Store::Local, Reader::Listener, nullptr },
    { "ccmap", kAppDataRaw, Store::Local, Reader::ControllerMap, nullptr },
    { "default-preset", kPresetBlockTag, Store::Local, Reader::Startup, nullptr },
    { "shared-banks", kAppDataList, Store::Local, Reader::BankList, nullptr },
    { "uicolor-presets", kAppDataList, Store::Global, Reader::BankList, nullptr },
    { "last-check-date", kAppDataString, Store::Local, Reader::Text, "March 3, 2024" },
};
constexpr std::size_t kSettingCount = std::size(kSettings);

constexpr std::int32_t kCheckLength = 4;

std::unique_ptr<CFuzzWrapper> gLiving;
CAudioCCTable* gControllerTable = nullptr; // the living instance's

CAppData& storeOf(const Setting& setting)
{
    switch (setting.store) {
    case Store::Group: return appDataGroup;
    case Store::Global: return appDataGlobal;
    default: return appDataLocal;
    }
}

// The prefix of a store's embedded defaults.
const char* resourcePrefixOf(const Setting& setting)
{
    switch (setting.store) {
    case Store::Group: return "AppDataGroup_";
    case Store::Global: return "AppDataGlobal_";
    default: return "AppDataLocal_";
    }
}

// The folder of the files that inputs become: a store's folder that only this target writes, so
// that the stores' own background writes never replace an input's file.
constexpr const char* kInputFolder = "Zelmora/Fuzz/";

// Reads the setting's block from an input's file as the setting's store does, its embedded
// default included.
CByteBuffer readAsStored(const Setting& setting)
{
    CAppData reader(CString(kInputFolder), CString(), CString(resourcePrefixOf(setting)));
    CByteBuffer block;
    reader.readData(CString(setting.name), block, setting.tag, false);
    return block;
}

// Back to no value for the setting, so that each input starts from the same settings.
void clearSetting(const Setting& setting)
{
    storeOf(setting).writeData(CString(setting.name), CByteBuffer(), nullptr, setting.tag);
}

void require(CError* error)
{
    if (error) {
        destroyError(error);
        std::abort();
    }
}

// Program 0 from the stored default preset, as when the instance started.
void restartInitialProgram()
{
    gLiving->getParamRegistry()->restartInitialProgram();
}

// Reads the stored controller map as the table does when it starts; a damaged map is logged
// there and left partly read.
void reloadControllerMap()
{
    if (CError* error = gControllerTable->load())
        destroyError(error);
}

// Reads the setting as the editor does when it opens; what it reads must be usable.
void readAsTheEditor(const Setting& setting)
{
    const CString name(setting.name);
    if (setting.reader == Reader::BankList) {
        // The preset lists read the block all or nothing, the preset manager as far as it goes.
        CByteBuffer block;
        storeOf(setting).readData(name, block, setting.tag, false);
        CPtrArray<CAudioPresetBank> banks;
        if (CError* error = readPresetBankList(block, banks))
            destroyError(error);
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        if (CError* error = readBankList(reader, banks))
            destroyError(error);
    } else if (setting.reader == Reader::Text) {
        readAppDataString(storeOf(setting), name, CString());
    } else if (name == "ui-scale") {
        const double scale = readUIScale();
        if (!std::isfinite(scale) || scale <= 0.0)
            std::abort();
    }
}

// A block the product itself would store under the setting's name.
CByteBuffer exampleOf(const Setting& setting)
{
    CWriteSeqBuffer out;
    if (setting.example) {
        require(out.writeString(CString(setting.example)));
    } else if (setting.tag == kPresetBlockTag) {
        require(gLiving->getParamRegistry()->acquirePreset(true, 0, 0, out));
    } else if (std::string(setting.name) == "shared-banks") {
        // The user's banks: one holding the factory presets.
        CPtrArray<CAudioPresetBank> banks;
        banks.add()->copyFrom(gLiving->getParamRegistry()->getFactoryBank());
        require(writeBankList(out, banks));
    } else {
        // The embedded default, where the product has one.
        CByteBuffer block;
        CResourceReader resource;
        if (CError* error = resource.openEmbedded(CString(resourcePrefixOf(setting)) + setting.name))
            destroyError(error);
        else
            require(resource.readCompressedData(block, setting.tag));
        return block;
    }
    CByteBuffer block;
    require(out.moveTo(block));
    return block;
}

void writeSeed(const std::filesystem::path& file, std::uint8_t selector, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.put(char(selector));
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// One seed per setting and form: the block as a store's file, and bare.
void writeSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const CByteBuffer block = exampleOf(kSettings[i]);
        const std::string name = kSettings[i].name;
        writeSeed(folder / (name + ".block"), std::uint8_t(i << 1), block.getData(), block.getSize());
        const std::filesystem::path stored = folder / (name + ".stored");
        CFileWriter file;
        require(file.open(CString(stored.c_str()), false));
        require(file.writeCompressedData(block, kSettings[i].tag));
        require(file.close());
        std::ifstream in(stored, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::filesystem::remove(stored);
        writeSeed(folder / (name + ".file"), std::uint8_t(i << 1 | 1), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                  bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startProduct();
    for (const Setting& setting : kSettings)
        clearSetting(setting); // creates the stores' folders
    std::filesystem::create_directories(startProduct() / kInputFolder);
    gLiving = CFuzzWrapper::make();
    require(gLiving->getInstanceRoot()->findObjectChecked(gControllerTable, "plugin.cctable"));
    if (const char* seeds = std::getenv("ZEL_FUZZ_SEEDS")) {
        writeSeeds(seeds);
        std::exit(0);
    }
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
    CByteBuffer block;
    if (asFile) {
        // What a store makes of the file is what every reader of the setting gets.
        std::ofstream(startProduct() / kInputFolder / setting.name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
        block = readAsStored(setting);
    } else {
        block.assign(data + 1, std::uint32_t(size - 1));
    }
    storeOf(setting).writeData(name, block, nullptr, setting.tag);
    readAsTheEditor(setting);
    if (setting.reader == Reader::ControllerMap)
        reloadControllerMap();
    else if (setting.reader == Reader::Startup)
        restartInitialProgram();
    // A few samples show that the instance goes on processing; the oversampled clipper's work
    // would otherwise set the pace.
    gLiving->runBlock(kCheckLength);
    clearSetting(setting);
    if (setting.reader == Reader::ControllerMap)
        reloadControllerMap();
    else if (setting.reader == Reader::Startup)
        restartInitialProgram();
    return 0;
}
