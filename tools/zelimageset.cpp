// Draws an image set from a text description with Cairo and writes it (".is") with the
// framework's own image-set code. A description is a list of lines ('#' starts a comment):
//
//   range <name> <first> <last>
//   image <number>
//   layer <channels 1|2|4> <width> <height> [colour <index>] [at <x> <y>] [extra <w> <h>]
//         [align <flags>] [level <n>] [advance <pixels>]
//   rect <x> <y> <w> <h> <paint>            circle <cx> <cy> <r> <paint>
//   ring <cx> <cy> <r> <line width> <paint>  roundrect <x> <y> <w> <h> <radius> <paint>
//   roundframe <x> <y> <w> <h> <radius> <line width> <paint>   (a roundrect's outline)
//   line <x1> <y1> <x2> <y2> <line width> <paint>
//   arc <cx> <cy> <r> <from degrees> <to degrees> <line width> <paint>   (clockwise, 0 = right)
//   gradcircle <cx> <cy> <r> <top paint> <bottom paint>                 (a vertical blend)
//   noise <seed> <level> <amplitude> <streak length>
//
// Shapes draw, anti-aliased, into the layer above them, in layer pixels (layers are made at
// scale 2.0). A paint is <alpha> for one channel, <level> <alpha> for two and <red> <green>
// <blue> <alpha> for four (0 to 255 each). Noise fills a whole two-channel layer, opaque, with
// levels scattered around <level>; a streak length above 1 smears it along rows into brushed
// lines. It wraps at the layer's edges, so a texture tiles without seams.
//
// usage: zelimageset --output <file.is> <description>
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "Other/ImageSet.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace zel;

namespace {

constexpr double kLayerScale = 2.0;

struct CSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// One layer being drawn: its fields and its Cairo canvas.
struct CDrawnLayer {
    CImageLayer* layer = nullptr;
    std::unique_ptr<cairo_surface_t, CSurfaceDeleter> surface;
    std::unique_ptr<cairo_t, CContextDeleter> context;
};

class CSetBuilder {
public:
    // Reads and draws the whole description; false (after a message) on the first fault.
    bool build(std::istream& in, const char* name)
    {
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            const std::string_view content = std::string_view(text).substr(0, text.find('#'));
            std::istringstream words { std::string(content) };
            std::string command;
            if (!(words >> command))
                continue;
            if (const char* fault = apply(command, words)) {
                std::fprintf(stderr, "zelimageset: %s:%d: %s\n", name, number, fault);
                return false;
            }
        }
        finishLayer();
        return true;
    }

    CImageSet set;

private:
    const char* apply(const std::string& command, std::istringstream& words)
    {
        if (command == "range") {
            std::string rangeName;
            CImageRange range;
            if (!(words >> rangeName >> range.first >> range.last))
                return "range <name> <first> <last> expected";
            set.setRange(CString(rangeName.c_str()), range);
        } else if (command == "image") {
            std::int32_t number;
            if (!(words >> number) || number < 0 || number > CImageSet::kMaxImageNumber)
                return "image <number> (0 to 16383) expected";
            finishLayer();
            image = new CImage;
            set.setImage(number, image);
        } else if (command == "layer") {
            return startLayer(words);
        } else if (command == "noise") {
            return drawNoise(words);
        } else {
            return drawShape(command, words);
        }
        return nullptr;
    }

    const char* startLayer(std::istringstream& words)
    {
        if (!image)
            return "a layer needs an image above it";
        finishLayer();
        std::int32_t channels, width, height;
        if (!(words >> channels >> width >> height) || (channels != 1 && channels != 2 && channels != 4) || width < 0
            || height < 0 || width > 4096 || height > 4096)
            return "layer <channels 1|2|4> <width> <height> expected";
        CImageLayer* layer = image->layers.add();
        layer->channels = channels;
        layer->width = width;
        layer->height = height;
        layer->setScale(kLayerScale);
        std::string key;
        while (words >> key) {
            bool ok = true;
            if (key == "colour")
                ok = bool(words >> layer->colorIndex);
            else if (key == "at")
                ok = bool(words >> layer->x >> layer->y);
            else if (key == "extra")
                ok = bool(words >> layer->extraWidth >> layer->extraHeight);
            else if (key == "align")
                ok = bool(words >> layer->alignFlags);
            else if (key == "level")
                ok = bool(words >> layer->layerLevel);
            else if (key == "advance")
                ok = bool(words >> layer->advance);
            else
                return "unknown layer field";
            if (!ok)
                return "a layer field lacks its value";
        }
        current.layer = layer;
        current.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        current.context.reset(cairo_create(current.surface.get()));
        return nullptr;
    }

