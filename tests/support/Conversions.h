#pragma once

// The library's strings, errors and byte buffers in the plain forms that the tests write and
// compare.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {
class CByteBuffer;
class CError;
class CString;
class CWriteSeqBuffer;
} // namespace zel

namespace zel::test {

using Bytes = std::vector<std::uint8_t>;

std::string str(const CString& text);
// A block's bytes as they are.
std::string str(const CByteBuffer& block);
std::string utf8Of(const CString& text);
// A string of 32-bit characters that reads as the ASCII text.
CString wideOf(const char* text);
// The first message line of an error, or "" for none; the error is consumed.
std::string messageOf(CError* error);
// The entries of an error, its message and its trace, as UTF-8 texts.
std::vector<std::string> entriesOf(const CError& error);
// The entries of a map of texts or blocks by name (build information, a preset's data) as
// "key=value" texts, in the map's order.
template <typename Map>
std::vector<std::string> entriesOf(const Map& map)
{
    std::vector<std::string> texts;
    for (const auto& entry : map)
        texts.push_back(str(entry.key) + "=" + str(entry.value));
    return texts;
}

Bytes bytesOf(const CWriteSeqBuffer& buffer);
Bytes bytesOf(const CByteBuffer& block);
Bytes bytesOf(std::string_view text);
// The 16-bit units' bytes, in the machine's order.
Bytes bytesOf(std::u16string_view units);
// The little-endian 32-bit value at the offset.
std::uint32_t u32At(const Bytes& bytes, std::size_t at);

} // namespace zel::test
