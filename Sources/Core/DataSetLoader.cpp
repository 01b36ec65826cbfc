// CObject: building trees from compiled data sets, and run-time templates. Every offset,
// count, length and string index of a data set is checked against the data before it is
// used, so a damaged data set gives an error, never a read outside it.

#include "Core/Object.h"

#include "Core/CompiledData.h"
#include "Core/Globals.h"
#include "Core/LittleEndian.h"
#include "Core/Log.h"
#include "Core/ResourceReader.h"

#include <cstdio>
#include <cstring>

namespace zel {

namespace {

// Far deeper than any description nests (the user interface goes fourteen levels deep),
// and shallow enough that damaged data cannot exhaust the stack.
constexpr std::int32_t kMaxNesting = 256;

[[nodiscard]] CError* damaged(const CDataCursor& cursor, const char* what, const CString& context)
{
    return addError(nullptr, ZEL_HERE, context, "@zelstr_CObject_createChildsFromData_Damaged Damaged data set: %1 at byte %2.",
                    what, CString::fromInt(std::int64_t(cursor.offset())));
}

// Reads the data set's integers and string indices, refusing what lies outside the data.
class CDataReader {
public:
    CDataReader(CDataCursor& cursor, const CStringPool& pool, const CString& context)
        : cursor(cursor), pool(pool), context(context)
    {
    }

    [[nodiscard]] CError* u8(std::uint32_t& value) { return integer(value, 1); }
    [[nodiscard]] CError* u16(std::uint32_t& value) { return integer(value, 2); }
    [[nodiscard]] CError* u32(std::uint32_t& value) { return integer(value, 4); }

    [[nodiscard]] CError* string(const CString*& text)
    {
        std::uint32_t index = 0;
        if (CError* error = u16(index))
            return error;
        if (index >= pool.getCount()) {
            cursor.pos -= 2;
            return damaged(cursor, "string index out of range", context);
        }
        text = &pool.get(index);
        return nullptr;
    }

    [[nodiscard]] CError* skip(std::uint64_t count)
    {
        if (count > cursor.left())
            return damaged(cursor, "data runs past the end", context);
        cursor.pos += count;
        return nullptr;
    }

private:
    [[nodiscard]] CError* integer(std::uint32_t& value, int bytes)
    {
        if (cursor.left() < std::uint32_t(bytes))
            return damaged(cursor, "data runs past the end", context);
        value = loadLE(cursor.pos, bytes);
        cursor.pos += bytes;
        return nullptr;
    }

    CDataCursor& cursor;
    const CStringPool& pool;
    const CString& context;
};

} // namespace

// --- String pool

void CStringPool::release(CStringPool* pool) noexcept
{
    if (pool && --pool->refCount == 0)
        delete pool;
}

void CStringPool::reset(CStringPool*& pool) noexcept
{
    release(pool);
    pool = nullptr;
}

CError* CStringPool::decode(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t size)
{
    if (count > size / 4)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CStringPool_decode_Damaged Damaged string pool: %1 strings do not fit %2 bytes.",
                        CString::fromInt(std::int64_t(count)), CString::fromInt(std::int64_t(size)));
    if (!strings.setCount(std::int32_t(count)))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CStringPool_decode_NoMemory Not enough memory for %1 strings.",
                        CString::fromInt(std::int64_t(count)));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = loadLE(bytes + 4 * std::size_t(i), 4);
        const void* terminator = offset < size ? std::memchr(bytes + offset, 0, size - offset) : nullptr;
        if (offset < 4 * count || !terminator)
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CStringPool_decode_Damaged Damaged string pool: string %1 lies outside it.",
                            CString::fromInt(std::int64_t(i)));
        strings[std::int32_t(i)].fromUtf8(bytes + offset,
                                           std::uint32_t(static_cast<const std::uint8_t*>(terminator) - bytes) - offset);
    }
    return nullptr;
}

CError* CStringPool::read(CInputStream& stream)
{
    std::uint32_t count = 0;
    std::uint32_t size = 0;
    if (CError* error = stream.readU32(count))
        return addError(error, ZEL_HERE);
    if (CError* error = stream.readU32(size))
        return addError(error, ZEL_HERE);
    if (size > kMaxStreamBlock)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CStringPool_read_TooLarge String pool of %1 bytes is too large.",
                        CString::fromInt(std::int64_t(size)));
    CByteBuffer bytes;
    if (!bytes.allocate(size))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CStringPool_read_NoMemory Not enough memory for a string pool of %1 bytes.",
                        CString::fromInt(std::int64_t(size)));
    if (CError* error = stream.read(bytes.getData(), std::int32_t(size)))
        return addError(error, ZEL_HERE);
    if (CError* error = decode(bytes.getData(), count, size))
        return addError(error, ZEL_HERE);
    return nullptr;
}

