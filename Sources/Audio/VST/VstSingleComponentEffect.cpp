#include "Audio/VST/VstSingleComponentEffect.h"

#include "Audio/VST/VstHostEntry.h"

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

tresult CSingleComponentEffect::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
try {
    return parameters.getParamStringByValue(id, valueNormalized, string);
} catch (...) {
    return failedHostCall("getParamStringByValue", "A parameter's value could not be put into words for the host",
                          "it shows none", kInternalError);
}

tresult CSingleComponentEffect::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
try {
    return parameters.getParamValueByString(id, string, valueNormalized);
} catch (...) {
    return failedHostCall("getParamValueByString", "A value typed into the host could not be read",
                          "the parameter keeps its value", kInternalError);
}

ParamValue CSingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
try {
    return parameters.normalizedParamToPlain(id, valueNormalized);
} catch (...) {
    return failedHostCall("normalizedParamToPlain", "A parameter's value could not be converted for the host",
                          "it gets the value unconverted", valueNormalized);
}

ParamValue CSingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plainValue)
try {
    return parameters.plainParamToNormalized(id, plainValue);
} catch (...) {
    return failedHostCall("plainParamToNormalized", "A parameter's value could not be converted for the host",
                          "it gets 0", ParamValue(0.0));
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
