#include "Audio/VST/VstSingleComponentEffect.h"

#include <cstring>

namespace zel::vst {

CSingleComponentEffect::~CSingleComponentEffect()
{
    assignReference(componentHandler, static_cast<IComponentHandler*>(nullptr));
    assignReference(hostContext, static_cast<FUnknown*>(nullptr));
}

tresult CSingleComponentEffect::initialize(FUnknown* context)
{
    if (hostContext)
        return kResultFalse;
    assignReference(hostContext, context);
    return kResultOk;
}

tresult CSingleComponentEffect::terminate()
{
    parameters.removeAll();
    buses.clear();
    assignReference(componentHandler, static_cast<IComponentHandler*>(nullptr));
    assignReference(hostContext, static_cast<FUnknown*>(nullptr));
    return kResultOk;
}

tresult CSingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
    processSetup = setup;
    return kResultOk;
}

tresult CSingleComponentEffect::setComponentHandler(IComponentHandler* handler)
{
    assignReference(componentHandler, handler);
    return kResultTrue;
}

bool CSingleComponentEffect::isTypeOf(FIDString name, bool askBaseClass) const
{
    if (!name)
        return false;
    if (!std::strcmp(name, "SingleComponentEffect"))
        return true;
    if (!askBaseClass)
        return false;
    for (const char* base : { "EditController", "ComponentBase", "FObject" })
        if (!std::strcmp(name, base))
            return true;
    return false;
}

tresult CSingleComponentEffect::beginEdit(ParamID id)
{
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}

tresult CSingleComponentEffect::performEdit(ParamID id, ParamValue valueNormalized)
{
    return componentHandler ? componentHandler->performEdit(id, valueNormalized) : kResultFalse;
}

tresult CSingleComponentEffect::endEdit(ParamID id)
{
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}

} // namespace zel::vst
