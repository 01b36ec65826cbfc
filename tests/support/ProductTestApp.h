#pragma once

// The application started once per test program with the product's classes, shared data and
// factory bank, its app data in a temporary folder that goes with the program.

#include "support/Conversions.h"

namespace zel::test {

void ensureProduct();

} // namespace zel::test
