#pragma once

// The application started once per test program with the product's classes, shared data and
// factory bank, its app data in a temporary folder that goes with the program.

#include <string>

namespace zel {
class CError;
class CString;
} // namespace zel

namespace zel::test {

void ensureProduct();
std::string str(const CString& text);
// The first message line of an error, or "" for none; the error is consumed.
std::string messageOf(CError* error);

} // namespace zel::test
