#pragma once

#include "Platform/HeadlessPlatform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeltools {

// Writes rows of R,G,B,X pixels, `width` pixels each, as an 8-bit RGB PNG (X is not shown,
// so it is not written); false when the file cannot be written.
bool writeRgbxPng(const std::string& path, std::int32_t width, const std::vector<const std::uint8_t*>& rows);

// Writes a headless framebuffer as an RGB PNG; false when it cannot.
bool writeFramebufferPng(const std::string& path, const zel::CHeadlessFramebuffer& pixels);

} // namespace zeltools
