#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"
#include "Core/Error.h"

#include <cmath>

namespace zel {

using namespace converter;

CError* CAudioParamConverterReal::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    decimals = getAttrInt("decimals");
    if (std::uint32_t(decimals) >= 11)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                        getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterReal::textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                            bool* ok) const
{
    bool parsed = false;
    const double x = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? clampToElement(info, element, x) : lowOf(info, element);
}

double CAudioParamConverterReal::textToRealRaw(const CAudioParamInfo&, std::int32_t, const CString& text,
                                               bool* ok) const
{
    bool parsed = false;
    const double x = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? x : 0.0;
}

CString CAudioParamConverterReal::realToText(const CAudioParamInfo&, std::int32_t, const CAudioParamData&,
                                             std::int32_t mode, double value) const
{
    if (mode == kTextShort)
        return std::floor(std::fabs(value) * 10 + 0.5) >= 100 ? wholeText(value) : fixedText(10 * value, 1);
    if (decimals == 0)
        return wholeText(value);
    return fixedText(value * kPowersOfTen[decimals], std::uint32_t(decimals));
}

} // namespace zel
