#pragma once

// The host parameters of the VST3 binding: one per external parameter, and the program
// parameter that selects a program of the master registry.

#include "Audio/VST/VstParameters.h"

namespace zel {

class CAudioExtParam;
class CAudioWrapper;

// An external parameter as the host sees it: id = its index in the external-parameter
// list. The host's value changes go to the external parameter.
class CAudioWrapperVST3Parameter final : public vst::CVstParameter {
public:
    // Null when memory is exhausted.
    static CAudioWrapperVST3Parameter* create(CAudioExtParam& extParam, vst::ParamID id);

    void toString(vst::ParamValue normalized, vst::String128 text) const override;
    bool fromString(const vst::TChar* text, vst::ParamValue& normalized) const override;

private:
    CAudioWrapperVST3Parameter(CAudioExtParam& extParam, const vst::ParameterInfo& info) noexcept;

    void changed() override;

    CAudioExtParam& extParam;
};

// The program list as one stepped parameter: plain value = program index.
class CAudioWrapperVST3ProgramParameter final : public vst::CVstParameter {
public:
    static CAudioWrapperVST3ProgramParameter* create(CAudioWrapper& wrapper, vst::ParamID id);

    vst::int32 getProgramCount() const noexcept { return programCount; }
    // The program of a normalised value, rounded half away from zero.
    vst::int32 programOf(vst::ParamValue normalized) const noexcept;

    void toString(vst::ParamValue normalized, vst::String128 text) const override;
    // The program of that name (as toString shows it); false for any other text.
    bool fromString(const vst::TChar* text, vst::ParamValue& normalized) const override;
    // With a single program both conversions give 0 instead of dividing by zero.
    vst::ParamValue toPlain(vst::ParamValue normalized) const override;
    vst::ParamValue toNormalized(vst::ParamValue plain) const override;

private:
    CAudioWrapperVST3ProgramParameter(CAudioWrapper& wrapper, const vst::ParameterInfo& info, vst::int32 programCount,
                                      vst::ParamValue initial) noexcept;

    void changed() override;

    CAudioWrapper& wrapper;
    vst::int32 programCount;
};

} // namespace zel
