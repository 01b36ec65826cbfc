// The host state (the current program as one "aprs" preset block) and the program list.

#include "Audio/Wrapper/AudioWrapper.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

namespace zel {

namespace {

// In the state's block, after the preset: the tag and the index of the selected program.
// States written before it was added end with the preset, and readers that do not know it
// read the preset alone.
constexpr std::uint32_t kProgramTag = blockTag("prog");

// The selected program that follows the preset in a state's block: -1 when there is none.
[[nodiscard]] CError* readProgramIndex(CInputStream& in, std::int32_t programCount, std::int32_t& program)
{
    program = -1;
    std::uint8_t tag[4] = {};
    std::int32_t got = 4;
    if (CError* error = in.read(tag, &got))
        return addError(error, ZEL_HERE);
    if (got == 0)
        return nullptr;
    std::uint32_t index = 0;
    CError* error = got == 4 ? in.readU32(index) : nullptr;
    // As writeU32 wrote it: low byte first.
    const std::uint32_t found =
        std::uint32_t(tag[0]) | std::uint32_t(tag[1]) << 8 | std::uint32_t(tag[2]) << 16 | std::uint32_t(tag[3]) << 24;
    if (error || got != 4 || found != kProgramTag || index >= std::uint32_t(programCount))
        return addError(error, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_loadState_BadProgram The state's program selection is damaged.");
    program = std::int32_t(index);
    return nullptr;
}

} // namespace

CError* CAudioWrapper::saveState(COutputStream& out)
{
    const std::int32_t program = getCurrentProgram();
    CWriteSeqBuffer block;
    if (CError* error = paramRegistry->acquirePreset(false, -1, CAudioParam::kAllGroups, block))
        return error;
    if (CError* error = block.writeU32(kProgramTag))
        return addError(error, ZEL_HERE);
    if (CError* error = block.writeU32(std::uint32_t(program)))
        return addError(error, ZEL_HERE);
    CByteBuffer contents;
    if (CError* error = block.moveTo(contents))
        return addError(error, ZEL_HERE);
    if (CError* error = out.writeCompressedData(contents, kPresetBlockTag))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioWrapper::loadState(CInputStream& in)
{
    // The block reader bounds the size to what a preset may fill (before inflating anything)
    // and checks the tag, the header check value and the zlib stream; the registry checks the
    // whole preset before it changes anything, the program selection included.
    CByteBuffer contents;
    if (CError* error = in.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize))
        return addError(error, ZEL_HERE);
    CMemoryReader reader(contents.getData(), std::int32_t(contents.getSize()));
    // Here only where the preset ends counts: its entries are kept once the whole state passed.
    CAudioPreset preset;
    const auto keepNone = [](const CString&) { return false; };
    if (CError* error = preset.readKept(reader, paramRegistry->getPresetEntryLimit(), keepNone))
        return addError(error, ZEL_HERE);
    std::int64_t presetSize = 0;
    if (CError* error = reader.getPosition(&presetSize))
        return addError(error, ZEL_HERE);
    std::int32_t program = -1;
    if (CError* error = readProgramIndex(reader, getProgramCount(), program))
        return addError(error, ZEL_HERE);
    CMemoryReader presetReader(contents.getData(), std::int32_t(presetSize));
    // The host restores what it saved: no edit of the user's to undo.
    if (CError* error = paramRegistry->activatePreset(presetReader, true, CAudioParam::kAllGroups, program, this,
                                                      CAudioParamRegistry::CPresetUndo::kNewHistory))
        return addError(error, ZEL_HERE);
    return nullptr;
}

std::int32_t CAudioWrapper::getProgramCount() const { return paramRegistry->getProgramCount(); }

std::int32_t CAudioWrapper::getCurrentProgram() const { return paramRegistry->getCurrentProgram(); }

CString CAudioWrapper::getProgramDisplayName(std::int32_t index) const
{
    CString prefix, name;
    splitPresetName(paramRegistry->getProgramName(index), prefix, name);
    return name;
}

void CAudioWrapper::setCurrentProgram(std::int32_t index) { paramRegistry->setCurrentProgram(index, this); }

} // namespace zel
