// Helpers shared by the engine's tests: reference transforms that share no code with the engine
// (a naive DFT in long double, and FFTW's long-double transforms), and memory blocks of exact sizes
// with guard bytes around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffttest {

// The packed spectrum of x (unscaled), from FFTW in long double; naiveForward is the O(N^2) sum.
std::vector<long double> referenceForward(const std::vector<double>& x);
std::vector<long double> naiveForward(const std::vector<double>& x);

// The unscaled inverse of a packed spectrum: N times the signal, in long double.
std::vector<long double> referenceInverse(const std::vector<double>& packed);
std::vector<long double> naiveInverse(const std::vector<double>& packed);

// Complex DFT of interleaved values, sign -1 forward or +1 inverse, unscaled, in long double: the
// O(n^2) sum, and FFTW's.
std::vector<long double> referenceComplexDft(const std::vector<double>& z, int sign);
std::vector<long double> referenceComplexFft(const std::vector<double>& z, int sign);

// Largest |got - want| over largest |want|.
double relativeError(const double* got, const std::vector<long double>& want);

// Tolerance of the relative error of a transform of 2^order points.
double tolerance(int order);

std::vector<double> randomSignal(std::size_t count, unsigned seed);

// A block of exactly `bytes` bytes at `offset` past a multiple of 64, with at least 64 guard bytes
// before it and `trailingGuard` after it: writes into the guards are found by intact(); any access
// past the end of the allocation is found by the sanitizer build (with no trailing guard the
// allocation ends where the block does).
class GuardedBlock {
public:
    GuardedBlock(std::size_t bytes, std::size_t offset, std::size_t trailingGuard = 0);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    double* doubles() const { return reinterpret_cast<double*>(data_); }
    std::size_t size() const { return bytes_; }
    bool intact() const;

private:
    unsigned char* raw_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t bytes_, lead_, trail_;
};

} // namespace ffttest
