#pragma once

#include "DataDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeltools {

inline constexpr std::uint32_t kNoTone = 0xFFFFFFFFu;

// One registered colour name of the editor's palette with the values its description gives.
// A copy colour carries the values of the colour it stands for.
struct CPaletteColor {
    std::string name;
    bool copy = false;
    std::string owner; // the colour whose values it carries: itself, or a copy's nearest own parent
    std::string features; // the "editable-features" letters
    bool hoverable = false;
    std::int32_t gradientSize = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    double opacity = 0.0;
    double hoverBrightness = 0.0;
    std::uint32_t tone = kNoTone;
    std::uint32_t tone2 = kNoTone;
    std::uint32_t tone3 = kNoTone;

    // Brightness, contrast, opacity or tone: the values the palette parameter keeps.
    bool isEditable() const noexcept { return features.find_first_of("bcot") != std::string::npos; }
};

// Reads a number from an attribute text; false when the text is not one.
using CNumberReader = bool (*)(const std::string& text, double& value);

// A number as the C library reads it (correctly rounded).
[[nodiscard]] bool readNumber(const std::string& text, double& value);

// Every dynamic colour below the palette "ui.palette" of a description, nested ones
// included, in tree order, with attribute references resolved as the editor resolves them:
// "{*/^ name}" the parent's attribute, "{/a.b.c name}" the attribute of the object at that
// path. Numbers are read with the given reader, so that a tool can read them exactly as the
// program that loads the description does. Throws CSourceError naming the file and line of
// what cannot be read.
std::vector<CPaletteColor> readPalette(const CDataNode& root, const std::string& fileName,
                                       CNumberReader numberReader = readNumber);

// "f6edce" as 0xF6EDCE; an empty text gives kNoTone.
std::uint32_t parseToneText(const std::string& text);

} // namespace zeltools
