#include "Platform/Clipboard.h"

#include "Core/ByteBuffer.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Platform/PlatformClipboard.h"

#include <cstring>

namespace zel {

namespace {

enum class TextFlavor { None, Utf16, Utf8, Plain };

TextFlavor classify(const CString& type)
{
    if (clipboardTypeConformsTo(type, kClipboardUtf16Text))
        return TextFlavor::Utf16;
    if (clipboardTypeConformsTo(type, kClipboardUtf8Text))
        return TextFlavor::Utf8;
    if (clipboardTypeConformsTo(type, kClipboardPlainText))
        return TextFlavor::Plain;
    return TextFlavor::None;
}

// One character per 16-bit unit in machine order, surrogates kept apart; an odd last byte
// is ignored. out stays 8-bit until a unit needs more.
void appendUtf16(CString& out, const CByteBuffer& data)
{
    const std::uint32_t units = data.getSize() / 2;
    const std::uint8_t* bytes = data.getData();
    out.resize(units, false);
    std::uint32_t i = 0;
    if (!out.isWide()) {
        char* narrow = static_cast<char*>(out.data());
        for (; i < units; ++i) {
            std::uint16_t unit;
            std::memcpy(&unit, bytes + 2 * i, 2);
            if (unit >= 256)
                break;
            narrow[i] = char(unit);
        }
        if (i == units)
            return;
        // Without memory the text is the empty string, as a string made without memory is.
        if (!out.widen(std::int32_t(i)))
            return;
    }
    auto* wide = static_cast<std::uint32_t*>(out.data());
    for (; i < units; ++i) {
        std::uint16_t unit;
        std::memcpy(&unit, bytes + 2 * i, 2);
        wide[i] = unit;
    }
}

void assignPlain(CString& out, const CByteBuffer& data)
{
    out = CString();
    std::memcpy(out.resize(data.getSize(), false), data.getData(), data.getSize());
}

} // namespace

void getClipboardText(CString& out) { readClipboardText(CPlatformClipboard::general(), out); }

void readClipboardText(const CPlatformClipboard& clipboard, CString& out)
{
    out.resize(0, true);
    const std::int32_t items = clipboard.itemCount();
    CStringArray types;
    for (std::int32_t item = 0; item < items; ++item) {
        if (!clipboard.getFlavorTypes(item, types))
            continue;
        for (const CString& type : types) {
            const TextFlavor flavor = classify(type);
            CByteBuffer data;
            if (flavor == TextFlavor::None || !clipboard.copyFlavorData(item, type, data))
                continue;
            switch (flavor) {
            case TextFlavor::Utf16: appendUtf16(out, data); break;
            case TextFlavor::Utf8: out.fromUtf8(data.getData(), data.getSize()); break;
            case TextFlavor::Plain: assignPlain(out, data); break;
            case TextFlavor::None: break;
            }
            return;
        }
    }
}

void setClipboardText(const CString& text)
{
    CPlatformClipboard& clipboard = CPlatformClipboard::general();
    clipboard.clear();
    const CByteBuffer utf8 = text.toUtf8();
    // The encoding counts its terminating zero byte; the clipboard item does not carry it.
    const std::uint32_t count = utf8.getSize() ? utf8.getSize() - 1 : 0;
    clipboard.putFlavor(1, kClipboardUtf8Text, utf8.getData(), count);
}

} // namespace zel
