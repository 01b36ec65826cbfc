#pragma once

#include "Core/TreeMap.h"
#include "Core/WorkerThreadPool.h"
#include "UI/Windows/WindowSharedData.h"

#include <cstdint>

namespace zel {

// The renditions of one total scale: those known, and the layers waiting for one with the
// requests that wait for each. Buckets match by exact scale and live as long as the tree.
struct CWindowSharedData::CScaleBucket {
    struct CPendingLayer {
        CImageLayer* layer = nullptr;
        CTintedImage* requests = nullptr; // linked through nextWaiting
    };

    double scale = 0.0;
    CTreeMap<std::uintptr_t, const CImageLayer*> ready;  // by layer address
    CTreeMap<std::uintptr_t, CPendingLayer> pending;     // by layer address
    std::int32_t pendingCount = 0;
    std::uint64_t pixelCost = 0;   // output pixels of the pending layers
    std::uint64_t channelCost = 0; // pixel-times-channel work of their resampling
};

// A job that makes renditions of one bucket until none is left pending.
class CWindowSharedData::CPrepareThread final : public CWorkerThread {
public:
    CPrepareThread(CWindowSharedData& shared, CScaleBucket& bucket) noexcept : shared(shared), bucket(bucket) {}

    [[nodiscard]] CError* run() override;

private:
    CWindowSharedData& shared;
    CScaleBucket& bucket;
};

} // namespace zel
