/*
 * Turns display packets into a framed byte form, reads them back, and copies them. create reads a
 * kind and length header and checks the length against the bytes left. It then builds the matching
 * subclass through makePacket, lets its virtual read fill it, and checks that the payload used
 * exactly that length. writeFramed writes the payload into a scratch buffer first, so its size is
 * known before the header goes out. Each subclass's write, read and clone start with the shared
 * base fields and then handle their own fields in one fixed order, which read and write must keep
 * matching.
 */
#include "Audio/AudioVizData.h"

#include "Audio/LinkMessages.h"
#include "Core/Error.h"
#include "Core/Stream.h"
#include "Core/WriteSeqBuffer.h"

#include <algorithm>
#include <limits>

namespace zel {

namespace {

// Values are read in batches of this many, so that storage grows only with what is really
// read: a damaged count runs into the end of the data before it can ask for much memory.
constexpr std::int32_t kReadBatch = 512;

// Writes the count as a u32 link field, then the raw values in memory order, count × sizeof(T)
// bytes; readValues expects exactly this layout.
template <typename T>
[[nodiscard]] CError* writeValues(COutputStream& out, const CVizValues<T>& values)
{
    if (CError* error = writeLinkField(out, std::uint32_t(values.count())))
        return addError(error, ZEL_HERE);
    if (CError* error = out.write(values.data(), values.count() * std::int32_t(sizeof(T))))
        return addError(error, ZEL_HERE);
    return nullptr;
}

template <typename T>
[[nodiscard]] CError* readValues(CInputStream& in, CVizValues<T>& values)
{
    std::uint32_t count = 0;
    if (CError* error = readLinkCount(in, count, sizeof(T)))
        return addError(error, ZEL_HERE);
    // Rejects counts whose byte size would overflow the int32 byte counts used below; for double
    // (8 bytes) the limit is 2147483647 / 8 = 268435455 values.
    if (count > std::uint32_t(std::numeric_limits<std::int32_t>::max() / std::int32_t(sizeof(T))))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioVizData_readValues_TooMany Too many values (%1) in a visualisation packet.",
                        decimal(count));
    // Storage is requested batch by batch from a count of zero, so a large claimed count gets
    // memory only as its bytes actually arrive.
    values.resize(0);
    for (std::int32_t done = 0; done < std::int32_t(count);) {
        // Example: a count of 1200 reads batches of 512, 512 and 176, and each resize grows
        // storage only to done + batch.
        const std::int32_t batch = std::min(kReadBatch, std::int32_t(count) - done);
        values.resize(done + batch);
        if (CError* error = in.read(values.data() + done, batch * std::int32_t(sizeof(T))))
            return addError(error, ZEL_HERE);
        done += batch;
    }
    return nullptr;
}

// Copies the value's bytes exactly as they lie in memory, with no conversion.
template <typename T>
[[nodiscard]] CError* writePlain(COutputStream& out, const T& value)
{
    if (CError* error = out.write(&value, std::int32_t(sizeof value)))
        return addError(error, ZEL_HERE);
    return nullptr;
}

template <typename T>
[[nodiscard]] CError* readPlain(CInputStream& in, T& value)
{
    if (CError* error = in.read(&value, std::int32_t(sizeof value)))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// Maps a wire kind to a new, empty packet that the caller owns; kBase and any unlisted kind give
// null, so create skips them.
CAudioVizData* makePacket(std::uint32_t kind)
{
    switch (kind) {
    case CAudioVizData::kMeter:
        return new CAudioVizDataMeter();
    case CAudioVizData::kInfo:
        return new CAudioVizDataInfo();
    case CAudioVizData::kSpectrum:
        return new CAudioVizDataSpectrum();
    case CAudioVizData::kScope:
        return new CAudioVizDataVScope();
    default:
        return nullptr;
    }
}

// Skips in steps of at most 2^30 so that each step fits the int32 that skip takes; 0xFFFFFFFF
// bytes becomes three steps of 2^30 and one of 2^30 − 1.
[[nodiscard]] CError* skipBytes(CInputStream& in, std::uint32_t count)
{
    while (count > 0) {
        const std::uint32_t step = std::min<std::uint32_t>(count, 1u << 30);
        if (CError* error = in.skip(std::int32_t(step)))
            return addError(error, ZEL_HERE);
        count -= step;
    }
    return nullptr;
}

} // namespace

// --- CAudioVizData

CError* CAudioVizData::writeBase(COutputStream& out) const
{
    // The order is channel, group, stack, time, exportSlot (4+4+4+8+4 = 24 bytes, as
    // kBasePayloadSize states), and readBase must follow it.
    CError* error = writePlain(out, channel);
    if (!error)
        error = writePlain(out, group);
    if (!error)
        error = writePlain(out, stack);
    if (!error)
        error = writePlain(out, time);
    if (!error)
        error = writePlain(out, exportSlot);
    // Each step runs only if the one before succeeded, so the first error is the one returned,
    // wrapped once here.
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizData::readBase(CInputStream& in)
{
    CError* error = readPlain(in, channel);
    if (!error)
        error = readPlain(in, group);
    if (!error)
        error = readPlain(in, stack);
    if (!error)
        error = readPlain(in, time);
    if (!error)
        error = readPlain(in, exportSlot);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

// Only the five base fields are copied; refCount and next of the copy keep their constructed
// values.
void CAudioVizData::copyBaseTo(CAudioVizData& copy) const noexcept
{
    copy.channel = channel;
    copy.group = group;
    copy.stack = stack;
    copy.time = time;
    copy.exportSlot = exportSlot;
}

CError* CAudioVizData::write(COutputStream& out) const
{
    if (CError* error = writeBase(out))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioVizData::read(CInputStream& in)
{
    if (CError* error = readBase(in))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CAudioVizData* CAudioVizData::clone() const
{
    auto* copy = new CAudioVizData();
    copyBaseTo(*copy);
    return copy;
}

CError* CAudioVizData::create(CInputStream& in, CAudioVizData*& packet)
{
    std::uint32_t kind = 0, length = 0;
    if (CError* error = readLinkField(in, kind))
        return addError(error, ZEL_HERE);
    if (CError* error = readLinkField(in, length))
        return addError(error, ZEL_HERE);

    // A negative bytesLeft means the stream cannot tell, and then both length checks are skipped.
    const std::int64_t left = in.bytesLeft();
    // Example: a length of 100 with 40 bytes left fails here, before anything is allocated or
    // skipped.
    if (left >= 0 && length > std::uint64_t(left))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioVizData_create_LengthError Packet of %1 bytes exceeds the %2 bytes left.",
                        decimal(length), decimal(left));

    CAudioVizData* made = makePacket(kind);
    if (!made) {
        // Kinds this reader does not make, the plain base kind among them, are skipped.
        if (CError* error = skipBytes(in, length))
            return addError(error, ZEL_HERE);
        // A skipped packet still destroys what `packet` held and leaves it null, as the header
        // promises.
        delete packet;
        packet = nullptr;
        return nullptr;
    }

    // left − bytesLeft() is what read consumed; a meter payload is 24 + 8 + 8 = 40 bytes, so with
    // 100 left before and 60 after, a length of 40 matches.
    CError* error = made->read(in);
    // A payload that does not fill its frame exactly would leave the next packet misread.
    if (!error && left >= 0 && left - in.bytesLeft() != std::int64_t(length))
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CAudioVizData_create_LengthMismatch Packet of kind %1 does not fill its %2 bytes.",
                         decimal(kind), decimal(length));
    // On failure only the new packet is destroyed, and `packet` keeps its old value.
    if (error) {
        delete made;
        return addError(error, ZEL_HERE);
    }
    delete packet;
    packet = made;
    return nullptr;
}

// If the packet's own write fails, nothing reaches `out`; otherwise `out` gets the kind, then the
// scratch size, then the scratch bytes.
CError* CAudioVizData::writeFramed(COutputStream& out, const CAudioVizData& packet, CWriteSeqBuffer& scratch)
{
    scratch.clear();
    CError* error = packet.write(scratch);
    if (!error)
        error = writeLinkField(out, std::uint32_t(packet.getKind()));
    if (!error)
        error = writeLinkField(out, scratch.getSize());
    if (!error)
        error = scratch.writeTo(&out);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

// --- CAudioVizDataMeter

CError* CAudioVizDataMeter::write(COutputStream& out) const
{
    CError* error = writeBase(out);
    if (!error)
        error = writePlain(out, level);
    if (!error)
        error = writePlain(out, peak);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataMeter::read(CInputStream& in)
{
    CError* error = readBase(in);
    if (!error)
        error = readPlain(in, level);
    if (!error)
        error = readPlain(in, peak);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CAudioVizData* CAudioVizDataMeter::clone() const
{
    auto* copy = new CAudioVizDataMeter();
    copyBaseTo(*copy);
    copy->level = level;
    copy->peak = peak;
    return copy;
}

// --- CAudioVizDataInfo

CError* CAudioVizDataInfo::write(COutputStream& out) const
{
    // Text goes through writeLinkField and the number after it; read follows the same order.
    CError* error = writeBase(out);
    if (!error)
        error = writeLinkField(out, text);
    if (!error)
        error = writePlain(out, value);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataInfo::read(CInputStream& in)
{
    CError* error = readBase(in);
    if (!error)
        error = readLinkField(in, text);
    if (!error)
        error = readPlain(in, value);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CAudioVizData* CAudioVizDataInfo::clone() const
{
    auto* copy = new CAudioVizDataInfo();
    copyBaseTo(*copy);
    copy->text = text;
    copy->value = value;
    return copy;
}

// --- CAudioVizDataSpectrum

CError* CAudioVizDataSpectrum::write(COutputStream& out) const
{
    // The values array comes first, then real1, int1, int2, real2, int3; read mirrors this order
    // exactly.
    CError* error = writeBase(out);
    if (!error)
        error = writeValues(out, values);
    if (!error)
        error = writePlain(out, real1);
    if (!error)
        error = writePlain(out, int1);
    if (!error)
        error = writePlain(out, int2);
    if (!error)
        error = writePlain(out, real2);
    if (!error)
        error = writePlain(out, int3);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataSpectrum::read(CInputStream& in)
{
    CError* error = readBase(in);
    if (!error)
        error = readValues(in, values);
    if (!error)
        error = readPlain(in, real1);
    if (!error)
        error = readPlain(in, int1);
    if (!error)
        error = readPlain(in, int2);
    if (!error)
        error = readPlain(in, real2);
    if (!error)
        error = readPlain(in, int3);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CAudioVizData* CAudioVizDataSpectrum::clone() const
{
    auto* copy = new CAudioVizDataSpectrum();
    copyBaseTo(*copy);
    copy->values.assign(values);
    copy->real1 = real1;
    copy->int1 = int1;
    copy->int2 = int2;
    copy->real2 = real2;
    copy->int3 = int3;
    return copy;
}

// --- CAudioVizDataVScope

CError* CAudioVizDataVScope::write(COutputStream& out) const
{
    CError* error = writeBase(out);
    if (!error)
        error = writeValues(out, cells);
    if (!error)
        error = writeValues(out, sizes);
    return error ? addError(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataVScope::read(CInputStream& in)
{
    CError* error = readBase(in);
    if (!error)
        error = readValues(in, cells);
    if (!error)
        error = readValues(in, sizes);
    if (error)
        return addError(error, ZEL_HERE);

    // Readers index the cells through the views, so the grids must lie inside the cells.
    std::uint64_t needed = 0;
    // needed sums s × s in 64 bits so that large sizes cannot wrap; sizes {3, 2} need 9 + 4 = 13
    // cells, so with 12 cells grid 1 is refused.
    for (std::int32_t c = 0; c < sizes.count(); ++c) {
        const std::int32_t s = sizes[c];
        if (s >= 0)
            needed += std::uint64_t(s) * std::uint64_t(s);
        if (s < 0 || needed > std::uint64_t(cells.count()))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioVizDataVScope_read_SizeError Scope grid %1 of size %2 does not fit in %3 cells.",
                            decimal(c), decimal(s), decimal(cells.count()));
    }
    // The views are built only after validation, from the sizes just read; the received cells are
    // kept.
    updateViews(false);
    return nullptr;
}

CAudioVizData* CAudioVizDataVScope::clone() const
{
    auto* copy = new CAudioVizDataVScope();
    copyBaseTo(*copy);
    copy->cells.assign(cells);
    copy->sizes.assign(sizes);
    // Views are rebuilt from the copied sizes rather than copied, so they always agree with
    // `sizes`.
    copy->updateViews(false);
    return copy;
}

// views[c] is the running sum of the squares before channel c; sizes {3, 2, 4} give views {0, 9,
// 13} and a total of 29.
void CAudioVizDataVScope::updateViews(bool replaceCells)
{
    viewSizes.assign(sizes);
    views.resize(sizes.count());
    std::int32_t total = 0;
    for (std::int32_t c = 0; c < sizes.count(); ++c) {
        views[c] = total;
        total += sizes[c] * sizes[c];
    }
    // The old storage is released before resizing, so the cells hold exactly `total` values, each
    // set to zero.
    if (replaceCells) {
        cells.release();
        cells.resize(total);
        std::fill_n(cells.data(), total, 0u);
    }
}

} // namespace zel
