/*
 * Reads the local ui-scale setting and clamps it; text that is not a number, and values that are
 * not positive, read 1.0.
 */
#include "Core/UIScale.h"

#include "Core/AppData.h"

#include <algorithm>
#include <cmath>

namespace zel {

double clampUIScale(double scale) noexcept
{
    // Negated so that NaN, which fails every comparison, also reads 1.0.
    if (!(std::isfinite(scale) && scale > 0.0))
        return 1.0;
    return std::clamp(scale, kMinUIScale, kMaxUIScale);
}

double readUIScale()
{
    bool ok = false;
    const double scale = readAppDataString(appDataLocal, CString("ui-scale"), CString("1.0")).toDouble(&ok);
    return ok ? clampUIScale(scale) : 1.0;
}

} // namespace zel
