// The collector as the visualisation collector sees it: meter switches prepared off the audio
// thread and set from it, and values and texts read for the export slot names.

#include "Audio/AudioParamCollector.h"

#include "Audio/AudioParamDef.h"

namespace zel {

bool CAudioParamCollector::trySetSwitch(const CString& fullName, const CAudioParamDef& definition, double value)
{
    CAudioParam* param = nullptr;
    {
        std::unique_lock<std::recursive_mutex> guard(mutex, std::try_to_lock);
        if (!guard.owns_lock())
            return false;
        param = &getParam(fullName);
    }
    CAudioParamLock lock;
    if (!lock.tryAcquire(*param))
        return false;
    if (!param->getValues().isInitialised())
        param->setInfo(definition.getInfo(), &lock, nullptr);
    param->setValue(0, nullptr, &lock, value);
    return true;
}

void CAudioParamCollector::prepareSwitch(const CString& fullName, const CAudioParamDef& definition)
{
    CAudioParam& param = getParam(fullName);
    CAudioParamLock lock(param, nullptr);
    if (param.getValues().isInitialised())
        return;
    // Straight into the audio values: queued, they would be given their storage by the
    // audio thread.
    CAudioParamChangeContext direct;
    direct.direct = true;
    param.setInfo(definition.getInfo(), &lock, &direct);
}

double CAudioParamCollector::getFirstValue(const CString& fullName, std::int32_t group)
{
    CAudioParam& param = getParam(fullName);
    CAudioParamLock lock(param, nullptr);
    const CAudioParamStorage& values = param.getValues();
    if (!values.isInitialised())
        return 0.0;
    if (group >= 0 && group < values.getGroupCount() && values.getElementCount(group) > 0)
        return values.getValues(group)[0];
    return values.getDefaultCount() > 0 ? values.getDefaultValues()[0] : 0.0;
}

CString CAudioParamCollector::getText(const CString& fullName, std::int32_t group, std::int32_t element)
{
    CAudioParam& param = getParam(fullName);
    CAudioParamLock lock(param, nullptr);
    return param.getString(group, element);
}

std::uint64_t CAudioParamCollector::getChangeKey(const CString& fullName)
{
    return CAudioParamUpdate::keyOf(getParam(fullName));
}

} // namespace zel
