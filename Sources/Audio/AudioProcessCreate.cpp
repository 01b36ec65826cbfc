// The one factory of the graph: a process from its definition.

#include "Audio/AudioProcessDef.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessMB.h"
#include "Audio/AudioProcessStack.h"
#include "Core/Error.h"

namespace zel {

CError* CAudioProcessDefBase::createProcess(CAudioProcessBase*& out, const CString& fullName,
                                            CAudioProcessEnv* environment, std::int32_t groupIndex,
                                            std::int32_t elementBase, CAudioBufferPool* pool, bool inner,
                                            bool noWrap) const
{
    CAudioProcessBase* process = nullptr;
    if (multiband && !noWrap)
        process = new CAudioProcessMB();
    else if (stacked && !inner)
        process = new CAudioProcessStack();
    else
        process = createProcessObject();
    if (!process)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessDefBase_createProcess_NoMemory Not enough memory to create the process '%1'.",
                        fullName);
    process->setBase(&fullName, this, environment, groupIndex, elementBase + stackIndexShift, pool);

    // Only the outermost creation of a definition's process registers its parameters.
    if (!inner && !noWrap) {
        registerParams(*process);
        for (const CFilter& filter : getFilters()) {
            if (CError* error = process->createParamFilter(*filter.filter, filter.groupPath)) {
                delete process;
                return addError(error, ZEL_HERE, getFullName());
            }
        }
    }

    process->onCreated();
    delete out;
    out = process;
    if (CError* error = process->init())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CAudioProcessDefBase::registerParams(CAudioProcessBase& process) const
{
    CAudioParamCollector* collector = process.getCollector();
    if (!collector)
        return;
    const CString& base = process.getFullName();
    for (std::int32_t i = 0; i < getRemapCount(); ++i) {
        for (const CAudioParamRemapDef::CPair& pair : getRemap(i).getPairs()) {
            const CString orig = resolveName(pair.orig, base);
            // A rename that would close a cycle is refused by the collector; only entered
            // renames are taken back when the process goes.
            if (collector->addParamRename(orig, resolveName(pair.newName, base)))
                process.addRegisteredRename(orig);
        }
    }
    registerSharedParams(process);
}

void CAudioProcessDefBase::registerSharedParams(CAudioProcessBase& process) const
{
    CAudioParamCollector& collector = *process.getCollector();
    const CString& base = process.getFullName();
    CAudioParamChangeContext direct;
    direct.direct = true;
    for (const CParamDef& record : getParamDefs()) {
        const CAudioParamInfo& info = record.definition->getInfo();
        if (!info.isGlobal)
            continue;
        const CString name = CString::concat(base, record.path);
        if (!collector.isParamRenamed(name))
            collector.getParam(name).setInfo(info, nullptr, &direct);
    }
    for (const CSharedStorage& record : getSharedStorages())
        collector.addSharedParam(CString::concat(base, record.path), record.storage->getStore(),
                                 record.storage->getDataName());
}

} // namespace zel
