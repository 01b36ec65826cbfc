#pragma once

// Out-of-memory paths under test: allocations of the calling thread above a size fail.

#include "Core/ZelMemAllocator.h"

#include <cstdint>

namespace zel::test {

// Every large block of more than `bytes` that the calling thread asks for fails while this
// lives, as when the system heap is exhausted.
class CLargeBlockLimit {
public:
    explicit CLargeBlockLimit(std::size_t bytes) { CZelMemAllocator::setLargeBlockLimit(bytes); }
    ~CLargeBlockLimit() { CZelMemAllocator::setLargeBlockLimit(SIZE_MAX); }
    CLargeBlockLimit(const CLargeBlockLimit&) = delete;
    CLargeBlockLimit& operator=(const CLargeBlockLimit&) = delete;
};

} // namespace zel::test
