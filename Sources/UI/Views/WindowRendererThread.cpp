#include "UI/Views/WindowRendererThread.h"

#include "Core/ZelMemAllocator.h"
#include "UI/Views/TileRenderer.h"

#include <new>

namespace zel {

CError* CWindowRendererThread::run()
{
    while (sectors.renderNextSector()) {
    }
    return nullptr;
}

void* CWindowRendererThread::operator new(std::size_t bytes)
{
    if (void* block = memAlloc(bytes))
        return block;
    throw std::bad_alloc();
}

void CWindowRendererThread::operator delete(void* block) noexcept { memFree(block); }

} // namespace zel
