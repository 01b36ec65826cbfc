#include "support/Conversions.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Core/WriteSeqBuffer.h"

namespace zel::test {

std::string str(const CString& text)
{
    const CString narrow = text.toNarrow();
    return std::string(narrow.text(), narrow.length());
}

std::string str(const CByteBuffer& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getSize());
}

std::string utf8Of(const CString& text)
{
    const CByteBuffer bytes = text.toUtf8();
    return bytes.getSize() ? std::string(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize() - 1) : "";
}

CString wideOf(const char* text)
{
    CString wide(text);
    (void)wide.widen(std::int32_t(wide.length())); // empty without memory, as CString gives
    return wide;
}

std::string messageOf(CError* error)
{
    if (!error)
        return "";
    std::string text = str(error->getLines()[0]);
    destroyError(error);
    return text;
}

std::vector<std::string> entriesOf(const CError& error)
{
    std::vector<std::string> texts;
    for (const CString& line : error.getLines())
        texts.push_back(utf8Of(line));
    return texts;
}

Bytes bytesOf(const CWriteSeqBuffer& buffer)
{
    Bytes bytes(buffer.getSize());
    buffer.copyTo(bytes.data());
    return bytes;
}

Bytes bytesOf(const CByteBuffer& block) { return Bytes(block.getData(), block.getData() + block.getSize()); }

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes bytesOf(std::u16string_view units)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(units.data());
    return Bytes(bytes, bytes + units.size() * sizeof(char16_t));
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
        | std::uint32_t(bytes[at + 3]) << 24;
}

} // namespace zel::test
