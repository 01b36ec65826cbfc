#pragma once

// Basic types, result codes and identifiers of the VST3 binary interface as it stands on
// Linux x86-64. This file, the Vst*Interfaces.h files and VstObject.h use the standard
// library only, so that a host can be built on them without the framework.

#include <cstdint>
#include <cstring>

namespace zel::vst {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

// A boolean on the interface is one byte; any nonzero value means true.
using TBool = std::uint8_t;
using char8 = char;
// UTF-16 code unit in native byte order (never wchar_t, which is 4 bytes here).
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char8*; // zero-terminated ASCII identifier

using tresult = std::int32_t;

using ParamID = std::uint32_t;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = std::int64_t;
using TQuarterNotes = double;
using SpeakerArrangement = std::uint64_t;
using Speaker = std::uint64_t;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;

// Result codes without COM compatibility (Linux and macOS builds).
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// A 16-byte class or interface identifier. On the interface it travels as a pointer to its
// bytes (TUID); compare it bytewise, never as text.
using TUID = char[16];

struct Uid {
    char bytes[16];

    const char* data() const noexcept { return bytes; }
    bool operator==(const Uid& other) const noexcept { return std::memcmp(bytes, other.bytes, 16) == 0; }
};

// The identifier written as four 32-bit numbers, stored the non-Windows way: each number
// big-endian, in order.
constexpr Uid makeUid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4) noexcept
{
    Uid uid {};
    const std::uint32_t words[4] = { l1, l2, l3, l4 };
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            uid.bytes[w * 4 + b] = char(std::uint8_t(words[w] >> (24 - 8 * b)));
    return uid;
}

inline bool uidEquals(const char* bytes, const Uid& uid) noexcept
{
    return bytes && std::memcmp(bytes, uid.bytes, 16) == 0;
}

} // namespace zel::vst
