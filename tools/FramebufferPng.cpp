/*
 * Saves pixel rows as a PNG through libpng; writeFramebufferPng only gathers row pointers for
 * writeRgbxPng.
 */
#include "FramebufferPng.h"

#include <png.h>

#include <cstdio>

namespace zeltools {

bool writeRgbxPng(const std::string& path, std::int32_t width, const std::vector<const std::uint8_t*>& rows)
{
    if (width <= 0 || rows.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stays false when libpng jumps back on an error, so a failed write still destroys the
    // structures, closes the file and returns false.
    bool written = false;
    // Nothing that needs freeing is made between here and a jump out of libpng.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
        // Stripping the filler after each pixel drops its fourth byte, so rows are read as 4-byte
        // RGBX and written as RGB.
        png_write_png(png, info, PNG_TRANSFORM_STRIP_FILLER_AFTER, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose is checked too, since buffered bytes may fail only when they are flushed.
    return std::fclose(file) == 0 && written;
}

bool writeFramebufferPng(const std::string& path, const zel::CHeadlessFramebuffer& pixels)
{
    std::vector<const std::uint8_t*> rows;
    // With zero height no row is gathered, and writeRgbxPng returns false without opening the
    // file.
    for (std::int32_t y = 0; y < pixels.height; ++y)
        rows.push_back(pixels.pixel(0, y));
    return writeRgbxPng(path, pixels.width, rows);
}

} // namespace zeltools
