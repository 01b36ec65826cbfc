#pragma once

// The library's strings, errors and byte buffers in the plain forms that the tests write and
// compare.

#include <cstddef>
#include <cstdint>
#include <string>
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
std::string utf8Of(const CString& text);
// A string of 32-bit characters that reads as the ASCII text.
CString wideOf(const char* text);
// The first message line of an error, or "" for none; the error is consumed.
std::string messageOf(CError* error);

Bytes bytesOf(const CWriteSeqBuffer& buffer);
Bytes bytesOf(const CByteBuffer& block);
// The little-endian 32-bit value at the offset.
std::uint32_t u32At(const Bytes& bytes, std::size_t at);

} // namespace zel::test
