#include "ColorSchemes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zeltools {

namespace {

struct CHsl {
    double h = 0.0; // degrees
    double s = 0.0;
    double l = 0.0;
};

CHsl toHsl(std::uint32_t tone)
{
    const double r = double(tone >> 16 & 255) / 255.0, g = double(tone >> 8 & 255) / 255.0,
                 b = double(tone & 255) / 255.0;
    const double high = std::max({ r, g, b }), low = std::min({ r, g, b }), span = high - low;
    CHsl hsl;
    hsl.l = (high + low) / 2.0;
    if (span <= 0.0)
        return hsl;
    hsl.s = span / (1.0 - std::fabs(2.0 * hsl.l - 1.0));
    const double h = high == r ? std::fmod((g - b) / span, 6.0) : high == g ? (b - r) / span + 2.0 : (r - g) / span + 4.0;
    hsl.h = std::fmod(h * 60.0 + 360.0, 360.0);
    return hsl;
}

std::uint32_t toTone(CHsl hsl)
{
    hsl.s = std::clamp(hsl.s, 0.0, 1.0);
    hsl.l = std::clamp(hsl.l, 0.0, 1.0);
    const double chroma = (1.0 - std::fabs(2.0 * hsl.l - 1.0)) * hsl.s;
    const double sector = hsl.h / 60.0;
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (int(sector) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    const double m = hsl.l - chroma / 2.0;
    auto byte = [m](double v) { return std::uint32_t(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Greys and near-greys: panels, texts, borders. Anything more saturated is an accent.
bool isNeutral(const CHsl& hsl) { return hsl.s < 0.3 || hsl.l < 0.08 || hsl.l > 0.95; }

bool isBorder(const std::string& name) { return name.find("Border") != std::string::npos; }

// Texts drawn on accent colours ("ButtonText_Active" on "Button_Active"): they keep their
// tone wherever the accents keep their lightness.
bool isAccentText(const std::string& name)
{
    return name == "CustomText" || name == "MultiChangeText"
           || (name.size() > 11 && name.compare(name.size() - 11, 11, "Text_Active") == 0);
}

bool isButtonFace(const std::string& name)
{
    return name.rfind("Button", 0) == 0 && name.find("Text") == std::string::npos && name.find("Glyph") == std::string::npos;
}

CHsl light(const std::string& name, CHsl hsl)
{
    if (name == "Selection") {
        // It also marks the chosen state's letter on the dark A/B switch.
        hsl.l = std::max(hsl.l, 0.6);
        return hsl;
    }
    if (!isNeutral(hsl) || isAccentText(name))
        return hsl;
    // Borders stay darker than the panels they edge; the rest inverts, so that the darkest
    // texts meet the lightest grounds. Texts (the lighter half) invert whole; grounds (the
    // darker half) are drawn at shades below their colour (a panel's body, a button's face), so
    // they invert into the upper part of the range, and button faces to white, or they would be
    // too dark for the dark text on them.
    if (isBorder(name))
        hsl.l = 0.58;
    else
        hsl.l = hsl.l < 0.5 ? 1.0 - hsl.l * 0.45 : 1.0 - hsl.l;
    if (isButtonFace(name))
        hsl.l = 1.0;
    // Disabled controls: a light grey below the white of enabled faces and the panels' grey,
    // their text dim beside the black of enabled text and still readable there (thin glyphs
    // come out lighter than their colour).
    if (name == "Disabled")
        hsl.l = 0.72;
    if (name == "DisabledText")
        hsl.l = 0.25;
    return hsl;
}

CHsl highContrast(const std::string& name, CHsl hsl)
{
    if (!isNeutral(hsl)) {
        // Light enough to read on black and to carry dark text.
        hsl.s = 1.0;
        hsl.l = 0.7;
        return hsl;
    }
    hsl.s = 0.0;
    // Disabled text stays readable on black, and plainly dimmer than the white of enabled text.
    if (name == "DisabledText") {
        hsl.l = 0.6;
        return hsl;
    }
    // Button faces and check boxes a grey that stands out from the black around them, or a
    // button would read as a plain text and a check box would vanish. The A/B switch keeps its
    // light grey: it also draws the letter of the state not shown.
    if ((isButtonFace(name) && name.rfind("ButtonAB", 0) != 0) || name == "Checkbox") {
        hsl.l = 0.22;
        return hsl;
    }
    hsl.l = isBorder(name) ? 0.65 : hsl.l < 0.5 ? hsl.l * 0.35 : 1.0 - (1.0 - hsl.l) * 0.15;
    return hsl;
}

// Neutrals take the hue with a saturation that suits their lightness; accents turn by the
// given share of the way towards it.
CHsl tinted(const std::string& name, CHsl hsl, double hue, double darkSaturation, double lightSaturation,
            double darken, double accentTurn)
{
    if (isAccentText(name))
        return hsl;
    if (!isNeutral(hsl)) {
        const double turn = std::fmod(hue - hsl.h + 540.0, 360.0) - 180.0;
        hsl.h = std::fmod(hsl.h + turn * accentTurn + 360.0, 360.0);
        return hsl;
    }
    hsl.h = hue;
    hsl.s = hsl.l < 0.5 ? darkSaturation : lightSaturation;
    if (hsl.l < 0.5)
        hsl.l *= darken;
    return hsl;
}

} // namespace

const std::vector<std::string_view>& colorSchemeNames()
{
    static const std::vector<std::string_view> names { "Gray", "Midnight", "Light", "High contrast", "Warm" };
    return names;
}

CPaletteColor applyColorScheme(std::string_view scheme, const CPaletteColor& color)
{
    CPaletteColor result = color;
    if (color.features.find('t') == std::string::npos || color.tone == kNoTone)
        return result;
    // A copy's record sets the colour it stands for, so it is judged by that colour's name:
    // a copy named otherwise would overwrite its owner with another treatment.
    const std::string& name = color.owner;
    CHsl hsl = toHsl(color.tone);
    if (scheme == "Light")
        hsl = light(name, hsl);
    else if (scheme == "High contrast")
        hsl = highContrast(name, hsl);
    else if (scheme == "Warm")
        hsl = tinted(name, hsl, 32.0, 0.12, 0.35, 1.0, 0.2);
    else if (scheme == "Midnight")
        hsl = tinted(name, hsl, 218.0, 0.25, 0.2, 0.8, 0.0);
    else
        return result;
    result.tone = toTone(hsl);
    if (scheme == "High contrast" && color.features.find('c') != std::string::npos)
        result.contrast = std::max(result.contrast, 0.7);
    return result;
}

} // namespace zeltools
