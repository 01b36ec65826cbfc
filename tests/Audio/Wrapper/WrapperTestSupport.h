#pragma once

// What the wrapper tests share: the application started once with the product's classes,
// shared data and factory bank (app data in a temporary folder), and a plug-in instance made
// by a test binding that records what the instance tells its host.

#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Audio/Wrapper/AudioWrapper.h"
#include "Core/Error.h"
#include "Core/StringArray.h"

#include "support/ProductTestApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Values = std::vector<double>;
using Texts = std::vector<std::string>;

// Channel or bus labels as the host hands them over.
inline CStringArray labels(std::initializer_list<const char*> names)
{
    CStringArray out;
    for (const char* name : names)
        out.append(name);
    return out;
}

// A host's automation point: from `sample` on, external parameter `index` has `value`.
struct CHostPoint {
    long sample;
    std::int32_t index;
    double value;
};

// A binding that records the host-facing calls.
class CTestWrapper final : public CAudioWrapper {
public:
    // Built, initialised and started; the host layout is stereo in and out at 44.1 kHz.
    static std::unique_ptr<CTestWrapper> make(double sampleRate = 44100.0);
    ~CTestWrapper() override { stopHostNotifications(); }

    using CAudioWrapper::handleParamEvent;

    std::vector<std::pair<std::uint32_t, double>> hostValues;
    std::vector<std::int32_t> beginEdits, endEdits;
    std::int32_t programNotifications = 0;
    // The audio time at each dispatched parameter event.
    std::vector<double> eventTimes;

    // Group 0 of a parameter below "plugin.modMain." (doubles or texts).
    Values values(const char* name);
    Texts texts(const char* name);
    void set(const char* name, double value);
    double envTime();
    double vizTime();

    // Runs blocks of interleaved or separate stereo in the given format through process and
    // returns channel 0 and channel 1 of the output.
    std::vector<Values> run(const std::vector<Values>& input, std::int32_t blockLength, bool is64Bit,
                            bool interleaved);
    // Plays automation as hosts do: the input (the same on both channels) in blocks of 64-bit
    // samples, each point at its offset in its block, and with `resend` every parameter's
    // value in force again at the start of every block (first the instance's own values).
    // Returns channel 0.
    Values play(const Values& input, std::int32_t blockLength, const std::vector<CHostPoint>& points, bool resend);

protected:
    void setHostParamValue(std::uint32_t index, double value) override { hostValues.emplace_back(index, value); }
    void notifyProgramChange() override { ++programNotifications; }
    void hostBeginEdit(std::int32_t index) override { beginEdits.push_back(index); }
    void hostEndEdit(std::int32_t index) override { endEdits.push_back(index); }
    void handleParamEvent(const CAudioEvent& event) override
    {
        eventTimes.push_back(envTime());
        CAudioWrapper::handleParamEvent(event);
    }
};

} // namespace zel::test
