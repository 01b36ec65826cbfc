// Renditions: a layer resampled to the scale a window draws at, run-length coded for the
// drawer, made once per layer and scale.
#include "Core/SpinLock.h"
#include "Other/ImageLayer.h"
#include "Other/ImageResampler.h"

#include <cmath>
#include <new>
#include <vector>

namespace zel {

namespace {

// Guards every layer's renditions list and the idle resamplers; held for list operations
// only, never while resampling or coding.
CSpinLock renditionLock;
// Idle resampler workspaces, kept for the life of the process so their weights are reused.
CImageResampler* idleResamplers = nullptr;

CImageResampler* takeResampler()
{
    CImageResampler* resampler = idleResamplers;
    if (resampler)
        idleResamplers = resampler->nextFree;
    return resampler;
}

void destroyRendition(CImageLayer* rendition)
{
    rendition->~CImageLayer();
    memFree(rendition);
}

} // namespace

CRenditionGeometry CImageLayer::computeRenditionGeometry(double s) const
{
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
    CRenditionGeometry g {};
    g.width = std::int32_t(std::ceil(std::trunc((width - dx) * (128.0 * r)) / 128.0));
    g.height = std::int32_t(std::ceil(std::trunc((height - dy) * (128.0 * r)) / 128.0));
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

void CImageLayer::makeRendition(CImageLayer& rendition, double s, CImageResampler& resampler) const
{
    rendition.colorIndex = colorIndex;
    rendition.channels = channels;
    rendition.alignFlags = alignFlags;
    rendition.setScale(s);
    const CRenditionGeometry g = computeRenditionGeometry(s);
    rendition.width = g.width;
    rendition.height = g.height;
    rendition.x = g.x;
    rendition.y = g.y;
    if (s == scale) {
        rendition.layerLevel = layerLevel >= 0 ? layerLevel : computeLevel(getPixels(), width, height);
        rendition.encode(getPixels(), channels * 8);
        return;
    }
    std::vector<std::uint8_t> scaled(std::size_t(g.width) * std::size_t(g.height) * std::size_t(channels));
    CResampleParams params;
    params.scaleX = params.scaleY = -g.step;
    params.offsetX = g.startX;
    params.offsetY = g.startY;
    resampler.resample(getPixels(), width, height, scaled.data(), g.width, g.height, channels, &params);
    rendition.layerLevel = layerLevel >= 0 ? layerLevel : computeLevel(scaled.data(), g.width, g.height);
    rendition.encode(scaled.data(), channels * 8);
}

const CImageLayer* CImageLayer::getScaledRendition(double s)
{
    if (isCoded)
        return this;
    CImageResampler* resampler;
    {
        CSpinLockGuard guard(renditionLock);
        if (const CImageLayer* made = findRendition(s))
            return made;
        resampler = takeResampler();
    }
    if (!resampler)
        resampler = new CImageResampler;
    CImageLayer* rendition = new (memAlloc(sizeof(CImageLayer))) CImageLayer;
    makeRendition(*rendition, s, *resampler);

    CSpinLockGuard guard(renditionLock);
    resampler->nextFree = idleResamplers;
    idleResamplers = resampler;
    // Another thread may have made the same rendition meanwhile: the first one stays.
    if (const CImageLayer* made = findRendition(s)) {
        destroyRendition(rendition);
        return made;
    }
    return renditions.adopt(rendition);
}

} // namespace zel
