#pragma once

#include <string>

namespace zel::test {

// The folder where tests leave their pictures (created on first use), ending in '/'.
std::string pictureFolder();
// The folder where the window tests leave their pictures (created on first use).
std::string windowTestOutputFolder();

} // namespace zel::test
