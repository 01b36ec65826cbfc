#pragma once

#include <cstdint>

namespace zel {

// One element-wise operation on arrays of doubles: count results into dst from up to four
// sources and a scalar. Each kernel below writes dst[i] for i = 0 .. count - 1 (nothing when
// count < 1) exactly as the element-by-element loop in ascending order would. dst may be a
// source read at the same index; the in-place kernels read dst itself.
struct CAudioVectorOp {
    std::int32_t count = 0;
    double scalar = 0.0;    // s
    double* dst = nullptr;  // d
    const double* a = nullptr;
    const double* b = nullptr;
    const double* c = nullptr;
    const double* e = nullptr;
};

// Comparisons with a NaN operand are false, so the extremes and the clamp pass NaNs on exactly
// as their expressions say.
void vectorCopy(const CAudioVectorOp& op);                  // a
void vectorAddScalar(const CAudioVectorOp& op);             // a + s
void vectorAddFirstInPlace(const CAudioVectorOp& op);       // d + a[0]
void vectorAdd2(const CAudioVectorOp& op);                  // b + a
void vectorAccumulate(const CAudioVectorOp& op);            // d + a
void vectorAdd3(const CAudioVectorOp& op);                  // (a + b) + c
void vectorAdd4(const CAudioVectorOp& op);                  // ((a + b) + c) + e
void vectorScaleAdd(const CAudioVectorOp& op);              // a·s + b
void vectorAccumulateScaled(const CAudioVectorOp& op);      // d + a·s
void vectorSubtract(const CAudioVectorOp& op);              // a - b
void vectorMax2(const CAudioVectorOp& op);                  // a > b ? a : b
void vectorMaxInPlace(const CAudioVectorOp& op);            // a > d ? a : d
void vectorMax3(const CAudioVectorOp& op);                  // max of max(a, b) and c
void vectorMax4(const CAudioVectorOp& op);                  // max of max(a, b) and max(c, e)
void vectorMin2(const CAudioVectorOp& op);                  // a < b ? a : b
void vectorMin3(const CAudioVectorOp& op);                  // min of min(a, b) and c
void vectorMin4(const CAudioVectorOp& op);                  // min of (a >= b ? b : a) and (c >= e ? e : c)
void vectorBlendScalar(const CAudioVectorOp& op);           // (a - b)·s + b
void vectorWeightedSum(const CAudioVectorOp& op);           // a·c[0] + b·c[1]
void vectorBlend(const CAudioVectorOp& op);                 // (a - b)·c + b
void vectorBlendScaled(const CAudioVectorOp& op);           // ((a - b)·c + b)·s
void vectorAdd2Scaled(const CAudioVectorOp& op);            // (a + b)·s
void vectorAdd3Scaled(const CAudioVectorOp& op);            // ((a + b) + c)·s
void vectorScale(const CAudioVectorOp& op);                 // a·s
void vectorScaleInPlace(const CAudioVectorOp& op);          // d·s
void vectorMultiply(const CAudioVectorOp& op);              // a·b
void vectorMultiplyInPlace(const CAudioVectorOp& op);       // d·a
void vectorMultiplyAccumulate(const CAudioVectorOp& op);    // d + b·a
void vectorDivide(const CAudioVectorOp& op);                // a / b
void vectorAbs(const CAudioVectorOp& op);                   // a with the sign bit cleared
void vectorSqrt(const CAudioVectorOp& op);                  // sqrt(a)
void vectorClear(const CAudioVectorOp& op);                 // +0.0
void vectorFill(const CAudioVectorOp& op);                  // s
void vectorFillFirst(const CAudioVectorOp& op);             // a[0]
void vectorClamp(const CAudioVectorOp& op);                 // a limited to [-s, s]; NaN gives s

} // namespace zel
