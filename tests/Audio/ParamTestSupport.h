#pragma once

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Core/Error.h"
#include "Core/Object.h"
#include "Core/WriteSeqBuffer.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Attrs = std::vector<std::pair<const char*, const char*>>;

// The shared tree of these tests, built once per process: "audio.paramcvt" holds the
// converters as the product declares them, "audio.testcvt" a few variants, and
// "audio.defs" the definitions that tests make.
CObject& sharedTestRoot();

// Makes a child the way the data-set loader does (attributes that are empty or "false" are
// not stored), runs its three passes and returns the error; a failed child is released.
CError* makeObject(CObject& parent, const char* tag, const char* name, const Attrs& attrs, CObject** made = nullptr);

// A definition under "audio.defs" with a fresh name; null (and a test failure) when it fails.
const CAudioParamInfo* defineParam(const Attrs& attrs);
// The message of the error of a definition that must fail.
std::string defineError(const Attrs& attrs);

// A converter of the test tree by its path below "audio" ("paramcvt.gain").
const CAudioParamConverter& converterAt(const char* path);

// Bytes from a text of hexadecimal digits; blanks are ignored.
Bytes hexBytes(const char* hex);

} // namespace zel::test
