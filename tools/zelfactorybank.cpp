// Writes the product's factory bank ("FactoryROM.cbf"): the bank "Bank" with seven programs,
// each named with the plug-in code, built with the framework's own preset, bank and value
// record code so that the instance reads exactly what it would have saved itself. With
// --routing-presets it writes the embedded default of the system's routing presets instead:
// an app data block tagged "alst" holding a bank of the routing registry's presets, named
// with that registry's code. The editor's colour blocks are made from the palette of its
// description (UserInterface.xml):
//   --palette        the default of the palette parameter ("uicolor-palette", "adat"): one
//                    record per editable colour name with the values the description gives;
//   --palette-cache  the default palette cache ("ui-palette-cache", "adat"): the computed
//                    ramps of every colour that has its own, so a first opening builds none;
//   --color-presets  the bundled colour schemes ("uicolor-presets", "alst"): a bank of presets
//                    of the colour registry (its code), each the scheme's name and palette;
//   --color-name     the default scheme's name ("uicolor-name", "dstr").
//
// usage: zelfactorybank [--routing-presets] --code <registry code> --output <file>
//        zelfactorybank (--palette | --palette-cache) --description <xml> --output <file>
//        zelfactorybank --color-name --output <file>
//        zelfactorybank --color-presets --code <registry code> --description <xml> --output <file>
#include "Audio/AudioParamData.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Palette/DynamicColor.h"

#include "ColorSchemes.h"
#include "DataDescription.h"
#include "FileIo.h"
#include "PaletteDescription.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

using namespace zel;

namespace {

// The linear factors of the input gains: about +3.02 dB, exactly +5 dB and +8 dB.
constexpr double kGain3dB = 1.416478435507746;
constexpr double kGain5dB = 1.7782794100389228;
constexpr double kGain8dB = 2.51188643150958;

struct CProgram {
    const char* name;
    double hardness;
    double ingain;
};

constexpr CProgram kPrograms[] = {
    { "Default", 1.0, 1.0 },
    { "+3dB Hard-Clip", 1.0, kGain3dB },
    { "+3dB Soft-Clip", 0.0, kGain3dB },
    { "+5dB Hard-Clip", 1.0, kGain5dB },
    { "+5dB Soft-Clip", 0.0, kGain5dB },
    { "+8dB Hard-Clip", 1.0, kGain8dB },
    { "+8dB Soft-Clip", 0.0, kGain8dB },
};

// The definitions of the master registry's parameters, and of the colour registry's.
constexpr const char* kMainDefinitions = "audio.modMain.";
constexpr const char* kColorDefinitions = "audio.modMain.uicolor-params.";

// A value entry as a parameter saves it under its name in the registry: the definition's full
// name, then the value record of one group holding the values.
[[nodiscard]] CError* addEntry(CAudioPreset& preset, const char* key, const CAudioParamLayout& layout,
                               const double* values, std::int32_t count, const CAudioParamData* items,
                               const char* definitions = kMainDefinitions)
{
    CAudioParamStorage storage;
    storage.initLayout(layout);
    CAudioParamChange change;
    change.group = 0;
    change.count = count;
    change.truncate = true;
    change.layout = layout;
    change.values = values;
    change.items = items;
    storage.applyChange(change);

    CWriteSeqBuffer buffer;
    CError* error = buffer.writeString(CString::concat(CString(definitions), key));
    if (!error)
        error = storage.save(buffer, -1);
    if (!error)
        error = buffer.moveTo(preset.entries[CString(key)]);
    return error;
}

[[nodiscard]] CError* addDoubles(CAudioPreset& preset, const char* key, std::initializer_list<double> values)
{
    return addEntry(preset, key, { 1, kParamDouble, false, false }, values.begin(), std::int32_t(values.size()),
                    nullptr);
}

[[nodiscard]] CError* addStrings(CAudioPreset& preset, const char* key, std::initializer_list<const char*> texts,
                                 const char* definitions = kMainDefinitions)
{
    CAudioParamData items;
    double ids[16];
    std::int32_t n = 0;
    for (const char* text : texts)
        ids[n++] = items.addString(CString(text));
    return addEntry(preset, key, { 1, kParamString, false, false }, ids, n, &items, definitions);
}

// The values of the input and output parameters: both channels in their own places, one group.
[[nodiscard]] CError* fillStereoRouting(CAudioPreset& preset)
{
    CError* error = addStrings(preset, "io-params.group-names", { "STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8" });
    if (!error)
        error = addDoubles(preset, "io-params.grouping", { 0.0, 0.0 });
    if (!error)
        error = addStrings(preset, "io-params.in-channel-names", { "L", "R" });
    if (!error)
        error = addDoubles(preset, "io-params.in-routing", { 1.0, 2.0 });
    if (!error)
        error = addDoubles(preset, "io-params.out-routing", { 1.0, 2.0 });
    if (!error)
        error = addDoubles(preset, "io-params.show-all-channels", { 0.0 });
    return error;
}

[[nodiscard]] CError* fillProgram(CAudioPreset& preset, const CString& code, const CProgram& program)
{
    preset.name = CString::concat(CString::concat(code, ":"), program.name);
    CError* error = addDoubles(preset, "bypass-enable", { 0.0 });
    if (!error)
        error = addDoubles(preset, "groupsel", { 0.0 });
    if (!error)
        error = addStrings(preset, "instance-name", { "" });
    if (!error)
        error = fillStereoRouting(preset);
    if (!error)
        error = addDoubles(preset, "modPlinkar.hardness", { program.hardness });
    if (!error)
        error = addDoubles(preset, "modPlinkar.ingain", { program.ingain });
    if (!error)
        error = addDoubles(preset, "modPlinkar.outgain", { 1.0 });
    if (!error)
        error = addDoubles(preset, "modPlinkar.residue", { 0.0 });
    if (!error)
        error = addStrings(preset, "preset-name", { program.name });
    return error;
}

[[nodiscard]] CError* writeFactoryBank(const CString& code, const CString& output)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    for (const CProgram& program : kPrograms) {
        if (CError* error = fillProgram(*bank.addPreset(), code, program))
            return error;
    }
    return bank.saveFile(output);
}