bool CTemplateBody::setBody(const std::uint8_t* bytes, std::uint32_t bodyLength, bool bytesInPlace)
{
    inPlace = bytesInPlace;
    length = bodyLength;
    if (bytesInPlace) {
        data = bytes;
        return true;
    }
    if (!buffer.assign(bytes, bodyLength))
        return false;
    data = buffer.getData();
    return true;
}

// --- Loading

CError* CObject::readStringPool(CStringPool& pool, CInputStream& stream)
{
    if (CError* error = pool.read(stream))
        return addError(error, ZEL_HERE, emptyString);
    return nullptr;
}

CError* CObject::loadXMLData(const CString& name, bool runPasses)
{
    const std::uint64_t t0 = monotonicNanos();

    CResourceReader reader;
    if (CError* error = reader.open(name))
        return addError(error, ZEL_HERE, getFullName());

    CStringPool* pool = new CStringPool();
    if (!pool)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_loadXMLData_NoMemory Not enough memory to load '%1'.", name);

    CError* error = nullptr;
    CByteBuffer copy; // the tree of a data set read from a file
    CDataCursor cursor {};
    bool inPlace = true;
    if (const std::uint8_t* data = reader.getReadPtr()) {
        std::int64_t size = 0;
        error = reader.getSize(&size);
        const std::uint8_t* end = data + size;
        cursor = { data, end, data };
        std::uint32_t count = 0;
        std::uint32_t poolSize = 0;
        if (!error) {
            CDataReader header(cursor, *pool, getFullName());
            error = header.u32(count);
            if (!error)
                error = header.u32(poolSize);
            if (!error && poolSize > cursor.left())
                error = damaged(cursor, "string pool runs past the end", getFullName());
        }
        if (!error)
            error = pool->decode(cursor.pos, count, poolSize);
        if (!error)
            cursor.pos += poolSize;
    } else {
        inPlace = false;
        std::int32_t position = 0;
        std::int32_t size = 0;
        error = readStringPool(*pool, reader);
        if (!error)
            error = reader.getPositionInt(&position);
        if (!error)
            error = reader.getSizeInt(&size);
        if (!error && !copy.allocate(std::uint32_t(size - position)))
            error = addError(nullptr, ZEL_HERE, getFullName(),
                             "@zelstr_CObject_loadXMLData_NoMemory Not enough memory to load '%1'.", name);
        if (!error)
            error = reader.read(copy.getData(), size - position);
        cursor = { copy.getData(), copy.getData() + copy.getSize(), copy.getData() };
    }

    if (!error)
        error = createChildsFromData(cursor, *pool, inPlace, runPasses, true, false, false);
    CStringPool::release(pool);
    if (error)
        return addError(error, ZEL_HERE, getFullName());

    const std::uint64_t t1 = monotonicNanos();
    char line[1024];
    std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %.4f s @ %.4f s", name.toNarrow().text(),
                  double(t1 - t0) * 1e-9, secondsSinceStart());
    if (getFullName().isEmpty()) {
        logLine(line, true);
    } else {
        char withContext[1280];
        std::snprintf(withContext, sizeof withContext, "%s // %s", line, getFullName().toNarrow().text());
        logLine(withContext, true);
    }
    return nullptr;
}

CError* CObject::createChildsFromData(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace, bool runPasses,
                                      bool skipHeader, bool skipAttrs, bool skipChildren)
{
    CDataReader in(cursor, pool, getFullName());
    if (skipHeader) {
        if (CError* error = in.skip(4))
            return error;
    }
    std::uint32_t kind = 0;
    if (CError* error = in.u8(kind))
        return error;
    if (kind != 0) {
        if (CError* error = defineTemplate(cursor, pool, bodiesInPlace))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }

    std::uint32_t attrCount = 0;
    if (CError* error = in.u16(attrCount))
        return error;
    if (skipAttrs) {
        if (CError* error = in.skip(4 * std::uint64_t(attrCount)))
            return error;
    } else {
        for (std::uint32_t i = 0; i < attrCount; ++i) {
            const CString* name = nullptr;
            const CString* value = nullptr;
            if (CError* error = in.string(name))
                return error;
            if (CError* error = in.string(value))
                return error;
            if (value->isEmpty() || *value == "false")
                continue;
            if (CError* error = setAttrString(*name, *value, false))
                return addError(error, ZEL_HERE, getFullName());
        }
    }

    if (runPasses) {
        if (CError* error = init())
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = initPost())
            return addError(error, ZEL_HERE, getFullName());
    }
    if (!skipChildren) {
        if (CError* error = createNodeChildren(cursor, pool, bodiesInPlace))
            return error;
    }
    if (runPasses) {
        if (CError* error = initChilds())
            return addError(error, ZEL_HERE, getFullName());
        state = kLoaded;
    }
    return nullptr;
}

CError* CObject::createNodeChildren(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace)
{
    CDataReader in(cursor, pool, getFullName());
    std::uint32_t childTotal = 0;
    if (CError* error = in.u16(childTotal))
        return error;
    if (childTotal > 0 && cursor.depth >= kMaxNesting)
        return damaged(cursor, "objects nest too deep", getFullName());

    for (std::uint32_t i = 0; i < childTotal; ++i) {
        const CString* childTag = nullptr;
        const CString* childName = nullptr;
        if (CError* error = in.string(childTag))
            return error;
        if (CError* error = in.string(childName))
            return error;
        CObject* child = nullptr;
        if (CError* error = addChild(child, *childTag, *childName, false))
            return addError(error, ZEL_HERE, getFullName());

        ++cursor.depth;
        CError* error = child->createChildsFromData(cursor, pool, bodiesInPlace, true, false, false, false);
        --cursor.depth;
        if (error) {
            child->release();
            return addError(error, ZEL_HERE, getFullName());
        }
        if (child->templateBody)
            runTimeTemplates[child->childName()] = child;
    }
    return nullptr;
}

CError* CObject::defineTemplate(CDataCursor& cursor, CStringPool& pool, bool bodiesInPlace)
{
    CDataReader in(cursor, pool, getFullName());
    const CString* baseTag = nullptr;
    std::uint32_t length = 0;
    if (CError* error = in.string(baseTag))
        return error;
    if (CError* error = in.u32(length))
        return error;
    if (length > cursor.left())
        return damaged(cursor, "template body runs past the end", getFullName());
    // The body is its base tag, a name index and a plain node. Checked here because
    // instantiating a body whose root were a template would define templates without end.
    if (length < 5 || cursor.pos[4] != 0)
        return damaged(cursor, "template body holds no plain node", getFullName());

    CTemplateBody* body = new CTemplateBody(pool, *baseTag);
    if (!body || !body->setBody(cursor.pos, length, bodiesInPlace)) {
        delete body;
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CObject_createChildsFromData_NoMemory Not enough memory for a run-time template.");
    }
    delete templateBody;
    templateBody = body;
    cursor.pos += length;

    if (CError* error = initPost())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = initChilds())
        return addError(error, ZEL_HERE, getFullName());
    state = kLoaded;
    return nullptr;
}

const CString* CObject::findTemplateAttr(const CString& tag, const char* attrName) const
{
    const CObject* source = findRunTimeTemplate(tag);
    const CTemplateBody* body = source ? source->templateBody : nullptr;
    if (!body)
        return nullptr;
    // The body's base tag and name index, then its root node: kind 0, the attribute count and
    // the (name, value) string indices.
    const CStringPool& pool = body->getPool();
    CDataCursor cursor = body->cursor();
    constexpr std::uint32_t kAttributesAt = 7;
    if (cursor.left() < kAttributesAt)
        return nullptr;
    const std::uint32_t count = loadLE(cursor.pos + 5, 2);
    cursor.pos += kAttributesAt;
    for (std::uint32_t i = 0; i < count && cursor.left() >= 4; ++i, cursor.pos += 4) {
        const std::uint32_t name = loadLE(cursor.pos, 2);
        const std::uint32_t value = loadLE(cursor.pos + 2, 2);
        if (name < pool.getCount() && value < pool.getCount() && pool.get(name) == attrName)
            return &pool.get(value);
    }
    return nullptr;
}

// Pass 1 of an object built from a run-time template sets the attributes of the template's
// root node on it; pass 2 builds the template's children under it.
CError* CObject::runTemplatePass(bool attributes)
{
    const CTemplateBody* body = templateSource->templateBody;
    if (!body)
        return nullptr;
    CDataCursor cursor = body->cursor();
    CError* error = attributes ? createChildsFromData(cursor, body->getPool(), body->isInPlace(), false, true, false, true)
                               : createChildsFromData(cursor, body->getPool(), body->isInPlace(), false, true, true, false);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

} // namespace zel
