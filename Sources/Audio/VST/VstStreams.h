#pragma once

// The host's byte stream (IBStream) seen as the framework's input and output streams, for
// the plug-in state.

#include "Audio/VST/VstBaseInterfaces.h"
#include "Core/Stream.h"

namespace zel {

// Reads keep asking the host until the count is reached: a host stream may deliver a few
// bytes per call. Only a stream that ends early fails a read of a fixed count: a truncated
// or empty state must not be decoded from bytes that were never read.
class CInputStreamVST final : public CInputStream {
public:
    explicit CInputStreamVST(vst::IBStream& stream) noexcept : stream(stream) {}

    [[nodiscard]] CError* read(void* buffer, std::int32_t count) override;
    [[nodiscard]] CError* read(void* buffer, std::int32_t* count) override;

private:
    // Up to count bytes; got says how many arrived before the stream ended.
    vst::tresult readSome(char* buffer, std::int32_t count, std::int32_t& got);

    vst::IBStream& stream;
};

// A write that the host does not take whole fails.
class COutputStreamVST final : public COutputStream {
public:
    explicit COutputStreamVST(vst::IBStream& stream) noexcept : stream(stream) {}

    [[nodiscard]] CError* write(const void* data, std::int32_t count) override;

private:
    vst::IBStream& stream;
};

} // namespace zel
