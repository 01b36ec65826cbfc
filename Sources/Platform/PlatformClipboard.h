#pragma once

#include "Core/Array.h"
#include "Core/ByteBuffer.h"
#include "Core/SpinLock.h"
#include "Core/String.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

// Type identifiers of the text flavours.
inline constexpr const char* kClipboardUtf16Text = "public.utf16-plain-text";
inline constexpr const char* kClipboardUtf8Text = "public.utf8-plain-text";
inline constexpr const char* kClipboardPlainText = "public.plain-text";

// Whether a flavour of the given type may be read as `kind`: the same type, or one of its
// more specific forms (every text encoding is a kind of plain text).
bool clipboardTypeConformsTo(const CString& type, const char* kind);

// The general clipboard of the session: a list of items, each offering its contents in one
// or more flavours (a type identifier and bytes), most preferred first. Each platform back
// end installs its own store; general() answers the installed one's.
class CPlatformClipboard {
public:
    virtual ~CPlatformClipboard() = default;

    // The clipboard of the installed platform back end (CPlatform::clipboard()).
    static CPlatformClipboard& general() noexcept;

    virtual std::int32_t itemCount() const = 0;
    // The flavour types of the item at index (0 to itemCount() - 1) into out (cleared
    // first), in preference order; false when there is no such item.
    [[nodiscard]] virtual bool getFlavorTypes(std::int32_t item, CStringArray& out) const = 0;
    // A copy of the item's bytes of that flavour; false when it has no such flavour.
    [[nodiscard]] virtual bool copyFlavorData(std::int32_t item, const CString& type, CByteBuffer& out) const = 0;

    // Empties the clipboard.
    virtual void clear() = 0;
    // Adds a flavour to the item with that identifier, appending the item when it is new;
    // a flavour of the same type is replaced. False when memory is exhausted.
    virtual bool putFlavor(std::uint64_t itemId, const CString& type, const void* bytes, std::uint32_t count) = 0;
};

// A clipboard kept inside the process: what a headless host and the tests use, and what
// the X11 back end offers while it owns the selection. Every call is safe from any thread.
class CMemoryClipboard final : public CPlatformClipboard {
public:
    std::int32_t itemCount() const override;
    [[nodiscard]] bool getFlavorTypes(std::int32_t item, CStringArray& out) const override;
    [[nodiscard]] bool copyFlavorData(std::int32_t item, const CString& type, CByteBuffer& out) const override;
    void clear() override;
    bool putFlavor(std::uint64_t itemId, const CString& type, const void* bytes, std::uint32_t count) override;

private:
    struct Flavor {
        CString type;
        CByteBuffer data;
    };
    struct Item {
        std::uint64_t id = 0;
        CPtrArray<Flavor> flavors;
    };

    const Flavor* findFlavor(std::int32_t item, const CString& type) const;

    mutable CSpinLock lock;
    CPtrArray<Item> items;
};

} // namespace zel
