/*
 * Adapts a host IBStream to the framework's input and output streams. Both reads go through
 * readSome, which keeps calling the host until the count is met, a call delivers nothing, or the
 * host reports a failure. The fixed-count read fails on any shortfall. The variable read reports
 * how many bytes arrived. Each failure becomes an error that carries the byte counts and the
 * host's result code.
 */
#include "Audio/VST/VstStreams.h"

#include "Core/Error.h"
#include "Core/String.h"

namespace zel {

vst::tresult CInputStreamVST::readSome(char* buffer, std::int32_t count, std::int32_t& got)
{
    // A host stream may hand over fewer bytes than asked on each call: read on until the
    // count is reached, the stream ends (a call that delivers nothing) or it fails.
    got = 0;
    while (got < count) {
        vst::int32 part = 0;
        const vst::tresult result = stream.read(buffer + got, count - got, &part);
        // A call that reports success but delivers a part below zero or above the room left would
        // push got outside 0..count, so it is reported as kInternalError instead.
        if (result != vst::kResultOk || part < 0 || part > count - got)
            return result != vst::kResultOk ? result : vst::kInternalError;
        // A call that delivers zero bytes marks the end of the stream; got keeps what arrived so
        // far.
        if (part == 0)
            break;
        got += part;
    }
    return vst::kResultOk;
}

CError* CInputStreamVST::read(void* buffer, std::int32_t count)
{
    if (count <= 0)
        return nullptr;
    std::int32_t got = 0;
    const vst::tresult result = readSome(static_cast<char*>(buffer), count, got);
    // Example: a count of 16 on a stream that ends after 10 bytes returns kResultOk with got 10,
    // so the error reports 16, 10 and 0.
    if (result != vst::kResultOk || got != count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CInputStreamVST_read_ShortRead Unable to read %1 bytes from the host stream (got %2, "
                        "result %3).",
                        CString::fromInt(count), CString::fromInt(got), CString::fromInt(result));
    return nullptr;
}

CError* CInputStreamVST::read(void* buffer, std::int32_t* count)
{
    // The count is read and written: a request of zero or less reads nothing and reports 0.
    if (*count <= 0) {
        *count = 0;
        return nullptr;
    }
    std::int32_t got = 0;
    const vst::tresult result = readSome(static_cast<char*>(buffer), *count, got);
    if (result != vst::kResultOk)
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
    // A partial write fails just as a host error does, since the written count must equal count.
    if (result != vst::kResultOk || written != count)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_COutputStreamVST_write_WriteError Unable to write %1 bytes to the host stream (wrote "
                        "%2, result %3).",
                        CString::fromInt(count), CString::fromInt(written), CString::fromInt(result));
    return nullptr;
}

} // namespace zel
