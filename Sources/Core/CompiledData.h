#pragma once

#include "Core/ByteBuffer.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;

// A compiled data set, as the data compiler writes it (little-endian, unaligned):
//   u32 C (strings), u32 P (pool bytes: the offset table and the strings),
//   C × u32 offsets counted from the table's start, the NUL-terminated UTF-8 strings,
//   u16 root tag, u16 root name, then the root node.
// A plain node is u8 0, u16 A, A × (u16 name, u16 value), u16 K, K × (u16 tag, u16 name,
// node). A template node is u8 kind (not 0), u16 base tag, u32 L and a body of L bytes:
// u16 base tag, u16 0, then the template's root node.

// The strings of one loaded data set, decoded once per load and shared by everything built
// from it: the loader holds one reference while it works and every kept template body one
// more. Counted without a lock: one thread at a time builds and releases the trees of a
// data set.
class CStringPool : public CCheckedObject {
public:
    CStringPool() = default;
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    void addReference() noexcept { ++refCount; }
    // Drops one reference; the last one destroys the pool.
    static void release(CStringPool* pool) noexcept;
    // release, then null.
    static void reset(CStringPool*& pool) noexcept;

    // Decodes `count` strings from pool bytes of `size` bytes (the offset table, then the
    // strings), checking every offset and terminator against the size.
    [[nodiscard]] CError* decode(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t size);
    // Reads the string count, the pool size and the pool bytes from a stream and decodes them.
    [[nodiscard]] CError* read(CInputStream& stream);

    std::uint32_t getCount() const noexcept { return std::uint32_t(strings.count()); }
    // index below getCount(): the data's u16 string references, checked by their readers.
    const CString& get(std::uint32_t index) const noexcept { return strings[std::int32_t(index)]; }

private:
    std::uint32_t refCount = 1;
    CStringArray strings;
};

// A reading position in compiled data, with the end it may not pass. `base` is where the
// data began, for the offsets that errors name; `depth` counts the nodes being read.
struct CDataCursor {
    const std::uint8_t* pos;
    const std::uint8_t* end;
    const std::uint8_t* base;
    std::int32_t depth = 0;

    std::uint32_t offset() const noexcept { return std::uint32_t(pos - base); }
    std::uint32_t left() const noexcept { return std::uint32_t(end - pos); }
};

// The kept body of one run-time template, owned by its template-defining object: the bytes
// of the body (in the embedded data set, or a copy), its base tag and a reference to the
// pool of its data set.
class CTemplateBody : public CCheckedObject {
public:
    CTemplateBody(CStringPool& pool, const CString& baseTag) : baseTag(baseTag), pool(&pool) { pool.addReference(); }
    ~CTemplateBody() override { CStringPool::release(pool); }
    CTemplateBody(const CTemplateBody&) = delete;
    CTemplateBody& operator=(const CTemplateBody&) = delete;

    // Points at the body in place, or copies it; false when the copy cannot be had.
    bool setBody(const std::uint8_t* bytes, std::uint32_t length, bool bytesInPlace);

    CDataCursor cursor() const noexcept { return { data, data + length, data }; }
    const CString& getBaseTag() const noexcept { return baseTag; }
    CStringPool& getPool() const noexcept { return *pool; }
    bool isInPlace() const noexcept { return inPlace; }

private:
    CByteBuffer buffer;
    bool inPlace = true;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    CString baseTag;
    CStringPool* pool;
};

} // namespace zel
