#pragma once

#include "Platform/HeadlessPlatform.h"

#include <string>

namespace zel::test {

// Writes a headless framebuffer (R,G,B,X rows) as an RGB PNG; false when it cannot.
bool writeFramebufferPng(const std::string& path, const CHeadlessFramebuffer& pixels);

// The folder for pictures the tests write, made when missing.
std::string windowTestOutputFolder();

} // namespace zel::test
