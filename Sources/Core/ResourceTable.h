#pragma once

namespace zel {

// One record of a resource table, the form in which the library carries its embedded
// resources. Tables are generated at build time (tools/zelrc, cmake/ZelResources.cmake).
// `data` points at a u32 little-endian byte count followed by that many bytes, and `name`
// is the text the resource is looked up by. A table ends with the record whose `data` is
// null and whose name is "".
struct CResourceRecord {
    const unsigned char* data;
    const char* name;
};

} // namespace zel