// Writes a block as an app data file holding it would be: one tagged zlib block.
[[nodiscard]] CError* writeAppDataFile(CWriteSeqBuffer& data, std::uint32_t tag, const CString& output)
{
    CByteBuffer block;
    CFileWriter file;
    CError* error = data.moveTo(block);
    if (!error)
        error = file.open(output, false);
    if (!error)
        error = file.writeCompressedData(block, tag);
    return error;
}

// An app data list: a u32 that says a bank follows, then the bank; stored as the app data
// file of that name would be.
[[nodiscard]] CError* writeRoutingPresets(const CString& code, const CString& output)
{
    CAudioPresetBank bank;
    bank.name = "Routing";
    CAudioPreset& stereo = *bank.addPreset();
    stereo.name = CString::concat(code, ":Stereo;ST");
    CWriteSeqBuffer list;
    CError* error = fillStereoRouting(stereo);
    if (!error)
        error = list.writeU32(1);
    if (!error)
        error = bank.write(list);
    return error ? error : writeAppDataFile(list, kAppDataList, output);
}

using Colors = std::vector<zeltools::CPaletteColor>;

// Numbers as the editor reads its attributes, so that the cached ramps match to the bit.
bool readAttributeNumber(const std::string& text, double& value)
{
    bool ok = false;
    value = CString(text.c_str()).toDouble(&ok);
    return ok;
}

Colors readColors(const char* description)
{
    const zeltools::CDataNode root = zeltools::parseDescription(zeltools::readFile(description), description);
    return zeltools::readPalette(root, description, readAttributeNumber);
}

// The editable colour names in the palette's name order, as the palette writes its parameter.
std::map<std::string, const zeltools::CPaletteColor*> editableByName(const Colors& colors)
{
    std::map<std::string, const zeltools::CPaletteColor*> names;
    for (const zeltools::CPaletteColor& color : colors)
        if (color.isEditable())
            names[color.name] = &color;
    return names;
}

// Palette data, version 1: the records of the editable colours as the scheme has them, then
// the empty name.
[[nodiscard]] CError* writePaletteData(COutputStream& data, const Colors& colors, std::string_view scheme)
{
    CError* error = data.writeU32(1);
    for (const auto& [name, source] : editableByName(colors)) {
        const zeltools::CPaletteColor color = zeltools::applyColorScheme(scheme, *source);
        const double values[3] = { color.brightness, color.contrast, color.opacity };
        if (!error)
            error = data.writeString(CString(name.c_str()));
        if (!error)
            error = data.write(values, sizeof values);
        for (std::uint32_t tone : { color.tone, color.tone2, color.tone3 })
            if (!error)
                error = data.writeU32(tone);
    }
    if (!error)
        error = data.writeString(CString());
    return error;
}

[[nodiscard]] CError* writePaletteDefault(const Colors& colors, const CString& output)
{
    CWriteSeqBuffer data;
    CError* error = writePaletteData(data, colors, zeltools::colorSchemeNames().front());
    return error ? error : writeAppDataFile(data, kAppDataRaw, output);
}

// Palette cache, version 2: a computed record per colour with its own data, by name.
[[nodiscard]] CError* writePaletteCache(const Colors& colors, const CString& output)
{
    std::map<std::string, const zeltools::CPaletteColor*> owners;
    for (const zeltools::CPaletteColor& color : colors)
        if (!color.copy)
            owners[color.name] = &color;
    CWriteSeqBuffer data;
    CError* error = data.writeU32(2);
    if (!error)
        error = data.writeU32(std::uint32_t(owners.size()));
    for (const auto& [name, color] : owners) {
        CDynamicColorData record(color->gradientSize, color->hoverable);
        record.update(color->tone, color->tone2, color->tone3, color->brightness, color->contrast, color->opacity,
                      color->hoverBrightness);
        if (!error)
            error = data.writeString(CString(name.c_str()));
        if (!error)
            error = record.write(data);
    }
    return error ? error : writeAppDataFile(data, kAppDataRaw, output);
}

