#include "Platform/PlatformClipboard.h"

#include "Platform/Platform.h"

#include <utility>

namespace zel {

namespace {

// Each known type with the more general type it is a kind of.
struct TypeParent {
    const char* type;
    const char* parent;
};
constexpr TypeParent typeParents[] = {
    { kClipboardUtf16Text, kClipboardPlainText },
    { "public.utf16-external-plain-text", kClipboardPlainText },
    { kClipboardUtf8Text, kClipboardPlainText },
    { kClipboardPlainText, "public.text" },
};

const char* parentOf(const CString& type)
{
    for (const TypeParent& entry : typeParents)
        if (type == entry.type)
            return entry.parent;
    return nullptr;
}

} // namespace

bool clipboardTypeConformsTo(const CString& type, const char* kind)
{
    CString t = type;
    for (;;) {
        if (t == kind)
            return true;
        const char* parent = parentOf(t);
        if (!parent)
            return false;
        t = parent;
    }
}

CPlatformClipboard& CPlatformClipboard::general() noexcept { return CPlatform::get().clipboard(); }

std::int32_t CMemoryClipboard::itemCount() const
{
    CSpinLockGuard guard(lock);
    return items.count();
}

bool CMemoryClipboard::getFlavorTypes(std::int32_t item, CStringArray& out) const
{
    out.clear();
    CSpinLockGuard guard(lock);
    if (item < 0 || item >= items.count())
        return false;
    for (const Flavor& flavor : items[item].flavors)
        if (!out.add(flavor.type))
            return false;
    return true;
}

const CMemoryClipboard::Flavor* CMemoryClipboard::findFlavor(std::int32_t item, const CString& type) const
{
    if (item < 0 || item >= items.count())
        return nullptr;
    for (const Flavor& flavor : items[item].flavors)
        if (flavor.type == type)
            return &flavor;
    return nullptr;
}

bool CMemoryClipboard::copyFlavorData(std::int32_t item, const CString& type, CByteBuffer& out) const
{
    CSpinLockGuard guard(lock);
    const Flavor* flavor = findFlavor(item, type);
    if (!flavor)
        return false;
    return out.assign(flavor->data.getData(), flavor->data.getSize());
}

void CMemoryClipboard::clear()
{
    CSpinLockGuard guard(lock);
    items.clear();
}

bool CMemoryClipboard::putFlavor(std::uint64_t itemId, const CString& type, const void* bytes, std::uint32_t count)
{
    CByteBuffer data;
    if (!data.assign(bytes, count))
        return false;

    CSpinLockGuard guard(lock);
    Item* item = nullptr;
    for (Item& candidate : items)
        if (candidate.id == itemId)
            item = &candidate;
    if (!item) {
        item = items.add();
        if (!item)
            return false;
        item->id = itemId;
    }
    for (Flavor& flavor : item->flavors) {
        if (flavor.type == type) {
            flavor.data = std::move(data);
            return true;
        }
    }
    Flavor* flavor = item->flavors.add();
    if (!flavor)
        return false;
    flavor->type = type;
    flavor->data = std::move(data);
    return true;
}

} // namespace zel
