#include "Audio/AudioParamConverter.h"

#include "Audio/AudioParamInfo.h"
#include "Core/Error.h"
#include "Core/Rounding.h"

#include <cmath>

namespace zel {

namespace {

// A power counts as one within this tolerance, and is then not taken at all.
bool isUnitPower(double p) noexcept { return std::fabs(p - 1.0) <= (std::fabs(p) + 1.0) * 2.2204461e-16; }

double shaped(double t, double p) noexcept { return isUnitPower(p) ? t : std::pow(t, 1.0 / p); }
double unshaped(double t, double p) noexcept { return isUnitPower(p) ? t : std::pow(t, p); }

// An attribute read as text and parsed as a number; the fallback when absent or no number.
double parsedAttr(const CObject& object, const char* name, double fallback, const CString*& text)
{
    text = &object.getAttrString(name);
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? value : fallback;
}

} // namespace

// --- CAudioParamConverter

CError* CAudioParamConverter::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    label = getAttrString("label");
    discrete = getAttrBool("is-discrete");
    return nullptr;
}

double CAudioParamConverter::lowOf(const CAudioParamInfo& info, std::int32_t element) { return info.getMin(element); }
double CAudioParamConverter::highOf(const CAudioParamInfo& info, std::int32_t element) { return info.getMax(element); }

double CAudioParamConverter::clampToElement(const CAudioParamInfo& info, std::int32_t element, double x)
{
    const double lo = lowOf(info, element);
    const double hi = highOf(info, element);
    const double low = lo < hi ? lo : hi;
    const double high = lo < hi ? hi : lo;
    if (x < low)
        return low;
    if (x > high)
        return high;
    return x;
}

double CAudioParamConverter::normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    const double lo = lowOf(info, element);
    return lo + norm * (highOf(info, element) - lo);
}

double CAudioParamConverter::realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const
{
    const double lo = lowOf(info, element);
    return (real - lo) / (highOf(info, element) - lo);
}

double CAudioParamConverter::normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    return normToReal(info, element, norm);
}

double CAudioParamConverter::displayToNorm(const CAudioParamInfo& info, std::int32_t element, double display) const
{
    return realToNorm(info, element, clampToElement(info, element, display));
}

// --- CAudioParamConverterLog

CError* CAudioParamConverterLog::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    const CString* text = nullptr;
    scalePower = parsedAttr(*this, "scale-power", 1.0, text);
    if (scalePower <= 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute value %1 specified.",
                        *text);
    scaleThreshold = parsedAttr(*this, "scale-threshold", -1.0, text);
    if (scaleThreshold > 1.0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' attribute value %1 specified.",
                        *text);
    return nullptr;
}

double CAudioParamConverterLog::normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    const double lo = lowOf(info, element);
    const double hi = highOf(info, element);
    const double s = scaleThreshold;
    if (s <= 0)
        return std::exp(std::log(lo) + shaped(norm, scalePower) * std::log(hi / lo));
    if (norm >= s) {
        // A threshold of exactly 1 leaves the upper segment no width: it holds hi alone.
        if (s >= 1.0)
            return hi;
        return std::exp((norm - s) / (1.0 - s) * std::log(hi));
    }
    return std::exp(std::log(lo) + shaped(norm / s, scalePower) * std::log(1.0 / lo));
}

double CAudioParamConverterLog::realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const
{
    const double lo = lowOf(info, element);
    const double hi = highOf(info, element);
    const double s = scaleThreshold;
    if (s <= 0)
        return unshaped(std::log(real / lo) / std::log(hi / lo), scalePower);
    if (real >= 1.0)
        return s + (1.0 - s) * std::log(real) / std::log(hi);
    return s * unshaped(std::log(real / lo) / std::log(1.0 / lo), scalePower);
}

// --- CAudioParamConverterRound

double CAudioParamConverterRound::normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const
{
    return roundToWhole(CAudioParamConverter::normToReal(info, element, norm));
}

} // namespace zel
