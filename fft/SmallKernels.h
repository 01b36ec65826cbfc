// Straight-line kernels for the smallest transforms, reached through a table per build and
// direction:
// - direct real kernels of orders 0..5 (1 to 32 samples), from real samples to the packed spectrum
//   and back;
// - complex kernels of 2^j points (j = 0..5, in the AVX build 0..6), forward
//   dst[k] = sum src[n] e^(-2 pi i nk/M), inverse with +, unscaled; the real transforms of order 6
//   (AVX build: 5 to 7) run through them.
// Scaled members take the plan's factor; with a factor of 1 they give the unscaled bits. Every
// member works in place (src == dst) or between non-overlapping arrays of any 8-byte alignment, and
// writes nothing outside its N doubles.
#pragma once

namespace realfft {

using RealFftKernel = void (*)(const double* src, double* dst);
using RealFftScaledKernel = void (*)(const double* src, double* dst, double factor);

struct RealFftKernelTable {
    RealFftKernel direct[6];               // by order
    RealFftScaledKernel directScaled[6];   // by order; the factor is taken on the first stage
    RealFftKernel complex[7];              // by log2 of the point count; 64 points in the AVX build only
    RealFftScaledKernel complexScaled[7];  // times the factor: on the outputs, in the AVX build from 8
                                           // points on the inputs
};

namespace generic {
extern const RealFftKernelTable kForwardKernels;
extern const RealFftKernelTable kInverseKernels;
} // namespace generic

} // namespace realfft
