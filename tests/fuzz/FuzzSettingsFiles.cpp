// Feeds arbitrary bytes to the instance as the contents of one of the settings files it
// reads (the app data stores' files): as the file itself, and as the contents of a
// well-formed block of the tag its reader expects. A living instance hears of a new block
// through the store's listeners, on the writing thread; the default preset is read only when an
// instance starts, so the living instance's registry reads it again as a starting one does (a
// new instance per input would cost twenty times the rest of the input's work); the controller
// map is read only where its table starts, and nothing else reads it, so the living instance's
// table reads it as a starting one would. The editor's readers of the lists of banks (the
// shared banks and the colour schemes), of "last-check-date", of "ui-scale", of the palette
// cache, of the file dialogs' folder memories and of the maker-wide interface settings read
// each input as the editor does when it opens: the palette and its colours, and the settings
// object with the shared attributes that feed it, live in a small editor tree beside the
// instance. What they read must be usable, and the instance must go on processing. Any crash
// or sanitizer report is a finding.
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
#include "Core/SharedAttribute.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Windows/GlobalSettings.h"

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
    PaletteCache,  // the palette's ramps, read when the editor's palette starts
    FolderMemory,  // the folder a file dialog opens in
    UISetting,     // a maker-wide interface setting, through its shared attribute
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
    { CDynamicPalette::kCacheName, kAppDataRaw, Store::Local, Reader::PaletteCache, nullptr },
    { "defpath-preset", kAppDataRaw, Store::Local, Reader::FolderMemory, "/home/user/Presets" },
    { "defpath-bank", kAppDataRaw, Store::Local, Reader::FolderMemory, "/home/user/Banks" },
    { "defpath-colors", kAppDataRaw, Store::Global, Reader::FolderMemory, "/home/user/Colors" },
    { "drag-precision", kAppDataString, Store::Global, Reader::UISetting, "0.8" },
    { "mouse-wheel-precision", kAppDataString, Store::Global, Reader::UISetting, "0.5" },
    { "shift-key-precision", kAppDataString, Store::Global, Reader::UISetting, "0.5" },
    { "frames-per-second", kAppDataString, Store::Global, Reader::UISetting, "40" },
    { "radial-knob-mode", kAppDataString, Store::Global, Reader::UISetting, "false" },
};
constexpr std::size_t kSettingCount = std::size(kSettings);

// The bound the product's reader of the setting puts on its block.
std::uint32_t boundOf(const Setting& setting)
{
    switch (setting.reader) {
    case Reader::ControllerMap:
        return CAudioCCTable::kMaxStoredBytes;
    case Reader::BankList:
        return CAudioPresetBank::kMaxListBlockSize;
    case Reader::PaletteCache:
        return CDynamicPalette::kMaxCacheBytes;
    default:
        // String records and folders hold one string; the rest, a preset or a value of one.
        return setting.tag == kAppDataString || setting.reader == Reader::FolderMemory ? kAppDataStringLimit
                                                                                     : CAudioPreset::kMaxBlockSize;
    }
}

constexpr std::int32_t kCheckLength = 4;

std::unique_ptr<CFuzzWrapper> gLiving;
CAudioCCTable* gControllerTable = nullptr; // the living instance's

// The editor's objects that read the maker-wide settings, under the instance's root: the
// settings object, and per setting the shared attribute that the description binds it to.
CObject* gEditorData = nullptr;
CGlobalSettings* gGlobalSettings = nullptr;
// The palette's colour list, which a palette needs to start.
CObject* gColorList = nullptr;
volatile std::uint8_t gRampSink = 0;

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
    reader.readData(CString(setting.name), block, setting.tag, boundOf(setting), false);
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

// Every colour the palette holds, cached or built, must give a ramp to draw with.
void requireDrawable(CDynamicPalette& palette, const CString& name)
{
    for (double level : { 0.0, 0.5, 1.0 }) {
        const CColor* colour = palette.getColor(name, level);
        if (!colour)
            std::abort();
        if (!(colour->getOpacity() >= 0.0 && colour->getOpacity() <= 1.0))
            std::abort();
        // Both ends of the ramp are read, as drawing may read any entry: a ramp shorter than
        // it claims is a sanitizer finding.
        gRampSink = colour->getEntry(0)[3] ^ colour->getEntry(255)[3];
    }
}

