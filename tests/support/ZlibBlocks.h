#pragma once

// Compressed tagged blocks as a hostile writer makes them: a stated size that says one thing
// and a zlib stream that inflates to another, built a piece at a time so that a block that
// inflates to tens of megabytes costs the test little memory.

#include "Core/BlockHeader.h"
#include "Core/LittleEndian.h"

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zel::test {

// A zlib block of the tag stating statedSize, whose stream inflates to the pieces `next`
// returns until it returns an empty one.
inline std::vector<std::uint8_t> zlibBlockOf(std::uint32_t tag, std::uint32_t statedSize,
                                             const std::function<std::vector<std::uint8_t>()>& next)
{
    std::vector<std::uint8_t> block(12);
    storeU32LE(block.data(), tag);
    storeU32LE(block.data() + 4, statedSize);
    storeU32LE(block.data() + 8, blockHeaderCheck(block.data() + 4, 4));
    z_stream zip {};
    deflateInit(&zip, 9);
    std::vector<std::uint8_t> packed(1 << 16);
    for (bool last = false; !last;) {
        std::vector<std::uint8_t> piece = next();
        last = piece.empty();
        zip.next_in = piece.data();
        zip.avail_in = uInt(piece.size());
        do {
            zip.next_out = packed.data();
            zip.avail_out = uInt(packed.size());
            deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
            block.insert(block.end(), packed.begin(), packed.end() - zip.avail_out);
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    return block;
}

// The pieces of `head` followed by `zeros` zero bytes, for zlibBlockOf.
inline std::function<std::vector<std::uint8_t>()> headThenZeros(std::vector<std::uint8_t> head, std::uint64_t zeros)
{
    return [head = std::move(head), zeros, headGiven = false]() mutable {
        if (!headGiven) {
            headGiven = true;
            return head;
        }
        const std::uint64_t n = zeros < (1u << 20) ? zeros : (1u << 20);
        zeros -= n;
        return std::vector<std::uint8_t>(n, 0);
    };
}

} // namespace zel::test
