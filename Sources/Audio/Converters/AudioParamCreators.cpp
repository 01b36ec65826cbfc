#include "Audio/Converters/AudioParamCreators.h"

#include "Audio/AudioParamDef.h"
#include "Audio/Converters/AudioParamConverters.h"

namespace zel {

namespace {

template <typename T>
CObject* create()
{
    return new T();
}

} // namespace

const CCreatorTableRecord audioParamCreators[] = {
    { "audio:cvt-enum", create<CAudioParamConverterEnum>, CAudioParamConverterEnum::initClassInfo },
    { "audio:cvt-freq", create<CAudioParamConverterFreq>, CObject::initClassInfo },
    { "audio:cvt-gain", create<CAudioParamConverterGain>, CObject::initClassInfo },
    { "audio:cvt-percent", create<CAudioParamConverterPercent>, CObject::initClassInfo },
    { "audio:cvt-real", create<CAudioParamConverterReal>, CObject::initClassInfo },
    { "audio:cvt-text", create<CAudioParamConverterText>, CObject::initClassInfo },
    { "audio:cvt-time", create<CAudioParamConverterTime>, CObject::initClassInfo },
    { "audio:param", create<CAudioParamDef>, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
