/*
 * Implements the owned, id-keyed table of a parameter's string and raw items and its stream
 * format. Each item kind clones and streams only its own body. CAudioParamData writes the count,
 * id and type around those bodies; on load it builds the kind that the type word names before that
 * item reads its body. Every add goes through addItem, which claims last id + 1 through store, so
 * a failed insertion uses up no id. A process-wide empty buffer, created and destroyed with the
 * module globals, backs getRaw when no raw item matches.
 */
#include "Audio/AudioParamData.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/ModuleInit.h"
#include "Core/Stream.h"

#include <utility>

namespace zel {

namespace {

// Kept as a process global so that getRaw can return a reference, not a temporary, when the id
// names no raw item.
CProcessGlobal<CByteBuffer> emptyRawStore;

void createEmptyRawData() { emptyRawStore.create(); }
void destroyEmptyRawData() noexcept { emptyRawStore.destroy(); }

} // namespace

// emptyRawData reads this global, so it depends on this registration having created it.
ZEL_MODULE_GLOBAL(emptyRawDataGlobal, 23, createEmptyRawData, destroyEmptyRawData);

const CByteBuffer& emptyRawData() noexcept { return emptyRawStore.get(); }

// --- Items

CAudioParamDataItem* CAudioParamDataItemString::clone() const { return new CAudioParamDataItemString(text); }

CError* CAudioParamDataItemString::save(COutputStream& out) const
{
    if (CError* error = out.writeString(text))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamDataItemString::load(CInputStream& in)
{
    if (CError* error = in.readString(text))
        return addError(error, ZEL_HERE);
    if (text == " ")
        text.assign("");
    return nullptr;
}

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    CAudioParamDataItemRaw* copy = new CAudioParamDataItemRaw();
    // A clone whose bytes could not be copied is deleted and reported as null; addItem then
    // returns 0, and assign leaves that id out.
    if (copy && !copy->bytes.assign(bytes.getData(), bytes.getSize())) {
        delete copy;
        return nullptr;
    }
    return copy;
}

CError* CAudioParamDataItemRaw::save(COutputStream& out) const
{
    if (CError* error = out.writeRawBlock(bytes))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamDataItemRaw::load(CInputStream& in)
{
    if (CError* error = in.readRawBlock(bytes))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// --- The collection

bool CAudioParamData::store(std::int32_t id, CAudioParamDataItem* item)
{
    // For a duplicate id, findOrInsert yields the existing entry, whose old item is deleted and
    // replaced. A null slot means the map could not allocate a node.
    auto* slot = items.findOrInsert(id);
    if (!slot) {
        delete item;
        return false;
    }
    delete slot->value.item;
    slot->value.item = item;
    return true;
}

std::uint32_t CAudioParamData::addItem(CAudioParamDataItem* item)
{
    // The item is stored first and lastId advances only on success, so a failed add leaves the
    // counter unchanged. For example, with lastId 4 the item goes under 5, and 5 is returned.
    if (!item || !store(std::int32_t(lastId + 1), item))
        return 0;
    return ++lastId;
}

std::uint32_t CAudioParamData::addString(const CString& text)
{
    // A longer text could be set but never read back: states and presets refuse it.
    return addItem(new CAudioParamDataItemString(text.utf8Prefix(std::uint32_t(kMaxStreamString))));
}

std::uint32_t CAudioParamData::addRaw(const CByteBuffer& bytes)
{
    CByteBuffer copy;
    // A copy that could not get its storage would hold a different value: refuse it.
    if (!copy.assign(bytes.getData(), bytes.getSize()))
        return 0;
    // Hands the private copy to the moving overload, so both raw adds end in the same addItem
    // path.
    return addRaw(static_cast<CByteBuffer&&>(copy));
}

std::uint32_t CAudioParamData::addRaw(CByteBuffer&& bytes)
{
    return addItem(new CAudioParamDataItemRaw(static_cast<CByteBuffer&&>(bytes)));
}

std::uint32_t CAudioParamData::addRaw() { return addItem(new CAudioParamDataItemRaw()); }

std::uint32_t CAudioParamData::copyItem(std::int32_t id, const CAudioParamData& source)
{
    const CAudioParamDataItem* item = source.findItem(id);
    // The clone, not the source's item, is stored, so the two collections never share an item. The
    // new id is last id + 1 here and can differ from id.
    return item ? addItem(item->clone()) : 0;
}

const CAudioParamDataItem* CAudioParamData::findItem(std::int32_t id) const
{
    const auto* node = items.find(id);
    return node ? node->value.item : nullptr;
}

const CString& CAudioParamData::getString(std::int32_t id) const
{
    const CAudioParamDataItem* item = findItem(id);
    if (!item || item->getType() != CAudioParamDataItem::kString)
        return emptyString;
    return static_cast<const CAudioParamDataItemString*>(item)->getText();
}

const CByteBuffer& CAudioParamData::getRaw(std::int32_t id) const
{
    const CAudioParamDataItem* item = findItem(id);
    if (!item || item->getType() != CAudioParamDataItem::kRaw)
        return emptyRawData();
    return static_cast<const CAudioParamDataItemRaw*>(item)->getBytes();
}

void CAudioParamData::removeItem(std::int32_t id) { items.erase(id); }

void CAudioParamData::clear()
{
    items.clear();
    lastId = 0;
}

void CAudioParamData::assign(const CAudioParamData& source)
{
    // Assigning to itself would clear the very items it is about to copy, so it returns early.
    if (&source == this)
        return;
    items.clear();
    // The counter is taken from the source, not recomputed from the ids copied. Ids that the
    // source used and removed therefore stay unused here too.
    lastId = source.lastId;
    for (const auto& node : source.items) {
        if (CAudioParamDataItem* copy = node.value.item ? node.value.item->clone() : nullptr)
            (void)store(node.key, copy); // without memory left out, as an item that fails to clone
    }
}

void CAudioParamData::swap(CAudioParamData& other) noexcept
{
    std::swap(lastId, other.lastId);
    // The maps are traded by three moves through a temporary, because COwnedItem deletes copying
    // and so the map can only be moved.
    CTreeMap<std::int32_t, COwnedItem> held(static_cast<CTreeMap<std::int32_t, COwnedItem>&&>(items));
    items = static_cast<CTreeMap<std::int32_t, COwnedItem>&&>(other.items);
    other.items = static_cast<CTreeMap<std::int32_t, COwnedItem>&&>(held);
}

CError* CAudioParamData::save(COutputStream& out) const
{
    // The count comes first so that load knows how many id, type and body entries follow. Two
    // items, for example, write 2 and then id, type and body twice.
    if (CError* error = out.writeU32(std::uint32_t(items.count())))
        return addError(error, ZEL_HERE);
    for (const auto& node : items) {
        // Dereferenced without a check because every caller of store passes a pointer it has
        // already tested for null.
        const CAudioParamDataItem& item = *node.value.item;
        CError* error = out.writeU32(std::uint32_t(node.key));
        if (!error)
            error = out.writeU32(std::uint32_t(item.getType()));
        if (!error)
            error = item.save(out);
        if (error)
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CAudioParamData::load(CInputStream& in)
{
    // Clearing resets lastId to 0; it then becomes the largest id read, so later adds continue
    // above every loaded id.
    clear();
    std::uint32_t field = 0;
    if (CError* error = in.readU32(field))
        return addError(error, ZEL_HERE);
    for (std::int32_t left = std::int32_t(field); left > 0; --left) {
        std::uint32_t id = 0;
        std::uint32_t type = 0;
        CError* error = in.readU32(id);
        if (!error)
            error = in.readU32(type);
        if (error)
            return addError(error, ZEL_HERE);
        // Compared as signed, in the same order as the map's int32 keys. For example, ids 3, 7 and
        // 5 leave lastId at 7.
        if (std::int32_t(id) > std::int32_t(lastId))
            lastId = id;

        CAudioParamDataItem* item = nullptr;
        // The type word selects which empty item is created. Any other value ends the load with an
        // error and keeps the items read so far.
        if (type == std::uint32_t(CAudioParamDataItem::kRaw))
            item = new CAudioParamDataItemRaw();
        else if (type == std::uint32_t(CAudioParamDataItem::kString))
            item = new CAudioParamDataItemString();
        else
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                            CString::fromInt(std::int64_t(type)));
        // The item is stored before its body is read, so on a body error it stays in the table
        // holding whatever its load left in it.
        if (!item || !store(std::int32_t(id), item))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioParamData_load_OutOfMemory Not enough memory for a data item.");
        if (CError* error = item->load(in))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
