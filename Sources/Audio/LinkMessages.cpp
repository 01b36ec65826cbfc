#include "Audio/LinkMessages.h"

#include "Core/Stream.h"
#include "Core/StringArray.h"

#include <cstring>

namespace zel {

namespace {

constexpr std::uint32_t kStringHeaderSize = 4;

template <typename T>
[[nodiscard]] CError* writeRaw(COutputStream& out, const T& value)
{
    if (CError* error = out.write(&value, std::int32_t(sizeof value)))
        return addError(error, ZEL_HERE);
    return nullptr;
}

template <typename T>
[[nodiscard]] CError* readRaw(CInputStream& in, T& value)
{
    if (CError* error = in.read(&value, std::int32_t(sizeof value)))
        return addError(error, ZEL_HERE);
    return nullptr;
}

} // namespace

// The wire is little-endian and so is the machine: fields go as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

CError* writeLinkField(COutputStream& out, std::uint32_t value) { return writeRaw(out, value); }
CError* writeLinkField(COutputStream& out, std::int32_t value) { return writeRaw(out, value); }
CError* writeLinkField(COutputStream& out, double value) { return writeRaw(out, value); }
CError* writeLinkField(COutputStream& out, bool value) { return writeRaw(out, std::uint32_t(value ? 1 : 0)); }

CError* writeLinkField(COutputStream& out, const CString& value)
{
    if (CError* error = out.writeString(value))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* writeLinkField(COutputStream& out, const char* text)
{
    const std::uint32_t count = std::uint32_t(std::strlen(text));
    if (CError* error = writeRaw(out, count))
        return addError(error, ZEL_HERE);
    if (CError* error = out.write(text, std::int32_t(count)))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* readLinkField(CInputStream& in, std::uint32_t& value) { return readRaw(in, value); }
CError* readLinkField(CInputStream& in, std::int32_t& value) { return readRaw(in, value); }
CError* readLinkField(CInputStream& in, double& value) { return readRaw(in, value); }

CError* readLinkField(CInputStream& in, bool& value)
{
    std::uint32_t word = 0;
    if (CError* error = readRaw(in, word))
        return addError(error, ZEL_HERE);
    value = word != 0;
    return nullptr;
}

CError* readLinkField(CInputStream& in, CString& value)
{
    if (CError* error = in.readString(value))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* readLinkCount(CInputStream& in, std::uint32_t& count, std::uint32_t minItemBytes)
{
    if (CError* error = readRaw(in, count))
        return addError(error, ZEL_HERE);
    const std::int64_t left = in.bytesLeft();
    const std::uint64_t needed = std::uint64_t(count) * minItemBytes;
    if (left >= 0 && needed > std::uint64_t(left))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_LinkMessages_readLinkCount_TooLarge Count %1 needs at least %2 bytes, but only %3 are left.",
                        CString::fromInt(std::int64_t(count)), CString::fromInt(std::int64_t(needed)),
                        CString::fromInt(left));
    return nullptr;
}

CError* writeLinkStrings(COutputStream& out, const CStringArray& strings)
{
    if (CError* error = writeLinkField(out, std::uint32_t(strings.count())))
        return addError(error, ZEL_HERE);
    for (const CString& text : strings) {
        if (CError* error = writeLinkField(out, text))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

CError* readLinkStrings(CInputStream& in, CStringArray& strings)
{
    strings.clear();
    std::uint32_t count = 0;
    if (CError* error = readLinkCount(in, count, kStringHeaderSize))
        return addError(error, ZEL_HERE);
    // The list grows only with what was really read, so a damaged count cannot ask for memory.
    for (std::uint32_t i = 0; i < count; ++i) {
        CString* entry = strings.addEmpty();
        if (!entry)
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_readLinkStrings_OutOfMemory No memory for a string.");
        if (CError* error = readLinkField(in, *entry))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
