#pragma once

#include "Core/File.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceTable.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

// An embedded resource as the resource map holds it: the content (after the blob's byte
// count) and its size.
struct CResourceEntry {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// The process-wide map from resource name (exact, case-sensitive) to embedded bytes. It is
// filled at start-up, before any reader exists, and only read afterwards, so lookups take
// no lock.
using CResourceMap = CTreeMap<CString, CResourceEntry>;
extern CResourceMap& resourceMap;

void createResourceMap();
void destroyResourceMap() noexcept;

// Enters every record of a resource table, up to the one with null data, in the resource
// map; a name entered before is replaced, so of two records with one name the later wins.
void registerResources(const CResourceRecord* table);

// The one way to open data by name: an embedded resource of that name when there is one,
// else a file of that name. Embedded bytes are read in place (getReadPtr gives them) and
// stay valid for the whole process. One thread at a time.
class CResourceReader : public CPosInputStream {
public:
    using CInputStream::read;

    CResourceReader() noexcept = default;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;

    // Releases what was open, then opens the resource, or the file, of that name from its start.
    [[nodiscard]] CError* open(const CString& name);
    // The same for embedded resources only: a name that is not embedded fails, and no file of
    // that name is looked for.
    [[nodiscard]] CError* openEmbedded(const CString& name);

    const std::uint8_t* getReadPtr() const override;
    [[nodiscard]] CError* skip(std::int32_t count) override;
    [[nodiscard]] CError* read(void* buffer, std::int32_t count) override;
    [[nodiscard]] CError* read(void* buffer, std::int32_t* count) override;
    [[nodiscard]] CError* getPosition(std::int64_t* position) override;
    [[nodiscard]] CError* setPosition(std::int64_t position) override;
    [[nodiscard]] CError* getSize(std::int64_t* size) override;

private:
    // Releases what was open; then, when the name is embedded, reads its bytes.
    bool openEmbeddedBytes(const CString& name);
    template <typename Call>
    [[nodiscard]] CError* forward(Call call);

    CMemoryReaderStatic memory { nullptr, 0 };
    CFileReader file;
    CPosInputStream* inner = nullptr; // memory or file once opened
};

} // namespace zel
