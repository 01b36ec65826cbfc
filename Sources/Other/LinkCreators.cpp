/*
 * Maps three class names to their create function and class-info initialiser, ending with the
 * empty record whose create function is null.
 */
#include "Other/LinkCreators.h"

#include "Audio/AudioVizCollector.h"
#include "Other/LinkTransportUni.h"

namespace zel {

const CCreatorTableRecord linkCreators[] = {
    { "audio:viz-collector", CAudioVizCollector::create, CObject::initClassInfo },
    { "other:param-interface-base-connector-uni", CParamInterfaceBaseConnectorUni::create, CObject::initClassInfo },
    { "other:param-interface-client-connector-uni", CParamInterfaceClientConnectorUni::create,
      CParamInterfaceClientConnectorUni::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel
