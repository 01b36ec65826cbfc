/*
 * Keeps the process-wide map of embedded resources and a reader that serves a name from those
 * bytes when the map has it, otherwise from a file of that name. open and openEmbedded both start
 * in openEmbeddedBytes, which closes a file left open and points inner at the memory reader when
 * the name is found. Every stream call then goes through forward to whichever reader inner names.
 */
#include "Core/ResourceReader.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/LittleEndian.h"

namespace zel {

namespace {

CProcessGlobal<CResourceMap> resourceMapStore;

} // namespace

CResourceMap& resourceMap = resourceMapStore.get();

void createResourceMap() { resourceMapStore.create(); }

void destroyResourceMap() noexcept { resourceMapStore.destroy(); }

void registerResources(const CResourceRecord* table)
{
    // The loop stops at the first record with null data, so a table must end with one.
    for (const CResourceRecord* record = table; record->data; ++record) {
        const std::uint8_t* blob = record->data;
        // The first four bytes hold the content's length: for blob 05 00 00 00 'h' 'e' 'l' 'l'
        // 'o', size is 5 and the entry's data starts at blob + 4.
        const std::uint32_t size = loadU32LE(blob);
        // Assigning through operator[] replaces an earlier entry of the same name.
        resourceMap[CString(record->name)] = { blob + 4, size };
    }
}

CError* CResourceReader::open(const CString& name)
{
    if (!openEmbeddedBytes(name)) {
        // This is set before the open is tried, so even after a failed open inner names the file
        // and the next open closes it first.
        inner = &file;
        if (CError* e = file.open(name, false))
            return addError(e, ZEL_HERE);
    }
    return nullptr;
}

CError* CResourceReader::openEmbedded(const CString& name)
{
    // No file is tried here. When the name is missing, inner stays null, so later stream calls
    // fail as not open.
    if (!openEmbeddedBytes(name))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CResourceReader_openEmbedded_NotFound No resource named '%1' is embedded.", name);
    return nullptr;
}

bool CResourceReader::openEmbeddedBytes(const CString& name)
{
    // Only a file needs closing. A failed close is shown to the user but does not stop the new
    // open.
    if (inner == &file) {
        showErrorMessage("A resource file of the plug-in could not be closed; the next resource is read all the same.",
                         file.close());
    }
    // Cleared first, so a name that is not found leaves the reader not open until open falls back
    // to the file.
    inner = nullptr;
    const auto* node = resourceMap.find(name);
    if (!node)
        return false;
    // Points the memory reader at the entry's content and size, from its start.
    memory.reset(node->value.data, std::int32_t(node->value.size));
    inner = &memory;
    return true;
}

// Every stream operation goes to the reader that open chose, adding this reader's location.
template <typename Call>
CError* CResourceReader::forward(Call call)
{
    // Nothing was opened, or openEmbedded found no such name.
    if (!inner)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CResourceReader_forward_NotOpen Resource reader not open.");
    if (CError* e = call(*inner))
        return addError(e, ZEL_HERE);
    return nullptr;
}

// Null while nothing is open.
const std::uint8_t* CResourceReader::getReadPtr() const { return inner ? inner->getReadPtr() : nullptr; }

CError* CResourceReader::skip(std::int32_t count)
{
    return forward([&](CPosInputStream& s) { return s.skip(count); });
}

CError* CResourceReader::read(void* buffer, std::int32_t count)
{
    return forward([&](CPosInputStream& s) { return s.read(buffer, count); });
}

CError* CResourceReader::read(void* buffer, std::int32_t* count)
{
    return forward([&](CPosInputStream& s) { return s.read(buffer, count); });
}

CError* CResourceReader::getPosition(std::int64_t* position)
{
    return forward([&](CPosInputStream& s) { return s.getPosition(position); });
}

CError* CResourceReader::setPosition(std::int64_t position)
{
    return forward([&](CPosInputStream& s) { return s.setPosition(position); });
}

CError* CResourceReader::getSize(std::int64_t* size)
{
    return forward([&](CPosInputStream& s) { return s.getSize(size); });
}

} // namespace zel
