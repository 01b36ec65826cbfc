// The tables of the large-order path, which plan initialisation lays out behind the plan header:
// the bit-reversal table (whole-array or blocked form), the twiddle stream of the deepest block
// transforms, and one outer twiddle stream per level of the decomposition.
//
// A large transform of 2^m points is 2^A rows of 2^(m - A) points (A from the build's outer-order
// table): the rows are block transforms, or, above the build's inner limit, large transforms of
// their own one level down; then the level's outer stages combine the rows, 2^(B - A) columns at a
// time (B from the block-order table). A level's outer twiddle stream holds the stages' twiddles in
// the order they are read: column block after column block, stage after stage, position after
// position, in records of the build's record width.
#pragma once

#include "PlanSizes.h"
#include "PlanTables.h"
#include "RealFft.h"

#include <cstdint>

namespace realfft {

// What a build's large plan depends on.
struct LargePlanShape {
    const BuildTraits* traits;
    PassPlan (*passPlan)(std::int32_t p);  // the block transforms' passes
    std::int32_t recordWidth;              // positions per twiddle record: 2, or 4 in the AVX build
};

// The blocked bit-reversal table of 2^m points with blocks of 2^w x 2^w points: entry i =
// rev_(m-2w)(i) 2^w for i < 2^(m-2w), then the in-block list for 2w bits: the pairs 4k, 4 rev(k) for
// the k < rev(k) in ascending order, a 0, 4k for the k = rev(k) other than 0 in descending order, and
// a 0 (rev over the 2w - 2 middle bits).
unsigned char* buildBlockIndexTable(std::int32_t m, std::int32_t w, std::int32_t* destination);

// Lays out the large-order tables of a complex order m at destination (the end of the plan header)
// and sets the plan's indexTable, twiddleTable, levelTables and workBytes; returns where the split
// tables start.
unsigned char* buildLargePlan(RealFftPlan* plan, const LargePlanShape& shape, std::int32_t m, const SineTable& sine,
                              unsigned char* destination);

} // namespace realfft
