// Plan, initialisation and work buffer sizes of every build, as pure arithmetic on the order.
//
// A plan sits in caller memory rounded up to 64: the 136-byte header, then the tables of the path
// that the build takes for the order. The counts include the slack for rounding the caller's plan
// and work memory up to 64, so they suffice at any alignment of those blocks.
#pragma once

#include <cstdint>

namespace realfft {

constexpr std::int64_t roundUp64(std::int64_t bytes) { return (bytes + 63) & ~std::int64_t(63); }

// What distinguishes the builds' plans. Orders are real orders (N = 2^order) unless named complex
// (m = order - 1, the half-length complex transform).
struct BuildTraits {
    std::int32_t lastDirectOrder;         // direct real kernels up to here
    std::int32_t lastComplexKernelOrder;  // then a complex kernel and the real split up to here
    std::int32_t lastMediumOrder;         // then the medium transform; beyond it the large path
    std::int32_t twoLevelSplitOrder;      // split tables take the two-level layout from here
    std::int32_t blockIndexOrder;         // complex order from which the permutation is blocked
    std::int32_t blockWidth;              // log2 of the permutation block's side
    std::int32_t innerLimit;              // largest complex order a block transform handles
    std::int32_t workFloor;               // work bytes of the blocked permutation
    std::uint8_t outerOrder[28];          // A by complex order: outer bits of one large level
    std::uint8_t blockOrder[28];          // B by complex order: log2 points a column pass holds
};

extern const BuildTraits kGenericTraits;
extern const BuildTraits kSsse3Traits;
extern const BuildTraits kSse41Traits;
extern const BuildTraits kAvxTraits;

struct PlanSizes {
    std::uint32_t planBytes;
    std::uint32_t initBytes;
    std::int32_t workBytes;  // as reported: the plan's work bytes plus 64, or 0

    bool operator==(const PlanSizes&) const = default;
};

// The counts for an order in 0..28.
PlanSizes planSizesFor(const BuildTraits& build, std::int32_t order);

// Bytes of one split table of a real order.
std::int64_t splitTableBytes(const BuildTraits& build, std::int32_t order);

} // namespace realfft