// A list of one bank: every scheme as a preset of the colour registry with its name and palette.
[[nodiscard]] CError* writeColorPresets(const Colors& colors, const CString& code, const CString& output)
{
    CAudioPresetBank bank;
    bank.name = "Color schemes";
    CError* error = nullptr;
    for (std::string_view scheme : zeltools::colorSchemeNames()) {
        const CString name(std::string(scheme).c_str());
        CAudioPreset& preset = *bank.addPreset();
        preset.name = CString::concat(CString::concat(code, ":"), name);
        CWriteSeqBuffer palette;
        CByteBuffer paletteBlock;
        CAudioParamData items;
        double ids[1] = { 0.0 };
        if (!error)
            error = writePaletteData(palette, colors, scheme);
        if (!error)
            error = palette.moveTo(paletteBlock);
        if (!error) {
            ids[0] = items.addRaw(std::move(paletteBlock));
            error = addEntry(preset, "palette", { 1, kParamRaw, false, false }, ids, 1, &items, kColorDefinitions);
        }
        if (!error)
            error = addStrings(preset, "mode-name", { std::string(scheme).c_str() }, kColorDefinitions);
    }
    CWriteSeqBuffer list;
    if (!error)
        error = list.writeU32(1);
    if (!error)
        error = bank.write(list);
    return error ? error : writeAppDataFile(list, kAppDataList, output);
}

[[nodiscard]] CError* writeColorName(const CString& output)
{
    CWriteSeqBuffer data;
    CError* error = data.writeString(CString(std::string(zeltools::colorSchemeNames().front()).c_str()));
    return error ? error : writeAppDataFile(data, kAppDataString, output);
}

int usage()
{
    std::fputs("usage: zelfactorybank [--routing-presets] --code <registry code> --output <file>\n"
               "       zelfactorybank (--palette | --palette-cache) --description <xml> --output <file>\n"
               "       zelfactorybank --color-name --output <file>\n"
               "       zelfactorybank --color-presets --code <registry code> --description <xml> --output <file>\n",
               stderr);
    return 2;
}

enum class CBlock { FactoryBank, RoutingPresets, Palette, PaletteCache, ColorPresets, ColorName };

[[nodiscard]] CError* writeBlock(CBlock block, const char* code, const char* description, const CString& output)
{
    switch (block) {
    case CBlock::FactoryBank: return writeFactoryBank(CString(code), output);
    case CBlock::RoutingPresets: return writeRoutingPresets(CString(code), output);
    case CBlock::Palette: return writePaletteDefault(readColors(description), output);
    case CBlock::PaletteCache: return writePaletteCache(readColors(description), output);
    case CBlock::ColorPresets: return writeColorPresets(readColors(description), CString(code), output);
    case CBlock::ColorName: return writeColorName(output);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* code = nullptr;
    const char* description = nullptr;
    const char* output = nullptr;
    CBlock block = CBlock::FactoryBank;
    const std::pair<std::string_view, CBlock> modes[] = {
        { "--routing-presets", CBlock::RoutingPresets }, { "--palette", CBlock::Palette },
        { "--palette-cache", CBlock::PaletteCache }, { "--color-presets", CBlock::ColorPresets },
        { "--color-name", CBlock::ColorName },
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto mode = std::find_if(std::begin(modes), std::end(modes), [&](const auto& m) { return m.first == arg; });
        if (mode != std::end(modes))
            block = mode->second;
        else if ((arg == "--code" || arg == "--output" || arg == "--description") && i + 1 < argc)
            (arg == "--code" ? code : arg == "--output" ? output : description) = argv[++i];
        else
            return usage();
    }
    const bool needsCode = block == CBlock::FactoryBank || block == CBlock::RoutingPresets || block == CBlock::ColorPresets;
    const bool needsDescription = block == CBlock::Palette || block == CBlock::PaletteCache || block == CBlock::ColorPresets;
    if (!output || (needsCode && (!code || !*code)) || (needsDescription && !description))
        return usage();

    initModuleGlobals();
    CError* error = nullptr;
    try {
        error = writeBlock(block, code, description, CString(output));
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "zelfactorybank: error: %s\n", fault.what());
        return 1;
    }
    if (error) {
        std::fputs("zelfactorybank: error:\n", stderr);
        for (const CString& line : error->getLines())
            std::fprintf(stderr, "  %s\n", line.toNarrow().text());
        destroyError(error);
        return 1;
    }
    return 0;
}
