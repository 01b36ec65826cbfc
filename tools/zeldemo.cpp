// Shows what the framework can do so far.
#include "Core/ZelMemAllocator.h"

#include <cstdio>

int main()
{
    void* small = zel::memAlloc(100);
    void* large = zel::memAlloc(10000);
    std::printf("pooled block of %zu bytes, large block of %zu bytes\n",
                zel::CZelMemAllocator::blockSize(small), zel::CZelMemAllocator::blockSize(large));
    zel::memFree(large);
    zel::memFree(small);
    return 0;
}
