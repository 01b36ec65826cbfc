#include "plinkar-render-host.h"

#include <algorithm>
#include <cstring>

namespace plinkar {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u < 0xE000; }

// The code point starting at bytes[i] and its length; kReplacement with length 1 for a
// malformed, overlong or surrogate sequence.
char32_t decodeUtf8(const std::string& bytes, std::size_t i, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return i + k < bytes.size() ? std::uint8_t(bytes[i + k]) : 0; };
    const std::uint8_t lead = byte(0);
    length = 1;
    int extra;
    char32_t c;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(std::size_t(k)) & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (byte(std::size_t(k)) & 0x3F);
    }
    static constexpr char32_t kSmallest[4] = { 0, 0x80, 0x800, 0x10000 };
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return kReplacement;
    length = std::size_t(extra) + 1;
    return c;
}

} // namespace

std::string toUtf8(const char16* units, std::size_t capacity)
{
    std::string out;
    for (std::size_t i = 0; i < capacity && units[i]; ++i) {
        const char32_t u = units[i];
        if (isHighSurrogate(u) && i + 1 < capacity && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, isHighSurrogate(u) || isLowSurrogate(u) ? kReplacement : u);
        }
    }
    return out;
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length;
        const char32_t c = decodeUtf8(text, i, length);
        i += length;
        if (c < 0x10000) {
            out += char16(c);
        } else {
            out += char16(0xD800 + ((c - 0x10000) >> 10));
            out += char16(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// --- Host application

tresult CHostApplication::getName(String128 name)
{
    const std::u16string text = u"plinkar-render";
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    return kResultOk;
}

tresult CHostApplication::createInstance(TUID, TUID, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kResultFalse;
}

// --- Parameter changes

tresult CParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= int32(points.size()))
        return kInvalidArgument;
    sampleOffset = points[std::size_t(index)].offset;
    value = points[std::size_t(index)].value;
    return kResultOk;
}

// Points stay ordered by offset; a point at an offset already present replaces it.
tresult CParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    auto at = std::lower_bound(points.begin(), points.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.offset < offset; });
    if (at != points.end() && at->offset == sampleOffset)
        at->value = value;
    else
        at = points.insert(at, Point { sampleOffset, value });
    index = int32(at - points.begin());
    return kResultOk;
}

CParameterChanges::~CParameterChanges() { clear(); }

IParamValueQueue* CParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < int32(queues.size()) ? queues[std::size_t(index)] : nullptr;
}

IParamValueQueue* CParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]->getParameterId() == id) {
            index = int32(i);
            return queues[i];
        }
    }
    index = int32(queues.size());
    queues.push_back(new CParamValueQueue(id));
    return queues.back();
}

void CParameterChanges::clear()
{
    for (CParamValueQueue* queue : queues)
        delete queue;
    queues.clear();
}

// --- Memory stream

tresult CMemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    const std::size_t available = position < bytes.size() ? bytes.size() - position : 0;
    const std::size_t n = std::min(available, std::size_t(numBytes));
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead)
        *numBytesRead = int32(n);
    return kResultOk;
}

tresult CMemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    const std::size_t n = std::size_t(numBytes);
    if (bytes.size() < position + n)
        bytes.resize(position + n);
    if (n > 0)
        std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult CMemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base;
    switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = int64(position); break;
    case kIBSeekEnd: base = int64(bytes.size()); break;
    default: return kInvalidArgument;
    }
    // Within the bytes there are: a state stream has nothing past its end.
    if (pos < -base || pos > int64(bytes.size()) - base)
        return kInvalidArgument;
    position = std::size_t(base + pos);
    if (result)
        *result = int64(position);
    return kResultOk;
}

tresult CMemoryStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = int64(position);
    return kResultOk;
}

} // namespace plinkar
