#include "FramebufferPng.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace zel::test {

bool writeFramebufferPng(const std::string& path, const CHeadlessFramebuffer& pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Rows are built before libpng may jump out, so nothing leaks past the jump.
    std::vector<png_bytep> rows(std::size_t(pixels.height));
    for (std::int32_t y = 0; y < pixels.height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(pixels.pixel(0, y));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_STRIP_FILLER_AFTER, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace zel::test
