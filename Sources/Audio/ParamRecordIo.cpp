#include "Audio/ParamRecordIo.h"

#include "Core/Error.h"
#include "Core/Stream.h"
#include "Core/StringArray.h"

#include <bit>
#include <cstring>

namespace zel {

static_assert(std::endian::native == std::endian::little, "records are written in the machine's byte order");

namespace {

// Doubles per stream call, so that the byte count of one call cannot overflow.
constexpr std::int32_t kDoublesPerCall = 65536;

} // namespace

CError* writeF64(COutputStream& out, double value)
{
    if (CError* error = out.write(&value, 8))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* readStringEntry(CInputStream& in, CStringArray& list)
{
    CString* entry = list.addEmpty();
    if (!entry)
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_readStringEntry_OutOfMemory No memory for a string.");
    if (CError* error = in.readString(*entry))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* readF64(CInputStream& in, double& value)
{
    if (CError* error = in.read(&value, 8))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* writeF64s(COutputStream& out, const double* values, std::int32_t count)
{
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = count - done < kDoublesPerCall ? count - done : kDoublesPerCall;
        if (CError* error = out.write(values + done, n * 8))
            return addError(error, ZEL_HERE);
        done += n;
    }
    return nullptr;
}

CError* readF64s(CInputStream& in, double* values, std::int32_t count)
{
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = count - done < kDoublesPerCall ? count - done : kDoublesPerCall;
        if (CError* error = in.read(values + done, n * 8))
            return addError(error, ZEL_HERE);
        done += n;
    }
    return nullptr;
}

CError* checkRecordRoom(CInputStream& in, std::uint64_t needed)
{
    std::uint64_t limit = kMaxStreamBlock;
    if (auto* positioned = dynamic_cast<CPosStream*>(&in)) {
        std::int64_t position = 0;
        std::int64_t size = 0;
        CError* error = positioned->getPosition(&position);
        if (!error)
            error = positioned->getSize(&size);
        if (error)
            destroyError(error); // cannot tell: the fixed ceiling holds
        else
            limit = size > position ? std::uint64_t(size - position) : 0;
    }
    if (needed <= limit)
        return nullptr;
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CAudioParamRecord_CountTooLarge Record declares %1 bytes, more than the %2 bytes available.",
                    CString::fromInt(std::int64_t(needed > INT64_MAX ? INT64_MAX : needed)),
                    CString::fromInt(std::int64_t(limit)));
}

} // namespace zel