    // Reads a paint of the current layer's channel count as red, green, blue, alpha (0..1).
    bool readPaint(std::istringstream& words, double rgba[4])
    {
        double v[4];
        switch (current.layer->channels) {
        case 1:
            if (!(words >> v[0]))
                return false;
            rgba[0] = rgba[1] = rgba[2] = 1.0;
            rgba[3] = v[0] / 255;
            return true;
        case 2:
            if (!(words >> v[0] >> v[1]))
                return false;
            rgba[0] = rgba[1] = rgba[2] = v[0] / 255;
            rgba[3] = v[1] / 255;
            return true;
        default:
            if (!(words >> v[0] >> v[1] >> v[2] >> v[3]))
                return false;
            for (int i = 0; i < 4; ++i)
                rgba[i] = v[i] / 255;
            return true;
        }
    }

    // Reads a paint and makes it Cairo's source.
    bool setPaint(std::istringstream& words)
    {
        double rgba[4];
        if (!readPaint(words, rgba))
            return false;
        cairo_set_source_rgba(current.context.get(), rgba[0], rgba[1], rgba[2], rgba[3]);
        return true;
    }

    // A top-to-bottom blend of two paints over the circle's height as Cairo's source.
    bool setVerticalBlend(std::istringstream& words, double top, double bottom)
    {
        double from[4], to[4];
        if (!readPaint(words, from) || !readPaint(words, to))
            return false;
        cairo_pattern_t* blend = cairo_pattern_create_linear(0, top, 0, bottom);
        cairo_pattern_add_color_stop_rgba(blend, 0, from[0], from[1], from[2], from[3]);
        cairo_pattern_add_color_stop_rgba(blend, 1, to[0], to[1], to[2], to[3]);
        cairo_set_source(current.context.get(), blend);
        cairo_pattern_destroy(blend);
        return true;
    }

