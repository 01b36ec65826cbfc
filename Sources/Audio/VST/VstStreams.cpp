#include "Audio/VST/VstStreams.h"

#include "Core/Error.h"
#include "Core/String.h"

namespace zel {

CError* CInputStreamVST::read(void* buffer, std::int32_t count)
{
    if (count <= 0)
        return nullptr;
    vst::int32 got = 0;
    const vst::tresult result = stream.read(buffer, count, &got);
    if (result != vst::kResultOk || got != count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStreamVST_read_ShortRead Unable to read %1 bytes from the host stream (got %2, "
                        "result %3).",
                        CString::fromInt(count), CString::fromInt(got), CString::fromInt(result));
    return nullptr;
}

CError* CInputStreamVST::read(void* buffer, std::int32_t* count)
{
    if (*count <= 0) {
        *count = 0;
        return nullptr;
    }
    vst::int32 got = 0;
    const vst::tresult result = stream.read(buffer, *count, &got);
    if (result != vst::kResultOk || got < 0 || got > *count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStreamVST_read_ReadError Unable to read from the host stream (result %1).",
                        CString::fromInt(result));
    *count = got;
    return nullptr;
}

CError* COutputStreamVST::write(const void* data, std::int32_t count)
{
    if (count <= 0)
        return nullptr;
    vst::int32 written = 0;
    // The interface takes a non-const buffer but only reads it.
    const vst::tresult result = stream.write(const_cast<void*>(data), count, &written);
    if (result != vst::kResultOk || written != count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStreamVST_write_WriteError Unable to write %1 bytes to the host stream (wrote "
                        "%2, result %3).",
                        CString::fromInt(count), CString::fromInt(written), CString::fromInt(result));
    return nullptr;
}

} // namespace zel
