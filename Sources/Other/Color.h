#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace zel {

class CError;
class CString;
class CInputStream;
class COutputStream;

// A colour as the editor draws with it: a ramp of 256 shades of one colour, from a near-black
// shade up to the full colour, and an opacity. Drawing picks a shade by an intensity level
// 0..255. Each entry is 4 bytes in the raster's byte order (red, green, blue, alpha = 255),
// so an entry is written into a bitmap as one pixel; read an entry as a u32 through
// memory, never by shifting its value.
class CColor {
public:
    static constexpr std::int32_t kLevels = 256;
    // The stream record: the opacity, then the red, green and blue planes.
    static constexpr std::int32_t kRecordSize = 8 + 3 * kLevels;

    CColor() noexcept = default;
    ~CColor();
    CColor(const CColor&) = delete;
    CColor& operator=(const CColor&) = delete;
    CColor(CColor&& other) noexcept;
    CColor& operator=(CColor&& other) noexcept;

    // Fills the ramp by scaling the L*a*b* lightness of the sRGB colour (r, g, b), so that
    // every shade keeps the hue and chroma. contrast 0.5 makes the lightness proportional to
    // the level, 1.0 makes every level the full colour, 0.0 pulls the dark shades down; the
    // lightness offset is in L* units and is added to the base colour first.
    void buildRamp(std::int32_t r, std::int32_t g, std::int32_t b, double contrast, double opacity,
                   double lightnessOffset);
    // A straight fade from black to (r, g, b), opacity 1.0 (the meters' ramps).
    void buildLinearRamp(std::int32_t r, std::int32_t g, std::int32_t b);
    // Fills the ramp with the shade that `shade(level)` gives for each level (red, green,
    // blue 0..255), opacity 1.0.
    template <typename Shade>
    void buildRampWith(Shade&& shade)
    {
        ++changeCount;
        opacity = 1.0;
        if (!ensureRamp())
            return;
        for (std::int32_t i = 0; i < kLevels; ++i) {
            const std::array<std::uint8_t, 3> rgb = shade(i);
            const std::uint8_t entry[4] = { rgb[0], rgb[1], rgb[2], 255 };
            std::memcpy(ramp + i, entry, 4);
        }
    }

    // sRGB on the 0..255 scale to CIE 1976 L*a*b* (D65), and back (unclamped).
    static std::array<double, 3> rgbToLab(double red, double green, double blue);
    static std::array<double, 3> labToRgb(double l, double a, double b);

    // The stream record (kRecordSize bytes). Reading allocates the ramp if needed and sets
    // every alpha byte to 255; it leaves the change count alone. A colour without a ramp is
    // written as black.
    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    double getOpacity() const noexcept { return opacity; }
    void setOpacity(double value) noexcept { opacity = value; }
    // The 256 entries, null until the first build or read.
    const std::uint32_t* getRamp() const noexcept { return ramp; }
    // Entry `level` as bytes red, green, blue, alpha.
    const std::uint8_t* getEntry(std::int32_t level) const noexcept
    {
        return reinterpret_cast<const std::uint8_t*>(ramp + level);
    }
    // Increased by every build; holders of values derived from the ramp compare it.
    std::uint32_t getChangeCount() const noexcept { return changeCount; }

private:
    // The ramp's block, allocated once and reused; false when memory ran out.
    bool ensureRamp() noexcept;
    void releaseRamp() noexcept;

    double opacity = 1.0;
    std::uint32_t* ramp = nullptr;
    std::uint32_t changeCount = 0;
};

// The fully saturated colour of a hue in 0..1 (clamped), channels on the 0..1 scale.
std::array<double, 3> hueToRgb(double hue);

// Red, green and blue in 0..1 to hue, saturation and value in 0..1; grey has hue and
// saturation 0.
std::array<double, 3> rgbToHsv(double red, double green, double blue);

// A colour text such as "f6edce" read as hexadecimal; -1 when it is not a number.
std::int32_t textToInt(const CString& text);

} // namespace zel
