// Renditions: a layer resampled to the scale a window draws at, run-length coded for the
// drawer, made once per layer and scale.
#include "Core/ModuleInit.h"
#include "Core/SpinLock.h"
#include "Other/ImageLayer.h"
#include "Other/ImageResampler.h"

#include <cmath>
#include <new>

namespace zel {

namespace {

// Guards every layer's renditions list and the idle resamplers; held for list operations
// only, never while resampling or coding.
CSpinLock renditionLock;
// The rendition free list: idle resampler workspaces, kept while the library is loaded so
// their weights are reused.
CImageResampler* idleResamplers = nullptr;

CImageResampler* takeResampler()
{
    CImageResampler* resampler = idleResamplers;
    if (resampler)
        idleResamplers = resampler->nextFree;
    return resampler;
}

void createRenditionFreeList() { idleResamplers = nullptr; }

void destroyRenditionFreeList() noexcept
{
    CSpinLockGuard guard(renditionLock);
    while (CImageResampler* resampler = takeResampler())
        delete resampler;
}

void destroyRendition(CImageLayer* rendition)
{
    rendition->~CImageLayer();
    memFree(rendition);
}

// No window is larger than this; only a damaged layer or scale asks for more.
constexpr double kMaxRenditionSide = 32767.0;
// The coding's worst case must stay addressable by its i32 row offsets.
constexpr std::uint64_t kMaxCodedBytes = 0x7FFFFFFF;

bool fitsRendition(double width, double height, double x, double y, std::int32_t channels)
{
    if (!(width <= kMaxRenditionSide && height <= kMaxRenditionSide && std::fabs(x) <= kMaxRenditionSide * 64.0
          && std::fabs(y) <= kMaxRenditionSide * 64.0))
        return false;
    const std::uint64_t perPixel = std::uint64_t(channels > 0 ? channels : 0) + 1;
    return 2 + 4 * std::uint64_t(height) + std::uint64_t(width) * std::uint64_t(height) * perPixel <= kMaxCodedBytes;
}

} // namespace

ZEL_MODULE_GLOBAL(renditionFreeListGlobal, 28, createRenditionFreeList, destroyRenditionFreeList);

bool CImageLayer::isUsableScale(double s) noexcept { return std::isfinite(s) && s > 0.0; }

CRenditionGeometry CImageLayer::computeRenditionGeometry(double s) const
{
    if (!isUsableScale(s))
        return {};
    if (s == scale)
        return { width, height, x, y, 0.0, 0.0, 1.0 };
    const double r = s * invScale;
    const double step = 1.0 / r;
    const double scaledX = std::floor(x * r);
    const double scaledY = std::floor(y * r);
    const double dx = scaledX * step - x;
    const double dy = scaledY * step - y;
    // The scaled size is cut to 1/128 pixel before it is rounded up.
    const double exactWidth = (width - dx) * r;
    const double exactHeight = (height - dy) * r;
    const double scaledWidth = std::ceil(std::trunc((width - dx) * (128.0 * r)) / 128.0);
    const double scaledHeight = std::ceil(std::trunc((height - dy) * (128.0 * r)) / 128.0);
    // Checked before anything becomes an integer.
    if (!fitsRendition(scaledWidth, scaledHeight, scaledX, scaledY, channels))
        return {};
    CRenditionGeometry g {};
    g.width = std::int32_t(scaledWidth);
    g.height = std::int32_t(scaledHeight);
    g.x = std::int32_t(scaledX);
    g.y = std::int32_t(scaledY);
    g.step = step;
    g.startX = dx + step / 2.0 - 0.5;
    g.startY = dy + step / 2.0 - 0.5;
    // Anchored layers keep their right (bottom) edge, or their centre, in place.
    const std::int32_t horizontal = alignFlags & kAlignHMask;
    const std::int32_t verticalAnchor = (alignFlags & kAlignVMask) >> 2;
    if (horizontal == 2)
        g.startX += (g.width - exactWidth) * step;
    else if (horizontal == 1)
        g.startX += (g.width - exactWidth) * step / 2.0;
    if (verticalAnchor == 2)
        g.startY += (g.height - exactHeight) * step;
    else if (verticalAnchor == 1)
        g.startY += (g.height - exactHeight) * step / 2.0;
    return g;
}

std::int32_t CImageLayer::computeLevel(const std::uint8_t* pixels, std::int32_t w, std::int32_t h) const
{
    if (channels != 4)
        return std::int64_t(w) * h != 0 ? pixels[0] : 255;
    if (w < 2 || h < 2)
        return 255;
    // The mean blue of at most 6 × 6 pixels, skipping the first row and column.
    std::int32_t sum = 0, count = 0;
    for (std::int32_t row = 1; row <= std::min(h - 1, 6); ++row)
        for (std::int32_t col = 1; col <= std::min(w - 1, 6); ++col, ++count)
            sum += pixels[(std::size_t(row) * std::size_t(w) + std::size_t(col)) * 4];
    return std::int32_t(std::floor(double(sum) / count + 0.5));
}

const CImageLayer* CImageLayer::findRendition(double s) const
{
    for (const CImageLayer& rendition : renditions)
        if (rendition.scale == s)
            return &rendition;
    return nullptr;
}

bool CImageLayer::makeRendition(CImageLayer& rendition, double s, const CRenditionGeometry& g,
                                CImageResampler& resampler) const
{
    rendition.colorIndex = colorIndex;
    rendition.channels = channels;
    rendition.alignFlags = alignFlags;
    rendition.setScale(s);
    rendition.width = g.width;
    rendition.height = g.height;
    rendition.x = g.x;
    rendition.y = g.y;
    if (s == scale) {
        rendition.layerLevel = layerLevel >= 0 ? layerLevel : computeLevel(getPixels(), width, height);
        return rendition.encode(getPixels(), channels * 8);
    }
    CByteBuffer scaled;
    if (!scaled.allocate(std::uint32_t(std::uint64_t(g.width) * std::uint64_t(g.height) * std::uint64_t(channels))))
        return false;
    CResampleParams params;
    params.scaleX = params.scaleY = -g.step;
    params.offsetX = g.startX;
    params.offsetY = g.startY;
    // The workspace grows standard containers; drawing paths let no exception out.
    try {
        resampler.resample(getPixels(), width, height, scaled.getData(), g.width, g.height, channels, &params);
    } catch (const std::bad_alloc&) {
        return false;
    }
    rendition.layerLevel = layerLevel >= 0 ? layerLevel : computeLevel(scaled.getData(), g.width, g.height);
    return rendition.encode(scaled.getData(), channels * 8);
}

const CImageLayer* CImageLayer::getScaledRendition(double s)
{
    if (isCoded)
        return this;
    const CRenditionGeometry g = computeRenditionGeometry(s);
    if (g.step == 0.0)
        return nullptr;
    CImageResampler* resampler;
    {
        CSpinLockGuard guard(renditionLock);
        if (const CImageLayer* made = findRendition(s))
            return made;
        resampler = takeResampler();
    }
    if (!resampler)
        resampler = new CImageResampler;
    void* block = resampler ? memAlloc(sizeof(CImageLayer)) : nullptr;
    CImageLayer* rendition = block ? new (block) CImageLayer : nullptr;
    const bool made = rendition && makeRendition(*rendition, s, g, *resampler);
    if (!made && resampler) {
        // A workspace that ran out of memory half-way is not trusted again.
        delete resampler;
        resampler = nullptr;
    }

    CSpinLockGuard guard(renditionLock);
    if (resampler) {
        resampler->nextFree = idleResamplers;
        idleResamplers = resampler;
    }
    // Another thread may have made the same rendition meanwhile: the first one stays.
    const CImageLayer* existing = findRendition(s);
    const CImageLayer* kept = made && !existing ? renditions.adopt(rendition) : nullptr;
    if (!kept && rendition)
        destroyRendition(rendition);
    return existing ? existing : kept;
}

} // namespace zel
