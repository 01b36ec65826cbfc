#include "UI/Views/WindowRendererThread.h"

#include "Core/ZelMemAllocator.h"
#include "UI/Views/TileRenderer.h"


namespace zel {

CError* CWindowRendererThread::run()
{
    while (sectors.renderNextSector()) {
    }
    return nullptr;
}

void* CWindowRendererThread::operator new(std::size_t bytes) noexcept { return memAlloc(bytes); }

void CWindowRendererThread::operator delete(void* block) noexcept { memFree(block); }

} // namespace zel
