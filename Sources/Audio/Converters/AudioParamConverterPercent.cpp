#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"

namespace zel {

using namespace converter;

double CAudioParamConverterPercent::textToReal(const CAudioParamInfo& info, std::int32_t element,
                                               const CString& text, bool* ok) const
{
    bool parsed = false;
    const double value = textToRealRaw(info, element, text, &parsed);
    report(ok, parsed);
    return parsed ? clampToElement(info, element, value) : lowOf(info, element);
}

double CAudioParamConverterPercent::textToRealRaw(const CAudioParamInfo& info, std::int32_t element,
                                                  const CString& text, bool* ok) const
{
    double value = 0;
    if (info.findSwitchValue(text, value)) {
        report(ok, true);
        return clampToElement(info, element, value);
    }
    bool parsed = false;
    const double percent = text.toDouble(&parsed);
    report(ok, parsed);
    return parsed ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::realToText(const CAudioParamInfo& info, std::int32_t, const CAudioParamData&,
                                                std::int32_t mode, double value) const
{
    CString switchName;
    if (info.findSwitchName(switchName, value))
        return switchName;
    const double percent = value * 100;
    return mode == kTextShort ? wholeText(percent) : fixedText(10 * percent, 1);
}

double CAudioParamConverterPercent::normToDisplay(const CAudioParamInfo& info, std::int32_t element,
                                                  double norm) const
{
    return 100 * normToReal(info, element, norm);
}

double CAudioParamConverterPercent::displayToNorm(const CAudioParamInfo& info, std::int32_t element,
                                                  double display) const
{
    return realToNorm(info, element, clampToElement(info, element, display * 0.01));
}

} // namespace zel
