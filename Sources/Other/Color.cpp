/*
 * Builds and serialises CColor ramps. buildRamp turns the base sRGB colour into L*a*b*, scales L*
 * by a power curve of the level that contrast sets, and converts each shade back with every
 * channel clamped to a byte, while buildLinearRamp scales the channels straight. read and write
 * carry the opacity and then three 256-byte planes. The ramp block is allocated the first time it
 * is needed, reused by later builds, freed by the destructor and by move assignment, and handed
 * over by moves. Free helpers convert hue and HSV and read hexadecimal colour text.
 */
#include "Other/Color.h"

#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Core/Stream.h"
#include "Core/String.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zel {

namespace {

// D65 reference white.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

// Below this ratio, the L*a*b* curve is a straight line instead of the cube root, which avoids the
// cube root's infinite slope at 0.
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 16.0 / 116.0;

double srgbToLinear(double v)
{
    const double c = v / 255.0;
    // The standard sRGB decoding curve; inputs on the 0..255 scale become linear light on 0..1.
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double linearToSrgb(double c)
{
    return (c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c) * 255.0;
}

double labForward(double q) { return q > kLabEpsilon ? std::cbrt(q) : kLabSlope * q + kLabOffset; }

double labInverse(double f)
{
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (f - kLabOffset) / kLabSlope;
}

// A channel of labToRgb as a ramp byte: clamped to 0..255 (NaN gives 0), rounded.
std::uint32_t rampByte(double v)
{
    double unit = v / 255.0;
    // Written as !(unit > 0.0) so that NaN as well as negatives becomes 0.
    if (!(unit > 0.0))
        unit = 0.0;
    else if (unit > 1.0)
        unit = 1.0;
    return std::uint32_t(roundHalfAway(unit * 255.0));
}

// A ramp entry from its bytes, laid out in memory as red, green, blue, alpha.
std::uint32_t packEntry(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Bytes are copied in memory order, so the entry reads red, green, blue, alpha on any
    // endianness; building it by shifts would not.
    const std::uint8_t bytes[4] = { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255 };
    std::uint32_t entry;
    std::memcpy(&entry, bytes, 4);
    return entry;
}

} // namespace

CColor::~CColor() { releaseRamp(); }

CColor::CColor(CColor&& other) noexcept
    : opacity(other.opacity), ramp(std::exchange(other.ramp, nullptr)), changeCount(other.changeCount)
{
}

CColor& CColor::operator=(CColor&& other) noexcept
{
    if (this != &other) {
        // The guard above keeps a self-move from freeing the block it is about to take.
        releaseRamp();
        opacity = other.opacity;
        ramp = std::exchange(other.ramp, nullptr);
        changeCount = other.changeCount;
    }
    return *this;
}

bool CColor::ensureRamp() noexcept
{
    if (!ramp)
        ramp = static_cast<std::uint32_t*>(memAlloc(kLevels * sizeof(std::uint32_t)));
    return ramp != nullptr;
}

void CColor::releaseRamp() noexcept
{
    if (ramp)
        memFree(ramp);
    ramp = nullptr;
}

void CColor::buildRamp(std::int32_t r, std::int32_t g, std::int32_t b, double contrast, double newOpacity,
                       double lightnessOffset)
{
    // The count rises even if allocation fails, so holders still rebuild; the ramp may then be
    // null.
    ++changeCount;
    opacity = newOpacity;
    if (!ensureRamp())
        return;
    const double twice = 2.0 - 2.0 * contrast;
    // Example: contrast 0.5 gives exponent 1 (proportional), 1.0 gives 0 (every s is 1) and 0.0
    // gives 4.
    const double exponent = twice * twice;
    std::array<double, 3> lab = rgbToLab(r, g, b);
    const double lightness = lab[0] + lightnessOffset;
    for (std::int32_t i = 0; i < kLevels; ++i) {
        // The darkest nine levels share one shade.
        const double k = i < 9 ? 8.0 : double(i);
        const double s = std::pow(k / 255.0, exponent);
        // Only L* is scaled and a, b are kept; shades outside the sRGB gamut are changed by the
        // byte clamp.
        const std::array<double, 3> rgb = labToRgb(s * lightness, lab[1], lab[2]);
        ramp[i] = packEntry(rampByte(rgb[0]), rampByte(rgb[1]), rampByte(rgb[2]));
    }
}

void CColor::buildLinearRamp(std::int32_t r, std::int32_t g, std::int32_t b)
{
    ++changeCount;
    opacity = 1.0;
    if (!ensureRamp())
        return;
    for (std::int32_t i = 0; i < kLevels; ++i) {
        // Level 255 gives the colour exactly and level 0 gives black; level 128 of red 200 gives
        // 100.4, rounded to 100.
        const double f = i / 255.0;
        ramp[i] = packEntry(std::uint32_t(roundHalfAway(f * r)), std::uint32_t(roundHalfAway(f * g)),
                            std::uint32_t(roundHalfAway(f * b)));
    }
}

std::array<double, 3> CColor::rgbToLab(double red, double green, double blue)
{
    const double r = srgbToLinear(red);
    const double g = srgbToLinear(green);
    const double b = srgbToLinear(blue);
    // The sRGB-to-XYZ matrix times 100, so white has Y 100, matching the reference white above.
    const double x = 41.24 * r + 35.76 * g + 18.05 * b;
    const double y = 21.26 * r + 71.52 * g + 7.22 * b;
    const double z = 1.93 * r + 11.92 * g + 95.05 * b;
    const double fx = labForward(x / kWhiteX);
    const double fy = labForward(y / kWhiteY);
    const double fz = labForward(z / kWhiteZ);
    return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
}

std::array<double, 3> CColor::labToRgb(double l, double a, double b)
{
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // The reverse path uses the white point on the 0..1 scale that the inverse matrix expects.
    const double x = 0.95047 * labInverse(fx);
    const double y = labInverse(fy);
    const double z = 1.08883 * labInverse(fz);
    return { linearToSrgb(3.2406 * x - 1.5372 * y - 0.4986 * z), linearToSrgb(-0.9689 * x + 1.8758 * y + 0.0415 * z),
             linearToSrgb(0.0557 * x - 0.2040 * y + 1.0570 * z) };
}

CError* CColor::read(CInputStream& stream)
{
    double newOpacity;
    if (CError* e = stream.read(&newOpacity, 8))
        return addError(e, ZEL_HERE);
    // Set before the planes are read, so a failed plane read still changes the opacity but not the
    // ramp.
    opacity = newOpacity;
    std::uint8_t planes[3 * kLevels];
    if (CError* e = stream.read(planes, sizeof planes))
        return addError(e, ZEL_HERE);
    if (!ensureRamp())
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CColor_read_OutOfMemory Unable to allocate a colour ramp.");
    for (std::int32_t i = 0; i < kLevels; ++i)
        ramp[i] = packEntry(planes[i], planes[kLevels + i], planes[2 * kLevels + i]);
    return nullptr;
}

CError* CColor::write(COutputStream& stream) const
{
    // Zero-filled, so a colour without a ramp writes black planes.
    std::uint8_t planes[3 * kLevels] = {};
    if (ramp) {
        for (std::int32_t i = 0; i < kLevels; ++i) {
            const std::uint8_t* entry = getEntry(i);
            for (std::int32_t c = 0; c < 3; ++c)
                planes[c * kLevels + i] = entry[c];
        }
    }
    if (CError* e = stream.write(&opacity, 8))
        return addError(e, ZEL_HERE);
    if (CError* e = stream.write(planes, sizeof planes))
        return addError(e, ZEL_HERE);
    return nullptr;
}

std::array<double, 3> hueToRgb(double hue)
{
    // Hue 1.0 gives h 6 and whole 6, and 6 % 6 is 0, so it is red like hue 0; hue 0.25 gives h
    // 1.5, case 1, and (0.5, 1, 0).
    const double h = (hue > 0.0 ? (hue < 1.0 ? hue : 1.0) : 0.0) * 6.0;
    const double whole = std::floor(h);
    const double f = h - whole;
    switch (std::int32_t(whole) % 6) {
    case 0: return { 1.0, f, 0.0 };
    case 1: return { 1.0 - f, 1.0, 0.0 };
    case 2: return { 0.0, 1.0, f };
    case 3: return { 0.0, 1.0 - f, 1.0 };
    case 4: return { f, 0.0, 1.0 };
    default: return { 1.0, 0.0, 1.0 - f };
    }
}

std::array<double, 3> rgbToHsv(double red, double green, double blue)
{
    const double v = std::max({ red, green, blue });
    const double d = v - std::min({ red, green, blue });
    if (d == 0.0)
        return { 0.0, 0.0, v };
    // Channels equal to the maximum up to rounding count as the maximum.
    auto isMax = [v](double x) { return std::fabs(x - v) <= (std::fabs(x) + std::fabs(v)) * 2.2204461e-16; };
    auto part = [v, d](double x) { return ((v - x) / 6.0 + d / 2.0) / d; };
    const double dr = part(red);
    const double dg = part(green);
    const double db = part(blue);
    double h = 0.0;
    if (isMax(red))
        h = db - dg;
    else if (isMax(green))
        h = 1.0 / 3.0 + dr - db;
    else if (isMax(blue))
        h = 2.0 / 3.0 + dg - dr;
    // The formulas can leave h slightly outside 0..1, so it is wrapped by one turn.
    if (h < 0.0)
        h += 1.0;
    else if (h > 1.0)
        h -= 1.0;
    // Example: (1, 0.5, 0) gives v 1, d 1, dg 0.5833 and db 0.6667, so h is 0.0833 (1/12),
    // saturation 1 and value 1.
    return { h, d / v, v };
}

// The "$" prefix makes toInt read the text as hexadecimal, and -1 is its result when parsing
// fails.
std::int32_t textToInt(const CString& text) { return CString::concat("$", text).toInt(-1); }

} // namespace zel
