// The host state (the current program as one "aprs" preset block) and the program list.

#include "Audio/AudioWrapper.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

namespace zel {

CError* CAudioWrapper::saveState(COutputStream& out)
{
    CWriteSeqBuffer preset;
    if (CError* error = paramRegistry->acquirePreset(false, -1, CAudioParam::kAllGroups, preset))
        return error;
    CByteBuffer contents;
    if (CError* error = preset.moveTo(contents))
        return addError(error, ZEL_HERE);
    if (CError* error = out.writeCompressedData(contents, kPresetBlockTag))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioWrapper::loadState(CInputStream& in)
{
    // The block reader bounds the size and checks the tag, the header check value and the
    // zlib stream; the registry checks the whole preset before it changes anything.
    CByteBuffer contents;
    if (CError* error = in.readCompressedData(contents, kPresetBlockTag))
        return addError(error, ZEL_HERE);
    CMemoryReader preset(contents.getData(), std::int32_t(contents.getSize()));
    if (CError* error = paramRegistry->activatePreset(preset, true, CAudioParam::kAllGroups))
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
