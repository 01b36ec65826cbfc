#pragma once

#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;
class CWriteSeqBuffer;

// A small array of plain values that keeps its count, with the inline room of CArray.
template <typename T>
class CVizValues {
public:
    std::int32_t count() const noexcept { return n; }
    T* data() noexcept { return items.data(); }
    const T* data() const noexcept { return items.data(); }
    T& operator[](std::int32_t i) noexcept { return items[i]; }
    const T& operator[](std::int32_t i) const noexcept { return items[i]; }

    // Sets the count; new values are undefined.
    void resize(std::int32_t count)
    {
        items.growToAtLeast(count);
        n = count;
    }
    void assign(const CVizValues& other)
    {
        resize(other.n);
        for (std::int32_t i = 0; i < n; ++i)
            items[i] = other.items[i];
    }
    // Drops the values and their storage.
    void release() noexcept
    {
        items.release();
        n = 0;
    }

private:
    CArray<T> items;
    std::int32_t n = 0;
};

// One piece of display data made by a processing module (a meter frame, say) on its way to
// an editor. Packets come from the small-object allocator, so the audio thread can make
// them. A packet is filled once by its maker and then only read; several holders share one
// by its reference count, which is changed only under the lock of the queue that holds it.
//
// On the wire a packet is framed: u32 kind, u32 payload length, then the payload that write
// produces (the base fields, then those of the kind; all little-endian).
class CAudioVizData : public CCheckedObject {
public:
    enum Kind : std::uint32_t { kMeter = 0, kInfo = 1, kBase = 2, kSpectrum = 3, kScope = 4 };

    // exportSlot of packets from the instance's own sources.
    static constexpr std::uint32_t kOwnSource = 0xFFFFFFFFu;
    // Payload bytes of the base fields.
    static constexpr std::int32_t kBasePayloadSize = 24;

    CAudioVizData() noexcept : kind(kBase) {}
    ~CAudioVizData() override = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    // The payload: the base fields, then the kind's own.
    [[nodiscard]] virtual CError* write(COutputStream& out) const;
    // Reads a payload of this packet's kind into a freshly constructed packet.
    [[nodiscard]] virtual CError* read(CInputStream& in);
    // A deep copy with reference count 1 and no link.
    virtual CAudioVizData* clone() const;

    // Reads one framed packet. A packet of a known kind replaces (destroys) what `packet`
    // held; a packet of a kind this reader does not make (the plain base kind included) is
    // skipped and leaves `packet` null. On an error `packet` keeps what it held.
    [[nodiscard]] static CError* create(CInputStream& in, CAudioVizData*& packet);
    // Writes the packet framed; `scratch` is a work buffer for the payload, emptied first.
    [[nodiscard]] static CError* writeFramed(COutputStream& out, const CAudioVizData& packet, CWriteSeqBuffer& scratch);

    // Drops one reference: the last one destroys the packet.
    void releaseRef() noexcept
    {
        if (refCount < 2)
            delete this;
        else
            --refCount;
    }

    Kind getKind() const noexcept { return kind; }

    std::uint32_t channel = 0;  // the producing module's channel within its process
    std::uint32_t group = 0;    // the plug-in channel group of the producing module
    std::uint32_t stack = 0;    // the producing process's stack index
    double time = 0.0;          // audio time of the data in seconds; 0.0 means "show now"
    std::uint32_t exportSlot = kOwnSource; // export slot it was taken from, or kOwnSource
    std::int32_t refCount = 1;
    CAudioVizData* next = nullptr; // chains packets of one holder's list

protected:
    explicit CAudioVizData(Kind k) noexcept : kind(k) {}

    [[nodiscard]] CError* writeBase(COutputStream& out) const;
    [[nodiscard]] CError* readBase(CInputStream& in);
    void copyBaseTo(CAudioVizData& copy) const noexcept;

private:
    Kind kind;
};

// One frame of one meter channel: linear amplitudes.
class CAudioVizDataMeter final : public CAudioVizData {
public:
    CAudioVizDataMeter() noexcept : CAudioVizData(kMeter) {}

    [[nodiscard]] CError* write(COutputStream& out) const override;
    [[nodiscard]] CError* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    double level = 0.0; // the frame's average (RMS-type) level
    double peak = 0.0;
};

// A text with a number.
class CAudioVizDataInfo final : public CAudioVizData {
public:
    CAudioVizDataInfo() noexcept : CAudioVizData(kInfo) {}

    [[nodiscard]] CError* write(COutputStream& out) const override;
    [[nodiscard]] CError* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    CString text;
    std::uint32_t value = 0;
};

// An array of doubles with five scalars whose meaning belongs to the producer.
class CAudioVizDataSpectrum final : public CAudioVizData {
public:
    CAudioVizDataSpectrum() noexcept : CAudioVizData(kSpectrum) {}

    [[nodiscard]] CError* write(COutputStream& out) const override;
    [[nodiscard]] CError* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    CVizValues<double> values;
    double real1 = 0.0;
    std::uint32_t int1 = 0;
    std::uint32_t int2 = 0;
    double real2 = 0.0;
    std::uint32_t int3 = 0;
};

// Square grids of 32-bit cells, one per channel: channel c of size s takes s x s cells, the
// grids following each other in channel order.
class CAudioVizDataVScope final : public CAudioVizData {
public:
    CAudioVizDataVScope() noexcept : CAudioVizData(kScope) {}

    [[nodiscard]] CError* write(COutputStream& out) const override;
    // Refuses a packet whose sizes are negative or need more cells than it carries.
    [[nodiscard]] CError* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    // Recomputes each channel's first cell from `sizes`; with replaceCells the cells become
    // exactly the number the sizes need, all zero.
    void updateViews(bool replaceCells);

    CVizValues<std::uint32_t> cells;
    CVizValues<std::int32_t> sizes;
    CVizValues<std::int32_t> views;     // first cell of each channel
    CVizValues<std::int32_t> viewSizes; // the sizes `views` were built for
};

} // namespace zel