    static void addRoundRect(cairo_t* cr, double x, double y, double w, double h, double radius)
    {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    const char* drawShape(const std::string& shape, std::istringstream& words)
    {
        if (!current.layer)
            return "a shape needs a layer above it";
        cairo_t* cr = current.context.get();
        double a, b, c, d, e, f;
        bool stroke = false;
        bool blended = false;
        if (shape == "rect" && words >> a >> b >> c >> d) {
            cairo_rectangle(cr, a, b, c, d);
        } else if (shape == "circle" && words >> a >> b >> c) {
            cairo_arc(cr, a, b, c, 0, 2 * M_PI);
        } else if (shape == "ring" && words >> a >> b >> c >> d) {
            cairo_arc(cr, a, b, c, 0, 2 * M_PI);
            cairo_set_line_width(cr, d);
            stroke = true;
        } else if (shape == "roundrect" && words >> a >> b >> c >> d >> e) {
            addRoundRect(cr, a, b, c, d, e);
        } else if (shape == "roundframe" && words >> a >> b >> c >> d >> e >> f) {
            addRoundRect(cr, a, b, c, d, e);
            cairo_set_line_width(cr, f);
            stroke = true;
        } else if (shape == "arc" && words >> a >> b >> c >> d >> e >> f) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, a, b, c, d * M_PI / 180, e * M_PI / 180);
            cairo_set_line_width(cr, f);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            stroke = true;
        } else if (shape == "gradcircle" && words >> a >> b >> c) {
            cairo_arc(cr, a, b, c, 0, 2 * M_PI);
            blended = true;
            if (!setVerticalBlend(words, b - c, b + c)) {
                cairo_new_path(cr);
                return "the paints do not fit the layer's channels";
            }
        } else if (shape == "line" && words >> a >> b >> c >> d >> e) {
            cairo_move_to(cr, a, b);
            cairo_line_to(cr, c, d);
            cairo_set_line_width(cr, e);
            stroke = true;
        } else {
            return "unknown shape, or its geometry is incomplete";
        }
        if (!blended && !setPaint(words)) {
            cairo_new_path(cr);
            return "the paint does not fit the layer's channels";
        }
        stroke ? cairo_stroke(cr) : cairo_fill(cr);
        return nullptr;
    }

    const char* drawNoise(std::istringstream& words)
    {
        if (!current.layer || current.layer->channels != 2)
            return "noise needs a two-channel layer above it";
        std::uint32_t seed;
        double level, amplitude;
        std::int32_t streak;
        if (!(words >> seed >> level >> amplitude >> streak) || streak < 1)
            return "noise <seed> <level> <amplitude> <streak length> expected";
        const std::int32_t width = current.layer->width, height = current.layer->height;
        cairo_surface_flush(current.surface.get());
        std::uint8_t* data = cairo_image_surface_get_data(current.surface.get());
        const int stride = cairo_image_surface_get_stride(current.surface.get());
        std::vector<double> row(std::size_t(width), 0.0);
        // A box filter of the streak length keeps about 1/sqrt(length) of the spread: scale it back.
        const double gain = amplitude * std::sqrt(double(streak));
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t h = seed * 0x9E3779B9u ^ std::uint32_t(y) * 0x85EBCA6Bu ^ std::uint32_t(x) * 0xC2B2AE35u;
                h ^= h >> 16;
                h *= 0x7FEB352Du;
                h ^= h >> 15;
                h *= 0x846CA68Bu;
                h ^= h >> 16;
                row[std::size_t(x)] = double(h) / 4294967295.0 * 2.0 - 1.0;
            }
            for (std::int32_t x = 0; x < width; ++x) {
                double sum = 0.0;
                for (std::int32_t k = 0; k < streak; ++k)
                    sum += row[std::size_t((x + k) % width)];
                const double value = std::clamp(level + gain * sum / streak, 0.0, 255.0);
                const std::uint32_t v = std::uint32_t(std::lround(value));
                const std::uint32_t pixel = 0xFF000000u | v << 16 | v << 8 | v;
                std::memcpy(data + std::ptrdiff_t(y) * stride + 4 * x, &pixel, 4);
            }
        }
        cairo_surface_mark_dirty(current.surface.get());
        return nullptr;
    }

    // Turns the canvas (premultiplied ARGB words) into the layer's raw pixels.
    void finishLayer()
    {
        if (!current.layer)
            return;
        cairo_surface_flush(current.surface.get());
        CImageLayer& layer = *current.layer;
        const std::uint8_t* data = cairo_image_surface_get_data(current.surface.get());
        const int stride = cairo_image_surface_get_stride(current.surface.get());
        std::vector<std::uint8_t> raw(std::size_t(layer.width) * std::size_t(layer.height) * std::size_t(layer.channels));
        std::uint8_t* out = raw.data();
        auto straight = [](std::uint32_t premultiplied, std::uint32_t alpha) {
            return std::uint8_t(alpha ? std::min(255u, (premultiplied * 255 + alpha / 2) / alpha) : 0);
        };
        for (std::int32_t y = 0; y < layer.height; ++y)
            for (std::int32_t x = 0; x < layer.width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, data + std::ptrdiff_t(y) * stride + 4 * x, 4);
                const std::uint32_t alpha = p >> 24;
                const std::uint32_t red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
                if (layer.channels == 1) {
                    *out++ = std::uint8_t(alpha);
                } else if (layer.channels == 2) {
                    *out++ = straight(red, alpha);
                    *out++ = std::uint8_t(alpha);
                } else {
                    *out++ = straight(blue, alpha);
                    *out++ = straight(green, alpha);
                    *out++ = straight(red, alpha);
                    *out++ = std::uint8_t(alpha);
                }
            }
        layer.setRawPixels(raw.data(), std::uint32_t(raw.size()));
        current = CDrawnLayer {};
    }

    CImage* image = nullptr;
    CDrawnLayer current;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string_view(argv[1]) != "--output") {
        std::fputs("usage: zelimageset --output <file.is> <description>\n", stderr);
        return 2;
    }
    std::ifstream in(argv[3]);
    if (!in) {
        std::fprintf(stderr, "zelimageset: cannot read %s\n", argv[3]);
        return 1;
    }
    initModuleGlobals();
    CSetBuilder builder;
    if (!builder.build(in, argv[3]))
        return 1;
    if (CError* error = builder.set.saveToFile(CString(argv[2]))) {
        std::fputs("zelimageset: error:\n", stderr);
        for (const CString& line : error->getLines())
            std::fprintf(stderr, "  %s\n", line.toNarrow().text());
        destroyError(error);
        return 1;
    }
    return 0;
}
