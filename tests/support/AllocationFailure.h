#pragma once

// Memory that runs out where a test plans it: the calling thread's allocations fail from a
// chosen one on, as when the system heap is exhausted; and threads that cannot be started.

#include "Core/Thread.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace zel::test {

// The failures of the calling thread's allocations as the test plans them (after `succeeding`
// more, the next one fails, and with andLater every one after it), lifted at the end of the
// scope.
class CAllocationFailure {
public:
    CAllocationFailure(std::uint64_t succeeding, bool andLater)
    {
        CZelMemAllocator::failAllocationsAfter(succeeding, andLater);
    }
    ~CAllocationFailure() { CZelMemAllocator::stopFailingAllocations(); }
    CAllocationFailure(const CAllocationFailure&) = delete;
    CAllocationFailure& operator=(const CAllocationFailure&) = delete;
};

// The calling thread's thread starts fail as the test plans them (after `succeeding` more,
// the next one, and with andLater every one after it), as under a thread limit or without
// memory for a stack; lifted at the end of the scope.
class CThreadStartFailure {
public:
    CThreadStartFailure(std::uint32_t succeeding, bool andLater) { CThread::failThreadStartsAfter(succeeding, andLater); }
    ~CThreadStartFailure() { CThread::stopFailingThreadStarts(); }
    CThreadStartFailure(const CThreadStartFailure&) = delete;
    CThreadStartFailure& operator=(const CThreadStartFailure&) = delete;
};

// The allocations the calling thread makes in `path`.
template <typename Path>
std::uint64_t allocationsOf(Path&& path)
{
    constexpr std::uint64_t kMany = std::uint64_t(1) << 62;
    CAllocationFailure counting(kMany, false);
    path();
    return kMany - CZelMemAllocator::allocationsBeforeFailure();
}

// Which of a path's `count` allocations fail in turn: every one of the first hundred, then
// steps that grow, and the last ones; every one with ZEL_EVERY_ALLOCATION set (minutes).
inline std::vector<std::uint64_t> failingAllocations(std::uint64_t count)
{
    std::set<std::uint64_t> picked;
    for (std::uint64_t n = 0; n < count && n < 100; ++n)
        picked.insert(n);
    for (std::uint64_t n = 100; n < count; n += std::getenv("ZEL_EVERY_ALLOCATION") ? 1 : n / 32)
        picked.insert(n);
    for (std::uint64_t n = count > 5 ? count - 5 : 0; n < count; ++n)
        picked.insert(n);
    return { picked.begin(), picked.end() };
}

} // namespace zel::test
