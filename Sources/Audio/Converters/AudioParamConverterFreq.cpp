#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/Converters/ConverterText.h"

namespace zel {

using namespace converter;

double CAudioParamConverterFreq::parse(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                       bool& ok) const
{
    double value = 0;
    if (info.findSwitchValue(text, value)) {
        ok = true;
        return clampToElement(info, element, value);
    }
    const std::int32_t length = std::int32_t(text.length());
    const std::uint32_t last = length > 0 ? text.charAt(length - 1) : 0;
    if (last == 'k' || last == 'K')
        return text.mid(0, length - 1).toDouble(&ok) * 1000;
    return text.toDouble(&ok);
}

double CAudioParamConverterFreq::textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                            bool* ok) const
{
    bool parsed = false;
    const double hz = parse(info, element, text, parsed);
    report(ok, parsed);
    return parsed ? clampToElement(info, element, hz) : lowOf(info, element);
}

double CAudioParamConverterFreq::textToRealRaw(const CAudioParamInfo& info, std::int32_t element,
                                               const CString& text, bool* ok) const
{
    bool parsed = false;
    const double hz = parse(info, element, text, parsed);
    report(ok, parsed);
    return parsed ? hz : 0.0;
}

CString CAudioParamConverterFreq::realToText(const CAudioParamInfo& info, std::int32_t, const CAudioParamData&,
                                             std::int32_t mode, double hz) const
{
    CString switchName;
    if (info.findSwitchName(switchName, hz))
        return switchName;

    const std::int64_t r10 = roundToInt64(10 * hz);
    const double khz = hz * 0.001;
    if (mode == kTextShort) {
        if (r10 <= 99)
            return fixedText(10 * hz, 1);
        if (r10 <= 9999)
            return wholeText(hz);
        if (r10 > 99999)
            return wholeText(khz) + "k";
        return fixedText(10 * khz, 1) + "k";
    }
    if (mode == kTextPrecise)
        return fixedText(100 * hz, 2);
    if (r10 <= 999)
        return fixedText(10 * hz, 1);
    if (roundToInt64(hz) <= 999)
        return wholeText(hz);
    if (roundToInt64(0.1 * hz) <= 999)
        return fixedText(100 * khz, 2) + "k";
    return fixedText(10 * khz, 1) + "k";
}

} // namespace zel
