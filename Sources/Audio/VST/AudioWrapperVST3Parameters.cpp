/*
 * Binds the model's external parameters and its program list to the VST3 parameter base. A host
 * edit reaches the model through changed(). Text goes both ways through the model's own formatting
 * and parsing, reading at most one String128 of host text.
 */
#include "Audio/VST/AudioWrapperVST3Parameters.h"

#include "Audio/VST/VstStrings.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Audio/Wrapper/AudioWrapper.h"

#include <cmath>

namespace zel {

using namespace vst;

namespace {

constexpr const char* kBypassTitle = "Bypass";
// Units of a String128 field; texts from the host are read no further.
constexpr int32 kTextUnits = 128;

// Maps a plain program index to 0..1: with 5 programs, index 3 gives 3/4 = 0.75. With one program
// or none it gives 0, so nothing divides by zero.
ParamValue programToNormalized(ParamValue plain, int32 count) noexcept
{
    return count > 1 ? plain / ParamValue(count - 1) : 0.0;
}

} // namespace

// --- CAudioWrapperVST3Parameter

CAudioWrapperVST3Parameter* CAudioWrapperVST3Parameter::create(CAudioExtParam& extParam, ParamID id)
{
    const CString& title = extParam.getExtName();
    // Bypass is recognised only by this exact external name; such a parameter gets one step and
    // the kIsBypass flag besides kCanAutomate.
    const bool isBypass = title == kBypassTitle;
    const ParameterInfo info = makeParameterInfo(
        id, title, extParam.getUnitLabel(), isBypass ? 1 : 0, extParam.getDefaultNormalized(),
        isBypass ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass : ParameterInfo::kCanAutomate);
    return new CAudioWrapperVST3Parameter(extParam, info);
}

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioExtParam& extParam, const ParameterInfo& info) noexcept
    : CVstParameter(info, extParam.getNormalizedValue())
    , extParam(extParam)
{
}

void CAudioWrapperVST3Parameter::changed() { extParam.setNormalizedValue(getNormalized()); }

void CAudioWrapperVST3Parameter::toString(ParamValue normalized, String128 text) const
{
    copyText(text, kTextUnits, extParam.getValueText(normalized));
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* text, ParamValue& normalized) const
{
    bool parsed = false;
    // normalized is left untouched when parsing fails, so the caller's value survives a rejected
    // text.
    const double value = extParam.parseValueText(readText(text, kTextUnits), &parsed);
    if (parsed)
        normalized = value;
    return parsed;
}

// --- CAudioWrapperVST3ProgramParameter

CAudioWrapperVST3ProgramParameter* CAudioWrapperVST3ProgramParameter::create(CAudioWrapper& wrapper, ParamID id)
{
    const int32 count = wrapper.getProgramCount();
    // A list of count entries has count − 1 steps and defaults to program 0. The initial value is
    // the current program, so program 2 of 5 starts at 0.5.
    const ParameterInfo info = makeParameterInfo(id, CString("Program"), CString(), count - 1, 0.0,
                                                 ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
    return new CAudioWrapperVST3ProgramParameter(wrapper, info, count,
                                                 programToNormalized(wrapper.getCurrentProgram(), count));
}

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(CAudioWrapper& wrapper,
                                                                     const ParameterInfo& info, int32 programCount,
                                                                     ParamValue initial) noexcept
    : CVstParameter(info, initial)
    , wrapper(wrapper)
    , programCount(programCount)
{
}

int32 CAudioWrapperVST3ProgramParameter::programOf(ParamValue normalized) const noexcept
{
    // Rounding picks the nearest program, so with 5 programs a host value of 0.6 (plain 2.4)
    // selects program 2.
    return int32(std::lround(toPlain(normalized)));
}

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue normalized) const
{
    return programCount > 1 ? normalized * ParamValue(programCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue plain) const
{
    return programToNormalized(plain, programCount);
}

void CAudioWrapperVST3ProgramParameter::changed() { wrapper.setCurrentProgram(programOf(getNormalized())); }

void CAudioWrapperVST3ProgramParameter::toString(ParamValue normalized, String128 text) const
{
    copyText(text, kTextUnits, wrapper.getProgramDisplayName(programOf(normalized)));
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar* text, ParamValue& normalized) const
{
    const CString name = readText(text, kTextUnits);
    // Names are compared exactly with the display names in index order, so the first of any
    // duplicates wins.
    for (int32 index = 0; index < programCount; ++index)
        if (wrapper.getProgramDisplayName(index) == name) {
            normalized = toNormalized(index);
            return true;
        }
    return false;
}

} // namespace zel
