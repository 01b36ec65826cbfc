#include "Core/UIScale.h"

#include "Core/AppData.h"

#include <cmath>

namespace zel {

double readUIScale()
{
    bool ok = false;
    const double scale = readAppDataString(appDataLocal, CString("ui-scale"), CString("1.0")).toDouble(&ok);
    return ok && std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

} // namespace zel