// A palette starts as the editor's does, reading the cache, and builds a plain and a
// hoverable gradient colour of the product's over what it read; it writes the cache back as
// it goes.
void startPalette()
{
    CAttrMap attrs;
    attrs.getOrAdd("color-list").setFromText(gColorList->getFullName());
    CDynamicPalette* palette = nullptr;
    if (CError* error = gEditorData->createChild(palette, CString("ui:dynamic-palette"), CString("palette"), false,
                                                 nullptr, &attrs)) {
        destroyError(error);
        return;
    }
    struct Colour {
        const char* name;
        const char* gradientSize;
        const char* hoverable;
    };
    for (const Colour& made : { Colour { "Panel", "1", "true" }, Colour { "RulerGradient", "16", "false" } }) {
        CAttrMap colourAttrs;
        colourAttrs.getOrAdd("palette").setFromText(palette->getFullName());
        colourAttrs.getOrAdd("gradient-size").setFromText(CString(made.gradientSize));
        colourAttrs.getOrAdd("is-hoverable").setFromText(CString(made.hoverable));
        colourAttrs.getOrAdd("tone").setFromText(CString("454545"));
        colourAttrs.getOrAdd("contrast").setFromText(CString("0.5"));
        colourAttrs.getOrAdd("opacity").setFromText(CString("1.0"));
        CObject* colour = nullptr;
        if (CError* error = palette->createChild(colour, CString("ui:dynamic-color"), CString(made.name), false, nullptr,
                                                 &colourAttrs))
            destroyError(error);
    }
    for (const auto& entry : palette->getColorDataMap())
        requireDrawable(*palette, entry.key);
    palette->release();
}

// The setting reaches the settings object as the description's reference carries the shared
// attribute's value.
void applyUISetting(const CString& name)
{
    CSharedAttribute* shared = nullptr;
    require(gEditorData->findObjectChecked(shared, CString(".global-data.") + name));
    require(shared->onUpdate());
    if (CError* error = gGlobalSettings->setAttrStringVerbatim(name, shared->getAttrString(name), true))
        destroyError(error);
}

// The factors the controls drag and turn by.
void requireUsableFactors()
{
    for (double factor : { gGlobalSettings->getDragFactor(), gGlobalSettings->getWheelFactor(),
                           gGlobalSettings->getShiftFactor() }) {
        if (!std::isfinite(factor) || factor <= 0.0)
            std::abort();
    }
}

// Reads the setting as the editor does when it opens; what it reads must be usable.
void readAsTheEditor(const Setting& setting)
{
    const CString name(setting.name);
    if (setting.reader == Reader::BankList) {
        // The preset lists read the block all or nothing, the preset manager as far as it goes.
        CByteBuffer block;
        storeOf(setting).readData(name, block, setting.tag, boundOf(setting), false);
        CPtrArray<CAudioPresetBank> banks;
        if (CError* error = readPresetBankList(block, banks))
            destroyError(error);
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        if (CError* error = readBankList(reader, banks))
            destroyError(error);
    } else if (setting.reader == Reader::Text) {
        readAppDataString(storeOf(setting), name, CString());
    } else if (setting.reader == Reader::PaletteCache) {
        startPalette();
    } else if (setting.reader == Reader::FolderMemory) {
        CString folder(".");
        if (CError* error = CFileDialog::readFolderMemory(setting.store == Store::Global ? "/" + name : name, folder))
            destroyError(error);
    } else if (setting.reader == Reader::UISetting) {
        applyUISetting(name);
        requireUsableFactors();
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
            require(resource.readCompressedData(block, setting.tag, boundOf(setting)));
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

// The editor objects beside the living instance, built once.
void buildEditorData()
{
    CObject& root = *gLiving->getInstanceRoot();
    require(root.createChild(gEditorData, CString("core:object"), CString("fuzz-editor"), false));
    require(gEditorData->createChild(gColorList, CString("ui:value-list-manual"), CString("color-list"), false));
    CObject* globalData = nullptr;
    require(gEditorData->createChild(globalData, CString("core:object"), CString("global-data"), false));
    for (const Setting& setting : kSettings) {
        if (setting.reader != Reader::UISetting)
            continue;
        CAttrMap attrs;
        attrs.getOrAdd("storage-type").setFromText(CString("global"));
        attrs.getOrAdd("attribute").setFromText(CString(setting.name));
        attrs.getOrAdd("def-value").setFromText(CString(setting.example));
        CSharedAttribute* shared = nullptr;
        require(globalData->createChild(shared, CString("core:shared-attribute"), CString(setting.name), false, &attrs));
    }
    require(gEditorData->createChild(gGlobalSettings, CString("ui:global-settings"), CString("global-settings"), false));
    // The settings as a clean start has them, each bound to its shared attribute.
    for (const Setting& setting : kSettings) {
        if (setting.reader == Reader::UISetting)
            applyUISetting(CString(setting.name));
    }
    requireUsableFactors();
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
    buildEditorData();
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
