#include "Audio/Converters/AudioParamConverters.h"

#include "Audio/AudioParamData.h"
#include "Audio/Converters/ConverterText.h"
#include "Audio/ParamRounding.h"

namespace zel {

using namespace converter;

double CAudioParamConverterText::textToReal(const CAudioParamInfo&, std::int32_t, const CString&, bool* ok) const
{
    report(ok, true);
    return 0.0;
}

double CAudioParamConverterText::textToRealRaw(const CAudioParamInfo&, std::int32_t, const CString&, bool* ok) const
{
    report(ok, true);
    return 0.0;
}

CString CAudioParamConverterText::realToText(const CAudioParamInfo&, std::int32_t, const CAudioParamData& data,
                                             std::int32_t, double value) const
{
    return data.getString(itemIdOf(value));
}

} // namespace zel
