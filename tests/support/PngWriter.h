#pragma once

#include "support/OutputFolders.h"

#include "FramebufferPng.h"

#include <string>

namespace zel {
class CLinearBitmap;
}

namespace zel::test {

using zeltools::writeFramebufferPng;

// Writes the bitmap as an 8-bit RGB PNG (byte 3 of the pixels is not shown, so it is not
// written); false when the file cannot be written.
bool writePng(const CLinearBitmap& bitmap, const std::string& path);

// Leaves a picture for people to look at. A file that cannot be written is reported on the
// standard error and fails no test: a test fails on behaviour, and a picture is not one.
void leavePicture(const std::string& path, const CHeadlessFramebuffer& pixels);
void leavePicture(const std::string& path, const CLinearBitmap& bitmap);

} // namespace zel::test
