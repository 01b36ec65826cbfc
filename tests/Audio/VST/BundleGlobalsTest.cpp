// The globals that the framework's units hand to the start-up order, as the built bundle carries
// them: the linker gathers their entries into one section, which the start-up walks. A unit that
// nothing else references must still be in it.

#include "Core/ModuleInit.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The bytes of the named section of an ELF-64 file, or nothing when it has none.
std::vector<char> sectionOf(const char* file, const char* name)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    if (image.size() < sizeof header)
        return {};
    std::memcpy(&header, image.data(), sizeof header);
    const auto sectionHeader = [&](std::size_t index) {
        Elf64_Shdr section {};
        const std::size_t at = header.e_shoff + index * header.e_shentsize;
        if (at + sizeof section <= image.size())
            std::memcpy(&section, image.data() + at, sizeof section);
        return section;
    };
    const Elf64_Shdr names = sectionHeader(header.e_shstrndx);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = sectionHeader(i);
        if (std::strcmp(image.data() + names.sh_offset + section.sh_name, name) == 0)
            return std::vector<char>(image.begin() + std::ptrdiff_t(section.sh_offset),
                                     image.begin() + std::ptrdiff_t(section.sh_offset + section.sh_size));
    }
    return {};
}

TEST(BundleGlobals, EveryRegisteredGlobalIsInTheBundleAtItsStep)
{
    const std::vector<char> section = sectionOf(ZEL_PLINKAR_LIBRARY, "zel_module_globals");
    ASSERT_EQ(section.size() % sizeof(zel::CModuleGlobal), 0u);
    std::vector<std::int32_t> steps;
    for (std::size_t at = 0; at < section.size(); at += sizeof(zel::CModuleGlobal)) {
        zel::CModuleGlobal entry;
        std::memcpy(&entry, section.data() + at, sizeof entry);
        steps.push_back(entry.step);
    }
    std::sort(steps.begin(), steps.end());
    const std::vector<std::int32_t> registered {
        8,       // the empty value label
        22,      // the visualisation slot table
        23,      // the empty raw parameter data
        24,      // the window globals
        25,      // the list texts
        26,      // the file-dialog registry
        27,      // the event bridge registry
        28,      // the rendition free list
        29,      // the FFT plan cache
        INT_MAX, // the entry that keeps the section in being
    };
    EXPECT_EQ(steps, registered);
}

} // namespace
