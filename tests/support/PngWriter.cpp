#include "support/PngWriter.h"

#include "UI/Raster/LinearBitmap.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace zel::test {

bool writePng(const CLinearBitmap& bitmap, const std::string& path)
{
    if (bitmap.getWidth() < 1 || bitmap.getHeight() < 1)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    std::vector<png_byte> row(std::size_t(bitmap.getWidth()) * 3);
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(bitmap.getWidth()), png_uint_32(bitmap.getHeight()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            const std::uint8_t* p = bitmap.pixelAt(0, y);
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x)
                for (int c = 0; c < 3; ++c)
                    row[std::size_t(x) * 3 + c] = p[4 * x + c];
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

} // namespace zel::test
