/*
 * Maps the class tags of the plug-in instance's own objects to their create functions and
 * class-info initialiser.
 */
#include "Audio/Wrapper/AudioWrapperCreators.h"

#include "Audio/Wrapper/AudioExtParam.h"

namespace zel {

// The last record, with null functions, closes the table; new records go before it.
const CCreatorTableRecord audioWrapperCreators[] = {
    { "audio:cctable", CAudioCCTable::create, CObject::initClassInfo },
    { "audio:ext-param", CAudioExtParam::create, CObject::initClassInfo },
    { "audio:ext-param-list", CAudioExtParamList::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
