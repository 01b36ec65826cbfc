#include "support/PngWriter.h"

#include "UI/Raster/LinearBitmap.h"

#include <vector>

namespace zel::test {

bool writePng(const CLinearBitmap& bitmap, const std::string& path)
{
    std::vector<const std::uint8_t*> rows;
    for (std::int32_t y = 0; y < bitmap.getHeight(); ++y)
        rows.push_back(bitmap.pixelAt(0, y));
    return zeltools::writeRgbxPng(path, bitmap.getWidth(), rows);
}

} // namespace zel::test
