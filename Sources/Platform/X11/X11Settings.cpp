/*
 * Parses the bytes of the XSETTINGS property into CX11Settings: a byte-order byte and a header,
 * then `count` records, each with a type, a name and a serial, of which only the two double-click
 * integers are kept. CSettingsReader holds the cursor and the byte order, and each of its reads
 * fails rather than pass the end. Any failure returns false before out is written.
 */
#include "Platform/X11/X11Settings.h"

#include <string_view>

namespace zel {

namespace {

// Reads the settings stream with bounds checks at every step.
class CSettingsReader {
public:
    CSettingsReader(const std::uint8_t* data, std::size_t size) noexcept : data(data), size(size) {}

    bool setOrder() noexcept
    {
        // Only 0 (least significant byte first) or 1 (most significant byte first) is valid;
        // skip(4) passes that byte and three unused ones.
        if (size < 1 || data[0] > 1)
            return false;
        msbFirst = data[0] == 1;
        return skip(4);
    }
    bool skip(std::size_t n) noexcept
    {
        // Compared as n > size - at rather than at + n > size: at never exceeds size, and the sum
        // could overflow.
        if (n > size - at)
            return false;
        at += n;
        return true;
    }
    // Fields are padded to 4 bytes, so a name of 5 bytes skips 5 + 3 and one of 8 bytes skips 8 +
    // 0.
    bool skipPadded(std::size_t n) noexcept { return skip(n) && skip((4 - n % 4) % 4); }
    bool u8(std::uint8_t& v) noexcept
    {
        if (size - at < 1)
            return false;
        v = data[at++];
        return true;
    }
    bool u16(std::uint16_t& v) noexcept
    {
        if (size - at < 2)
            return false;
        v = msbFirst ? std::uint16_t(data[at] << 8 | data[at + 1]) : std::uint16_t(data[at + 1] << 8 | data[at]);
        at += 2;
        return true;
    }
    bool u32(std::uint32_t& v) noexcept
    {
        if (size - at < 4)
            return false;
        const std::uint8_t* p = data + at;
        v = msbFirst ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        at += 4;
        return true;
    }
    const char* here() const noexcept { return reinterpret_cast<const char*>(data + at); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool msbFirst = false;
};

enum : std::uint8_t { kSettingInteger = 0, kSettingString = 1, kSettingColor = 2 };

} // namespace

bool parseXSettings(const std::uint8_t* data, std::size_t size, CX11Settings& out) noexcept
{
    CSettingsReader reader(data, size);
    // Works on a copy so that out stays unchanged when a later record is malformed.
    CX11Settings found = out;
    std::uint32_t serial = 0;
    std::uint32_t count = 0;
    if (!data || !reader.setOrder() || !reader.u32(serial) || !reader.u32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        std::uint16_t nameLength = 0;
        if (!reader.u8(type) || !reader.skip(1) || !reader.u16(nameLength))
            return false;
        const char* nameStart = reader.here();
        if (!reader.skipPadded(nameLength) || !reader.u32(serial))
            return false;
        const std::string_view settingName(nameStart, nameLength);
        switch (type) {
        case kSettingInteger: {
            std::uint32_t value = 0;
            if (!reader.u32(value))
                return false;
            if (settingName == "Net/DoubleClickTime")
                found.doubleClickTimeMs = std::int32_t(value);
            else if (settingName == "Net/DoubleClickDistance")
                found.doubleClickDistance = std::int32_t(value);
            break;
        }
        case kSettingString: {
            std::uint32_t length = 0;
            if (!reader.u32(length) || !reader.skipPadded(length))
                return false;
            break;
        }
        case kSettingColor:
            if (!reader.skip(8))
                return false;
            break;
        // A record of unknown type has no known size, so the records after it cannot be found.
        default: return false;
        }
    }
    out = found;
    return true;
}

} // namespace zel
