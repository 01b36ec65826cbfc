#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"
#include "Core/Error.h"

#include <cmath>

namespace zel {

using namespace converter;

CError* CAudioParamConverterTime::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    isLog = getAttrBool("is-log");
    scale = getAttrDouble("scale");
    isExact = getAttrBool("is-exact");
    precise = getAttrBool("is-precise") ? 1 : 0;
    if (!(scale > 0))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                        fixedText(scale * 10000, 4));
    return nullptr;
}

double CAudioParamConverterTime::textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                            bool* ok) const
{
    bool parsed = false;
    const double x = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? clampToElement(info, element, x * scale) : lowOf(info, element);
}

double CAudioParamConverterTime::textToRealRaw(const CAudioParamInfo&, std::int32_t, const CString& text,
                                               bool* ok) const
{
    bool parsed = false;
    const double x = text.toDouble(&parsed);
    report(ok, parsed);
    return (parsed ? x : 0.0) * scale;
}

double CAudioParamConverterTime::normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    const double lo = lowOf(info, element);
    const double hi = highOf(info, element);
    if (isLog)
        return std::exp(std::log(lo) + norm * std::log(hi / lo));
    // Without "is-exact" a square law gives short times more of the travel.
    return lo + (isExact ? norm : norm * norm) * (hi - lo);
}

double CAudioParamConverterTime::realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const
{
    const double lo = lowOf(info, element);
    const double hi = highOf(info, element);
    if (isLog)
        return std::log(real / lo) / std::log(hi / lo);
    const double t = (real - lo) / (hi - lo);
    return isExact ? t : std::sqrt(std::fabs(t));
}

double CAudioParamConverterTime::normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    return normToReal(info, element, norm) / scale;
}

double CAudioParamConverterTime::displayToNorm(const CAudioParamInfo& info, std::int32_t element,
                                               double display) const
{
    return realToNorm(info, element, clampToElement(info, element, display * scale));
}

CString CAudioParamConverterTime::realToText(const CAudioParamInfo&, std::int32_t, const CAudioParamData&,
                                             std::int32_t mode, double value) const
{
    const double t = value / scale;
    const double a = std::fabs(t);
    const double r = std::floor(a + 0.5);
    if (mode == kTextShort) {
        if (roundToInt64(10 * a) <= 0)
            return wholeText(t);
        if (r <= 9)
            return fixedText(10 * t, 1);
        if (r <= 999)
            return wholeText(t);
        // Thousands of the unit, marked with '*' (1500 ms reads 1.5*).
        const double k = value * 0.001 / scale;
        return (r >= 10000 ? wholeText(k) : fixedText(10 * k, 1)) + "*";
    }
    if (!isExact && r > 9) {
        if (r > 99)
            return precise ? fixedText(10 * t, 1) : wholeText(t);
        const std::int32_t d = 1 + precise;
        return fixedText(t * kPowersOfTen[d], std::uint32_t(d));
    }
    const std::int32_t d = 2 + precise;
    return fixedText(t * kPowersOfTen[d], std::uint32_t(d));
}

} // namespace zel
