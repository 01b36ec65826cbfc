#pragma once

// The class the product's factory describes, as hosts read it from either path: the
// factory built in-process and the one the bundle exports.

#include "Audio/VST/VstBaseInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>

inline void expectPlinkarClassInfo(const zel::vst::PClassInfo2& info)
{
    using zel::vst::PClassInfo;
    const unsigned char cid[16] = { 0x12, 0xB0, 0xCB, 0xE9, 0x50, 0x04, 0x49, 0x6D,
                                    0x8C, 0x17, 0x28, 0xBC, 0x09, 0xE1, 0x3A, 0x0A };
    EXPECT_EQ(std::memcmp(info.cid, cid, 16), 0);
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Plinkar");
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_STREQ(info.subCategories, "Fx|Distortion");
    EXPECT_STREQ(info.vendor, "");
    EXPECT_STREQ(info.version, "1.0.0");
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.5");
}
