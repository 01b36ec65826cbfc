// Writes the product's factory bank ("FactoryROM.cbf"): the bank "Bank" with seven programs,
// each named with the plug-in code, built with the framework's own preset, bank and value
// record code so that the instance reads exactly what it would have saved itself. With
// --routing-presets it writes the embedded default of the system's routing presets instead:
// an app data block tagged "alst" holding a bank of the routing registry's presets, named
// with that registry's code. With --palette it writes the embedded default of the palette
// parameter ("uicolor-palette"): a block tagged "adat" holding palette data without records,
// so that every editable colour starts from the values its description gives.
//
// usage: zelfactorybank [--routing-presets] --code <registry code> --output <file>
//        zelfactorybank --palette --output <file>
#include "Audio/AudioParamData.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/File.h"
#include "Core/ModuleInit.h"
#include "Core/WriteSeqBuffer.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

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

// A value entry as a parameter saves it: the definition's full name, then the value record
// of one group holding the values.
CError* addEntry(CAudioPreset& preset, const char* key, const CAudioParamLayout& layout, const double* values,
                 std::int32_t count, const CAudioParamData* items)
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
    CError* error = buffer.writeString(CString::concat(CString("audio.modMain."), key));
    if (!error)
        error = storage.save(buffer, -1);
    if (!error)
        error = buffer.moveTo(preset.entries[CString(key)]);
    return error;
}

CError* addDoubles(CAudioPreset& preset, const char* key, std::initializer_list<double> values)
{
    return addEntry(preset, key, { 1, kParamDouble, false, false }, values.begin(), std::int32_t(values.size()),
                    nullptr);
}

CError* addStrings(CAudioPreset& preset, const char* key, std::initializer_list<const char*> texts)
{
    CAudioParamData items;
    double ids[16];
    std::int32_t n = 0;
    for (const char* text : texts)
        ids[n++] = items.addString(CString(text));
    return addEntry(preset, key, { 1, kParamString, false, false }, ids, n, &items);
}

// The values of the input and output parameters: both channels in their own places, one group.
CError* fillStereoRouting(CAudioPreset& preset)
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

CError* fillProgram(CAudioPreset& preset, const CString& code, const CProgram& program)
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

CError* writeFactoryBank(const CString& code, const CString& output)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    for (const CProgram& program : kPrograms) {
        if (CError* error = fillProgram(*bank.addPreset(), code, program))
            return error;
    }
    return bank.saveFile(output);
}

// An app data list: a u32 that says a bank follows, then the bank; stored as the app data
// file of that name would be.
CError* writeRoutingPresets(const CString& code, const CString& output)
{
    CAudioPresetBank bank;
    bank.name = "Routing";
    CAudioPreset& stereo = *bank.addPreset();
    stereo.name = CString::concat(code, ":Stereo;ST");
    CWriteSeqBuffer list;
    CByteBuffer block;
    CFileWriter file;
    CError* error = fillStereoRouting(stereo);
    if (!error)
        error = list.writeU32(1);
    if (!error)
        error = bank.write(list);
    if (!error)
        error = list.moveTo(block);
    if (!error)
        error = file.open(output, false);
    if (!error)
        error = file.writeCompressedData(block, kAppDataList);
    return error;
}

// The palette data's version 1 and its end mark, the empty name.
CError* writePaletteDefault(const CString& output)
{
    CWriteSeqBuffer data;
    CByteBuffer block;
    CFileWriter file;
    CError* error = data.writeU32(1);
    if (!error)
        error = data.writeString(CString());
    if (!error)
        error = data.moveTo(block);
    if (!error)
        error = file.open(output, false);
    if (!error)
        error = file.writeCompressedData(block, kAppDataRaw);
    return error;
}

int usage()
{
    std::fputs("usage: zelfactorybank [--routing-presets] --code <registry code> --output <file>\n"
               "       zelfactorybank --palette --output <file>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* code = nullptr;
    const char* output = nullptr;
    bool routingPresets = false;
    bool palette = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--routing-presets")
            routingPresets = true;
        else if (arg == "--palette")
            palette = true;
        else if ((arg == "--code" || arg == "--output") && i + 1 < argc)
            (arg == "--code" ? code : output) = argv[++i];
        else
            return usage();
    }
    if (!output || (!palette && (!code || !*code)))
        return usage();

    initModuleGlobals();
    CError* error = palette          ? writePaletteDefault(CString(output))
                    : routingPresets ? writeRoutingPresets(CString(code), CString(output))
                                     : writeFactoryBank(CString(code), CString(output));
    if (error) {
        std::fputs("zelfactorybank: error:\n", stderr);
        for (const CString& line : error->getLines())
            std::fprintf(stderr, "  %s\n", line.toNarrow().text());
        destroyError(error);
        return 1;
    }
    return 0;
}
