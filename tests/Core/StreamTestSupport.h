#pragma once

#include "support/Conversions.h"

#include "Core/Error.h"
#include "Core/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

// The bytes of a narrow string, as they are.
inline std::string text(const CString& s) { return std::string(s.text(), s.length()); }

// Records every write call, so that tests can check how a stream passes bytes on.
class CRecordingStream : public COutputStream {
public:
    CError* write(const void* data, std::int32_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        calls.emplace_back(bytes, bytes + count);
        all.insert(all.end(), bytes, bytes + count);
        return nullptr;
    }

    std::vector<size_t> callSizes() const
    {
        std::vector<size_t> sizes;
        for (const Bytes& c : calls)
            sizes.push_back(c.size());
        return sizes;
    }

    std::vector<Bytes> calls;
    Bytes all;
};

inline Bytes readWholeFile(const std::string& path)
{
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

inline void writeWholeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace zel::test
