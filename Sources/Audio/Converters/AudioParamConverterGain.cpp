#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"
#include "Core/Error.h"

#include <cmath>

namespace zel {

using namespace converter;

CError* CAudioParamConverterGain::init()
{
    if (CError* error = CAudioParamConverterLog::init())
        return addError(error, ZEL_HERE, getFullName());
    decimals = getAttrInt("decimals");
    if (std::uint32_t(decimals) >= 11)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value %1 specified.",
                        getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterGain::textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                            bool* ok) const
{
    bool parsed = false;
    const double decibels = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? clampToElement(info, element, toAmplitude(decibels)) : lowOf(info, element);
}

double CAudioParamConverterGain::textToRealRaw(const CAudioParamInfo&, std::int32_t, const CString& text,
                                               bool* ok) const
{
    bool parsed = false;
    const double decibels = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? toAmplitude(decibels) : 1.0;
}

CString CAudioParamConverterGain::realToText(const CAudioParamInfo&, std::int32_t, const CAudioParamData&,
                                             std::int32_t mode, double value) const
{
    // No finite level: the product's ranges never reach it, but a value written by other
    // means still gets a readable text.
    if (!(value > 0))
        return "-inf";
    const double g = toDecibels(value);
    if (mode == kTextShort) {
        // One decimal from 0.005 dB up to 9.95 dB, whole numbers beyond.
        const double a = std::fabs(g);
        if (roundToInt64(100 * a) >= 1 && roundToInt64(10 * a) < 100)
            return fixedText(10 * g, 1);
        return wholeText(g);
    }
    if (mode == kTextPrecise)
        return fixedText(100 * g, 2);
    if (decimals == 0)
        return wholeText(g);
    return fixedText(g * kPowersOfTen[decimals], std::uint32_t(decimals));
}

double CAudioParamConverterGain::normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    return toDecibels(normToReal(info, element, norm));
}

double CAudioParamConverterGain::displayToNorm(const CAudioParamInfo& info, std::int32_t element,
                                               double display) const
{
    return realToNorm(info, element, clampToElement(info, element, toAmplitude(display)));
}

} // namespace zel
