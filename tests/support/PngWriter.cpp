#include "support/PngWriter.h"

#include "UI/Raster/LinearBitmap.h"

#include <iostream>
#include <vector>

namespace zel::test {

bool writePng(const CLinearBitmap& bitmap, const std::string& path)
{
    std::vector<const std::uint8_t*> rows;
    for (std::int32_t y = 0; y < bitmap.getHeight(); ++y)
        rows.push_back(bitmap.pixelAt(0, y));
    return zeltools::writeRgbxPng(path, bitmap.getWidth(), rows);
}

namespace {

void reportIfNotWritten(bool written, const std::string& path)
{
    if (!written)
        std::cerr << "The picture " << path << " could not be written.\n";
}

} // namespace

void leavePicture(const std::string& path, const CHeadlessFramebuffer& pixels)
{
    reportIfNotWritten(writeFramebufferPng(path, pixels), path);
}

void leavePicture(const std::string& path, const CLinearBitmap& bitmap) { reportIfNotWritten(writePng(bitmap, path), path); }

} // namespace zel::test
