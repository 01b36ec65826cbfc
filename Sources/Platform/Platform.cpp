#include "Platform/Platform.h"

#include "Platform/HeadlessPlatform.h"
#include "Platform/PlatformClipboard.h"

#include <algorithm>

namespace zel {

namespace {

CPlatform* installedPlatform = nullptr;

} // namespace

CPlatformRect unionRect(const CPlatformRect& a, const CPlatformRect& b) noexcept
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const double left = std::min(a.x, b.x);
    const double bottom = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double top = std::max(a.y + a.height, b.y + b.height);
    return { left, bottom, right - left, top - bottom };
}

CPlatformRect intersectRect(const CPlatformRect& a, const CPlatformRect& b) noexcept
{
    const double left = std::max(a.x, b.x);
    const double bottom = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double top = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || top <= bottom)
        return {};
    return { left, bottom, right - left, top - bottom };
}

CPlatform& CPlatform::get()
{
    if (installedPlatform)
        return *installedPlatform;
    static CHeadlessPlatform processDefault;
    return processDefault;
}

void CPlatform::install(CPlatform* platform) noexcept { installedPlatform = platform; }

bool CPlatform::isInstalled() noexcept { return installedPlatform != nullptr; }

CPlatformRect CPlatform::mainDisplayBounds() const
{
    const CPlatformRect main = screen(0).frame;
    return { 0.0, 0.0, main.width, main.height };
}

CPlatformClipboard& CPlatform::clipboard()
{
    static CMemoryClipboard inProcess;
    return inProcess;
}

} // namespace zel
