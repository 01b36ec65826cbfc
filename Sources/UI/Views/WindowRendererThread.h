#pragma once

#include "Core/WorkerThreadPool.h"

#include <cstddef>

namespace zel {

class CTileRenderer;

// A render worker of a paint: renders queued tiles of the window's sector map until none is
// left. Made for each paint and freed through the small-object allocator, so that steady
// paints do not reach the system heap; null without memory, as the pool's other jobs.
class CWindowRendererThread final : public CWorkerThread {
public:
    explicit CWindowRendererThread(CTileRenderer& sectorMap) noexcept : sectors(sectorMap) {}
    ~CWindowRendererThread() override = default;

    [[nodiscard]] CError* run() override;

    static void* operator new(std::size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

private:
    CTileRenderer& sectors;
};

} // namespace zel
