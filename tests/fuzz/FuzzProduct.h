#pragma once

// What the fuzz targets that go through the plug-in instance share: the product's application
// started once per process with its app data in a temporary folder, and an instance made by a
// binding that tells the host nothing.

#include "Audio/Wrapper/AudioWrapper.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace zel::fuzz {

class CFuzzWrapper final : public CAudioWrapper {
public:
    // Initialised, started and resumed at 44.1 kHz, stereo in and out; aborts on failure.
    static std::unique_ptr<CFuzzWrapper> make();
    ~CFuzzWrapper() override { stopHostNotifications(); }

    // One block of stereo noise-free input; aborts when an output sample is not finite.
    void runBlock(std::int32_t length = kMaxBlockLength);

    static constexpr std::int32_t kMaxBlockLength = 64;

protected:
    void setHostParamValue(std::uint32_t, double) override {}
    void notifyProgramChange() override {}
    void hostBeginEdit(std::int32_t) override {}
    void hostEndEdit(std::int32_t) override {}
};

// Starts the product's application once; returns the folder that holds its configuration
// ($XDG_CONFIG_HOME).
const std::filesystem::path& startProduct();

// The state the instance saves now.
std::vector<std::uint8_t> savedState(CAudioWrapper& instance);

} // namespace zel::fuzz
