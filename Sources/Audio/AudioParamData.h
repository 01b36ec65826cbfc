#pragma once

#include "Core/ByteBuffer.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

// One data item of a string or raw parameter: the value that an element names by id.
class CAudioParamDataItem : public CCheckedObject {
public:
    static constexpr std::int32_t kString = 1;
    static constexpr std::int32_t kRaw = 2;

    // A copy owned by the caller; null when memory is exhausted.
    virtual CAudioParamDataItem* clone() const = 0;
    // Writes or reads the item's body (its type and id belong to the table around it).
    [[nodiscard]] virtual CError* save(COutputStream& out) const = 0;
    [[nodiscard]] virtual CError* load(CInputStream& in) = 0;
    virtual std::int32_t getType() const = 0;
};

class CAudioParamDataItemString final : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& text) : text(text) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CError* save(COutputStream& out) const override;
    // A stored text of exactly one blank reads as the empty text.
    [[nodiscard]] CError* load(CInputStream& in) override;
    std::int32_t getType() const override { return kString; }

    const CString& getText() const noexcept { return text; }

private:
    CString text;
};

class CAudioParamDataItemRaw final : public CAudioParamDataItem {
public:
    CAudioParamDataItemRaw() = default;
    explicit CAudioParamDataItemRaw(CByteBuffer&& bytes) : bytes(static_cast<CByteBuffer&&>(bytes)) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CError* save(COutputStream& out) const override;
    [[nodiscard]] CError* load(CInputStream& in) override;
    std::int32_t getType() const override { return kRaw; }

    const CByteBuffer& getBytes() const noexcept { return bytes; }

private:
    CByteBuffer bytes;
};

// The string and raw items of one parameter's values, keyed by id, in ascending id order.
// Ids are handed out as last id + 1 and never reused until load resets the counter; 0 is
// never handed out, so the operations that return an id return 0 for "no item". The
// collection owns its items. No lock: the parameter's lock guards it.
class CAudioParamData {
public:
    CAudioParamData() noexcept = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;

    // Each add stores a new item under last id + 1 and returns that id (0 when memory is
    // exhausted; nothing is stored then).
    std::uint32_t addString(const CString& text);
    std::uint32_t addRaw(const CByteBuffer& bytes);
    // Takes the buffer's storage; the buffer is left empty.
    std::uint32_t addRaw(CByteBuffer&& bytes);
    std::uint32_t addRaw();
    // A clone of the source's item of that id, stored under last id + 1; 0 when the source
    // holds no such item (a record naming an id its table lacks) or memory is exhausted.
    std::uint32_t copyItem(std::int32_t id, const CAudioParamData& source);

    // The text or bytes of the item; the shared empty string or buffer when there is no such
    // item or it is of the other kind.
    const CString& getString(std::int32_t id) const;
    const CByteBuffer& getRaw(std::int32_t id) const;
    const CAudioParamDataItem* findItem(std::int32_t id) const;

    // Deletes the item, if any; the last id stays.
    void removeItem(std::int32_t id);
    // Deletes every item and resets the counter, so that ids restart at 1.
    void clear();
    // Becomes a copy of source: its last id and a clone of every item under the same id.
    void assign(const CAudioParamData& source);
    // Trades contents with other.
    void swap(CAudioParamData& other) noexcept;

    // The data item table: u32 count, then per item u32 id, u32 type and the item's body.
    [[nodiscard]] CError* save(COutputStream& out) const;
    // Replaces the contents with a table read from the stream. The old contents are gone even
    // when the read fails; the items read before the failure stay.
    [[nodiscard]] CError* load(CInputStream& in);

    std::uint32_t getLastId() const noexcept { return lastId; }
    std::int32_t getCount() const noexcept { return items.count(); }

private:
    // The map's value: owns its item.
    struct COwnedItem {
        COwnedItem() noexcept = default;
        COwnedItem(const COwnedItem&) = delete;
        COwnedItem& operator=(const COwnedItem&) = delete;
        ~COwnedItem() { delete item; }

        CAudioParamDataItem* item = nullptr;
    };

    // Stores the item under id, deleting one stored there before. False when memory for the
    // entry ran out: the item is deleted, as the collection owns what it is given.
    [[nodiscard]] bool store(std::int32_t id, CAudioParamDataItem* item);
    // Stores a new item under the next id and returns it; 0 (and nothing stored) for null or
    // without memory.
    std::uint32_t addItem(CAudioParamDataItem* item);

    std::uint32_t lastId = 0;
    CTreeMap<std::int32_t, COwnedItem> items;
};

// The process-wide empty byte buffer, returned for absent raw items.
const CByteBuffer& emptyRawData() noexcept;

} // namespace zel
