#pragma once

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class CStringArray;
class COutputStream;

// Wire helpers of the parameter records: doubles as 8-byte IEEE 754 little-endian, and the
// guard that keeps a count read from a record from asking for more than the record holds.

[[nodiscard]] CError* writeF64(COutputStream& out, double value);
[[nodiscard]] CError* readF64(CInputStream& in, double& value);
// count doubles, in order, as one write or read.
[[nodiscard]] CError* writeF64s(COutputStream& out, const double* values, std::int32_t count);
[[nodiscard]] CError* readF64s(CInputStream& in, double* values, std::int32_t count);

// Reads a string into a new last entry of the list; fails when memory for it runs out.
[[nodiscard]] CError* readStringEntry(CInputStream& in, CStringArray& list);

// Fails unless `needed` more bytes can come from the stream: no more than are left when the
// stream can tell, else no more than the largest block a stream may declare. Checked before
// anything is allocated for a count, so a damaged record cannot ask for gigabytes.
[[nodiscard]] CError* checkRecordRoom(CInputStream& in, std::uint64_t needed);

} // namespace zel
